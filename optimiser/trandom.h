#pragma once
#include <cstdint>
#include <random>

// The optimiser's draws. Normally the program-wide generator (foundation
// Random); a breeding helper thread installs a generator of its own for the
// span of its work, because the program-wide one is not thread-safe. Helpers
// are seeded from the program-wide generator, so RandSeed still fixes a run.
class TRandomStream
{
public:
    explicit TRandomStream(std::uint32_t seed = 5489u) : Gen(seed) {}
    void Seed(std::uint32_t seed) { Gen.seed(seed); }
    std::uint32_t Raw() { return Gen(); }
    // Uniform in 0..k-1 (0 when k <= 1), without modulo bias.
    int Next(int k)
    {
        if (k <= 1)
            return 0;
        const std::uint32_t bound = static_cast<std::uint32_t>(k);
        std::uint64_t m = std::uint64_t(Gen()) * bound;
        std::uint32_t low = static_cast<std::uint32_t>(m);
        if (low < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (low < threshold) {
                m = std::uint64_t(Gen()) * bound;
                low = static_cast<std::uint32_t>(m);
            }
        }
        return static_cast<int>(m >> 32);
    }

private:
    std::mt19937 Gen;
};

// Random(k) of the optimiser: from the stream installed on this thread, else
// from the program-wide generator.
int ORandom(int k);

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
