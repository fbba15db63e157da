/*
 * One lazily built Mersenne Twister, seeded with a fixed value until Randomize or RandSeed, serves
 * Random and RandomReal, so an unseeded run repeats its sequence.
 */
#include "random.h"

#include <chrono>
#include <random>

namespace {
std::mt19937 &generator()
{
    static std::mt19937 g(5489u);
    return g;
}
}

int Random(int k)
{
    if (k <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, k - 1)(generator());
}

double RandomReal()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator());
}

void Randomize()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    generator().seed(static_cast<std::uint32_t>(now ^ (now >> 32)));
}

void RandSeed(std::uint32_t seed)
{
    generator().seed(seed);
}
