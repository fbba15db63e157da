#pragma once
#include "toptimiser.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class TRaceField;

// The exchanges one mutation made, in order, so an incremental scorer can
// follow a genome's walk without rescoring it.
struct TSwapLog
{
    std::vector<std::pair<int, int>> Swaps;
};

// One candidate schedule. Genes: the four qualifying rounds (round r at
// rN..rN+N-1, four consecutive positions per heat), then 16 Sweet 16, 8 Elite 8
// and 4 Final 4 positions.
class TDNA
{
public:
    TDNA(int racerCount, TRaceField *raceField);
    virtual ~TDNA() = default;
    TDNA(const TDNA &) = delete;
    TDNA &operator=(const TDNA &) = delete;

    // A new genome of the same class (the stage classes are made through it).
    virtual TDNA *Create(int racerCount, TRaceField *raceField) const;

    virtual std::int32_t GetGene(int position) const;
    virtual void SetGene(int position, std::int32_t racer);
    // Genes, Cycle, Scores and Strength; RacerCount and RaceField are shared.
    virtual void Assign(const TDNA &source);
    virtual void Mutate();
    virtual void Scramble();
    virtual void SwapInRound(int round);
    // Throws after rolling back when the writer fails.
    virtual void WriteSchedule(TScheduleWriter &writer, const TLogSink &log) const;
    virtual void LoadSchedule(const TRaceSnapshot &snapshot);
    virtual void LogGenes(const TLogSink &log) const;

    std::int32_t GetScore(int entry) const;
    void SetScore(int entry, std::int32_t value);
    std::int32_t Total() const { return Scores[4]; }
    void CreateRandom();
    void NormaliseRounds();
    // The four lines LogGenes writes.
    QStringList GeneLogLines() const;

    std::vector<std::int32_t> Genes;
    std::int32_t GeneCount = 0;
    std::array<std::int32_t, 5> Scores{};
    std::int32_t Cycle = 0;
    std::int32_t Strength = 0;
    std::int32_t RacerCount = 0;
    TRaceField *RaceField = nullptr;
    // When set, SwapInRound records its exchanges here.
    TSwapLog *SwapLog = nullptr;

protected:
    void Exchange(int a, int b)
    {
        std::swap(Genes[a], Genes[b]);
        if (SwapLog)
            SwapLog->Swaps.emplace_back(a, b);
    }
};

// Copies the elite (with the new strength) into the child, then mutates the
// elite itself: the child is the unchanged genome.
void Breed(TDNA &elite, TDNA &child, int strength);

QString CommaText(const std::vector<std::int32_t> &genes, int from, int count);
