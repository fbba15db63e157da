#include "tracefield.h"

#include "tdna.h"

#include <cstring>

namespace {
// What one racer pays for meeting another `k` times (k >= 2).
inline std::int64_t OpponentCost(std::int64_t k)
{
    return k >= 2 ? Score::OpponentWeight * k * k : 0;
}

inline std::int64_t DummyCost(std::int64_t meetings)
{
    return meetings >= 2 ? std::int64_t(Score::DummyWeight) * meetings * meetings : 0;
}
}

TRaceField::TRaceField(const TRaceSnapshot &snapshot) : RacerCount(snapshot.RacerCount)
{
    const int n = RacerCount;
    if (n < 4 || n % 4 != 0)
        throw TOptimiserError(QStringLiteral("The race size must be a multiple of 4 from 4 up, not %1").arg(n));
    Racers.resize(n);
    Factor.resize(n);
    Step.resize(n);
    Dummy.resize(n);
    for (int i = 0; i < n; ++i) {
        // A racer the snapshot does not know has no DRIVERS row: a dummy car.
        const TRacerFlags flags = i < int(snapshot.Racers.size()) ? snapshot.Racers[i] : TRacerFlags{};
        Racers[i] = std::make_unique<TRacer>(i, n, flags);
        Dummy[i] = flags.IsDummy;
        Factor[i] = flags.IsDummy ? Score::DummyFactor : 1;
        Step[i] = flags.IsDummy ? Score::DummyToDummyStep : 1;
        HasDummies = HasDummies || flags.IsDummy;
    }
    Pairs.assign(std::size_t(n) * n, 0);
    Walk.assign(std::size_t(4) * n, 0);
    DummyCounts.assign(std::size_t(4) * n, 0);
}

TRacer *TRaceField::Racer(int i) const
{
    if (i < 0 || i >= RacerCount)
        RaiseIndexError("Racer index", i, RacerCount);
    return Racers[i].get();
}

void TRaceField::SetRacer(int i, TRacer *racer)
{
    if (i < 0 || i >= RacerCount)
        RaiseIndexError("Racer index", i, RacerCount);
    Racers[i].reset(racer);
}

void TRaceField::Evaluate(TDNA &genome)
{
    BeginWalk(genome);
    WalkScores(genome.Scores);
}

inline void TRaceField::DummyStep(int racer, int round, int delta)
{
    std::int32_t *counts = &DummyCounts[std::size_t(racer) * 4];
    const std::int64_t factor = Factor[racer];
    for (int t = round; t < 4; ++t) {
        const std::int32_t before = counts[t];
        counts[t] = before + delta;
        Summed[t] += factor * (DummyCost(before + delta) - DummyCost(before));
    }
}

namespace {
// For pairs that met at most 3 times in every round (always so in a schedule
// whose rounds are permutations): the four per-round counts packed into one
// byte, and for every such byte what the pair costs each of the two racers
// (before their dummy factors) after rounds 0..t.
constexpr std::uint64_t SmallCounts = 0x0003000300030003ull;

inline unsigned Pack(std::uint64_t word)
{
    return unsigned((word & 3) | ((word >> 14) & 0xc) | ((word >> 28) & 0x30) | ((word >> 42) & 0xc0));
}

struct CostTable
{
    // Change[state][round][more] = cost after rounds 0..t with one meeting
    // more (more = 1) or less in `round`, minus the cost before.
    std::int32_t Change[256][4][2][4];
    CostTable()
    {
        auto cost = [](unsigned state, int t) {
            std::int64_t met = 0;
            for (int s = 0; s <= t; ++s)
                met += (state >> (2 * s)) & 3;
            return OpponentCost(met);
        };
        for (unsigned state = 0; state < 256; ++state)
            for (int round = 0; round < 4; ++round)
                for (int more = 0; more < 2; ++more) {
                    const unsigned count = (state >> (2 * round)) & 3;
                    const bool possible = more ? count < 3 : count > 0;
                    const unsigned next = possible ? (more ? state + (1u << (2 * round)) : state - (1u << (2 * round))) : state;
                    for (int t = 0; t < 4; ++t)
                        Change[state][round][more][t] = std::int32_t(cost(next, t) - cost(state, t));
                }
    }
};
const CostTable Costs;
}

// One meeting of u and v in `round` more (delta 1) or less (delta -1). A
// meeting counts for both racers, each scaled by its own dummy factor.
__attribute__((always_inline)) inline void TRaceField::PairStep(int u, int v, int round, int delta)
{
    const int low = u < v ? u : v;
    std::uint64_t &slot = Pairs[std::size_t(low) * RacerCount + (u ^ v ^ low)];
    const std::uint64_t word = slot;
    const int shift = 16 * round;
    const std::uint64_t step = std::uint64_t(1) << shift;
    const std::uint64_t next = delta > 0 ? word + step : word - step;
    if (((word | next) & ~SmallCounts) == 0) {
        slot = next;
        // Nearly every step is a first meeting made or undone, which costs
        // nothing; the multiplication sums the four small counts.
        const std::uint64_t met = (word * 0x0001000100010001ull) >> 48;
        if (met + (delta > 0) > 1) {
            const std::int64_t weight = Factor[u] + Factor[v];
            const std::int32_t *change = Costs.Change[Pack(word)][round][delta > 0];
            for (int t = 0; t < 4; ++t)
                Summed[t] += weight * change[t];
        }
    } else {
        if (delta > 0 && ((word >> shift) & 0xffff) == 0xffff)
            RaiseOverflow();
        slot = next;
        const std::int64_t weight = Factor[u] + Factor[v];
        std::int64_t met = 0;
        for (int t = 0; t < round; ++t)
            met += (word >> (16 * t)) & 0xffff;
        for (int t = round; t < 4; ++t) {
            met += (word >> (16 * t)) & 0xffff;
            Summed[t] += weight * (OpponentCost(met + delta) - OpponentCost(met));
        }
    }
    if (HasDummies) {
        if (Dummy[v])
            DummyStep(u, round, delta * Step[u]);
        if (Dummy[u])
            DummyStep(v, round, delta * Step[v]);
    }
}

