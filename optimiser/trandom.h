#pragma once
#include "random.h"

#include <cstdint>

// The optimiser's draws. Normally the program-wide generator (foundation
// Random); the worker and its breeding helpers install streams of their own
// (the program-wide one is not thread-safe). Streams are seeded from the
// program-wide generator, so RandSeed still fixes a run.
class TRandomStream
{
public:
    explicit TRandomStream(std::uint64_t seed = 5489u) { Seed(seed); }
    // xoshiro128** seeded through splitmix64: cheap to seed, which matters
    // because every elite gets a fresh stream each cycle.
    void Seed(std::uint64_t seed)
    {
        for (std::uint32_t &word : State) {
            seed += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            word = std::uint32_t((z ^ (z >> 31)) >> 16);
        }
        if ((State[0] | State[1] | State[2] | State[3]) == 0)
            State[0] = 1;
    }
    std::uint32_t Raw()
    {
        const std::uint32_t result = Rotl(State[1] * 5, 7) * 9;
        const std::uint32_t t = State[1] << 9;
        State[2] ^= State[0];
        State[3] ^= State[1];
        State[1] ^= State[2];
        State[0] ^= State[3];
        State[2] ^= t;
        State[3] = Rotl(State[3], 11);
        return result;
    }
    // Uniform in 0..k-1 (0 when k <= 1), without modulo bias.
    int Next(int k)
    {
        if (k <= 1)
            return 0;
        const std::uint32_t bound = static_cast<std::uint32_t>(k);
        std::uint64_t m = std::uint64_t(Raw()) * bound;
        std::uint32_t low = static_cast<std::uint32_t>(m);
        if (low < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (low < threshold) {
                m = std::uint64_t(Raw()) * bound;
                low = static_cast<std::uint32_t>(m);
            }
        }
        return static_cast<int>(m >> 32);
    }

private:
    static std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    std::uint32_t State[4];
};

namespace Detail {
inline thread_local TRandomStream *CurrentStream = nullptr;
}

// Random(k) of the optimiser: from the stream installed on this thread, else
// from the program-wide generator.
inline int ORandom(int k)
{
    if (Detail::CurrentStream)
        return Detail::CurrentStream->Next(k);
    return Random(k);
}

// Installs a stream on the current thread for its lifetime.
class TRandomScope
{
public:
    explicit TRandomScope(TRandomStream *stream);
    ~TRandomScope();
    TRandomScope(const TRandomScope &) = delete;
    TRandomScope &operator=(const TRandomScope &) = delete;

private:
    TRandomStream *Previous;
};
