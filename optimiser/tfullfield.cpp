#include "tfullfield.h"

#include "leasttotal.h"

#include "random.h"
#include "tbreedpool.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How far the search's threads stand below the thread that launched them.
// Linux ignores QThread priorities under the default scheduler, so the nice
// value is what keeps two busy cores from crowding out the window, the board
// and the stations on the same machine.
constexpr int SearchNiceIncrement = 10;

// Raises the calling thread's nice value (per thread on Linux); threads it
// starts afterwards inherit it. Best effort: the search runs the same without.
void LowerThisThreadsPriority()
{
    const id_t tid = id_t(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return;
    ::setpriority(PRIO_PROCESS, tid, std::min(nice + SearchNiceIncrement, 19));
}

} // namespace

TFullField::TFullField(const TRaceSnapshot &snapshot, TOptimiserView *view, QObject *context)
    : Snapshot(snapshot), View(view), Context(context), HasContext(context != nullptr)
{
    // The worker draws from a stream of its own: the program-wide generator
    // stays the GUI thread's. Seeding it from that generator keeps RandSeed
    // and the windows' clock seeding in charge of a run.
    Stream.Seed((std::uint64_t(Random(0x7fffffff)) << 31) ^ std::uint64_t(Random(0x7fffffff)));
}

TFullField::~TFullField() = default;

void TFullField::Launch()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start(QThread::LowPriority);
}

void TFullField::RequestStop()
{
    Stop.store(true, std::memory_order_relaxed);
    requestInterruption();
}

bool TFullField::StopRequested() const
{
    return Stop.load(std::memory_order_relaxed) || isInterruptionRequested();
}

std::int32_t TFullField::FirstTotal() const
{
    return Hive && Hive->MemberCount() > 0 ? Hive->Member(0)->Total() : 0;
}

void TFullField::run()
{
    // Before Prepare: the breeding threads are started by this one and inherit it.
    LowerThisThreadsPriority();
    Execute();
}

void TFullField::Synchronize(const std::function<void()> &routine)
{
    QObject *target = Context.data();
    if (HasContext && !target)
        return; // the window has gone: nobody to show anything to
    if (!HasContext || target->thread() == QThread::currentThread()) {
        routine();
        return;
    }
    // Blocking: the routine reads the worker's state while the worker waits.
    QMetaObject::invokeMethod(target, routine, Qt::BlockingQueuedConnection);
}

void TFullField::Execute()
{
    TRandomScope scope(&Stream);
    try {
        Prepare();
        Synchronize([this] { UpdateProgress(); });
        RunCycles();
    } catch (const std::exception &e) {
        ErrorText = QStringLiteral("The optimiser stopped with an error: %1. No schedule was written.")
                        .arg(QString::fromStdString(e.what()));
    } catch (...) {
        ErrorText = QStringLiteral("The optimiser stopped with an unknown error. No schedule was written.");
    }
    Pool.reset();
    Synchronize([this] { Finish(); });
}

void TFullField::CreatePopulation()
{
    RaceField = std::make_unique<TRaceField>(Snapshot);
    Hive = std::make_unique<THive>(RaceField.get(), PopulationSize);
    int lanes = BreedLanes > 0 ? BreedLanes : int(std::thread::hardware_concurrency());
    lanes = std::clamp(lanes, 1, EliteCount);
    // Each lane scores its elites' children with a field of its own.
    LaneFields.clear();
    for (int lane = 1; lane < lanes; ++lane)
        LaneFields.push_back(std::make_unique<TRaceField>(Snapshot));
    EliteStreams.assign(EliteCount, TRandomStream());
    SwapLogs.assign(lanes, TSwapLog());
    for (TSwapLog &log : SwapLogs)
        log.Swaps.reserve(128);
    Pool = std::make_unique<TBreedPool>(lanes);
    // Every member descends from Best by exchanges within a lane, so each
    // racer keeps Best's round-0 lane for the whole run.
    const int n = RacerCount;
    std::vector<bool> dummy(std::size_t(std::max(n, 0)));
    std::vector<int> lane(dummy.size());
    for (int p = 0; p < n; ++p) {
        dummy[std::size_t(p)] = RaceField->Racer(p)->IsDummy;
        lane[std::size_t(Hive->Best->Genes[std::size_t(p)])] = p % 4;
    }
    Target = LeastReachableTotal(dummy, lane);
}

