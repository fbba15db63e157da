/*
 * Builds the stage populations from the stored schedule. Each constructor loads Best from the
 * snapshot, scores it, fills the members with copies of it and sorts them. THive16 and THive8
 * scramble their copies, while THive4 keeps them identical to the seed. Each constructor makes its
 * seed and members as its own genome type, so it chains to the Empty base constructor rather than
 * to a parent that would build a population first.
 */
#include "thive16.h"

#include "tdna16.h"

THive16::THive16(TRaceField16 *raceField, int count, const TRaceSnapshot &snapshot, const TLogSink &log)
    : THive(raceField, count, Empty{})
{
    const int n = raceField->RacerCount;
    Best = std::make_unique<TDNA16>(n, raceField);
    Best->LoadSchedule(snapshot);
    Best->LogGenes(log);
    raceField->Evaluate(*Best);
    // Members keep the seed's scores until they are bred.
    for (int i = 0; i < count; ++i) {
        Members[i] = std::make_unique<TDNA16>(n, raceField);
        Members[i]->Assign(*Best);
        Members[i]->Scramble();
    }
    Sort();
    Best->Assign(*Members[0]);
}

THive8::THive8(TRaceField16 *raceField, int count, const TRaceSnapshot &snapshot)
    : THive16(raceField, count, Empty{})
{
    const int n = raceField->RacerCount;
    Best = std::make_unique<TDNA8>(n, raceField);
    Best->LoadSchedule(snapshot);
    raceField->Evaluate(*Best);
    for (int i = 0; i < count; ++i) {
        Members[i] = std::make_unique<TDNA8>(n, raceField);
        Members[i]->Assign(*Best);
        Members[i]->Scramble();
        // Unlike THive16, each scrambled member is scored here, so Sort ranks the members by their
        // own totals.
        raceField->Evaluate(*Members[i]);
    }
    Sort();
    Best->Assign(*Members[0]);
}

THive4::THive4(TRaceField16 *raceField, int count, const TRaceSnapshot &snapshot, const TLogSink &log)
    : THive8(raceField, count, Empty{})
{
    const int n = raceField->RacerCount;
    Best = std::make_unique<TDNA4>(n, raceField);
    Best->LoadSchedule(snapshot);
    raceField->Evaluate(*Best);
    Best->LogGenes(log);
    for (int i = 0; i < count; ++i) {
        Members[i] = std::make_unique<TDNA4>(n, raceField);
        Members[i]->Assign(*Best);
    }
    Sort();
}
