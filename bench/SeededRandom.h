#pragma once

// A generator the quality benchmarks seed themselves, so that every run and
// every build walks the same sentences.
#include "ai/Random.h"

#include <QtGlobal>

#include <random>

class SeededRandom : public Random {
 public:
  explicit SeededRandom(quint64 seed) : m_gen(seed) {}
  double next() override { return double(m_gen() >> 11) * (1.0 / 9007199254740992.0); }
  void reseed() override {}

 private:
  std::mt19937_64 m_gen;
};
