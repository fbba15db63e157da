#pragma once
#include "toptimiser.h"

class TDMO;

// What a worker of the given kind reads, taken through the data module on the
// GUI thread before it starts: every racer's flags, the stored schedule of
// the race size (stages only), the qualifying rounds' statuses and the
// stage's racers in the stage query's order.
TRaceSnapshot TakeRaceSnapshot(TDMO &dmo, TStage stage);

// Racers carrying the stage's flag (its stage query's rows).
int CountStageRacers(TDMO &dmo, TStage stage);

// The finish step's writes: the data module's lane writers inside one
// transaction on ImmediateTR. Runs on the GUI thread only.
class TDMOScheduleWriter : public TScheduleWriter
{
public:
    explicit TDMOScheduleWriter(TDMO &dmo) : Dmo(dmo) {}
    void BeginSchedule() override;
    void WriteLane(TStage kind, int racers, int position, int finish, int driver) override;
    void CommitSchedule() override;
    void RollbackSchedule() noexcept override;

private:
    TDMO &Dmo;
};
