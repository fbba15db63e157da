#include "leasttotal.h"

#include <algorithm>
#include <array>
#include <climits>

// The total is 16 e0 + 9 e1 + 4 e2 + e3 with e0 = S1 and er = S(r+1) - Sr,
// where Sk is the racers' summed score after k rounds; that is
// 7 S1 + 5 S2 + 3 S3 + S4 with positive weights, so the least each Sk can be
// gives a bound on the total. A racer's score only adds non-negative terms,
// so the least of each term on its own is a floor for their sum.

namespace {

// The least sum of cost(c) over `bins` counts that add up to `units`, for a
// cost whose steps never shrink: the counts are spread as evenly as they go.
template <typename Cost> std::int64_t EvenSpread(std::int64_t units, std::int64_t bins, Cost cost)
{
    if (bins <= 0 || units <= 0)
        return 0;
    const std::int64_t q = units / bins, rest = units % bins;
    return (bins - rest) * cost(q) + rest * cost(q + 1);
}

// c meetings with one opponent cost c * c from two on.
std::int64_t RepeatCost(std::int64_t c)
{
    return c >= 2 ? c * c : 0;
}

// A real racer's m meetings with dummy cars: free once, 1000 * m * m from two on.
std::int64_t DummyCost(std::int64_t m)
{
    return m >= 2 ? 1000 * m * m : 0;
}

// Two dummy cars in one heat cost each of them 1000 * 10^2 * 20.
constexpr std::int64_t DummyPairCost = 2 * 2000000;

struct TField
{
    std::int64_t Racers = 0, Dummies = 0;
    bool ByLane = false;
    std::array<std::int64_t, 4> LaneDummies{}; // dummy cars of each round-0 lane
};

std::int64_t LeastAfterRounds(std::int64_t rounds, const TField &f)
{
    const std::int64_t real = f.Racers - f.Dummies, perLane = f.Racers / 4;
    // A dummy car's score counts 20 times.
    const std::int64_t weight = real + 20 * f.Dummies;
    // Each racer meets 3 opponents a heat; by lane, one of each other lane's
    // perLane racers a round.
    const std::int64_t repeats = f.ByLane ? 3 * EvenSpread(rounds, perLane, RepeatCost)
                                          : EvenSpread(3 * rounds, f.Racers - 1, RepeatCost);
    // Kept apart, a dummy car meets 3 real racers a round, of the three other
    // lanes. More dummy cars than heats must share one, which costs more than
    // any spread saves; so does a lane of nothing but dummy cars.
    std::int64_t dummies = 0;
    bool apart = f.Dummies <= perLane;
    if (f.ByLane) {
        for (int lane = 0; lane < 4; ++lane) {
            const std::int64_t meetings = rounds * (f.Dummies - f.LaneDummies[lane]);
            const std::int64_t racers = perLane - f.LaneDummies[lane];
            apart = apart && (racers > 0 || meetings == 0);
            dummies += EvenSpread(meetings, racers, DummyCost);
        }
    } else {
        dummies = EvenSpread(3 * f.Dummies * rounds, real, DummyCost);
    }
    return weight * repeats + (apart ? std::min(dummies, DummyPairCost) : DummyPairCost);
}

} // namespace

std::int32_t LeastReachableTotal(const std::vector<bool> &dummy, const std::vector<int> &lane)
{
    TField f;
    f.Racers = std::int64_t(dummy.size());
    if (f.Racers < 4 || f.Racers % 4 != 0)
        return 0;
    f.Dummies = std::int64_t(std::count(dummy.begin(), dummy.end(), true));
    if (lane.size() == dummy.size()) {
        f.ByLane = true;
        std::array<std::int64_t, 4> perLane{};
        for (std::size_t i = 0; i < lane.size(); ++i) {
            if (lane[i] < 0 || lane[i] > 3)
                return LeastReachableTotal(dummy);
            ++perLane[std::size_t(lane[i])];
            f.LaneDummies[std::size_t(lane[i])] += dummy[i];
        }
        // Not a round the search could have built: count without lanes.
        for (std::int64_t n : perLane)
            if (n != f.Racers / 4)
                return LeastReachableTotal(dummy);
    }
    const std::int64_t weights[4] = {7, 5, 3, 1};
    std::int64_t total = 0;
    for (int k = 1; k <= 4; ++k) {
        total += weights[k - 1] * LeastAfterRounds(k, f);
        if (total >= INT_MAX)
            return INT_MAX;
    }
    return std::int32_t(total);
}
