#pragma once
#include "tfullfield.h"

// The stage workers: the qualifying loop with the stage's field, genome and
// population, without strength schedule, stall counting or restarts.
class TSweet16 : public TFullField
{
    Q_OBJECT
public:
    using TFullField::TFullField;

protected:
    void CreatePopulation() override;
    void RunCycles() override { RunStageCycles(); }
    void WriteBest() override;
};

class TElite8 : public TFullField
{
    Q_OBJECT
public:
    using TFullField::TFullField;

protected:
    void CreatePopulation() override;
    void RunCycles() override { RunStageCycles(); }
    void WriteBest() override;
};

class TFinal4 : public TFullField
{
    Q_OBJECT
public:
    using TFullField::TFullField;

protected:
    void CreatePopulation() override;
    void RunCycles() override { RunStageCycles(); }
    void WriteBest() override;
};
