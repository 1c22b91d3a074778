#include "ai/Random.h"

#include <chrono>

int drawIndex(Random& rng, int n) {
  // floor without the library call: truncation, one down below zero.
  const double x = rng.next() * n;
  int k = int(x);
  if (x < k) --k;
  ++k;
  // Guards against a generator that hands out exactly 1.0.
  return k > n ? n : k;
}

namespace {

std::uint64_t splitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

ClockRandom::ClockRandom() { reseed(); }

ClockRandom::ClockRandom(std::uint64_t seed) { this->seed(seed); }

// The top 53 bits as a fraction: always below 1.
double ClockRandom::next() { return double(nextBits() >> 11) * 0x1.0p-53; }

void ClockRandom::reseed() {
  // The count keeps two reseeds within one clock tick apart.
  seed(std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
       (++m_reseeds * 0xd1b54a32d192ed03ull));
}

void ClockRandom::seed(std::uint64_t x) {
  for (std::uint64_t& s : m_state) s = splitMix(x);
}
