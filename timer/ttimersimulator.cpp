/*
 * Plays a finish timer over a byte stream. Receive buffers the program's bytes and cuts them into
 * commands by the profile's framing, and command answers each one through say, which emits Output
 * with CR LF added. Track events (Gate, Finish, ButtonReset) and the script verbs in Do change the
 * shared race state: m_finishes, m_masked, m_armed and m_resultAsked. SendResults or force then
 * turn that state into the profile's result text. reset arms the simulator and may schedule
 * autoRace, which plays a whole heat. ParseTimerScript only checks and numbers script lines, and
 * Do plays them one at a time.
 */
#include "ttimersimulator.h"

#include "ttimerprotocol.h"

#include <QRandomGenerator>
#include <algorithm>

TTimerSimulator::TTimerSimulator(const QString &profile, QObject *parent)
    : QObject(parent), m_profile(profile)
{
}

QString TTimerSimulator::Version() const
{
    // The Champ's version text depends on the firmware generation set with SetGeneration.
    if (m_profile == kChampProfile)
        return m_generation == 1 ? "1.13" : "eTek Champ v20.06";
    if (m_profile == kOpenTimerProfile)
        return "Open Timer 3.10";
    return "Simulated K1 1.09";
}

void TTimerSimulator::say(const QByteArray &line)
{
    emit Output(line + "\r\n");
}

void TTimerSimulator::echo(const QByteArray &cmd)
{
    // Only the Fast Track profile, the simulated profile and the generation-2 Champ echo a
    // command, and the echo goes out before the answer.
    const bool echoes = m_profile == kFastTrackProfile || m_profile == kSimulatedProfile ||
                        (m_profile == kChampProfile && m_generation == 2);
    if (!echoes)
        return;
    // A pending splice swallows just this one echo and keeps it in m_spliced, so resultLine puts
    // it in the middle of the next result line instead.
    if (m_splice) {
        m_splice = false;
        m_spliced = cmd;
        return;
    }
    say(cmd);
}

void TTimerSimulator::Receive(const QByteArray &bytes)
{
    // Every byte goes into m_received for tests. The New Bold profile has no commands: each space
    // in the bytes resets it, and everything else is dropped.
    m_received += bytes;
    if (m_profile == kNewBoldProfile) {
        for (char c : bytes)
            if (c == ' ')
                reset();
        return;
    }
    m_pending += bytes;
    if (m_profile == kChampProfile) {
        qsizetype end;
        // Champ commands end at a carriage return and are trimmed. With "rg\r\nv\r", the "\n" left
        // after "rg" is trimmed off the next command, "v". Blank commands are dropped, and bytes
        // after the last CR wait in m_pending.
        while ((end = m_pending.indexOf('\r')) >= 0) {
            const QByteArray cmd = m_pending.left(end).trimmed();
            m_pending.remove(0, end + 1);
            if (!cmd.isEmpty())
                command(cmd);
        }
        return;
    }
    if (m_profile == kOpenTimerProfile) {
        // An Open Timer command is one character, except a mask, which runs from 'M' up to and
        // including '#', as in "M2#". An unfinished mask stays in m_pending until its '#' arrives.
        while (!m_pending.isEmpty()) {
            if (m_pending[0] == 'M') {
                const qsizetype end = m_pending.indexOf('#');
                if (end < 0)
                    return;
                command(m_pending.left(end + 1));
                m_pending.remove(0, end + 1);
            } else {
                command(m_pending.left(1));
                m_pending.remove(0, 1);
            }
        }
        return;
    }
    // Fast Track commands are two characters.
    while (m_pending.size() >= 2) {
        const QByteArray cmd = m_pending.left(2);
        m_pending.remove(0, 2);
        command(cmd);
    }
}

