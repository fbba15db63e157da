#pragma once
#include "toptimiser.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class TDNA;
class TRaceField;

// The record of one racer while a genome is scored. Its flags come from the
// snapshot and are read once, when the field is made.
class TRacer
{
public:
    TRacer(int index, int racerCount, const TRacerFlags &flags);
    virtual ~TRacer() = default;
    TRacer(const TRacer &) = delete;
    TRacer &operator=(const TRacer &) = delete;

    // Score, DummyMeetings, opponent and lane counts to 0; LaneScore is kept.
    void Reset();
    // How often this racer has met racer `other` so far.
    std::int32_t OpponentCount(int other) const;

    std::int32_t Index = 0;
    bool IsDummy = true;
    // Only the racers met are listed (a racer meets few others), so a reset
    // costs nothing per racer not met; the rest count 0.
    std::vector<std::pair<std::int32_t, std::int32_t>> Opponents;
    std::array<std::int32_t, 4> Lanes{};
    std::int32_t Score = 0;
    std::int32_t LaneScore = 0;
    std::int32_t RacerCount = 0;
    std::int32_t DummyMeetings = 0;
    bool InSweet16 = false;
    bool InElite8 = false;
    bool InFinal4 = false;

protected:
    void CountOpponent(int other);
};
