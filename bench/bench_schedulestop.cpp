// When a qualifying search may stop: for each race size and dummy count, the
// seconds until it reaches a total of 0 or its best total has stood still for
// the stall time (when the optimiser window offers "Use this schedule"), the
// best total then, and the best total after the full time limit.
//
//   bench_schedulestop [stall-seconds=30] [full-seconds=300] [race sizes ...]
//
// Race sizes count the dummy cars (multiples of 4); each runs with 0 to 3 of them.

#include "random.h"
#include "tfullfield.h"
#include "thive.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

    std::printf("stall %.0f s, full run %.0f s\n", stall, full);
    std::printf("%6s %7s %9s %12s %12s %10s\n", "racers", "dummies", "stop s", "best at stop", "best at full",
                "worse?");
    std::vector<double> stops;
    int worse = 0;
    for (int n : sizes) {
        for (int d = 0; d <= 3; ++d) {
            TRaceSnapshot s;
            s.RacerCount = n;
            for (int i = 0; i < n; ++i)
                s.Racers.push_back({i >= n - d, false, false, false});
            RandSeed(1);
            TFullField worker(s, nullptr, nullptr);
            worker.Prepare();
            QElapsedTimer clock;
            clock.start();
            std::int32_t best = INT_MAX, atStop = -1;
            double improved = 0, stopAt = -1, t = 0;
            for (;;) {
                const bool zero = worker.Cycle();
                t = clock.nsecsElapsed() / 1e9;
                const std::int32_t b = worker.Hive->Best->Total();
                if (b < best) {
                    best = b;
                    improved = t;
                }
                if (stopAt < 0 && (zero || t - improved >= stall)) {
                    stopAt = t;
                    atStop = best;
                }
                if (zero || t >= full)
                    break;
            }
            stops.push_back(stopAt);
            worse += atStop > best;
            std::printf("%6d %7d %9.1f %12d %12d %10s\n", n, d, stopAt, atStop, best, atStop > best ? "yes" : "no");
            std::fflush(stdout);
        }
    }
    std::sort(stops.begin(), stops.end());
    const double median = stops.empty() ? 0 : stops.size() % 2 ? stops[stops.size() / 2]
                                                              : (stops[stops.size() / 2 - 1] + stops[stops.size() / 2]) / 2;
    std::printf("median stop %.1f s; worse than the full run in %d of %zu cases\n", median, worse, stops.size());
    return 0;
}
