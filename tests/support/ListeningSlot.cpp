/*
 * Fills a channel slot straight in the table, without a JOIN, and reads back the name its chain
 * goes by as an AI.
 */
#include "support/ListeningSlot.h"

int NewListeningSlot(World& w, const QString& name, const QString& listEntry) {
  const int slot = w.Table.createSlot(listEntry);
  Channel& chan = *w.Table.slot(slot);
  chan.name = name;
  chan.listening = true;
  // Without an entry, the channel's own name.
  chan.aiSource = listEntry.isEmpty() ? name : listEntry;
  chan.percent = 100;
  return slot;
}

QString AiNaming(World& w, int slot) {
  const Channel* c = w.Table.slot(slot);
  if (!c) return QString();
  const QString entry = w.Table.entryOf(slot);
  return entry.isEmpty() ? c->name : entry;
}
