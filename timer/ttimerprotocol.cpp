#include "ttimerprotocol.h"

#include <QRegularExpression>
#include <algorithm>

const char *const kFastTrackProfile = "Fast Track K/Q series";
const char *const kChampProfile = "The Champ";
const char *const kNewBoldProfile = "NewBold DT series";
const char *const kOpenTimerProfile = "Open Arduino timer";
const char *const kSimulatedProfile = "Simulated timer";

namespace {
// A finish beyond this is the "no time" filler some timers send (9.999, 9.9999).
constexpr double kFillerTime = 9.999 - 1e-9;

bool isFiller(double t)
{
    return t <= 0 || t >= kFillerTime;
}

int laneOf(char c)
{
    if (c >= 'A' && c <= 'H')
        return c - 'A' + 1;
    if (c >= 'a' && c <= 'h')
        return c - 'a' + 1;
    if (c >= '1' && c <= '8')
        return c - '1' + 1;
    return 0;
}

// "3 2.8820" pairs; several may share a line.
QList<TTimerFinish> parsePairs(const QByteArray &line, bool *ok)
{
    static const QRegularExpression pair(R"(^\s*(?:([1-8])\s+(\d+\.\d+)\s*)+$)");
    static const QRegularExpression one(R"(([1-8])\s+(\d+\.\d+))");
    QList<TTimerFinish> out;
    const QString text = QString::fromLatin1(line);
    *ok = pair.match(text).hasMatch();
    if (!*ok)
        return out;
    for (auto it = one.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1).toInt(), m.captured(2).toDouble(), 0});
    }
    return out;
}

bool isVersionLike(const QByteArray &line)
{
    return !line.trimmed().isEmpty() && line.trimmed() != "?";
}

// Timers whose result is one line of lane letters, times and place marks.
class TLetterProtocol : public TTimerProtocol
{
protected:
    QList<TTimerEvent> letterLine(const QByteArray &line, const QByteArray &marks)
    {
        bool ok = false;
        QList<TTimerFinish> f = ParseLetterResult(line, marks, 0, &ok);
        if (!ok)
            return {};
        // A cut-off line: these timers report every lane on each result line.
        for (int lane : m_running)
            if (std::none_of(f.begin(), f.end(), [&](const TTimerFinish &x) { return x.lane == lane; }))
                return {};
        TTimerEvent e;
        const bool any = std::any_of(f.begin(), f.end(), [](const TTimerFinish &x) { return x.time > 0; });
        e.kind = any ? TTimerEvent::Result : TTimerEvent::Reset;
        e.finishes = f;
        e.text = QString::fromLatin1(line);
        return {e};
    }
    QList<TTimerEvent> versionOrUnknown(const QByteArray &line)
    {
        TTimerEvent e;
        e.text = QString::fromLatin1(line);
        if (m_awaitingVersion && isVersionLike(line)) {
            m_awaitingVersion = false;
            e.kind = TTimerEvent::Version;
            e.text = e.text.trimmed();
        }
        return {e};
    }
    bool m_awaitingVersion = false;
};

class TFastTrack : public TLetterProtocol
{
public:
    QString Name() const override { return kFastTrackProfile; }
    QList<QByteArray> VersionCommands() override
    {
        m_awaitingVersion = true;
        // "N1": results with a place mark after each time.
        return sent({"RV", "N1"});
    }
    QList<QByteArray> ArmCommands(const QList<int> &masked) override
    {
        QList<QByteArray> c{"MG"};
        for (int lane : masked)
            c << QByteArray("M") + char('A' + lane - 1);
        c << "LR";
        return sent(c);
    }
    QList<QByteArray> ForceCommands() override { return sent({"RA"}); }

protected:
    QList<TTimerEvent> parse(const QByteArray &line) override
    {
        QList<TTimerEvent> r = letterLine(line, "!");
        return r.isEmpty() ? versionOrUnknown(line) : r;
    }
};

// The Simulated timer speaks the Fast Track's lines inside the program.
class TSimulated : public TFastTrack
{
public:
    QString Name() const override { return kSimulatedProfile; }
};

// Commands end with CR; replies with CR LF. The older firmware answers a
// setting with an empty line and marks places "!\"#..."; the newer one echoes
// every command before its reply and marks places "abc..." (or as set).
class TChamp : public TLetterProtocol
{
public:
    QString Name() const override { return kChampProfile; }
    QList<QByteArray> VersionCommands() override
    {
        m_awaitingVersion = true;
        return sent({"v\r", "on\r"});
    }
    QList<QByteArray> ArmCommands(const QList<int> &masked) override
    {
        QList<QByteArray> c{"r\r", "om0\r"};
        for (int lane : masked)
            c << "om" + QByteArray::number(lane) + "\r";
        // Results come unasked when the last running car has finished.
        c << "rg\r";
        return sent(c);
    }
    QList<QByteArray> ForceCommands() override { return sent({"ra\r"}); }

protected:
    QList<TTimerEvent> parse(const QByteArray &line) override
    {
        QList<TTimerEvent> r = letterLine(line, "aA1!");
        if (!r.isEmpty())
            return r;
        const QByteArray t = line.trimmed();
        if (!m_awaitingVersion) {
            bool number = false;
            t.toInt(&number);
            if (number) // the lane count
                return {TTimerEvent{TTimerEvent::Ack, QString::fromLatin1(t), {}}};
        }
        return versionOrUnknown(line);
    }
};

