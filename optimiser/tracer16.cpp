/*
 * Turns a genome's heats into one racer's meeting and lane tallies, and those tallies into
 * penalties. A heat is four consecutive positions, and RecordHeat looks at the whole heat that
 * holds the given position. ComputeScore squares only the counts that exceed the least count by
 * more than one.
 */
#include "tracer16.h"

#include "tdna.h"
#include "tracefield16.h"

#include <algorithm>

void TRacer16::RecordHeat(int position, const TDNA &genome, const TRaceField16 &field)
{
    // position / RacerCount is the qualifying round; rounds with status 2 (not yet run) are
    // skipped.
    if (field.RoundStatus(position / RacerCount) == 2)
        return;
    // The heat starts at the multiple of 4 at or below the position: position 13 gives lanes
    // 12..15.
    const int first = position - position % 4;
    for (int i = 0; i < 4; ++i) {
        const std::int32_t c = genome.GetGene(first + i);
        // The racer's own lane is counted; every other car counts as an opponent only if it passes
        // this racer's stage test.
        if (c == Index)
            ++Lanes[i];
        else if (CountsAsOpponent(*field.Racer(c)))
            CountOpponent(c);
    }
}

void TRacer4::RecordHeat(int position, const TDNA &genome, const TRaceField16 &field)
{
    if (field.RoundStatus(position / RacerCount) == 2)
        return;
    const int first = position - position % 4;
    for (int i = 0; i < 4; ++i)
        if (genome.GetGene(first + i) == Index)
            ++Lanes[i];
}

void TRacer16::ComputeScore()
{
    // The least opponent count over all N racers: racers not listed count 0,
    // and a racer never counts itself, so unless every other racer is listed it is 0.
    std::int64_t least = 0;
    // Example: opponents {2:3, 5:1} with RacerCount 8 is fewer than 8 entries, so least stays 0
    // and only counts above 1 score, giving 3*3 = 9 times OpponentWeight.
    if (int(Opponents.size()) >= RacerCount) {
        least = Opponents.front().second;
        for (const auto &entry : Opponents)
            least = std::min<std::int64_t>(least, entry.second);
    }
    std::int64_t score = 0;
    for (const auto &entry : Opponents)
        if (entry.second > least + 1)
            score += std::int64_t(entry.second) * entry.second;
    Score = CheckedScore(Score::OpponentWeight * score);

    // Lanes {3,1,2,1} have least 1, so only the 3 exceeds 2 and the score is 9 times LaneWeight.
    const std::int64_t leastLane = *std::min_element(Lanes.begin(), Lanes.end());
    std::int64_t lanes = 0;
    for (const std::int32_t l : Lanes)
        if (l > leastLane + 1)
            lanes += std::int64_t(l) * l;
    LaneScore = CheckedScore(Score::LaneWeight * lanes);
}
