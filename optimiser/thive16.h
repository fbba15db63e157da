#pragma once
#include "thive.h"
#include "tracefield16.h"

// The stage populations start from the stored schedule with the stage's
// racers shuffled into their block.
class THive16 : public THive
{
public:
    THive16(TRaceField16 *raceField, int count, const TRaceSnapshot &snapshot, const TLogSink &log);

protected:
    using THive::THive;
};

class THive8 : public THive16
{
public:
    THive8(TRaceField16 *raceField, int count, const TRaceSnapshot &snapshot);

protected:
    THive8(TRaceField16 *raceField, int count, Empty empty) : THive16(raceField, count, empty) {}
};

// All members equal the seed.
class THive4 : public THive8
{
public:
    THive4(TRaceField16 *raceField, int count, const TRaceSnapshot &snapshot, const TLogSink &log);
};