// Sends "lane time" once per lane when the heat is over, in finishing order;
// a lane that did not finish reads 0. A single space resets it. It knows no
// masks and no force: a heat is complete when every running lane reported.
class TNewBold : public TTimerProtocol
{
public:
    QString Name() const override { return kNewBoldProfile; }
    TSerialSettings Serial() const override { return {1200, 8, 1, 'N'}; }
    QList<QByteArray> ArmCommands(const QList<int> &) override
    {
        m_collected.clear();
        return sent({" "});
    }
    QList<QByteArray> ForceCommands() override { return {}; }
    QList<TTimerEvent> ForceLocally() override { return complete(); }

protected:
    QList<TTimerEvent> parse(const QByteArray &line) override
    {
        bool ok = false;
        const QList<TTimerFinish> f = parsePairs(line, &ok);
        if (!ok)
            return {TTimerEvent{TTimerEvent::Unknown, QString::fromLatin1(line), {}}};
        for (const TTimerFinish &x : f) {
            auto same = [&](const TTimerFinish &y) { return y.lane == x.lane; };
            m_collected.erase(std::remove_if(m_collected.begin(), m_collected.end(), same),
                              m_collected.end());
            m_collected << x;
        }
        bool all = f.size() > 1;
        // With no heat armed, a four-lane report is a whole one.
        if (!all && m_running.isEmpty())
            all = m_collected.size() >= 4;
        else if (!all)
            all = std::all_of(m_running.begin(), m_running.end(), [&](int lane) {
                return std::any_of(m_collected.begin(), m_collected.end(),
                                   [&](const TTimerFinish &y) { return y.lane == lane; });
            });
        if (!all)
            return {TTimerEvent{TTimerEvent::Ack, QString::fromLatin1(line), {}}};
        return complete();
    }

private:
    QList<TTimerEvent> complete()
    {
        TTimerEvent e{TTimerEvent::Result, {}, m_collected};
        m_collected.clear();
        for (TTimerFinish &x : e.finishes)
            if (isFiller(x.time))
                x.time = 0;
        PlaceInOrder(e.finishes);
        return {e};
    }
    QList<TTimerFinish> m_collected;
};

// The self-built Arduino timer: one-letter commands, "B" when the gate opens,
// one "lane time" line per finish in finishing order (0.0 for a car that did
// not finish) and "E" at the end; "RESET" answers a reset and also says the
// timer was reset from its own button.
class TOpenTimer : public TTimerProtocol
{
public:
    QString Name() const override { return kOpenTimerProfile; }
    bool HasStartMessage() const override { return true; }
    QList<QByteArray> VersionCommands() override
    {
        m_awaitingVersion = true;
        return sent({"V"});
    }
    QList<QByteArray> ArmCommands(const QList<int> &masked) override
    {
        QList<QByteArray> c{"C"};
        for (int lane : masked)
            c << "M" + QByteArray::number(lane) + "#";
        c << "R";
        ++m_resetsAsked;
        m_collected.clear();
        return sent(c);
    }
    QList<QByteArray> ForceCommands() override { return sent({"F"}); }

protected:
    QList<TTimerEvent> parse(const QByteArray &line) override
    {
        const QByteArray t = line.trimmed();
        if (t == "B") {
            m_collected.clear();
            return {TTimerEvent{TTimerEvent::Started, "B", {}}};
        }
        if (t == "E") {
            TTimerEvent e{TTimerEvent::Result, "E", m_collected};
            m_collected.clear();
            for (TTimerFinish &x : e.finishes)
                if (isFiller(x.time))
                    x.time = 0;
            PlaceInOrder(e.finishes);
            return {e};
        }
        if (t == "RESET") {
            if (m_resetsAsked > 0) {
                --m_resetsAsked;
                return {TTimerEvent{TTimerEvent::Ack, "RESET", {}}};
            }
            m_collected.clear();
            return {TTimerEvent{TTimerEvent::Reset, "RESET", {}}};
        }
        if (t == "OK")
            return {TTimerEvent{TTimerEvent::Ack, "OK", {}}};
        bool ok = false;
        const QList<TTimerFinish> f = parsePairs(t, &ok);
        if (ok) {
            m_collected << f;
            return {TTimerEvent{TTimerEvent::Ack, QString::fromLatin1(t), {}}};
        }
        if (m_awaitingVersion && isVersionLike(t)) {
            m_awaitingVersion = false;
            return {TTimerEvent{TTimerEvent::Version, QString::fromLatin1(t), {}}};
        }
        return {TTimerEvent{TTimerEvent::Unknown, QString::fromLatin1(line), {}}};
    }

private:
    QList<TTimerFinish> m_collected;
    int m_resetsAsked = 0;
    bool m_awaitingVersion = false;
};
} // namespace