void TFullField::Prepare()
{
    RacerCount = Snapshot.RacerCount;
    CreatePopulation();
}

void TFullField::RunCycles()
{
    bool done = false;
    while (!StopRequested() && !done)
        done = Cycle();
}

bool TFullField::Cycle()
{
    ++CycleCount;
    const int m = CycleCount % StallLimit;
    Strength = m < 6 ? 5 : m < 12 ? 4 : m < 20 ? 3 : 1;
    const std::int32_t first = Hive->Member(0)->Total();
    if (first == LastFirst) {
        if (++Stall >= StallLimit) {
            Restart();
            Stall = 0;
        }
    } else {
        LastFirst = first;
        Stall = 0;
    }
    BreedCycle();
    Hive->Sort();
    Synchronize([this] { UpdateProgress(); });
    return Hive->Best->Total() <= Target;
}

// Breed(elite, child) copies the elite into the child and then mutates the
// elite, so an elite's children are the stations of one walk. Each lane
// follows its elites' walks in its own field: a child's scores are the
// walk's scores before the mutation, the same numbers Evaluate would give.
// The walks of different elites share nothing, so the lanes run in parallel.
void TFullField::BreedCycle()
{
    // Each elite draws from a stream of its own, seeded here in elite order,
    // so a run does not depend on which lane bred which elite.
    for (TRandomStream &s : EliteStreams)
        s.Seed((std::uint64_t(Stream.Raw()) << 32) | Stream.Raw());
    Pool->Run(EliteCount, [this](int k, int lane) {
        TRandomScope scope(&EliteStreams[k]);
        TRaceField &field = lane == 0 ? *RaceField : *LaneFields[lane - 1];
        TSwapLog &log = SwapLogs[lane];
        TDNA &elite = *Hive->Members[k];
        field.BeginWalk(elite);
        for (int i = FirstChild + k; i < PopulationSize; i += EliteCount) {
            TDNA &child = *Hive->Members[i];
            log.Swaps.clear();
            elite.SwapLog = &log;
            Breed(elite, child, Strength);
            elite.SwapLog = nullptr;
            child.Cycle = CycleCount;
            field.WalkScores(child.Scores);
            if (i + EliteCount < PopulationSize)
                for (const auto &[a, b] : log.Swaps)
                    field.WalkExchange(a, b);
        }
    });
}

void TFullField::Restart()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    Stream.Seed(std::uint64_t(now));
    Synchronize([this] { ShowBestValue(); });
    for (auto &member : Hive->Members) {
        member->Scramble();
        RaceField->Evaluate(*member);
    }
    Hive->Sort();
    ++Restarts;
}

void TFullField::RunStageCycles()
{
    bool done = false;
    while (!StopRequested() && !done) {
        ++CycleCount;
        for (int i = FirstChild; i < PopulationSize; ++i) {
            TDNA &child = *Hive->Members[i];
            Breed(*Hive->Members[(i - FirstChild) % EliteCount], child, Strength);
            child.Cycle = CycleCount;
            RaceField->Evaluate(child);
        }
        Hive->Sort();
        Synchronize([this] { UpdateProgress(); });
        done = Hive->Best->Total() == 0;
    }
}

void TFullField::UpdateProgress()
{
    if (View)
        View->UpdateProgress(*this);
}

void TFullField::ShowBestValue()
{
    if (View)
        View->ShowBestValue(*this);
}

void TFullField::WriteBest()
{
    Hive->Best->WriteSchedule(*Writer, Log);
    Hive->Best->LogGenes(Log);
}

void TFullField::Finish()
{
    if (View)
        View->FinishStarted(*this);
    QString error = ErrorText;
    if (error.isEmpty()) {
        try {
            if (!Writer)
                throw TOptimiserError(QStringLiteral("no schedule writer was given"));
            WriteBest();
        } catch (const std::exception &e) {
            error = QStringLiteral("The schedule could not be written: %1. The heat table was left as it was.")
                        .arg(QString::fromStdString(e.what()));
        }
    }
    if (View)
        View->FinishDone(*this, error);
}
