/*
 * Keeps one racer's tallies. Opponents are a short list of (racer, meetings) pairs searched in
 * order, and Reset empties that list along with the score, the dummy meetings and the lane counts.
 */
#include "tracer.h"

TRacer::TRacer(int index, int racerCount, const TRacerFlags &flags)
    : Index(index), IsDummy(flags.IsDummy), RacerCount(racerCount), InSweet16(flags.InSweet16),
      InElite8(flags.InElite8), InFinal4(flags.InFinal4)
{
    // With room for 16 entries, the first 16 distinct opponents are added without reallocating.
    Opponents.reserve(16);
    Reset();
}

void TRacer::Reset()
{
    Score = 0;
    DummyMeetings = 0;
    Opponents.clear();
    Lanes = {};
}

std::int32_t TRacer::OpponentCount(int other) const
{
    // An index outside 0..RacerCount-1 raises, although a valid index that is not listed just
    // gives 0.
    if (other < 0 || other >= RacerCount)
        RaiseIndexError("Racer index", other, RacerCount);
    for (const auto &[racer, count] : Opponents)
        if (racer == other)
            return count;
    return 0;
}

void TRacer::CountOpponent(int other)
{
    if (other < 0 || other >= RacerCount)
        RaiseIndexError("Racer index", other, RacerCount);
    for (auto &[racer, count] : Opponents)
        if (racer == other) {
            ++count;
            return;
        }
    // First meeting with other: it is listed with count 1.
    Opponents.emplace_back(other, 1);
}
