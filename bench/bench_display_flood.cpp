// The display network under load and attack, for a few minutes: the real
// Velloran (a copy of the program beside a fresh race database, driven through
// its test hook on standard input) and two real VelloranDisplay processes,
// while an attacker process (this program with --attack) runs every attack at
// once:
//   - announcements from 1,000 forged addresses (250 a second) and a flood
//     from one address (5,000 a second);
//   - 64 of the forged addresses answer pushes never (a listener that never
//     accepts: its queue fills and further connections hang as if the host
//     were not there), so exchanges with them must time out;
//   - against each station: 64 connections from one host trickling a byte
//     every 5 s, 64 from 16 hosts sending an empty line every 2 s, 50 new
//     connections a second dropped at once, and a legal RACE request whose
//     memo is one line of 900 kB every 10 s.
// Every 3 s the board changes: the heats page's Ready, then the heat's places
// and Accept (which moves on to the next heat). Printed: each station's time
// to apply a change, the longest gap between two boards a station applied,
// and peak memory and open files of Velloran and of each station. Everything
// stays on loopback (127.x.y.z). Exits 1 when a change took a station longer
// than 2.5 s.
//
//   build/bin/bench_display_flood [seconds]      (default 180)
#include "racerequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

QHostAddress addr(int base, int b, int c)
{
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(base).arg(b).arg(c));
}

// VmHWM and VmRSS in MB, open files of a process.
struct TUsage
{
    double peakMb = 0, rssMb = 0;
    int files = 0;
};

TUsage usage(qint64 pid)
{
    TUsage u;
    const QString proc = pid ? QString("/proc/%1").arg(pid) : QString("/proc/self");
    QFile f(proc + "/status");
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &l : f.readAll().split('\n')) {
            if (l.startsWith("VmHWM:"))
                u.peakMb = l.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
            if (l.startsWith("VmRSS:"))
                u.rssMb = l.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
        }
    u.files = int(QDir(proc + "/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size());
    return u;
}

// ---- the attacker ----

class TAttacker : public QObject
{
public:
    TAttacker(int base, const QHostAddress &push, const QList<QHostAddress> &stations)
        : m_base(base), m_push(push), m_stations(stations)
    {
        // VELLORAN_FLOOD_ATTACKS picks some of: announce, tarpit, hold, connect, memo (default all).
        const QByteArray only = qgetenv("VELLORAN_FLOOD_ATTACKS");
        for (const char *a : {"announce", "tarpit", "hold", "connect", "memo"})
            m_on[a] = only.isEmpty() || only.split(',').contains(a);
        for (int i = 0; i < 64 && m_on["tarpit"]; ++i)
            tarpit(forged(i));
        auto *tick = new QTimer(this);
        connect(tick, &QTimer::timeout, this, [this] { every10ms(); });
        tick->start(10);
        for (int s = 0; s < m_stations.size() && m_on["hold"]; ++s)
            for (int i = 0; i < 64; ++i) {
                hold(s, addr(m_base, 200 + s, 1), "R", 5000);
                hold(s, addr(m_base, 210 + s, 1 + i % 16), "\n", 2000);
            }
    }

private:
    QHostAddress forged(int i) const { return addr(m_base, 10 + i / 250, 1 + i % 250); }

    void tarpit(const QHostAddress &a)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(24001);
        sa.sin_addr.s_addr = htonl(a.toIPv4Address());
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0)
            ::listen(fd, 0);
    }

    void announce(const QHostAddress &from)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(from.toIPv4Address());
        ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(24000);
        to.sin_addr.s_addr = htonl(m_push.toIPv4Address());
        ::sendto(fd, "NO-BOARD", 8, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        ::close(fd);
    }

    // A connection that sends keepAlive every periodMs and comes back when closed.
    void hold(int station, const QHostAddress &from, const QByteArray &keepAlive, int periodMs)
    {
        auto *s = new QTcpSocket(this);
        s->bind(from, 0);
        s->connectToHost(m_stations[station], 24001);
        auto *t = new QTimer(s);
        connect(t, &QTimer::timeout, s, [s, keepAlive] { s->write(keepAlive); });
        t->start(periodMs);
        const auto again = [=, this] {
            if (s->property("gone").toBool())
                return;
            s->setProperty("gone", true);
            s->deleteLater();
            QTimer::singleShot(200, this, [=, this] { hold(station, from, keepAlive, periodMs); });
        };
        connect(s, &QTcpSocket::disconnected, this, again);
        connect(s, &QTcpSocket::errorOccurred, this, [=](QAbstractSocket::SocketError) {
            if (s->state() == QAbstractSocket::UnconnectedState)
                again();
        });
    }

    void every10ms()
    {
        ++m_tick;
        for (int i = 0; i < 3 && m_tick % 4 != 0 && m_on["announce"]; ++i)
            announce(forged(m_next++ % 1000));
        for (int i = 0; i < 50 && m_on["announce"]; ++i)
            announce(addr(m_base, 9, 9));
        for (int s = 0; s < m_stations.size(); ++s) {
            if (m_tick % 2 == 0 && m_on["connect"]) {
                auto *c = new QTcpSocket(this);
                c->bind(addr(m_base, 220 + s, 1 + m_tick / 2 % 200), 0);
                c->connectToHost(m_stations[s], 24001);
                connect(c, &QTcpSocket::connected, c, [c] {
                    c->abort();
                    c->deleteLater();
                });
                QTimer::singleShot(1000, c, [c] { c->deleteLater(); });
            }
            if (m_tick % 1000 == 500 + 250 * s && m_on["memo"])
                bigMemo(s);
        }
    }

    void bigMemo(int station)
    {
        TRaceRequest r;
        r.UpdateId = QByteArray::number(m_tick).rightJustified(36, 'F');
        r.MemoText = QByteArray(900 * 1024, 'x');
        r.Status = "Elite8";
        auto *c = new QTcpSocket(this);
        c->bind(addr(m_base, 230, 1), 0);
        c->connectToHost(m_stations[station], 24001);
        const QByteArray line = r.Line();
        connect(c, &QTcpSocket::readyRead, c, [c, line] {
            c->readAll();
            c->write(line);
        });
        QTimer::singleShot(8000, c, [c] { c->deleteLater(); });
    }

    int m_base;
    QHostAddress m_push;
    QList<QHostAddress> m_stations;
    qint64 m_tick = 0;
    int m_next = 0;
    QHash<QByteArray, bool> m_on;
};

