#pragma once
#include "thive.h"
#include "toptimiser.h"
#include "tracefield.h"
#include "trandom.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

class TBreedPool;
class TFullField;

// What an optimiser window does for its worker. Every call runs on the GUI
// thread while the worker waits for it, so the worker's state (CycleCount,
// Hive, Best) may be read freely inside.
class TOptimiserView
{
public:
    virtual ~TOptimiserView() = default;
    // Once before the first cycle and once after every cycle.
    virtual void UpdateProgress(TFullField &worker) = 0;
    // At a restart of the qualifying search.
    virtual void ShowBestValue(TFullField &) {}
    // The finish step begins (hourglass, "Writing to Database" bar).
    virtual void FinishStarted(TFullField &) {}
    // The finish step ended. `error` is empty when the schedule was written;
    // otherwise it says what went wrong (the worker failed and wrote nothing,
    // or the write was rolled back) and must be shown to the operator. The
    // view drops its worker reference here and closes or arms its close timer.
    virtual void FinishDone(TFullField &worker, const QString &error) = 0;
};

// The qualifying worker: evolves the population until a schedule scores the
// least any schedule of its racers can (0 when nothing forbids it) or a stop
// is requested, then runs the finish step on the GUI thread, which
// writes Best through the writer. Errors inside are caught and reported
// through the finish step, so the window always learns the worker ended.
class TFullField : public QThread
{
    Q_OBJECT
public:
    // `context`: an object on the GUI thread (normally the window) the
    // blocking calls run on; with none, or from its own thread, they run inline.
    TFullField(const TRaceSnapshot &snapshot, TOptimiserView *view, QObject *context);
    ~TFullField() override;

    // Frees itself when it ends, started. Its threads (this one and the
    // breeding threads) run at a higher nice value than the caller's thread.
    // Never delete or wait() for a running worker on the GUI thread (its
    // blocking calls would wait for that thread for ever): ask it to stop and
    // let FinishDone tell when it is through.
    void Launch();
    // The terminate request, read once per cycle. Safe from any thread.
    void RequestStop();
    bool StopRequested() const;
    // The thread body; may also be called directly (tests, benchmarks).
    void Execute();
    // Execute's parts, for benchmarks: the field and population, then one
    // qualifying cycle (true when Best has come down to Target).
    void Prepare();
    bool Cycle();

    std::int32_t FirstTotal() const;

    // Set before the start.
    TScheduleWriter *Writer = nullptr;
    TLogSink Log;
    int BreedLanes = 0; // 0: one per core

    std::unique_ptr<TRaceField> RaceField;
    std::unique_ptr<THive> Hive;
    std::int32_t RacerCount = 0;
    std::int32_t Strength = 0;
    std::int32_t PopulationSize = ::PopulationSize;
    std::int32_t CycleCount = 0;
    std::int32_t Restarts = 0;
    // The qualifying search ends once Best scores this: nothing it can build
    // scores lower (LeastReachableTotal). Set by Prepare.
    std::int32_t Target = 0;
    // Why the worker stopped early; empty when it did not fail.
    QString ErrorText;

protected:
    void run() override;
    virtual void CreatePopulation();
    virtual void RunCycles();
    virtual void UpdateProgress();
    virtual void ShowBestValue();
    virtual void Finish();
    // Best into the heat table (and the log); throws when the write fails.
    virtual void WriteBest();
    void Synchronize(const std::function<void()> &routine);
    // The stage loop: serial breeding in member order, every child scored.
    void RunStageCycles();

    TRaceSnapshot Snapshot;
    TRandomStream Stream;

private:
    void BreedCycle();
    void Restart();

    TOptimiserView *View = nullptr;
    QPointer<QObject> Context;
    bool HasContext = false;
    std::atomic<bool> Stop{false};
    std::int32_t LastFirst = 10000; // first member's total when the stall count began
    int Stall = 0;
    std::unique_ptr<TBreedPool> Pool;
    std::vector<std::unique_ptr<TRaceField>> LaneFields;
    std::vector<TRandomStream> EliteStreams;
    std::vector<TSwapLog> SwapLogs;
};
