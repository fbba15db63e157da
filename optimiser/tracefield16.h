#pragma once
#include "tracefield.h"
#include "tracer16.h"

// The stage scorers: Scores entry 2 the stage racers' repeated meetings (none
// for the Final 4), entry 3 their lane penalties, entry 4 the sum.
class TRaceField16 : public TRaceField
{
public:
    explicit TRaceField16(const TRaceSnapshot &snapshot);
    void Evaluate(TDNA &genome) override;

    virtual TStage Stage() const { return TStage::Sweet16; }
    bool InStage(const TRacer &racer) const;
    // 1 = the qualifying round has a finish, 2 = not yet run; rounds 4 and up count as run.
    int RoundStatus(int round) const;
    TRacer16 *StageRacer(int i) const { return static_cast<TRacer16 *>(Racer(i)); }

protected:
    template <class R> void MakeRacers(const TRaceSnapshot &snapshot);

private:
    std::array<int, 4> Statuses{};
};

class TRaceField8 : public TRaceField16
{
public:
    explicit TRaceField8(const TRaceSnapshot &snapshot);
    TStage Stage() const override { return TStage::Elite8; }
};

class TRaceField4 : public TRaceField8
{
public:
    explicit TRaceField4(const TRaceSnapshot &snapshot);
    TStage Stage() const override { return TStage::Final4; }
};