// ---- Velloran, its race and the stations ----

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// A copy of Velloran and velloran-credential in dir with a fresh race
// database: racers racers, four qualifying rounds of racers / 4 heats.
bool prepareRace(const QString &dir, int racers)
{
    for (const char *program : {"Velloran", "velloran-credential"})
        if (!QFile::copy(QStringLiteral(VELLORAN_BIN_DIR "/") + program, dir + '/' + program))
            return false;
    QProcess prepare;
    prepare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    prepare.start("bash", {QStringLiteral(VELLORAN_SOURCE_DIR "/scripts/prepare-default-db.sh"), dir});
    if (!prepare.waitForFinished(60000) || prepare.exitCode() != 0)
        return false;
    QByteArray sql;
    for (int i = 0; i < racers; ++i)
        sql += QString("INSERT INTO DRIVERS (DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, SCORE, "
                       "SWEET16, ELITE8, FINAL4, DUMMY_CAR) VALUES (%1, %2, '%3', 'Last%2', 'First%2', 'T', 0, "
                       "'F', 'F', 'F', 'F');\n")
                   .arg(i + 1)
                   .arg(i)
                   .arg(101 + i)
                   .toUtf8();
    int hid = 100;
    for (int r = 0; r < 4; ++r)
        for (int h = 0; h < racers / 4; ++h)
            for (int l = 0; l < 4; ++l)
                sql += QString("INSERT INTO HEATS (HID, ROUND, HEAT_NUMBER, LANE_NUMBER, RACERS, DRIVER_ID) "
                               "VALUES (%1, %2, %3, %4, %5, %6);\n")
                           .arg(hid++)
                           .arg(r)
                           .arg(h)
                           .arg(l)
                           .arg(racers)
                           .arg((4 * h + l + r) % racers)
                           .toUtf8();
    sql += "COMMIT;\n";
    QProcess isql;
    isql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    isql.start("isql-fb", {"-q", "-bail", "-user", "SYSDBA", dir + "/Velloran.fdb"});
    isql.write(sql);
    isql.closeWriteChannel();
    return isql.waitForFinished(60000) && isql.exitCode() == 0;
}

