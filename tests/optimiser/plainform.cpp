/*
 * Scores schedules the slow, direct way. For every racer it keeps a full vector of N opponent
 * counts plus four lane counts, rebuilds them from scratch on each evaluation and sums squared
 * excess meetings. The constructor copies the snapshot's flags and round statuses;
 * EvaluateQualifying walks the four qualifying rounds, and EvaluateStage walks every gene up to
 * the end of one stage's block. All arithmetic goes through Add and Mul, which call RaiseOverflow
 * on 32-bit overflow, and At calls RaiseIndexError for a gene outside 0..N-1.
 */
#include "plainform.h"

#include <algorithm>

namespace {
std::int32_t Add(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_add_overflow(a, b, &r))
        RaiseOverflow();
    return r;
}

std::int32_t Mul(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_mul_overflow(a, b, &r))
        RaiseOverflow();
    return r;
}
}

// Racers beyond the snapshot's flag list get default flags, so a short Racers list is padded and
// never read past its end.
TPlainField::TPlainField(const TRaceSnapshot &snapshot) : N(snapshot.RacerCount), Statuses(snapshot.RoundStatus)
{
    Racers.resize(N);
    for (int i = 0; i < N; ++i) {
        Racers[i].Index = i;
        Racers[i].Flags = i < int(snapshot.Racers.size()) ? snapshot.Racers[i] : TRacerFlags{};
        Racers[i].Opponents.assign(N, 0);
    }
}

void TPlainField::Reset(Racer &r)
{
    r.Score = 0;
    r.DummyMeetings = 0;
    std::fill(r.Opponents.begin(), r.Opponents.end(), 0);
    r.Lanes = {};
}

TPlainField::Racer &TPlainField::At(std::int32_t index)
{
    if (index < 0 || index >= N)
        RaiseIndexError("Racer index", index, N);
    return Racers[index];
}

// scores[0..3] first hold the cumulative field score after each round and are then differenced
// into per-round increments. scores[4] weights these by 16, 9, 4 and 1. For example, cumulative
// values 0, 4, 4, 12 become 0, 4, 0, 8, giving 0*16 + 4*9 + 0*4 + 8*1 = 44.
void TPlainField::EvaluateQualifying(const std::vector<std::int32_t> &genes, std::array<std::int32_t, 5> &scores)
{
    for (Racer &r : Racers)
        Reset(r);
    for (int round = 0; round < 4; ++round) {
        scores[round] = 0;
        for (int j = 0; j < N; ++j) {
            const int p = round * N + j;
            Racer &r = At(genes.at(p));
            // Heats are consecutive groups of four genes, so p rounded down to a multiple of 4 is
            // the heat's lane 0. The racer's own slot counts as a lane; the other three slots
            // count as meetings.
            const int first = (p / 4) * 4;
            for (int i = 0; i < 4; ++i) {
                const std::int32_t c = genes.at(first + i);
                if (c == r.Index) {
                    ++r.Lanes[i];
                } else {
                    ++r.Opponents.at(c);
                    if (At(c).Flags.IsDummy)
                        r.DummyMeetings += r.Flags.IsDummy ? 10 : 1;
                }
            }
        }
        // Scores are rebuilt from running totals, so they are cumulative. Each opponent met c >= 2
        // times adds c*c, two or more dummy meetings add 1000 times their square, and a dummy's
        // total is multiplied by 20. For example, one repeat plus two dummy meetings gives 4 +
        // 4000 = 4004.
        for (Racer &r : Racers) {
            std::int32_t s = 0;
            for (const std::int32_t c : r.Opponents)
                if (c >= 2)
                    s = Add(s, Mul(1, Mul(c, c)));
            if (r.DummyMeetings >= 2)
                s = Add(s, Mul(1000, Mul(r.DummyMeetings, r.DummyMeetings)));
            if (r.Flags.IsDummy)
                s = Mul(s, 20);
            r.Score = s;
            scores[round] = Add(scores[round], s);
        }
    }
    // Counting down from round 3 means each subtraction still uses the cumulative value of the
    // round before it.
    for (int round = 3; round >= 1; --round)
        scores[round] -= scores[round - 1];
    const int weights[4] = {16, 9, 4, 1};
    scores[4] = 0;
    for (int round = 0; round < 4; ++round)
        scores[4] = Add(scores[4], Mul(scores[round], weights[round]));
}

bool TPlainField::InStage(TStage stage, const Racer &r) const
{
    switch (stage) {
    case TStage::Elite8:
        return r.Flags.InElite8;
    case TStage::Final4:
        return r.Flags.InFinal4;
    default:
        return r.Flags.InSweet16;
    }
}

void TPlainField::EvaluateStage(TStage stage, const std::vector<std::int32_t> &genes,
                                std::array<std::int32_t, 5> &scores)
{
    // Sweet16 resets every racer, while later stages reset only their members; non-members are
    // skipped by the scoring loop below anyway.
    for (Racer &r : Racers)
        if (stage == TStage::Sweet16 || InStage(stage, r))
            Reset(r);
    const TStageBlock block = StageBlock(stage);
    const int end = 4 * N + block.Offset + block.Size;
    for (int p = 0; p < end; ++p) {
        Racer &r = At(genes.at(p));
        if (!InStage(stage, r))
            continue;
        const int round = p / N;
        // Qualifying rounds with status 2 are left out of the stage's counts.
        if (round < 4 && Statuses[round] == 2)
            continue;
        const int first = p - p % 4;
        for (int i = 0; i < 4; ++i) {
            const std::int32_t c = genes.at(first + i);
            if (c == r.Index)
                ++r.Lanes[i];
            else if (stage != TStage::Final4 && InStage(stage, At(c)))
                ++r.Opponents.at(c);
        }
    }
    scores = {0, 0, 0, 0, 0};
    for (Racer &r : Racers) {
        if (!InStage(stage, r))
            continue;
        // Counts up to one above the least-met count are free; with a minimum of 0, an opponent
        // met twice adds 4.
        const std::int32_t m = *std::min_element(r.Opponents.begin(), r.Opponents.end());
        std::int32_t s = 0;
        for (const std::int32_t c : r.Opponents)
            if (c > m + 1)
                s = Add(s, Mul(c, c));
        r.Score = Mul(1, s);
        const std::int32_t lm = *std::min_element(r.Lanes.begin(), r.Lanes.end());
        std::int32_t l = 0;
        for (const std::int32_t c : r.Lanes)
            if (c > lm + 1)
                l = Add(l, Mul(c, c));
        // Lane imbalance weighs ten times a meeting: a lane used 2 times against a minimum of 0
        // adds 40.
        r.LaneScore = Mul(10, l);
        if (stage != TStage::Final4)
            scores[2] = Add(scores[2], r.Score);
        scores[3] = Add(scores[3], r.LaneScore);
    }
    scores[4] = stage == TStage::Final4 ? scores[3] : Add(scores[2], scores[3]);
}
