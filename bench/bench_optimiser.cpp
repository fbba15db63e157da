// Throughput of the qualifying search and time to a perfect schedule, with
// the plain scorer measured in the same run as the reference. Prints one line
// per race size; see the README's developer section.
//
//   bench_optimiser [seconds-per-throughput-measure] [time-limit-seconds]

#include "plainform.h"
#include "random.h"
#include "tfullfield.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <set>

namespace {

struct Size
{
    const char *Label;
    int N;
    int Dummies;
};

TRaceSnapshot MakeSnapshot(const Size &size)
{
    TRaceSnapshot s;
    s.RacerCount = size.N;
    for (int i = 0; i < size.N; ++i)
        s.Racers.push_back({i >= size.N - size.Dummies, false, false, false});
    return s;
}

class StopAfter : public TOptimiserView
{
public:
    explicit StopAfter(double seconds) : Limit(seconds) { Clock.start(); }
    void UpdateProgress(TFullField &worker) override
    {
        if (Clock.elapsed() >= Limit * 1000.0)
            worker.RequestStop();
    }
    void FinishDone(TFullField &, const QString &) override {}
    double Limit;
    QElapsedTimer Clock;
};

// Children scored per second by the project's search (all cores) and by the
// same breeding with every child scored by the plain form (one core). The
// two run in alternating slices, so a machine shared with other work slows
// both alike and the ratio stays fair.
struct Rates
{
    double Search = 0, Plain = 0, Cycles = 0;
};

Rates MeasureRates(const TRaceSnapshot &snapshot, double seconds)
{
    // A search that has found its zero ends; past that point its elites stop
    // mutating and the figures would mean nothing. Both forms then start a
    // fresh population, made outside the timed slices.
    std::uint32_t seed = 11;
    auto newWorker = [&] {
        RandSeed(seed++);
        auto w = std::make_unique<TFullField>(snapshot, nullptr, nullptr);
        w->Prepare();
        return w;
    };
    TRaceField field(snapshot);
    auto newHive = [&] {
        RandSeed(seed++);
        return std::make_unique<THive>(&field, PopulationSize);
    };
    std::unique_ptr<TFullField> worker = newWorker();
    std::unique_ptr<THive> hive = newHive();
    TPlainField plain(snapshot);
    const int slices = 6;
    const qint64 slice = qint64(seconds * 1e9 / slices);
    qint64 searchTime = 0, plainTime = 0;
    long long cycles = 0, plainEvaluations = 0;
    int plainCycle = 1, plainChild = FirstChild;
    QElapsedTimer clock;
    for (int k = 0; k < slices; ++k) {
        qint64 used = 0;
        while (used < slice) {
            clock.start();
            const bool done = worker->Cycle();
            used += clock.nsecsElapsed();
            ++cycles;
            if (done)
                worker = newWorker();
        }
        searchTime += used;
        used = 0;
        while (used < slice) {
            clock.start();
            const int m = plainCycle % StallLimit;
            const int strength = m < 6 ? 5 : m < 12 ? 4 : m < 20 ? 3 : 1;
            TDNA &child = *hive->Members[plainChild];
            Breed(*hive->Members[(plainChild - FirstChild) % EliteCount], child, strength);
            plain.EvaluateQualifying(child.Genes, child.Scores);
            ++plainEvaluations;
            if (++plainChild == PopulationSize) {
                hive->Sort();
                plainChild = FirstChild;
                ++plainCycle;
            }
            used += clock.nsecsElapsed();
            if (plainChild == FirstChild && hive->Best->Total() == 0) {
                hive = newHive();
                plainCycle = 1;
            }
        }
        plainTime += used;
    }
    Rates r;
    r.Cycles = cycles / (searchTime / 1e9);
    r.Search = r.Cycles * (PopulationSize - FirstChild);
    r.Plain = plainEvaluations / (plainTime / 1e9);
    return r;
}

// Seconds from the start of a run to its first total of 0; negative when the
// limit ran out first.
double SecondsToZero(const TRaceSnapshot &snapshot, std::uint32_t seed, double limit)
{
    RandSeed(seed);
    StopAfter view(limit);
    TFullField worker(snapshot, &view, nullptr);
    QElapsedTimer clock;
    clock.start();
    worker.Execute();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    if (!worker.ErrorText.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(worker.ErrorText));
    return worker.Hive && worker.Hive->Best->Total() == 0 ? elapsed : -1.0;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double measure = argc > 1 ? std::atof(argv[1]) : 4.0;
    const double limit = argc > 2 ? std::atof(argv[2]) : 300.0;
    const Size sizes[] = {{"16", 16, 0},  {"20", 20, 0},   {"24", 24, 0},   {"32", 32, 0},  {"48", 48, 0},
                          {"64", 64, 0},  {"100", 100, 0}, {"152", 152, 0}, {"32d2", 32, 2}};
    std::printf("# %d cores; throughput over %.1f s for each form; time to zero: median of 3 seeds, limit %.0f s\n",
                int(std::thread::hardware_concurrency()), measure, limit);
    std::fflush(stdout);
    for (const Size &size : sizes) {
        const TRaceSnapshot snapshot = MakeSnapshot(size);
        const Rates rates = MeasureRates(snapshot, measure);
        std::vector<double> times;
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            const double t = SecondsToZero(snapshot, seed, limit);
            times.push_back(t < 0 ? 1e300 : t);
        }
        std::sort(times.begin(), times.end());
        char zero[64];
        if (times[1] > 1e299)
            std::snprintf(zero, sizeof zero, "none");
        else
            std::snprintf(zero, sizeof zero, "%.2f", times[1]);
        std::printf("N=%s evals_per_s=%.0f plain_evals_per_s=%.0f ratio=%.1f cycles_per_s=%.1f seconds_to_zero=%s "
                    "memory_mb=%.0f\n",
                    size.Label, rates.Search, rates.Plain, rates.Search / rates.Plain, rates.Cycles, zero,
                    PeakMegabytes());
        std::fflush(stdout);
    }
    return 0;
}
