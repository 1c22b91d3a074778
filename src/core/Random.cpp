/*
 * Turns uniform draws into whole numbers from 1 to n, and seeds the engine from the clock at
 * construction and on request.
 */
#include "core/Random.h"

#include <chrono>
#include <cmath>

int DrawIndex(Random& rng, int n) {
  // With n = 4, a draw of 0.5 gives floor(2.0) + 1 = 3.
  const int k = int(std::floor(rng.Next() * n)) + 1;
  // Guards against a generator that hands out exactly 1.0.
  return k > n ? n : k;
}

ClockRandom::ClockRandom() { Reseed(); }

double ClockRandom::Next() { return Unit(Engine); }

void ClockRandom::Reseed() {
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq seq{std::uint32_t(now), std::uint32_t(std::uint64_t(now) >> 32)};
  Engine.seed(seq);
}
