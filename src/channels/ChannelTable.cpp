#include "channels/ChannelTable.h"

#include "ai/NumText.h"

namespace {

// The percentage as the box shows it: a blank before a number that is not
// negative, which reading it back skips.
QString PercentText(int percent) { return (percent >= 0 ? QStringLiteral(" ") : QString()) + numStr(percent); }

}  // namespace

Channel* ChannelTable::slot(int n) {
  if (n < 1 || size_t(n) > m_slots.size()) return nullptr;
  return &m_slots[size_t(n) - 1];
}

const Channel* ChannelTable::slot(int n) const {
  if (n < 1 || size_t(n) > m_slots.size()) return nullptr;
  return &m_slots[size_t(n) - 1];
}

int ChannelTable::find(const QString& name) const {
  // An emptied slot has an empty name, and no channel is called that.
  if (name.isEmpty()) return 0;
  // Channel names are nearly always ASCII, compared here without lowering
  // copies; any other pair goes through Unicode's tables.
  const auto sameAscii = [](QStringView a, QStringView b, bool* ascii) {
    *ascii = true;
    if (a.size() != b.size()) {
      for (const QChar c : a) *ascii = *ascii && c.unicode() < 0x80;
      for (const QChar c : b) *ascii = *ascii && c.unicode() < 0x80;
      return false;
    }
    bool same = true;
    for (qsizetype k = 0; k < a.size(); ++k) {
      char16_t x = a[k].unicode();
      char16_t y = b[k].unicode();
      if (x >= 0x80 || y >= 0x80) {
        *ascii = false;
        return false;
      }
      if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
      if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
      same = same && x == y;
    }
    return same;
  };
  QString wanted;
  for (int i = 1; i <= m_count; ++i) {
    const QString& held = m_slots[size_t(i) - 1].name;
    bool ascii;
    if (sameAscii(held, name, &ascii)) return i;
    if (ascii) continue;
    if (wanted.isNull()) wanted = name.toLower();
    if (held.toLower() == wanted) return i;
  }
  return 0;
}

int ChannelTable::newSlot() {
  m_count += 1;
  // A number given out again starts empty as well.
  m_slots.resize(size_t(m_count) - 1);
  m_slots.emplace_back();
  return m_count;
}

int ChannelTable::createSlot(const QString& listEntry) {
  // Emptied slots past the last one are dropped when the number is given out
  // again; a chain with unsaved words must not go with them.
  for (int old = m_count + 1; size_t(old) <= m_slots.size(); ++old) emit aboutToDropChain(old);
  const int n = newSlot();
  // A number given out again (our PART of the last slot, then a new slot)
  // still has the old slot's entries at and after its position; without this
  // the lists would lead to the wrong slots from then on.
  if (m_entries.size() > n - 1) {
    m_entries.resize(n - 1);
    emit entriesTruncated(n - 1);
  }
  m_entries.append(listEntry);
  emit entryAppended(listEntry);
  return n;
}

void ChannelTable::emptySlot(int n) {
  Channel* c = slot(n);
  if (!c) return;
  c->name.clear();
  if (n == m_count) m_count -= 1;
}

void ChannelTable::clear() {
  m_count = 0;
  m_slots.clear();
  m_entries.clear();
  m_shownPeople.clear();
  emit entriesCleared();
  emit peopleCleared();
  emit logCleared();
}

void ChannelTable::appendLog(int n, const QString& text) {
  Channel* c = slot(n);
  if (!c) return;
  c->log.append(text);
  emit logAppended(n, text);
}

void ChannelTable::show() {
  // Before the first channel and after a disconnect there is nothing to show;
  // the panel keeps what it shows.
  const Channel* c = current();
  if (!c) return;
  const int aiPos = c->aiSource - 1;
  m_panel = Panel{c->listening, c->participating, PercentText(c->percent),
                  aiPos >= 0 && aiPos < m_entries.size() ? aiPos : -1};
  m_shownPeople = c->people;
  emit shown();
}

void ChannelTable::select(int pos) {
  if (pos < 0 || !slot(pos + 1)) return;
  m_current = pos + 1;
  show();
}

void ChannelTable::setListening(bool on) {
  if (Channel* c = current()) {
    c->listening = on;
    m_panel.listening = on;
  }
}

void ChannelTable::setParticipating(bool on) {
  if (Channel* c = current()) {
    c->participating = on;
    m_panel.participating = on;
  }
}

void ChannelTable::chooseAi(int pos) {
  Channel* c = current();
  if (!c || pos < 0 || !slot(pos + 1)) return;
  c->aiSource = pos + 1;
  m_panel.aiSelection = pos;
}

void ChannelTable::applyPercent(const QString& text) {
  Channel* c = current();
  if (!c) return;
  if (const std::optional<int> percent = parsePercent(text)) c->percent = *percent;
}

void ChannelTable::ownJoin(const QString& channel) {
  // An empty name would make a slot that looks like an emptied one.
  if (channel.isEmpty()) return;
  // A slot of that name (perhaps loaded from a chain file) is used as it is.
  if (find(channel) != 0) return;
  const int n = createSlot(channel);
  m_current = n;
  emit logCleared();
  Channel& c = *slot(n);
  c.name = channel;
  c.listening = true;
  c.participating = false;
  c.percent = 100;
  c.aiSource = n;
  show();
}

void ChannelTable::memberJoin(int n, const QString& nick) {
  Channel* c = slot(n);
  if (!c || nick.isEmpty()) return;
  if (n == m_current) {
    m_shownPeople.append(nick);
    emit personShown(nick);
  }
  c->addPerson(nick);
}

void ChannelTable::ownPart(int n) {
  // Copied while the slot still has its name, which the copy and the line in
  // the server pane then carry; the chain may be dropped with the slot later.
  emit aboutToDropChain(n);
  emptySlot(n);
}

void ChannelTable::memberPart(int n, const QString& nick) {
  if (n != m_current) return;
  // Voiced members ("+nick") stay listed; the roster itself keeps everyone.
  const QString op = QLatin1Char('@') + nick;
  int i = 0;
  while (i < m_shownPeople.size()) {
    const QString& entry = m_shownPeople[i];
    if (entry == nick || entry == op) {
      m_shownPeople.removeAt(i);
      emit personHidden(i);
    } else {
      ++i;
    }
  }
}

void ChannelTable::namesReply(int n, const QString& names) {
  Channel* c = slot(n);
  if (!c) return;
  // Runs of blanks separate entries; an empty entry is no member, and as a
  // nick run it would turn every empty run in a learned line into "$n".
  const QStringList entries = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const bool shownHere = n == m_current;
  for (const QString& entry : entries) {
    if (shownHere) {
      m_shownPeople.append(entry);
      emit personShown(entry);
    }
    c->addPerson(entry);
  }
}

std::optional<int> parsePercent(const QString& text) {
  const double value = roundHalfEven(leadingNumber(text));
  if (!(value >= -32768.0 && value <= 32767.0)) return std::nullopt;
  return int(value);
}
