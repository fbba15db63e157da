// Push latency on loopback: from the operator's status change in Velloran
// (Ready or Accept clicked on the heats page: status row written, board
// rebuilt from the race database, pushed) to each VelloranDisplay having
// applied that board, for 1 and for 20 stations. Prints median and worst.
//
//   build/bin/push_latency [rounds]
#include "heatspage.h"
#include "messages.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tstationpusher.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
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

// Builds 127.<base>.<station / 250>.<station % 250 + 2>, with base drawn once per run from 1 to
// 199. Every station number gets its own address: station 0 gives 127.base.0.2, and station 1000,
// which run() gives to the board's push listener, gives 127.base.4.2, apart from the display
// stations 0 to 19.
QHostAddress ownLoopback(int station)
{
    // One base per run, one address per station: never the machine's network.
    static const int base = QRandomGenerator::system()->bounded(1, 200);
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(base).arg(station / 250).arg(station % 250 + 2));
}

// One display station process, plus the part of its standard output read after its last complete
// line. A line split over two reads waits here until its newline arrives.
struct TStation
{
    std::unique_ptr<QProcess> process;
    QByteArray pending;
};

// Keeps the event loop running while it waits, so process output and timers are handled meanwhile,
// then checks done() once more. Given a condition that is never true, it serves as a pause of ms
// milliseconds that still handles events.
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

// One measurement for a given number of stations. The race has 24 seeded racers, the board and
// heats page run in this process, and each station is a separate display process. Each round runs
// a Ready and an Accept on one heat. Returns false when a station does not come up or does not
// apply a board in time.
bool run(int stations, int rounds)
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
    THeatsPage page;
    page.show();
    // Builds the heat tabs for the 24 racers and loads heat 1 of Round 1, writing its "Not Ready"
    // status, before any station starts.
    page.RunRace1Click();

    QElapsedTimer clock;
    clock.start();
    // Arrival time of each "applied <id>" line, per station.
    std::vector<QHash<QString, qint64>> applied(stations);
    // Sized once and never resized, so procs[i] and applied[i] stay where the output handler below
    // reaches them by reference.
    std::vector<TStation> procs(stations);
    for (int i = 0; i < stations; ++i) {
        procs[i].process = std::make_unique<QProcess>();
        QProcess *p = procs[i].process.get();
        QObject::connect(p, &QProcess::readyReadStandardOutput, p, [&, i, p] {
            // The time is taken before parsing, so every line of one read gets the same arrival
            // time.
            const qint64 now = clock.nsecsElapsed();
            procs[i].pending += p->readAllStandardOutput();
            qsizetype eol;
            while ((eol = procs[i].pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> words = procs[i].pending.left(eol).split(' ');
                procs[i].pending.remove(0, eol + 1);
                // Only "applied <id>" lines count; any other output of the station is read and
                // dropped.
                if (words.size() >= 2 && words[0] == "applied")
                    applied[i].insert(QString::fromLatin1(words[1]), now);
            }
        });
        // Each station listens on its own loopback address and announces itself to the board's
        // push address; --print-applied makes it write the lines parsed above.
        p->start(QStringLiteral(VELLORAN_BIN_DIR "/VelloranDisplay"),
                 {"--print-applied", "--listen", ownLoopback(i).toString(), "--announce-to",
                  pushAddress.toString()});
    }
    // Returns a check bound to a copy of one update id, because board.UpdateId moves on with the
    // next change. The check holds once every station has reported that id.
    auto allApplied = [&](const QString &id) {
        return [&, id] {
            for (const auto &a : applied)
                if (!a.contains(id))
                    return false;
            return true;
        };
    };
    // First the pusher must know every station (up to a minute), then each must have applied the
    // board already pushed (up to 30 s).
    if (!waitUntil([&] { return board.Pusher->StationList().size() == stations; }, 60000) ||
        !waitUntil(allApplied(board.UpdateId), 30000)) {
        std::fprintf(stderr, "only %lld of %d stations came up\n", qlonglong(board.Pusher->StationList().size()),
                     stations);
        return false;
    }

    std::vector<double> each; // every station, every change (ms)
    std::vector<double> last; // the last station of each change (ms)
    std::vector<double> local; // until the click returns: status written, board rebuilt, push started
    // t0 is read before the click, and the click returns only after its handler ran, so the local
    // figure covers the status write and rebuild up to the push. The id is read after the click,
    // so it is the new board's. Each station's figure runs from t0 to its "applied" line for that
    // id.
    auto measure = [&](QPushButton *button) {
        const qint64 t0 = clock.nsecsElapsed();
        QTest::mouseClick(button, Qt::LeftButton);
        local.push_back((clock.nsecsElapsed() - t0) / 1e6);
        const QString id = board.UpdateId;
        if (!waitUntil(allApplied(id), 10000))
            return false;
        double worst = 0;
        for (const auto &a : applied) {
            const double ms = (a.value(id) - t0) / 1e6;
            each.push_back(ms);
            worst = std::max(worst, ms);
        }
        last.push_back(worst);
        return true;
    };
    QTabBar *heats = page.HeatPC->tabBar();
    for (int r = 0; r < rounds; ++r) {
        // Let the periodic push and the announcements settle between changes.
        waitUntil([] { return false; }, 150);
        // Heats cycle through 0 to 5, the six heats of 24 racers; clicking a tab loads that heat
        // and writes its "Not Ready" status.
        const int heat = r % (racers / 4);
        QTest::mouseClick(heats, Qt::LeftButton, {}, heats->tabRect(heat).center());
        waitUntil([] { return false; }, 100);
        if (!measure(page.ReadyBTN))
            return false;
        // Lane L gets place (L + r) % 4 + 1, so each round gives four different, rotated places.
        // Round 0 gives lanes 1 to 4 places 1, 2, 3, 4; round 1 gives 2, 3, 4, 1. No place is
        // shared, so Accept asks no dead-heat question.
        for (int lane = 0; lane < 4; ++lane)
            QTest::mouseClick(page.PlaceButtons[lane * 4 + (lane + r) % 4], Qt::LeftButton);
        waitUntil([] { return false; }, 100);
        // Accept stores the places, writes "Done" and pushes that board.
        if (!measure(page.AcceptBTN)) {
            std::fprintf(stderr, "change %d: not every station applied the board\n", r);
            return false;
        }
    }
    std::printf("%2d station(s), %zu status changes: per station median %.2f ms, p90 %.2f ms, worst %.2f ms; "
                "all stations done median %.2f ms, worst %.2f ms\n",
                stations, last.size(), percentile(each, 0.5), percentile(each, 0.9),
                *std::max_element(each.begin(), each.end()), percentile(last, 0.5),
                *std::max_element(last.begin(), last.end()));
    std::printf("   of which in Velloran before the push leaves (status row, rebuild): median %.2f ms, worst %.2f ms\n",
                percentile(local, 0.5), *std::max_element(local.begin(), local.end()));
    std::fflush(stdout);

    // Each station gets five seconds to end after terminate before it is killed.
    for (auto &s : procs) {
        s.process->terminate();
        if (!s.process->waitForFinished(5000))
            s.process->kill();
    }
    return true;
}

} // namespace

// Runs one station, then twenty, with the same rounds. The second run happens even when the first
// failed, and the exit code is 1 if either failed.
int main(int argc, char *argv[])
{
    // Both sides run offscreen and keep their settings away from the user's.
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    // The optional argument sets the rounds, at least 1; without it, 25.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 25;
    bool ok = run(1, rounds);
    ok = run(20, rounds) && ok;
    return ok ? 0 : 1;
}
