#pragma once

#include <cstdint>

class ClockRandom;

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
  // The program's own generator, when this is it: a walk then draws from it
  // inline, not through a call per draw. Scripted ones give none.
  virtual ClockRandom* inlineDraws() { return nullptr; }
};

// A whole number from 1 to n, drawn as floor(r * n) + 1.
int drawIndex(Random& rng, int n);

// xoshiro256** seeded through splitmix64. Reseeding happens for every
// channel message, so it must cost next to nothing: a Mersenne Twister spends
// microseconds refilling its 624 words each time.
class ClockRandom final : public Random {
 public:
  ClockRandom();
  // Seeded as given rather than from the clock, for runs that must repeat.
  explicit ClockRandom(std::uint64_t seed);
  double next() override;
  void reseed() override;
  ClockRandom* inlineDraws() override { return this; }

  std::uint64_t nextBits() {
    const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    return result;
  }
  // A whole number in [0, n), from the top 32 bits by a multiply: no
  // division, and no floating point.
  std::uint32_t below(std::uint32_t n) { return std::uint32_t(((nextBits() >> 32) * n) >> 32); }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  void seed(std::uint64_t x);

  std::uint64_t m_state[4] = {};
  std::uint64_t m_reseeds = 0;
};

// A walk's draws of an index in [0, n) for n >= 1: inline on the program's
// generator, through next() and drawIndex on any other, so a scripted draw r
// still picks floor(r * n).
struct InlineDraws {
  ClockRandom& rng;
  int operator()(int n) const { return int(rng.below(std::uint32_t(n))); }
};
struct CalledDraws {
  Random& rng;
  int operator()(int n) const { return drawIndex(rng, n) - 1; }
};

// Calls f with the draws that fit rng: the choice is made once per walk.
template <typename F>
decltype(auto) withDraws(Random& rng, F&& f) {
  if (ClockRandom* own = rng.inlineDraws()) return f(InlineDraws{*own});
  return f(CalledDraws{rng});
}
