/*
 * Fills in a fresh slot's record in place, pointing its AI at itself.
 */
#include "ChainTestHelpers.h"

int NewListeningSlot(World& w, const QString& name) {
  const int slot = NewSlot(w.S);
  ChanRec& chan = *w.S.Slot(slot);
  chan.Name = name;
  chan.Listen = 1;
  chan.AI = slot;
  chan.Percent = 100;
  return slot;
}