QList<QByteArray> TTimerProtocol::sent(QList<QByteArray> commands)
{
    for (const QByteArray &c : commands) {
        const QByteArray echo = c.trimmed();
        if (!echo.isEmpty())
            m_pendingEchoes << echo;
    }
    while (m_pendingEchoes.size() > 16)
        m_pendingEchoes.removeFirst();
    return commands;
}

QList<TTimerEvent> TTimerProtocol::Feed(QByteArray line)
{
    // An echo on a line of its own.
    const QByteArray t = line.trimmed();
    if (const qsizetype at = m_pendingEchoes.indexOf(t); at >= 0) {
        m_pendingEchoes.remove(0, at + 1);
        return {TTimerEvent{TTimerEvent::Ack, QString::fromLatin1(t), {}}};
    }
    QList<TTimerEvent> events = parse(line);
    if (!events.isEmpty() && events.first().kind != TTimerEvent::Unknown)
        return events;
    // An echo spliced into a line the timer was sending: take it out and read
    // the rest again.
    for (qsizetype i = 0; i < m_pendingEchoes.size(); ++i) {
        const qsizetype at = line.indexOf(m_pendingEchoes[i]);
        if (at < 0)
            continue;
        QByteArray rest = line;
        rest.remove(at, m_pendingEchoes[i].size());
        QList<TTimerEvent> again = parse(rest);
        if (!again.isEmpty() && again.first().kind != TTimerEvent::Unknown) {
            m_pendingEchoes.remove(0, i + 1);
            return again;
        }
    }
    return events;
}

QList<TTimerFinish> ParseLetterResult(const QByteArray &line, const QByteArray &firstMarks, double, bool *ok)
{
    *ok = false;
    QList<TTimerFinish> out;
    const QList<QByteArray> tokens = line.simplified().split(' ');
    static const QRegularExpression token(R"(^([A-Ha-h1-8])=(\d+\.\d{3,})(.?)$)");
    bool anyMark = false;
    for (const QByteArray &tok : tokens) {
        const auto m = token.match(QString::fromLatin1(tok));
        if (!m.hasMatch())
            return {};
        TTimerFinish f;
        f.lane = laneOf(m.captured(1).at(0).toLatin1());
        f.time = m.captured(2).toDouble();
        if (!m.captured(3).isEmpty()) {
            const char c = m.captured(3).at(0).toLatin1();
            for (char first : firstMarks)
                if (c >= first && c < first + 8)
                    f.place = c - first + 1;
            if (f.place == 0)
                return {};
            anyMark = true;
        }
        if (std::any_of(out.begin(), out.end(), [&](const TTimerFinish &x) { return x.lane == f.lane; }))
            return {};
        out << f;
    }
    if (out.isEmpty())
        return {};
    for (TTimerFinish &f : out) {
        // With marks, an unmarked lane did not finish; without, only the filler says so.
        if ((anyMark && f.place == 0) || isFiller(f.time))
            f.time = 0;
    }
    if (!anyMark) {
        QList<TTimerFinish *> timed;
        for (TTimerFinish &f : out)
            if (f.time > 0)
                timed << &f;
        std::stable_sort(timed.begin(), timed.end(),
                         [](const TTimerFinish *a, const TTimerFinish *b) { return a->time < b->time; });
        for (int i = 0; i < timed.size(); ++i)
            timed[i]->place = i + 1;
    }
    *ok = true;
    return out;
}

void PlaceInOrder(QList<TTimerFinish> &finishes)
{
    int place = 0;
    for (TTimerFinish &f : finishes)
        f.place = f.time > 0 ? ++place : 0;
}

QStringList TimerProfileNames()
{
    return {kFastTrackProfile, kChampProfile, kNewBoldProfile, kOpenTimerProfile, kSimulatedProfile};
}

std::unique_ptr<TTimerProtocol> MakeTimerProtocol(const QString &name)
{
    if (name == kFastTrackProfile)
        return std::make_unique<TFastTrack>();
    if (name == kChampProfile)
        return std::make_unique<TChamp>();
    if (name == kNewBoldProfile)
        return std::make_unique<TNewBold>();
    if (name == kOpenTimerProfile)
        return std::make_unique<TOpenTimer>();
    if (name == kSimulatedProfile)
        return std::make_unique<TSimulated>();
    return nullptr;
}