// Velloran with its test hook: commands on standard input, answers
// ("<command>: ...") and message boxes on standard error.
class TVelloran
{
public:
    bool Start(const QString &dir, const QHostAddress &listen)
    {
        QDir(dir).mkpath("config");
        QDir(dir).mkpath("run");
        QFile::setPermissions(dir + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLORAN_TEST_CONTROL", listen.toString());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", dir + "/config");
        env.insert("XDG_RUNTIME_DIR", dir + "/run");
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(dir);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] {
            m_err += m_process.readAllStandardError();
            qsizetype eol;
            while ((eol = m_err.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(m_err.left(eol));
                m_err.remove(0, eol + 1);
                if (line.startsWith("error:") || line.startsWith("question:") || line.startsWith("message:"))
                    std::printf("  Velloran said %s\n", qPrintable(line));
                m_lines << line;
            }
        });
        m_process.start(dir + "/Velloran", {});
        return !Answer("ready:", 60000).isEmpty();
    }

    ~TVelloran()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Sends a command; its answer, or empty when none came within ms.
    QString Command(const QByteArray &line, int ms = 10000)
    {
        m_process.write(line + '\n');
        return Answer(line.split(' ')[0] + ':', ms);
    }

    qint64 Pid() const { return m_process.processId(); }

private:
    QString Answer(const QString &prefix, int ms)
    {
        QString found;
        waitFor(
            [&] {
                for (qsizetype i = 0; i < m_lines.size(); ++i)
                    if (m_lines[i].startsWith(prefix)) {
                        found = m_lines.takeAt(i);
                        return true;
                    }
                return m_process.state() == QProcess::NotRunning;
            },
            ms);
        return found;
    }

    QProcess m_process;
    QByteArray m_err;
    QStringList m_lines;
};

struct TApplied
{
    qint64 at;
    QByteArray id, status;
};

struct TStation
{
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    QSet<QByteArray> known;       // update ids applied so far
    std::vector<TApplied> fresh;  // the first application of each id
    qint64 lastApplied = -1, worstGap = 0;
    TUsage peak;
};