void TRaceField::CountHeat(int first, int round)
{
    const std::int32_t *g = &Walk[first];
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (g[i] != g[j])
                PairStep(g[i], g[j], round, 1);
}

void TRaceField::UncountHeat(int first, int round)
{
    const std::int32_t *g = &Walk[first];
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (g[i] != g[j])
                PairStep(g[i], g[j], round, -1);
}

void TRaceField::BeginWalk(const TDNA &genome)
{
    const int n = RacerCount;
    const int positions = 4 * n;
    if (genome.RacerCount != n)
        RaiseIndexError("Race size", genome.RacerCount, n + 1);
    const std::int32_t *genes = genome.Genes.data();
    for (int p = 0; p < positions; ++p)
        if (genes[p] < 0 || genes[p] >= n)
            RaiseIndexError("Racer index", genes[p], n);

    // Elites of one population are often close relatives: moving the counts
    // from the last walked genome to this one heat by heat is then far cheaper
    // than counting afresh. Either way the counts end up those of `genome`.
    if (WalkValid) {
        int changed = 0;
        for (int first = 0; first < positions; first += 4)
            changed += std::memcmp(&Walk[first], genes + first, 4 * sizeof(std::int32_t)) != 0;
        if (2 * changed < positions / 4) {
            WalkValid = false;
            for (int first = 0; first < positions; first += 4) {
                if (std::memcmp(&Walk[first], genes + first, 4 * sizeof(std::int32_t)) == 0)
                    continue;
                UncountHeat(first, first / n);
                std::copy(genes + first, genes + first + 4, &Walk[first]);
                CountHeat(first, first / n);
            }
            WalkValid = true;
            return;
        }
        // Only pairs that meet in the walked genes can be non-zero.
        for (int first = 0; first < positions; first += 4) {
            const std::int32_t *g = &Walk[first];
            for (int i = 0; i < 3; ++i)
                for (int j = i + 1; j < 4; ++j) {
                    const int u = std::min(g[i], g[j]);
                    const int v = std::max(g[i], g[j]);
                    Pairs[std::size_t(u) * n + v] = 0;
                }
        }
    } else {
        std::fill(Pairs.begin(), Pairs.end(), 0);
    }
    WalkValid = false;
    std::fill(DummyCounts.begin(), DummyCounts.end(), 0);
    Summed = {};
    std::copy(genes, genes + positions, Walk.begin());
    for (int first = 0; first < positions; first += 4)
        CountHeat(first, first / n);
    WalkValid = true;
}

void TRaceField::WalkExchange(int a, int b)
{
    const int n = RacerCount;
    if (a < 0 || a >= 4 * n)
        RaiseIndexError("Gene position", a, 4 * n);
    if (b < 0 || b >= 4 * n)
        RaiseIndexError("Gene position", b, 4 * n);
    const std::int32_t x = Walk[a];
    const std::int32_t y = Walk[b];
    if (x == y)
        return;
    if (a / 4 == b / 4) {
        // The heat keeps its racers; lanes are not scored here.
        Walk[a] = y;
        Walk[b] = x;
        return;
    }
    WalkValid = false;
    // Position a: x leaves its heat and y joins; position b the other way round.
    const int roundA = a / n;
    const int roundB = b / n;
    for (int o = a & ~3; o < (a & ~3) + 4; ++o) {
        if (o == a)
            continue;
        const std::int32_t z = Walk[o];
        if (z != x)
            PairStep(x, z, roundA, -1);
        if (z != y)
            PairStep(y, z, roundA, 1);
    }
    for (int o = b & ~3; o < (b & ~3) + 4; ++o) {
        if (o == b)
            continue;
        const std::int32_t z = Walk[o];
        if (z != y)
            PairStep(y, z, roundB, -1);
        if (z != x)
            PairStep(x, z, roundB, 1);
    }
    Walk[a] = y;
    Walk[b] = x;
    WalkValid = true;
}

void TRaceField::WalkScores(std::array<std::int32_t, 5> &scores) const
{
    // Every racer's score only grows with the rounds, so the plain form
    // overflows exactly when the summed score after round 3 or the weighted
    // total leaves the 32-bit range.
    CheckedScore(Summed[3]);
    const std::int64_t e0 = Summed[0];
    const std::int64_t e1 = Summed[1] - Summed[0];
    const std::int64_t e2 = Summed[2] - Summed[1];
    const std::int64_t e3 = Summed[3] - Summed[2];
    const std::int64_t total = Score::RoundWeights[0] * e0 + Score::RoundWeights[1] * e1 +
                               Score::RoundWeights[2] * e2 + Score::RoundWeights[3] * e3;
    scores[4] = CheckedScore(total);
    scores[0] = std::int32_t(e0);
    scores[1] = std::int32_t(e1);
    scores[2] = std::int32_t(e2);
    scores[3] = std::int32_t(e3);
}
