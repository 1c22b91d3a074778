#include "channels/Roster.h"

#include "channels/ChainFiles.h"
#include "channels/Panel.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/View.h"

namespace {

// Drops the list entries from position from on, so that the next entry
// appended lands at that position.
void TruncateList(View& ui, ListId list, int from) {
  for (int n = ui.ListCount(list); n > from; --n) ui.ListRemoveAt(list, n - 1);
}

}  // namespace

int CreateSlot(Ctx& c, const QString& listEntry) {
  // Emptied slots past the last one are dropped when the number is given out
  // again; a chain with unsaved words must not go with them.
  for (int old = c.S.ChanCount + 1; size_t(old) <= c.S.Chans.size(); ++old) SaveRecoveryCopy(c, old);
  const int slot = NewSlot(c.S);
  // A number given out again (our PART of the last slot, then a new slot)
  // still has the old slot's entries at and after its position; without this
  // the lists would lead to the wrong slots from then on.
  for (ListId list : {ListId::Channels, ListId::AI}) {
    TruncateList(c.Ui, list, slot - 1);
    c.Ui.ListAppend(list, listEntry);
  }
  return slot;
}

void OwnJoin(Ctx& c, const QString& channel) {
  // An empty name would make a slot that looks like an emptied one.
  if (channel.isEmpty()) return;
  // A slot of that name (perhaps loaded from a chain file) is used as it is.
  if (FindChan(c.S, channel) != 0) return;
  const int slot = CreateSlot(c, channel);
  c.S.CurChan = slot;
  c.Ui.ClearLog();
  ChanRec& chan = *c.S.Slot(slot);
  chan.Name = channel;
  chan.Listen = 1;
  chan.Participate = 0;
  chan.Percent = 100;
  chan.AI = slot;
  UpdateChan(c);
}

void MemberJoin(Ctx& c, int slot, const QString& nick) {
  ChanRec* chan = c.S.Slot(slot);
  if (!chan || nick.isEmpty()) return;
  if (slot == c.S.CurChan) c.Ui.ListAppend(ListId::People, nick);
  chan->AddPerson(nick);
}

void OwnPart(Ctx& c, int slot) {
  // Copied while the slot still has its name, which the file and the line in
  // the server pane then carry; the chain may be dropped with the slot later.
  SaveRecoveryCopy(c, slot);
  EmptySlot(c.S, slot);
}

void MemberPart(Ctx& c, int slot, const QString& nick) {
  if (slot != c.S.CurChan) return;
  // Voiced members ("+nick") stay listed; the roster itself keeps everyone.
  const QString op = QLatin1Char('@') + nick;
  int i = 0;
  while (i < c.Ui.ListCount(ListId::People)) {
    const QString entry = c.Ui.ListItem(ListId::People, i);
    if (entry == nick || entry == op)
      c.Ui.ListRemoveAt(ListId::People, i);
    else
      ++i;
  }
}

void NamesReply(Ctx& c, int slot, const QString& names) {
  ChanRec* chan = c.S.Slot(slot);
  if (!chan) return;
  // Runs of blanks separate entries; an empty entry is no member, and as a
  // nick run it would turn every empty run in a learned line into "$n".
  const QStringList entries = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const bool shown = slot == c.S.CurChan;
  for (const QString& entry : entries) {
    if (shown) c.Ui.ListAppend(ListId::People, entry);
    chan->AddPerson(entry);
  }
}
