#pragma once

#include <random>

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

class ClockRandom : public Random {
 public:
  ClockRandom();
  double Next() override;
  void Reseed() override;

 private:
  std::mt19937 Engine;
  std::uniform_real_distribution<double> Unit{0.0, 1.0};
};
