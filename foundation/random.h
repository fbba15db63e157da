#pragma once
#include <cstdint>

// The one program-wide uniform generator. Only ever used from one thread at a
// time: the GUI thread, or the optimiser worker while the GUI waits for it.

// A uniform integer in 0..k-1 (0 when k <= 0).
int Random(int k);
// A uniform real in [0, 1).
double RandomReal();
// Re-seeds from the clock.
void Randomize();
// Re-seeds with a fixed value (tests, benchmarks).
void RandSeed(std::uint32_t seed);
