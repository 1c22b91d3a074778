#pragma once

#include <cstdint>

// The one uniform generator of the program. The chain walk and the reply roll
// take their draws from it, so tests can script them.
class Random {
 public:
  virtual ~Random() = default;
  // A value in [0, 1).
  virtual double Next() = 0;
  // Reseed from the clock; done at the start of every channel message and of
  // every slash command.
  virtual void Reseed() = 0;
};

// A whole number from 1 to n, drawn as floor(r * n) + 1.
int DrawIndex(Random& rng, int n);

// xoshiro256** seeded through splitmix64. Reseeding happens for every
// channel message, so it must cost next to nothing: a Mersenne Twister spends
// microseconds refilling its 624 words each time.
class ClockRandom : public Random {
 public:
  ClockRandom();
  double Next() override;
  void Reseed() override;

 private:
  std::uint64_t State[4] = {};
  std::uint64_t Reseeds = 0;
};
