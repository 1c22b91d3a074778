#pragma once

#include <cstdint>

// The one uniform generator of the program. The chain walk and the reply roll
// take their draws from it, so tests can script them.
class Random {
 public:
  virtual ~Random() = default;
  // A value in [0, 1).
  virtual double next() = 0;
  // Reseed from the clock; done at the start of every channel message and of
  // every slash command.
  virtual void reseed() = 0;
};

// A whole number from 1 to n, drawn as floor(r * n) + 1.
int drawIndex(Random& rng, int n);

// xoshiro256** seeded through splitmix64. Reseeding happens for every
// channel message, so it must cost next to nothing: a Mersenne Twister spends
// microseconds refilling its 624 words each time.
class ClockRandom : public Random {
 public:
  ClockRandom();
  double next() override;
  void reseed() override;

 private:
  std::uint64_t m_state[4] = {};
  std::uint64_t m_reseeds = 0;
};
