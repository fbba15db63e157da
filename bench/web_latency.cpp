// The web boards under load on loopback: 200 browser clients on /board (in a
// process of their own) and 20 VelloranDisplay stations at once. From the
// operator's Accept (and Ready) on the heats page to every client holding
// the new board, and to every station having applied it; the CPU and memory
// of the race-control side (board window, push and web server) while serving
// them. The same run without clients gives the station figures to compare.
//
//   build/bin/web_latency [rounds] [clients]
#include "heatspage.h"
#include "messages.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tstationpusher.h"
#include "twebserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// One clock for both processes.
qint64 monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // CLOCK_MONOTONIC is the same clock in every process on the machine, so a client process's
    // arrival time and this process's t0 can be subtracted directly.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// CPU time of this whole process, all threads, in seconds; the station and client processes are
// not counted.
double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// VmRSS and VmHWM in MiB.
std::pair<double, double> memoryMiB()
{
    QFile f("/proc/self/status");
    double rss = 0, peak = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n')) {
            // simplified() turns the padding into single spaces, so "VmRSS:   123456 kB" splits
            // into three words. The kB figure divided by 1024 gives MiB. If the file cannot be
            // opened, both values stay 0.
            const QList<QByteArray> w = line.simplified().split(' ');
            if (w.size() >= 2 && w[0] == "VmRSS:")
                rss = w[1].toDouble() / 1024;
            if (w.size() >= 2 && w[0] == "VmHWM:")
                peak = w[1].toDouble() / 1024;
        }
    return {rss, peak};
}

// Same addressing as the one-station bench: 127.base.(station / 250).(station % 250 + 2), base
// fixed per run.
QHostAddress ownLoopback(int station)
{
    static const int base = QRandomGenerator::system()->bounded(1, 200);
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(base).arg(station / 250).arg(station % 250 + 2));
}

// Pumps events while waiting; with a condition that is never true it is a pause that still
// delivers output and socket traffic.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Returns 0 for an empty list, as f.clients is when no clients run. Otherwise it takes the nearest
// rank, so p = 1.0 gives the largest value.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

// The client side: count browsers on /board; prints "open" once all are
// connected and "got <updateId> <ns>" for each board a client receives.
int runClients(quint16 port, int count)
{
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    // Counts connected sockets; the lambdas hold it by reference, which holds because exec() at
    // the end keeps this function running.
    int open = 0;
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<QWebSocket>();
        QWebSocket *p = s.get();
        QObject::connect(p, &QWebSocket::connected, p, [&open, count] {
            // Printed once, when the count-th socket connects.
            if (++open == count) {
                std::printf("open\n");
                std::fflush(stdout);
            }
        });
        QObject::connect(p, &QWebSocket::textMessageReceived, p, [](const QString &m) {
            // Taken on arrival, before the JSON is parsed.
            const qint64 now = monotonicNs();
            const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
            // Only messages whose "page" is "board" are reported, with the updateId from their
            // data.
            if (o.value("page").toString() != QLatin1String("board"))
                return;
            std::printf("got %s %lld\n", qPrintable(o.value("data").toObject().value("updateId").toString()),
                        qlonglong(now));
            std::fflush(stdout);
        });
        p->open(QUrl(QString("ws://127.0.0.1:%1/ws/board").arg(port)));
        sockets.push_back(std::move(s));
    }
    // Runs until the parent process terminates it.
    return QCoreApplication::exec();
}

// All in milliseconds from the click: stations holds each station for each change, clientsAll each
// client receipt, clients the slowest client of each change, and local the click itself.
struct TFigures
{
    std::vector<double> stations, clients, clientsAll, local;
};

