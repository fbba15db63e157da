#pragma once
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

// Shared by every optimiser class: the scoring constants, the error type, the
// snapshot the worker reads and the writer its finish step writes through.

namespace Score {
inline constexpr std::int32_t OpponentWeight = 1;
inline constexpr std::int32_t LaneWeight = 10;
inline constexpr std::int32_t DummyWeight = 1000;
inline constexpr std::array<std::int32_t, 4> RoundWeights{16, 9, 4, 1};
inline constexpr std::int32_t DummyFactor = 20;
inline constexpr std::int32_t DummyToDummyStep = 10;
}

inline constexpr int PopulationSize = 5000;
inline constexpr int EliteCount = 100;      // members 0..99 breed
inline constexpr int FirstChild = 101;      // member 100 takes no part in a cycle
inline constexpr int StallLimit = 200;
inline constexpr int StageGeneCount = 28;   // 16 + 8 + 4 positions after the qualifying rounds

// An index outside its array, a score overflow, a refused stage: raised by the
// core, caught at the worker's top level and reported through its finish step.
class TOptimiserError : public std::runtime_error
{
public:
    explicit TOptimiserError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString Text() const { return QString::fromStdString(what()); }
};

[[noreturn]] void RaiseIndexError(const char *what, std::int64_t index, std::int64_t count);
[[noreturn]] void RaiseOverflow();

// Scores are 32-bit; every quantity is computed wider and must fit.
inline std::int32_t CheckedScore(std::int64_t v)
{
    if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())
        RaiseOverflow();
    return static_cast<std::int32_t>(v);
}

enum class TStage { Qualifying, Sweet16, Elite8, Final4 };

// Block start offset (after the 4N qualifying genes), block size B and heat-table round.
struct TStageBlock
{
    int Offset;
    int Size;
    int Round;
};
TStageBlock StageBlock(TStage stage);
QString StageName(TStage stage);

// Empty when the stage can run with `flagged` marked racers, else the operator message.
// The windows ask before deleting any heat row; the worker refuses as well.
QString CheckStageRacers(TStage stage, int flagged);

// Everything the worker reads, gathered through the data module on the GUI
// thread before it starts: the worker itself never touches the database.
struct TRacerFlags
{
    bool IsDummy = true;        // also when no DRIVERS row has the index
    bool InSweet16 = false;
    bool InElite8 = false;
    bool InFinal4 = false;
};

struct TRaceSnapshot
{
    int RacerCount = 0;
    std::vector<TRacerFlags> Racers;               // index 0..N-1
    std::vector<std::int32_t> StoredGenes;         // DRIVER_ID of every heat row, ROUND/HEAT/LANE order
    std::array<int, 4> RoundStatus{2, 2, 2, 2};    // qualifying rounds: 1 started, 2 not started
    std::vector<std::int32_t> StageList;           // the stage's racers in the stage query's order
};

// The data module's lane writers inside one explicit transaction, driven on
// the GUI thread by the finish step. Any failure throws; the caller rolls back.
class TScheduleWriter
{
public:
    virtual ~TScheduleWriter() = default;
    virtual void BeginSchedule() = 0;
    // Qualifying: WriteQualifyingLane; the stages: WriteSweet16Lane, WriteElite8Lane, WriteFinal4Lane.
    virtual void WriteLane(TStage kind, int racers, int position, int finish, int driver) = 0;
    virtual void CommitSchedule() = 0;
    virtual void RollbackSchedule() noexcept = 0;
};

// The program log (AddLogLine); may be empty, then nothing is logged.
using TLogSink = std::function<void(const QString &)>;
