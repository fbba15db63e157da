#pragma once
#include "toptimiser.h"

#include <array>
#include <cstdint>
#include <vector>

// The scorer in its plain form: every racer keeps N opponent counts, every
// evaluation resets them and ComputeScore walks all N. Slow and obviously
// right; the project's scorers must give exactly its numbers.
class TPlainField
{
public:
    explicit TPlainField(const TRaceSnapshot &snapshot);

    void EvaluateQualifying(const std::vector<std::int32_t> &genes, std::array<std::int32_t, 5> &scores);
    void EvaluateStage(TStage stage, const std::vector<std::int32_t> &genes, std::array<std::int32_t, 5> &scores);

    struct Racer
    {
        int Index = 0;
        TRacerFlags Flags;
        std::vector<std::int32_t> Opponents;
        std::array<std::int32_t, 4> Lanes{};
        std::int32_t Score = 0;
        std::int32_t LaneScore = 0;
        std::int32_t DummyMeetings = 0;
    };
    std::vector<Racer> Racers;
    int N = 0;

private:
    void Reset(Racer &r);
    Racer &At(std::int32_t index);
    bool InStage(TStage stage, const Racer &r) const;
    std::array<int, 4> Statuses{};
};
