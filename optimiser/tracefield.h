#pragma once
#include "toptimiser.h"
#include "tracer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TDNA;

// The scorer of qualifying schedules. It owns one record per racer and a
// meeting table that lets it follow a genome through single exchanges: after
// BeginWalk(genome), each WalkExchange costs a few table entries instead of a
// rescoring, and WalkScores gives exactly what Evaluate gives for the walked
// genes. A field is used by one thread only.
class TRaceField
{
public:
    explicit TRaceField(const TRaceSnapshot &snapshot);
    virtual ~TRaceField() = default;
    TRaceField(const TRaceField &) = delete;
    TRaceField &operator=(const TRaceField &) = delete;

    // All five Scores from the genes; the genes are not touched.
    virtual void Evaluate(TDNA &genome);

    TRacer *Racer(int i) const;
    void SetRacer(int i, TRacer *racer);

    void BeginWalk(const TDNA &genome);
    // The walked genome exchanged the genes at qualifying positions a and b.
    void WalkExchange(int a, int b);
    void WalkScores(std::array<std::int32_t, 5> &scores) const;

    std::int32_t RacerCount = 0;

protected:
    std::vector<std::unique_ptr<TRacer>> Racers;

private:
    void PairStep(int u, int v, int round, int delta);
    void DummyStep(int racer, int round, int delta);
    void CountHeat(int first, int round);
    void UncountHeat(int first, int round);

    // Per unordered pair (u < v at u*N + v): how often they met in each round,
    // 16 bits per round.
    std::vector<std::uint64_t> Pairs;
    std::vector<std::int32_t> Walk;         // the walked qualifying genes
    std::vector<std::int32_t> DummyCounts;  // DummyMeetings after rounds 0..t, 4 per racer
    std::vector<std::int32_t> Factor;       // 20 for a dummy car, else 1
    std::vector<std::int32_t> Step;         // 10 for a dummy car, else 1
    std::vector<char> Dummy;
    bool HasDummies = false;
    bool WalkValid = false;
    // Summed racer score after rounds 0..t, kept wide: overflow is judged when read.
    std::array<std::int64_t, 4> Summed{};
};