int soak(int seconds, const QString &self)
{
    const int base = QRandomGenerator::system()->bounded(1, 250);
    const QHostAddress push = addr(base, 0, 1);
    const QList<QHostAddress> stationAddresses{addr(base, 0, 2), addr(base, 0, 3)};

    // A heat gives two changes (Ready, then Done), one every 3 s; a race of
    // n racers has n qualifying heats.
    const int racers = std::max(8, (seconds / 6 + 4 + 3) / 4 * 4);
    QTemporaryDir dir;
    if (!dir.isValid() || !prepareRace(dir.path(), racers)) {
        std::fprintf(stderr, "could not prepare Velloran and its race database\n");
        return 2;
    }
    TVelloran velloran;
    if (!velloran.Start(dir.path(), push) || !velloran.Command("board").endsWith("shown") ||
        !velloran.Command("run").endsWith("heats")) {
        std::fprintf(stderr, "Velloran did not start or show its board\n");
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<TStation> stations(2);
    for (int i = 0; i < 2; ++i) {
        TStation &st = stations[i];
        st.process = std::make_unique<QProcess>();
        QProcess *p = st.process.get();
        QObject::connect(p, &QProcess::readyReadStandardOutput, p, [&st, p, &clock] {
            st.pending += p->readAllStandardOutput();
            qsizetype eol;
            while ((eol = st.pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> w = st.pending.left(eol).split(' ');
                st.pending.remove(0, eol + 1);
                if (w.size() < 2 || w[0] != "applied")
                    continue;
                const qint64 now = clock.elapsed();
                // The first time counts: a board is applied again after a
                // token reset, or after a forged update took its place.
                if (!st.known.contains(w[1])) {
                    st.known.insert(w[1]);
                    st.fresh.push_back({now, w[1], w.value(2)});
                }
                if (st.lastApplied >= 0)
                    st.worstGap = std::max(st.worstGap, now - st.lastApplied);
                st.lastApplied = now;
            }
        });
        p->start(QStringLiteral(VELLORAN_BIN_DIR "/VelloranDisplay"),
                 {"--print-applied", "--listen", stationAddresses[i].toString(), "--announce-to", push.toString()});
    }
    // Heard and greeted with "CONNECT": each station has applied something.
    if (!waitFor([&] { return !stations[0].fresh.empty() && !stations[1].fresh.empty(); }, 30000)) {
        std::fprintf(stderr, "the stations were not heard\n");
        return 2;
    }
    QProcess attacker;
    attacker.setProcessChannelMode(QProcess::ForwardedChannels);
    attacker.start(self, {"--attack", QString::number(base), push.toString(), stationAddresses[0].toString(),
                          stationAddresses[1].toString()});
    std::printf("soak of %d s: Velloran (pid %lld) listening on %s, stations on %s and %s, attacker pid %lld\n",
                seconds, velloran.Pid(), qPrintable(push.toString()), qPrintable(stationAddresses[0].toString()),
                qPrintable(stationAddresses[1].toString()), attacker.processId());
    std::fflush(stdout);

    TUsage velloranPeak;
    std::vector<int> stationMaxFiles(2, 0);
    std::vector<double> latencies;
    int late = 0, changes = 0;
    const qint64 start = clock.elapsed();
    const int maxChanges = 2 * racers;
    while (clock.elapsed() - start < seconds * 1000LL && changes < maxChanges) {
        const bool ready = changes % 2 == 0;
        if (!ready)
            for (int lane = 1; lane <= 4; ++lane)
                velloran.Command(QString("place %1 %1").arg(lane).toUtf8());
        const qint64 t0 = clock.elapsed();
        if (velloran.Command(ready ? "ready" : "accept").isEmpty()) {
            std::fprintf(stderr, "Velloran did not answer\n");
            break;
        }
        ++changes;
        waitFor([&] { return clock.elapsed() - t0 >= 3000; }, 3100);
        for (TStation &st : stations) {
            // The board's change: the first new update after t0 that is not
            // the attacker's (its forged memo updates say "Elite8").
            qint64 at = -1;
            for (const TApplied &a : st.fresh)
                if (a.at >= t0 && a.status != "Elite8") {
                    at = a.at;
                    break;
                }
            st.fresh.clear();
            const double ms = at < 0 ? 3000.0 : double(at - t0);
            latencies.push_back(ms);
            if (at < 0 || ms > 1000)
                std::printf("  change %d (%s): a station took %s\n", changes, ready ? "Ready" : "Done",
                            at < 0 ? "more than 3000 ms" : qPrintable(QString("%1 ms").arg(ms)));
            if (at < 0 || ms > 2500)
                ++late;
        }
        const TUsage v = usage(velloran.Pid());
        velloranPeak.peakMb = std::max(velloranPeak.peakMb, v.peakMb);
        velloranPeak.files = std::max(velloranPeak.files, v.files);
        for (int i = 0; i < 2; ++i) {
            const TUsage s = usage(stations[i].process->processId());
            stations[i].peak.peakMb = std::max(stations[i].peak.peakMb, s.peakMb);
            stationMaxFiles[i] = std::max(stationMaxFiles[i], s.files);
        }
        if (changes % 20 == 0) {
            std::printf("  %3lld s: Velloran RSS %.0f MB, %d open files; stations RSS %.0f / %.0f MB\n",
                        (clock.elapsed() - start) / 1000, v.rssMb, v.files,
                        usage(stations[0].process->processId()).rssMb,
                        usage(stations[1].process->processId()).rssMb);
            std::fflush(stdout);
        }
    }
    attacker.terminate();
    attacker.waitForFinished(5000);
    if (latencies.empty())
        return 2;
    std::sort(latencies.begin(), latencies.end());
    std::printf("board changes: %d in %lld s, applied by both stations within 2.5 s: %d of %d; apply time median "
                "%.0f ms, p99 %.0f ms, worst %.0f ms\n",
                changes, (clock.elapsed() - start) / 1000, int(latencies.size()) - late, int(latencies.size()),
                latencies[latencies.size() / 2], latencies[size_t(0.99 * (latencies.size() - 1))], latencies.back());
    std::printf("Velloran: peak RSS %.0f MB, open files at most %d\n", velloranPeak.peakMb, velloranPeak.files);
    for (int i = 0; i < 2; ++i)
        std::printf("station %d: peak RSS %.0f MB, open files at most %d, longest gap between applied boards "
                    "%lld ms\n",
                    i + 1, stations[i].peak.peakMb, stationMaxFiles[i], stations[i].worstGap);
    for (TStation &st : stations) {
        st.process->terminate();
        if (!st.process->waitForFinished(5000))
            st.process->kill();
    }
    return late ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 6 && QByteArray(argv[1]) == "--attack") {
        QCoreApplication app(argc, argv);
        TAttacker attacker(atoi(argv[2]), QHostAddress(argv[3]),
                           {QHostAddress(QString(argv[4])), QHostAddress(QString(argv[5]))});
        return app.exec();
    }
    // The stations' settings and windows stay out of the user's.
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(10, atoi(argv[1])) : 180;
    return soak(seconds, QCoreApplication::applicationFilePath());
}
