#pragma once
#include "tracer.h"

class TRaceField16;

// Stage racers: only heats of run qualifying rounds and of the stages count,
// and only meetings with racers of the same stage.
class TRacer16 : public TRacer
{
public:
    using TRacer::TRacer;
    virtual void RecordHeat(int position, const TDNA &genome, const TRaceField16 &field);
    // Repeated stage opponents and lanes used more than the least-used one + 1.
    void ComputeScore();

protected:
    virtual bool CountsAsOpponent(const TRacer &other) const { return other.InSweet16; }
};

class TRacer8 : public TRacer16
{
public:
    using TRacer16::TRacer16;

protected:
    bool CountsAsOpponent(const TRacer &other) const override { return other.InElite8; }
};

class TRacer4 : public TRacer8
{
public:
    using TRacer8::TRacer8;
    // The Final 4 counts lanes only.
    void RecordHeat(int position, const TDNA &genome, const TRaceField16 &field) override;
};