// Same as the one-station bench, plus two things. A web server is fed each rebuilt board. When
// clients > 0, a child process of this same program runs the browser clients.
bool run(int stations, int clients, int rounds, const QString &self)
{
    const int racers = 24;
    TTestRaceDb db;
    if (!db.IsValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(db.Error()));
        return false;
    }
    db.AddSeededRace(racers);
    DMO->RefreshRacerCount();

    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    const QHostAddress pushAddress = ownLoopback(1000);
    TDisplayMain::ListenAddress = pushAddress;
    TDisplayMain board;
    TWebServer web;
    // Each rebuilt board goes to the web server, which sends it on to the /board clients.
    QObject::connect(&board, &TDisplayMain::BoardRebuilt, &web, &TWebServer::BoardChanged);
    // Port 0 lets the system pick a free port, read back with web.Port() for the client process.
    if (!web.Start(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "%s\n", qPrintable(web.ErrorString()));
        return false;
    }
    THeatsPage page;
    page.show();
    page.RunRace1Click();

    std::vector<QHash<QString, qint64>> applied(stations);
    std::vector<std::unique_ptr<QProcess>> procs;
    // One buffer per station plus pending[stations] for the client process. It is sized up front,
    // so the handlers' references stay valid.
    std::vector<QByteArray> pending(stations + 1);
    for (int i = 0; i < stations; ++i) {
        procs.push_back(std::make_unique<QProcess>());
        QProcess *p = procs.back().get();
        QObject::connect(p, &QProcess::readyReadStandardOutput, p, [&, i, p] {
            const qint64 now = monotonicNs();
            pending[i] += p->readAllStandardOutput();
            qsizetype eol;
            while ((eol = pending[i].indexOf('\n')) >= 0) {
                const QList<QByteArray> words = pending[i].left(eol).split(' ');
                pending[i].remove(0, eol + 1);
                if (words.size() >= 2 && words[0] == "applied")
                    applied[i].insert(QString::fromLatin1(words[1]), now);
            }
        });
        p->start(QStringLiteral(VELLORAN_BIN_DIR "/VelloranDisplay"),
                 {"--print-applied", "--listen", ownLoopback(i).toString(), "--announce-to",
                  pushAddress.toString()});
    }
    // Receipts of the clients: update id -> arrival times.
    QHash<QString, std::vector<qint64>> got;
    // Without clients there is nothing to wait for.
    bool clientsOpen = clients == 0;
    QProcess clientProc;
    if (clients > 0) {
        QObject::connect(&clientProc, &QProcess::readyReadStandardOutput, &clientProc, [&] {
            QByteArray &buf = pending[stations];
            buf += clientProc.readAllStandardOutput();
            qsizetype eol;
            while ((eol = buf.indexOf('\n')) >= 0) {
                const QList<QByteArray> words = buf.left(eol).split(' ');
                buf.remove(0, eol + 1);
                // "got <id> <ns>" lines carry the client's CLOCK_MONOTONIC reading, comparable
                // with t0 here.
                if (words.value(0) == "open")
                    clientsOpen = true;
                else if (words.size() == 3 && words[0] == "got")
                    got[QString::fromLatin1(words[1])].push_back(words[2].toLongLong());
            }
        });
        // The same executable, started as "--clients <port> <count>", which main() routes to
        // runClients.
        clientProc.start(self, {"--clients", QString::number(web.Port()), QString::number(clients)});
    }
    auto allApplied = [&](const QString &id) {
        return [&, id] {
            for (const auto &a : applied)
                if (!a.contains(id))
                    return false;
            // Besides every station, the id needs as many client receipts as clients; with no
            // clients, 0 ≥ 0 holds at once.
            return got.value(id).size() >= size_t(clients);
        };
    };
    // First the stations must be known and the clients must report "open"; then the server itself
    // must count every client as live.
    if (!waitUntil([&] { return int(board.Pusher->StationList().size()) == stations && clientsOpen; },
                   60000) ||
        !waitUntil([&] { return web.LiveClientCount() == clients; }, 30000)) {
        std::fprintf(stderr, "only %lld of %d stations and %d of %d clients came up\n",
                     qlonglong(board.Pusher->StationList().size()), stations, web.LiveClientCount(), clients);
        return false;
    }
    // A 2.5-second pause before the figures start.
    waitUntil([] { return false; }, 2500);

    TFigures f;
    // CPU and wall time start only here, so connecting stations and clients is left out of the
    // percentage.
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    auto measure = [&](QPushButton *button) {
        const qint64 t0 = monotonicNs();
        QTest::mouseClick(button, Qt::LeftButton);
        f.local.push_back((monotonicNs() - t0) / 1e6);
        const QString id = board.UpdateId;
        if (!waitUntil(allApplied(id), 15000))
            return false;
        for (const auto &a : applied)
            f.stations.push_back((a.value(id) - t0) / 1e6);
        double worst = 0;
        // With no clients, got.value(id) is empty and only the station figures grow.
        for (qint64 t : got.value(id)) {
            f.clientsAll.push_back((t - t0) / 1e6);
            worst = std::max(worst, (t - t0) / 1e6);
        }
        if (clients > 0)
            f.clients.push_back(worst);
        return true;
    };
    QTabBar *heats = page.HeatPC->tabBar();
    for (int r = 0; r < rounds; ++r) {
        waitUntil([] { return false; }, 150);
        const int heat = r % (racers / 4);
        QTest::mouseClick(heats, Qt::LeftButton, {}, heats->tabRect(heat).center());
        waitUntil([] { return false; }, 100);
        if (!measure(page.ReadyBTN))
            return false;
        for (int lane = 0; lane < 4; ++lane)
            QTest::mouseClick(page.PlaceButtons[lane * 4 + (lane + r) % 4], Qt::LeftButton);
        waitUntil([] { return false; }, 100);
        if (!measure(page.AcceptBTN)) {
            std::fprintf(stderr, "change %d: not every station and client got the board\n", r);
            return false;
        }
    }
    // CPU as a share of one core is 100 × cpu / seconds, so 3 s of CPU over 12 s prints 25.0%.
    // VmHWM is the peak over the process's whole life, set-up included.
    const double cpu = cpuSeconds() - cpu0;
    const double seconds = wall.elapsed() / 1000.0;
    const auto [rss, peak] = memoryMiB();
    // Each round makes two changes, Ready and Accept.
    std::printf("%d stations, %d web clients, %d status changes:\n", stations, clients, rounds * 2);
    std::printf("  stations applied: median %.2f ms, p90 %.2f ms, worst %.2f ms\n",
                percentile(f.stations, 0.5), percentile(f.stations, 0.9), percentile(f.stations, 1.0));
    if (clients > 0)
        std::printf("  web clients holding the board: median %.2f ms, p90 %.2f ms, worst %.2f ms; "
                    "all %d clients done: median %.2f ms, worst %.2f ms\n",
                    percentile(f.clientsAll, 0.5), percentile(f.clientsAll, 0.9),
                    percentile(f.clientsAll, 1.0), clients, percentile(f.clients, 0.5),
                    percentile(f.clients, 1.0));
    std::printf(
        "  of which in Velloran until the click returns (status row, board rebuilt, sent): median %.2f ms, "
        "worst %.2f ms\n",
        percentile(f.local, 0.5), percentile(f.local, 1.0));
    std::printf("  race-control side: CPU %.1f%% of one core over %.1f s, memory %.1f MiB (peak %.1f MiB)\n",
                100 * cpu / seconds, seconds, rss, peak);
    std::fflush(stdout);

    // The client process ends first, then each station, killed if it has not ended after five
    // seconds.
    clientProc.terminate();
    clientProc.waitForFinished(5000);
    for (auto &p : procs) {
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Client mode needs no widgets: it runs a QCoreApplication, before the offscreen and settings
    // variables are set.
    if (argc == 4 && QByteArray(argv[1]) == "--clients") {
        QCoreApplication app(argc, argv);
        return runClients(quint16(atoi(argv[2])), atoi(argv[3]));
    }
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    // Rounds default to 20 and clients to 200, each at least 1 when given. The first run has no
    // clients, so its station figures can be compared with the loaded run.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 20;
    const int clients = argc > 2 ? qMax(1, atoi(argv[2])) : 200;
    const QString self = QCoreApplication::applicationFilePath();
    bool ok = run(20, 0, rounds, self);
    ok = run(20, clients, rounds, self) && ok;
    return ok ? 0 : 1;
}