void TTimerSimulator::command(const QByteArray &cmd)
{
    // The echo comes first, so the program sees the command back before the reply.
    echo(cmd);
    if (m_profile == kChampProfile) {
        if (cmd == "v")
            say(Version().toLatin1());
        else if (cmd == "on")
            say("4");
        else if (cmd == "r")
            reset();
        else if (cmd == "om0")
            m_masked.clear();
        else if (cmd.startsWith("om") && cmd.size() == 3 && cmd[2] >= '1' && cmd[2] <= '4')
            m_masked << cmd[2] - '0';
        else if (cmd == "rg") {
            // The results go out now if every unmasked lane is in. Otherwise m_resultAsked stays
            // set, and Finish sends them when the last car arrives.
            m_resultAsked = true;
            if (allIn())
                SendResults();
            return;
        } else if (cmd == "ra") {
            // These returns skip the empty line that generation 1 adds after a setting.
            force();
            return;
        } else {
            say("?");
            return;
        }
        // The older firmware answers a setting with an empty line.
        if (m_generation == 1 && cmd != "v" && cmd != "on")
            say("");
        return;
    }
    if (m_profile == kOpenTimerProfile) {
        if (cmd == "V")
            say(Version().toLatin1());
        else if (cmd == "R") {
            reset();
            say("RESET");
        } else if (cmd == "C") {
            m_masked.clear();
            say("OK");
        } else if (cmd.startsWith('M') && cmd.size() == 3 && cmd[1] >= '1' && cmd[1] <= '4')
            m_masked << cmd[1] - '0';
        else if (cmd == "F")
            force();
        return;
    }
    // Fast Track and the simulated timer.
    if (cmd == "RV")
        say(Version().toLatin1());
    else if (cmd == "LR")
        reset();
    else if (cmd == "MG")
        m_masked.clear();
    else if (cmd[0] == 'M' && cmd[1] >= 'A' && cmd[1] <= 'D')
        m_masked << cmd[1] - 'A' + 1;
    else if (cmd == "RA")
        force();
}

void TTimerSimulator::reset()
{
    // The count and the Masked, Forces and Received lists are there for tests to check what the
    // program sent.
    ++m_resets;
    m_finishes.clear();
    m_gateOpen = false;
    m_resultAsked = false;
    m_armed = true;
    // ArmedChanged(true) is emitted even when the simulator was already armed.
    emit ArmedChanged(true);
    // The timer is tied to this object, so the call is dropped if the simulator is destroyed
    // first.
    if (m_autoRace)
        QTimer::singleShot(m_autoDelay, this, &TTimerSimulator::autoRace);
}

void TTimerSimulator::autoRace()
{
    // Results or a force may have disarmed the simulator during the delay, and then no race is
    // played.
    if (!m_armed)
        return;
    Gate();
    QList<int> lanes;
    for (int lane = 1; lane <= Lanes(); ++lane)
        if (!m_masked.contains(lane))
            lanes << lane;
    QList<double> times;
    for (int i = 0; i < lanes.size(); ++i)
        times << 2.5 + QRandomGenerator::global()->bounded(1000) / 1000.0;
    std::sort(times.begin(), times.end());
    std::shuffle(lanes.begin(), lanes.end(), *QRandomGenerator::global());
    for (int i = 0; i < lanes.size(); ++i)
        Finish(lanes[i], times[i]);
}

void TTimerSimulator::Gate()
{
    m_gateOpen = true;
    // Only the Open Timer reports the gate, sending "B" on every open, so Bounce(3) sends three.
    if (m_profile == kOpenTimerProfile)
        say("B");
}

void TTimerSimulator::Bounce(int starts)
{
    for (int i = 0; i < starts; ++i)
        Gate();
}

bool TTimerSimulator::allIn() const
{
    // Masked lanes are skipped, so with all four lanes masked every lane counts as in.
    for (int lane = 1; lane <= Lanes(); ++lane) {
        if (m_masked.contains(lane))
            continue;
        if (std::none_of(m_finishes.begin(), m_finishes.end(),
                         [&](const auto &f) { return f.first == lane; }))
            return false;
    }
    return true;
}

