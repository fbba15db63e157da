// Push latency on loopback: from a board change handed to the push (as the
// board window does after a status change) to each VelloranDisplay having
// applied it, for 1 and for 20 stations. Prints median and worst.
//
//   build/bin/push_latency [rounds]
#include "commatext.h"
#include "helpers.h"
#include "tstationpusher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QHostAddress ownLoopback(int station)
{
    // One base per run, one address per station: never the machine's network.
    static const int base = QRandomGenerator::system()->bounded(1, 200);
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(base).arg(station / 250).arg(station % 250 + 2));
}

struct TStation
{
    std::unique_ptr<QProcess> process;
    QByteArray pending;
};

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

bool run(int stations, int rounds)
{
    const QHostAddress pushAddress = ownLoopback(1000);
    TStationPusher pusher;
    TBoardContent board{NewIdText(), QString(), QString(), {}};
    pusher.SetBoardSource([&] { return board; });
    if (!pusher.StartStationListener(pushAddress)) {
        std::fprintf(stderr, "cannot listen on %s\n", qPrintable(pushAddress.toString()));
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    // Arrival time of each "applied <id>" line, per station.
    std::vector<QHash<QString, qint64>> applied(stations);
    std::vector<TStation> procs(stations);
    for (int i = 0; i < stations; ++i) {
        procs[i].process = std::make_unique<QProcess>();
        QProcess *p = procs[i].process.get();
        QObject::connect(p, &QProcess::readyReadStandardOutput, p, [&, i, p] {
            const qint64 now = clock.nsecsElapsed();
            procs[i].pending += p->readAllStandardOutput();
            qsizetype eol;
            while ((eol = procs[i].pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> words = procs[i].pending.left(eol).split(' ');
                procs[i].pending.remove(0, eol + 1);
                if (words.size() >= 2 && words[0] == "applied")
                    applied[i].insert(QString::fromLatin1(words[1]), now);
            }
        });
        p->start(QStringLiteral(VELLORAN_BIN_DIR "/VelloranDisplay"),
                 {"--print-applied", "--listen", ownLoopback(i).toString(), "--announce-to",
                  pushAddress.toString()});
    }
    const bool listed = waitUntil([&] { return pusher.StationList().size() == stations; }, 60000) &&
                        waitUntil(
                            [&] {
                                for (const auto &a : applied)
                                    if (!a.contains(board.UpdateId))
                                        return false;
                                return true;
                            },
                            30000);
    if (!listed) {
        std::fprintf(stderr, "only %lld of %d stations came up\n", qlonglong(pusher.StationList().size()),
                     stations);
        return false;
    }

    std::vector<double> each;  // every station, every round (ms)
    std::vector<double> last;  // the last station of each round (ms)
    const QList<QStringList> rows{{"Lane", "Car ID", "Driver"}, {"1", "17", "Ann Lee"}, {"2", "4", "Bo Diaz"},
                                  {"3", "23", "Cy Young"}, {"4", "8", "Di Park"}};
    for (int r = 0; r < rounds; ++r) {
        // Let the periodic push and the announcements settle between rounds.
        waitUntil([] { return false; }, 150);
        board = TBoardContent{NewIdText(), QStringLiteral("Round - 1  Heat - %1").arg(r + 1),
                              GridText({3, rows}), {}};
        const qint64 t0 = clock.nsecsElapsed();
        pusher.PushNow("Ready");
        const bool all = waitUntil(
            [&] {
                for (const auto &a : applied)
                    if (!a.contains(board.UpdateId))
                        return false;
                return true;
            },
            10000);
        if (!all) {
            std::fprintf(stderr, "round %d: not every station applied the board\n", r);
            return false;
        }
        double worst = 0;
        for (const auto &a : applied) {
            const double ms = (a.value(board.UpdateId) - t0) / 1e6;
            each.push_back(ms);
            worst = std::max(worst, ms);
        }
        last.push_back(worst);
    }
    std::printf("%2d station(s), %d rounds: per station median %.2f ms, p90 %.2f ms, worst %.2f ms; "
                "all stations done median %.2f ms, worst %.2f ms\n",
                stations, rounds, percentile(each, 0.5), percentile(each, 0.9),
                *std::max_element(each.begin(), each.end()), percentile(last, 0.5),
                *std::max_element(last.begin(), last.end()));
    std::fflush(stdout);

    for (auto &s : procs) {
        s.process->terminate();
        if (!s.process->waitForFinished(5000))
            s.process->kill();
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The stations run offscreen and keep their settings away from the user's.
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 50;
    bool ok = run(1, rounds);
    ok = run(20, rounds) && ok;
    return ok ? 0 : 1;
}
