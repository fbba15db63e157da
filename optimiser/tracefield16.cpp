/*
 * Builds the stage scorers and scores one genome for one stage. Each constructor in the chain sets
 * every racer slot again, and the most derived constructor runs last, so its racer type is the one
 * left in each slot. Evaluate resets the stage racers and has each stage racer record its heat at
 * every gene position up to the stage block's end. It then sums their meeting and lane penalties
 * into Scores.
 */
#include "tracefield16.h"

#include "tdna.h"

template <class R> void TRaceField16::MakeRacers(const TRaceSnapshot &snapshot)
{
    for (int i = 0; i < RacerCount; ++i) {
        // Racers beyond the snapshot's list get default flags.
        const TRacerFlags flags = i < int(snapshot.Racers.size()) ? snapshot.Racers[i] : TRacerFlags{};
        SetRacer(i, new R(i, RacerCount, flags));
    }
}

TRaceField16::TRaceField16(const TRaceSnapshot &snapshot) : TRaceField(snapshot), Statuses(snapshot.RoundStatus)
{
    MakeRacers<TRacer16>(snapshot);
}

TRaceField8::TRaceField8(const TRaceSnapshot &snapshot) : TRaceField16(snapshot)
{
    MakeRacers<TRacer8>(snapshot);
}

TRaceField4::TRaceField4(const TRaceSnapshot &snapshot) : TRaceField8(snapshot)
{
    MakeRacers<TRacer4>(snapshot);
}

bool TRaceField16::InStage(const TRacer &racer) const
{
    switch (Stage()) {
    case TStage::Elite8:
        return racer.InElite8;
    case TStage::Final4:
        return racer.InFinal4;
    default:
        return racer.InSweet16;
    }
}

int TRaceField16::RoundStatus(int round) const
{
    if (round < 0)
        RaiseIndexError("Round", round, 4);
    // Rounds 4 and up have no entry in Statuses and count as run (1).
    return round >= 4 ? 1 : Statuses[round];
}

void TRaceField16::Evaluate(TDNA &genome)
{
    const TStageBlock block = StageBlock(Stage());
    // Scoring reads the qualifying genes plus the stage block: GeneCount 64 with a block at offset
    // 16 of size 16 gives end 96, so positions 0..95.
    const int end = genome.GeneCount + block.Offset + block.Size;
    if (end > int(genome.Genes.size()))
        RaiseIndexError("Gene position", end - 1, genome.Genes.size());
    for (const auto &racer : Racers)
        if (InStage(*racer))
            racer->Reset();
    // Only positions holding a stage racer record anything, and that racer records the whole heat
    // of four from its own side.
    for (int p = 0; p < end; ++p) {
        TRacer16 *racer = StageRacer(genome.Genes[p]);
        if (InStage(*racer))
            racer->RecordHeat(p, genome, *this);
    }
    std::int64_t meetings = 0;
    std::int64_t lanes = 0;
    for (const auto &racer : Racers) {
        if (!InStage(*racer))
            continue;
        auto *stageRacer = static_cast<TRacer16 *>(racer.get());
        stageRacer->ComputeScore();
        // The Final 4 adds no meeting score, so entry 2 stays 0 and entry 4 equals the lane sum.
        if (Stage() != TStage::Final4)
            meetings = CheckedScore(meetings + stageRacer->Score);
        lanes = CheckedScore(lanes + stageRacer->LaneScore);
    }
    genome.Scores = {0, 0, std::int32_t(meetings), std::int32_t(lanes), CheckedScore(meetings + lanes)};
}
