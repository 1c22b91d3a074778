#include "core/AppState.h"

void ChanRec::AddPerson(const QString& entry) {
  // An empty entry names no one; as a nick run it would match every empty run.
  if (entry.isEmpty()) return;
  People.append(entry);
  const QString lower = entry.toLower();
  NickRuns.insert(lower);
  // A lone mark ("@") leaves no run to take off.
  if (lower.size() > 1 && (lower.startsWith(QLatin1Char('@')) || lower.startsWith(QLatin1Char('+'))))
    NickRuns.insert(lower.mid(1));
}

ChanRec* AppState::Slot(int slot) {
  if (slot < 1 || size_t(slot) > Chans.size()) return nullptr;
  return &Chans[size_t(slot) - 1];
}

const ChanRec* AppState::Slot(int slot) const {
  if (slot < 1 || size_t(slot) > Chans.size()) return nullptr;
  return &Chans[size_t(slot) - 1];
}

int FindChan(const AppState& s, const QString& name) {
  // An emptied slot has an empty name, and no channel is called that.
  if (name.isEmpty()) return 0;
  const int count = s.ChanCount;
  const QString wanted = name.toLower();
  for (int i = 1; i <= count; ++i) {
    if (s.Chans[size_t(i) - 1].Name.toLower() == wanted) return i;
  }
  return 0;
}

int NewSlot(AppState& s) {
  s.ChanCount += 1;
  s.Chans.resize(size_t(s.ChanCount) - 1);
  s.Chans.emplace_back();
  return s.ChanCount;
}

void EmptySlot(AppState& s, int slot) {
  ChanRec* c = s.Slot(slot);
  if (!c) return;
  c->Name.clear();
  if (slot == s.ChanCount) s.ChanCount -= 1;
}
