#pragma once
#include "tdna.h"

// The stage genomes carry the whole stored schedule and search only their own
// block of genes: Sweet 16 (16 positions after the qualifying rounds), Elite 8
// (the next 8), Final 4 (the last 4).
class TDNA16 : public TDNA
{
public:
    using TDNA::TDNA;
    TDNA *Create(int racerCount, TRaceField *raceField) const override;
    virtual TStage Stage() const { return TStage::Sweet16; }
    int BlockStart() const { return GeneCount + StageBlock(Stage()).Offset; }
    int BlockSize() const { return StageBlock(Stage()).Size; }

    void Mutate() override;
    void Scramble() override;
    // At most one exchange in the block, guided by the field's racer records
    // as its most recent Evaluate left them.
    void SwapInRound(int round) override;
    void WriteSchedule(TScheduleWriter &writer, const TLogSink &log) const override;
    // The stored rows, then the stage's racers shuffled into the block.
    void LoadSchedule(const TRaceSnapshot &snapshot) override;
};

class TDNA8 : public TDNA16
{
public:
    using TDNA16::TDNA16;
    TDNA *Create(int racerCount, TRaceField *raceField) const override;
    TStage Stage() const override { return TStage::Elite8; }
};

class TDNA4 : public TDNA8
{
public:
    using TDNA8::TDNA8;
    TDNA *Create(int racerCount, TRaceField *raceField) const override;
    TStage Stage() const override { return TStage::Final4; }
};