void TTimerSimulator::Finish(int lane, double time)
{
    // A lane outside 1..4, or a masked lane, is ignored. Passing "finish 5 3.0" to Do fails there
    // before it ever gets here.
    if (lane < 1 || lane > Lanes() || m_masked.contains(lane))
        return;
    m_finishes << qMakePair(lane, time);
    // The Open Timer reports each car as it arrives, such as "2 3.1416" for lane 2 at 3.14159 s.
    if (m_profile == kOpenTimerProfile)
        say(QByteArray::number(lane) + " " + QByteArray::number(time, 'f', 4));
    if (!allIn())
        return;
    // The Champ holds a complete heat until the program sends "rg".
    if (m_profile == kChampProfile && !m_resultAsked)
        return;
    SendResults();
}

void TTimerSimulator::force()
{
    ++m_forces;
    if (m_profile == kOpenTimerProfile) {
        // Every unmasked lane still without a finish is reported as 0.0000, and then "E" ends the
        // heat.
        for (int lane = 1; lane <= Lanes(); ++lane)
            if (!m_masked.contains(lane) && std::none_of(m_finishes.begin(), m_finishes.end(),
                                                         [&](const auto &f) { return f.first == lane; }))
                say(QByteArray::number(lane) + " 0.0000");
        say("E");
        m_armed = false;
        return;
    }
    // Other profiles send the full result line, with the lanes not yet in filled in by resultLine.
    const QByteArray line = resultLine(true);
    m_armed = false;
    say(line);
}

void TTimerSimulator::SendResults()
{
    // The Open Timer has already sent each lane in Finish, so only the end mark is left.
    if (m_profile == kOpenTimerProfile) {
        say("E");
    } else if (m_profile == kNewBoldProfile) {
        // One lane a line, finishing order, then the lanes without a time.
        for (const auto &f : m_finishes)
            say(QByteArray::number(f.first) + " " + QByteArray::number(f.second, 'f', 4));
        // Every lane without a finish is listed, masked lanes included.
        for (int lane = 1; lane <= Lanes(); ++lane)
            if (std::none_of(m_finishes.begin(), m_finishes.end(),
                             [&](const auto &f) { return f.first == lane; }))
                say(QByteArray::number(lane) + " 0.0000");
    } else {
        say(resultLine(false));
    }
    // Disarms the simulator and clears any pending "rg", so the next results need a new reset.
    m_armed = false;
    m_resultAsked = false;
    emit ArmedChanged(false);
}

void TTimerSimulator::ButtonReset()
{
    // Neither m_armed nor ArmedChanged changes here; only the held finishes and the gate are lost.
    const bool held = m_armed;
    m_finishes.clear();
    m_gateOpen = false;
    if (m_profile == kOpenTimerProfile)
        say("RESET");
    else if (m_profile == kChampProfile && m_resultAsked && held)
        // The pending "rg" is answered with nothing in it.
        say(resultLine(true));
    else if (m_profile == kFastTrackProfile || m_profile == kSimulatedProfile)
        say("A=0.000 B=0.000 C=0.000 D=0.000");
    m_resultAsked = false;
}

QByteArray TTimerSimulator::resultLine(bool) const
{
    if (m_profile == kNewBoldProfile)
        return {};
    QList<QPair<int, double>> order = m_finishes;
    QByteArray line;
    const bool champ = m_profile == kChampProfile;
    // Places are letters counted up from the first mark, so place 2 is '"' after '!' or 'b' after
    // 'a'.
    const char first = champ ? (m_generation == 1 ? '!' : 'a') : '!';
    // Take lane 2 at 3.1 and lane 1 at 3.4 on a generation-2 Champ. The line is "A=3.4000b
    // B=3.1000a C=9.9999 D=9.9999". Other profiles give three decimals and "0.000" for a lane
    // without a time.
    for (int lane = 1; lane <= Lanes(); ++lane) {
        if (!line.isEmpty())
            line += ' ';
        line += char('A' + lane - 1);
        line += '=';
        const auto it =
            std::find_if(order.begin(), order.end(), [&](const auto &f) { return f.first == lane; });
        if (it == order.end()) {
            line += champ ? "9.9999" : "0.000";
            continue;
        }
        line += QByteArray::number(it->second, 'f', champ ? 4 : 3);
        // Places by time; equal times share a place as the timer shows a tie.
        int place = 1;
        // A place is one more than the number of faster times. Times of 3.1, 3.1 and 3.4 therefore
        // get places 1, 1 and 3.
        for (const auto &f : order)
            if (f.second < it->second)
                ++place;
        line += char(first + place - 1);
    }
    // The spliced echo goes in at the middle byte, so for a 35-byte line it lands at index 17. It
    // is then cleared through const_cast, because this method is const.
    if (!m_spliced.isEmpty()) {
        QByteArray spliced = line;
        spliced.insert(line.size() / 2, m_spliced);
        const_cast<TTimerSimulator *>(this)->m_spliced.clear();
        return spliced;
    }
    return line;
}

