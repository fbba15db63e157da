/*
 * Gives the three stage genomes their behaviour, and Create keeps each copy in its caller's stage
 * class. Mutate and Scramble both make at most one exchange inside the stage block, guided by the
 * race field's per-racer penalties. WriteSchedule stores that block alone. LoadSchedule fills the
 * genome from a snapshot, then deals the marked racers into the block in random order.
 */
#include "tdna16.h"

#include "tracefield.h"
#include "trandom.h"

TDNA *TDNA16::Create(int racerCount, TRaceField *raceField) const
{
    return new TDNA16(racerCount, raceField);
}

TDNA *TDNA8::Create(int racerCount, TRaceField *raceField) const
{
    return new TDNA8(racerCount, raceField);
}

TDNA *TDNA4::Create(int racerCount, TRaceField *raceField) const
{
    return new TDNA4(racerCount, raceField);
}

void TDNA16::Mutate()
{
    SwapInRound(0);
}

void TDNA16::Scramble()
{
    SwapInRound(0);
}

void TDNA16::SwapInRound(int)
{
    if (!RaceField)
        throw TOptimiserError(QStringLiteral("A stage genome needs its race field to mutate"));
    // Ignoring meeting scores in the Final 4 also keeps out the same-lane branch, which in a
    // one-heat block could only pick a itself.
    const bool meetings = Stage() != TStage::Final4;
    const int start = BlockStart();
    const int size = BlockSize();
    const int first = ORandom(size);
    // Racers are tried from a random place in the block. The first with a penalty gets the
    // exchange; if none has one, nothing changes.
    for (int k = 0; k < size; ++k) {
        const int a = start + (first + k) % size;
        const TRacer *racer = RaceField->Racer(Genes[a]);
        const bool score = meetings && racer->Score > 0;
        const bool lanes = racer->LaneScore > 0;
        int b = a;
        // a & ~3 is a's heat start, because GeneCount and every block offset are multiples of 4.
        if (score && lanes) {
            // Anywhere else in the block.
            while (b == a)
                b = start + ORandom(size);
        } else if (lanes) {
            // Another lane of the same heat.
            while (b == a)
                b = (a & ~3) + ORandom(4);
        } else if (score) {
            // The same lane in a random heat of the block.
            while (b == a)
                b = ((start + ORandom(size)) & ~3) + (a & 3);
        } else {
            continue;
        }
        Exchange(a, b);
        return;
    }
}

void TDNA16::WriteSchedule(TScheduleWriter &writer, const TLogSink &log) const
{
    const int start = BlockStart();
    const int size = BlockSize();
    writer.BeginSchedule();
    try {
        for (int i = 0; i < size; ++i)
            writer.WriteLane(Stage(), RacerCount, i, -1, Genes[start + i]);
        writer.CommitSchedule();
    } catch (...) {
        writer.RollbackSchedule();
        throw;
    }
    // The gene list is logged only after a successful commit.
    if (log)
        log(CommaText(Genes, start, size));
}

void TDNA16::LoadSchedule(const TRaceSnapshot &snapshot)
{
    // Refuses before any gene changes.
    const QString refused = CheckStageRacers(Stage(), int(snapshot.StageList.size()));
    if (!refused.isEmpty())
        throw TOptimiserError(refused);
    TDNA::LoadSchedule(snapshot);
    std::vector<std::int32_t> list = snapshot.StageList;
    const int count = int(list.size());
    for (int i = 0; i + 1 < count; ++i)
        std::swap(list[i], list[ORandom(count)]);
    const int start = BlockStart();
    for (int i = 0; i < count; ++i)
        SetGene(start + i, list[i]);
}
