#pragma once

#include "ai/Random.h"

#include <deque>
#include <initializer_list>

// Hands out scripted draws in order; once they run out, 0.0. Counts reseeds.
class ScriptedRandom : public Random {
 public:
  double next() override;
  void reseed() override { ++Reseeds; }

  void Script(std::initializer_list<double> draws) { Draws.insert(Draws.end(), draws); }

  std::deque<double> Draws;
  int Taken = 0;
  int Reseeds = 0;
};
