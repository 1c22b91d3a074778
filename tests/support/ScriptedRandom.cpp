/*
 * Takes each draw from the queue's front; Taken also counts calls past its end.
 */
#include "support/ScriptedRandom.h"

double ScriptedRandom::next() {
  ++Taken;
  if (Draws.empty()) return 0.0;
  const double r = Draws.front();
  Draws.pop_front();
  return r;
}