namespace {
// "\r" and "\n" become CR and LF, and any other escaped character stands for itself, so "\\" gives
// one backslash. A lone trailing backslash is kept.
QByteArray unescape(const QString &text)
{
    QByteArray out;
    const QByteArray in = text.toLatin1();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size()) {
            const char c = in[++i];
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            out += in[i];
        }
    }
    return out;
}
} // namespace

bool TTimerSimulator::Do(const QString &line, QString *error)
{
    const QString text = line.trimmed();
    const QStringList w = text.split(' ', Qt::SkipEmptyParts);
    // A blank line is no event and counts as success. The verb matches in any case.
    if (w.isEmpty())
        return true;
    bool ok = true;
    const QString verb = w[0].toLower();
    if (verb == "gate")
        Gate();
    else if (verb == "bounce")
        Bounce(w.value(1, "3").toInt(&ok));
    else if (verb == "finish" && w.size() == 3) {
        bool okTime = false;
        const int lane = w[1].toInt(&ok);
        const double time = w[2].toDouble(&okTime);
        // The lane must be 1..4, while any number is taken as the time, even a negative one.
        ok = ok && okTime && lane >= 1 && lane <= Lanes();
        if (ok)
            Finish(lane, time);
    } else if (verb == "results")
        SendResults();
    else if (verb == "reset")
        ButtonReset();
    else if (verb == "splice")
        SpliceNextEcho();
    else if (verb == "raw")
        Raw(unescape(text.mid(3).trimmed()));
    else if (verb == "garbage")
        Raw(QByteArray("\x01\xfe#@!x=\x7f\r\nA=3.0", 16) + "\r\n");
    else if (verb == "long") {
        // Sends N 'Z' bytes without a line end, 100000 by default.
        const int n = w.value(1, "100000").toInt(&ok);
        Raw(QByteArray(n, 'Z'));
    } else {
        // Verbs the script runner plays itself, such as sleep, wait-armed and unplug, also end up
        // here as unknown.
        ok = false;
    }
    if (!ok && error)
        *error = QString("unknown or malformed event \"%1\"").arg(text);
    return ok;
}

QList<TScriptStep> ParseTimerScript(const QString &text, QString *error)
{
    QList<TScriptStep> steps;
    // Lines are split on LF, and a CR left at the end is removed by the trim.
    const QStringList lines = text.split('\n');
    static const QStringList verbs = {"gate", "bounce",  "finish", "results", "reset",      "splice",
                                      "raw",  "garbage", "long",   "sleep",   "wait-armed", "unplug"};
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines[i];
        // '#' starts a comment except on a raw line, so "raw A#1" keeps its '#'.
        if (const qsizetype hash = l.indexOf('#'); hash >= 0 && !l.trimmed().startsWith("raw"))
            l = l.left(hash);
        l = l.trimmed();
        if (l.isEmpty())
            continue;
        const QString verb = l.section(' ', 0, 0).toLower();
        // Only the verb is checked here, and Do checks the arguments when the line is played. One
        // unknown verb fails the whole script with an empty list and the line's 1-based number.
        if (!verbs.contains(verb)) {
            if (error)
                *error = QString("line %1: unknown event \"%2\"").arg(i + 1).arg(l);
            return {};
        }
        steps.append({l, i + 1});
    }
    return steps;
}
