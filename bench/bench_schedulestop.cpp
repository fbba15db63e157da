// When a qualifying search stops: for each race size and dummy count, the
// seconds until its best total comes down to the least any schedule of those
// racers can score (the window then stops and writes it) or, where that total
// is not reached, until the best total has stood still for the stall time (the
// window then offers "Use this schedule"); the best total then; and the best
// total after the full time limit. A search that reached the least total ends
// there: no longer run can do better, so its full-run figure is that total.
//
//   bench_schedulestop [stall-seconds=30] [full-seconds=300] [race sizes ...]
//
// Race sizes count the dummy cars (multiples of 4); each runs with 0 to 3 of
// them. BENCH_DUMMIES="1 2" runs only those dummy counts.

#include "leasttotal.h"
#include "random.h"
#include "tfullfield.h"
#include "thive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double stall = argc > 1 ? std::atof(argv[1]) : 30.0;
    const double full = argc > 2 ? std::atof(argv[2]) : 300.0;
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {16, 24, 32, 48, 64, 96, 128, 152};
    std::vector<int> dummyCounts{0, 1, 2, 3};
    if (qEnvironmentVariableIsSet("BENCH_DUMMIES")) {
        dummyCounts.clear();
        for (const QString &d : qEnvironmentVariable("BENCH_DUMMIES").split(' ', Qt::SkipEmptyParts))
            dummyCounts.push_back(d.toInt());
    }

    std::printf("stall %.0f s, full run %.0f s\n", stall, full);
    std::printf("%6s %7s %8s %9s %-8s %12s %12s %6s\n", "racers", "dummies", "least", "stop s", "how",
                "best at stop", "best at full", "worse?");
    std::vector<double> stops;
    int worse = 0, reached = 0;
    for (int n : sizes) {
        for (int d : dummyCounts) {
            TRaceSnapshot s;
            s.RacerCount = n;
            for (int i = 0; i < n; ++i)
                s.Racers.push_back({i >= n - d, false, false, false});
            RandSeed(std::uint32_t(n * 4 + d));
            TFullField worker(s, nullptr, nullptr);
            worker.Prepare();
            QElapsedTimer clock;
            clock.start();
            std::int32_t best = INT_MAX, atStop = -1;
            double improved = 0, stopAt = -1, t = 0;
            bool least = false;
            for (;;) {
                least = worker.Cycle();
                t = clock.nsecsElapsed() / 1e9;
                const std::int32_t b = worker.Hive->Best->Total();
                if (b < best) {
                    best = b;
                    improved = t;
                }
                if (stopAt < 0 && (least || t - improved >= stall)) {
                    stopAt = t;
                    atStop = best;
                }
                if (least || t >= full)
                    break;
            }
            stops.push_back(stopAt);
            worse += atStop > best;
            reached += least;
            std::printf("%6d %7d %8d %9.1f %-8s %12d %12d %6s\n", n, d, worker.Target, stopAt,
                        least && stopAt == t ? "least" : "offered", atStop, best, atStop > best ? "yes" : "no");
            std::fflush(stdout);
        }
    }
    std::sort(stops.begin(), stops.end());
    const double median = stops.empty() ? 0 : stops.size() % 2 ? stops[stops.size() / 2]
                                                              : (stops[stops.size() / 2 - 1] + stops[stops.size() / 2]) / 2;
    std::printf("median stop %.1f s; least total reached in %d of %zu cases; stopped or offered with a worse "
                "total than the full run in %d\n",
                median, reached, stops.size(), worse);
    return 0;
}
