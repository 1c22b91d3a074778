/*
 * Sets up a channel slot that is its own AI source, for tests needing answers.
 */
#include "support/ListeningSlot.h"

int NewListeningSlot(World& w, const QString& name, const QString& listEntry) {
  const int slot = w.Table.createSlot(listEntry);
  Channel& chan = *w.Table.slot(slot);
  chan.name = name;
  chan.listening = true;
  chan.aiSource = slot;
  chan.percent = 100;
  return slot;
}
