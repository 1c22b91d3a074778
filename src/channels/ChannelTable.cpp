#include "channels/ChannelTable.h"

#include "ai/NumText.h"

namespace {

// The percentage as the box shows it: a blank before a number that is not
// negative, which reading it back skips.
QString PercentText(int percent) { return (percent >= 0 ? QStringLiteral(" ") : QString()) + numStr(percent); }

// An ASCII name's wire bytes are its characters in either encoding, so two
// such names have the same channelKey when their folded characters agree.
bool IsAscii(QStringView text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

bool SameAsciiKey(QStringView a, QStringView b, CaseMapping mapping) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (ircFoldChar(a[i].unicode(), mapping) != ircFoldChar(b[i].unicode(), mapping)) return false;
  return true;
}

}  // namespace

Channel* ChannelTable::slot(int n) {
  if (n < 1 || size_t(n) > m_slots.size()) return nullptr;
  return m_slots[size_t(n) - 1].get();
}

const Channel* ChannelTable::slot(int n) const {
  if (n < 1 || size_t(n) > m_slots.size()) return nullptr;
  return m_slots[size_t(n) - 1].get();
}

int ChannelTable::find(const QString& name, bool latin1) const {
  // An emptied slot has an empty name, and no channel is called that.
  if (name.isEmpty()) return 0;
  // This runs for every channel line: names of ASCII alone, nearly all of
  // them, are compared in place; only others build their keys.
  const bool ascii = IsAscii(name);
  QByteArray wanted;
  for (int i = 1; i <= m_count; ++i) {
    const Channel& held = *m_slots[size_t(i) - 1];
    if (held.name.isEmpty()) continue;
    if (ascii) {
      // The same name, as a line nearly always gives it, is the same key.
      if (name == held.name) return i;
      if (IsAscii(held.name)) {
        if (SameAsciiKey(name, held.name, m_mapping)) return i;
        continue;
      }
    }
    if (wanted.isEmpty()) wanted = channelKey(name, latin1, m_mapping);
    if (channelKey(held.name, held.nameLatin1, m_mapping) == wanted) return i;
  }
  return 0;
}

void ChannelTable::setCaseMapping(CaseMapping mapping) {
  m_mapping = mapping;
  for (const auto& c : m_slots) c->setCaseMapping(mapping);
  // Folded anew: under the new mapping they may be fewer.
  const QHash<QString, QString> away = m_away;
  m_away.clear();
  for (const QString& nick : away) m_away.insert(ircFold(nick, mapping), nick);
}

int ChannelTable::newSlot() {
  m_count += 1;
  // A number given out again starts empty as well.
  m_slots.resize(size_t(m_count) - 1);
  m_slots.push_back(std::make_shared<Channel>());
  m_slots.back()->setCaseMapping(m_mapping);
  return m_count;
}

std::shared_ptr<Channel> ChannelTable::share(int n) const {
  if (n < 1 || size_t(n) > m_slots.size()) return nullptr;
  return m_slots[size_t(n) - 1];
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
  c->joined = false;
  setStale(n, false);
  if (n == m_count) m_count -= 1;
}

void ChannelTable::dropSlot(int n) {
  Channel* c = slot(n);
  if (!c || isChannelSlot(n)) return;
  emit aboutToDropChain(n);
  emptySlot(n);
  c->fromFile = false;
  if (n != heldCount()) return;
  m_slots.pop_back();
  m_count = qMin(m_count, n - 1);
  if (m_entries.size() > n - 1) {
    m_entries.resize(n - 1);
    emit entriesTruncated(n - 1);
  }
  if (m_current >= n) {
    m_current = qMax(1, n - 1);
    if (current()) {
      show();
    } else {
      emit peopleCleared();
      emit logCleared();
    }
  }
}

void ChannelTable::clear() {
  m_count = 0;
  m_slots.clear();
  m_away.clear();
  m_entries.clear();
  emit entriesCleared();
  emit peopleCleared();
  emit logCleared();
}

void ChannelTable::appendLog(int n, const QString& text, bool marked) {
  Channel* c = slot(n);
  if (!c) return;
  const QDateTime at = m_stamp.isValid() ? m_stamp : m_clock();
  c->log.append(text, at, marked);
  emit logAppended(n, text, at);
  if (!marked) return;
  if (n != m_current) setUnseenHighlight(n, true);
  emit highlighted(n);
}

void ChannelTable::setUnseenHighlight(int n, bool unseen) {
  Channel* c = slot(n);
  if (!c || c->unseenHighlight == unseen) return;
  c->unseenHighlight = unseen;
  emit unseenHighlightChanged(n, unseen);
}

void ChannelTable::show() {
  // Before the first channel and after a disconnect there is nothing to show;
  // the panel keeps what it shows.
  const Channel* c = current();
  if (!c) return;
  const int aiPos = aiSlot(*c) - 1;
  m_panel = Panel{c->listening, c->participating, PercentText(c->percent),
                  aiPos >= 0 && aiPos < m_entries.size() ? aiPos : -1};
  emit shown();
  setUnseenHighlight(m_current, false);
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
    emit optionsChanged(m_current);
  }
}

void ChannelTable::setParticipating(bool on) {
  if (Channel* c = current()) {
    c->participating = on;
    m_panel.participating = on;
    emit optionsChanged(m_current);
  }
}

void ChannelTable::chooseAi(int pos) {
  Channel* c = current();
  if (!c || pos < 0 || !slot(pos + 1)) return;
  c->aiSource = m_entries[pos];
  c->aiNetwork.clear();
  m_panel.aiSelection = pos;
  emit optionsChanged(m_current);
}

void ChannelTable::applyPercent(const QString& text) {
  Channel* c = current();
  if (!c) return;
  if (const std::optional<int> percent = parsePercent(text)) {
    c->percent = *percent;
    emit optionsChanged(m_current);
  }
}

void ChannelTable::ownJoin(const QString& channel, bool latin1) {
  // An empty name would make a slot that looks like an emptied one.
  if (channel.isEmpty()) return;
  // A slot of that name (perhaps loaded from a chain file, or held over a
  // dropped link) is used as it is.
  if (const int held = find(channel, latin1); held != 0) {
    Channel& c = *slot(held);
    c.joined = true;
    if (c.stale) {
      c.clearPeople();
      if (held == m_current) emit peopleCleared();
      setStale(held, false);
    }
    return;
  }
  const int n = createSlot(channel);
  m_current = n;
  emit logCleared();
  Channel& c = *slot(n);
  c.name = channel;
  c.nameLatin1 = latin1;
  c.joined = true;
  c.listening = true;
  c.participating = false;
  c.percent = 100;
  c.aiSource = entryOf(n);
  emit channelOpened(n);
  show();
}

void ChannelTable::memberJoin(int n, const QString& nick) {
  Channel* c = slot(n);
  if (!c || nick.isEmpty()) return;
  bool isNew = false;
  const int place = c->addPerson(nick, &isNew);
  if (place < 0 || n != m_current) return;
  if (isNew)
    emit personShown(nick);
  else
    emit personRenamed(place, nick);
}

void ChannelTable::ownPart(int n, const QString& why) {
  // Copied while the slot still has its name, which the copy and the line in
  // the server pane then carry; the chain may be dropped with the slot later.
  emit aboutToDropChain(n);
  emptySlot(n);
  // Who is there is no longer ours to know.
  if (Channel* c = slot(n)) {
    const QStringList left = c->people();
    c->clearPeople();
    c->leftNote = why;
    if (n == m_current) emit peopleCleared();
    for (const QString& entry : left) forgetIfGone(Roster::bareNick(entry));
    emit slotLeft(n);
  }
}

bool ChannelTable::memberPart(int n, const QString& nick) {
  Channel* c = slot(n);
  if (!c) return false;
  const int place = c->removePerson(nick);
  if (place < 0) return false;
  if (n == m_current) emit personHidden(place);
  forgetIfGone(nick);
  return true;
}

QList<int> ChannelTable::memberQuit(const QString& nick) {
  QList<int> from;
  for (int n = 1; n <= m_count; ++n) {
    // An emptied slot is no channel we are in; its roster stays as it was.
    if (m_slots[size_t(n) - 1]->name.isEmpty()) continue;
    if (memberPart(n, nick)) from.append(n);
  }
  return from;
}

QList<int> ChannelTable::memberRename(const QString& from, const QString& to) {
  QList<int> in;
  if (from.isEmpty() || to.isEmpty()) return in;
  // The away mark goes with the nick; a stale one of the new nick does not
  // stay.
  m_away.remove(ircFold(to, m_mapping));
  if (m_away.remove(ircFold(from, m_mapping))) m_away.insert(ircFold(to, m_mapping), to);
  for (int n = 1; n <= m_count; ++n) {
    Channel& c = *m_slots[size_t(n) - 1];
    if (c.name.isEmpty()) continue;
    if (c.query && c.roster().key(c.name) == c.roster().key(from)) {
      // The conversation goes on under the new nick.
      c.name = to;
      m_entries[n - 1] = to;
      emit entryRenamed(n - 1, to);
    }
    const int before = c.roster().size();
    const int place = c.renamePerson(from, to);
    if (place < 0) continue;
    in.append(n);
    if (n != m_current) continue;
    // A stale entry of the new nick before the renamed one went first.
    if (c.roster().size() < before) {
      emit peopleCleared();
      for (const QString& e : c.people()) emit personShown(e);
    } else {
      emit personRenamed(place, c.roster().entryOf(to));
    }
  }
  return in;
}

void ChannelTable::namesReply(int n, const QString& names) {
  Channel* c = slot(n);
  if (!c) return;
  // Runs of blanks separate entries; an empty entry is no member, and as a
  // nick run it would turn every empty run in a learned line into "$n".
  const QStringList entries = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const bool shownHere = n == m_current;
  for (const QString& entry : entries) {
    bool isNew = false;
    const int place = c->addPerson(entry, &isNew);
    if (place < 0 || !shownHere) continue;
    if (isNew)
      emit personShown(entry);
    else
      emit personRenamed(place, entry);
  }
}

bool ChannelTable::memberMark(int n, const QString& nick, QChar mark, bool on, const QString& rank) {
  Channel* c = slot(n);
  if (!c || c->name.isEmpty()) return false;
  const int place = c->markPerson(nick, mark, on, rank);
  if (place < 0) return false;
  if (n == m_current) emit personRenamed(place, c->roster().entryOf(nick));
  return true;
}

QStringList ChannelTable::optionNames() {
  return QStringList{QStringLiteral("listen"), QStringLiteral("participate"), QStringLiteral("percent"),
                     QStringLiteral("ai")} +
         ChannelOptions::names();
}

QString ChannelTable::option(int n, const QString& name) const {
  const Channel* c = slot(n);
  if (!c) return QString();
  const QString key = name.toLower();
  const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
  if (key == QLatin1String("listen")) return onOff(c->listening);
  if (key == QLatin1String("participate")) return onOff(c->participating);
  // The box takes any 16-bit number; beyond 0 to 100 they answer as 0 or
  // 100 do, and reading back what is shown here gives the same answers.
  if (key == QLatin1String("percent")) return numStr(qBound(0, c->percent, 100));
  if (key == QLatin1String("ai")) {
    if (!c->aiNetwork.isEmpty()) return c->aiNetwork + QLatin1Char('/') + c->aiSource;
    return entryOf(aiSlot(*c));
  }
  return c->options.get(name);
}

bool ChannelTable::setOption(int n, const QString& name, const QString& value, QString* why) {
  Channel* c = slot(n);
  const auto refuse = [why](const QString& text) {
    if (why) *why = text;
    return false;
  };
  if (!c) return refuse(QStringLiteral("no such channel"));
  const QString key = name.toLower();
  const QString v = value.trimmed();
  if (key == QLatin1String("listen") || key == QLatin1String("participate")) {
    bool on = false;
    if (!ChannelOptions::readSwitch(v, &on)) return refuse(QStringLiteral("takes on or off"));
    (key == QLatin1String("listen") ? c->listening : c->participating) = on;
  } else if (key == QLatin1String("percent")) {
    bool ok = false;
    const int p = v.toInt(&ok);
    if (!ok || p < 0 || p > 100) return refuse(QStringLiteral("takes a whole number from 0 to 100"));
    c->percent = p;
  } else if (key == QLatin1String("ai")) {
    int source = 0;
    // A list entry names a loaded chain apart from the channel it came from.
    for (int i = 1; i <= m_count && i <= m_entries.size() && !source; ++i) {
      if (!slot(i)->name.isEmpty() && m_entries[i - 1].compare(v, Qt::CaseInsensitive) == 0) source = i;
    }
    if (!source) source = find(v);
    if (!source) return refuse(QStringLiteral("no channel or chain is called ") + v);
    c->aiSource = m_entries[source - 1];
    c->aiNetwork.clear();
  } else {
    if (!c->options.set(name, value, why)) return false;
    emit optionChanged(n, key);
    return true;
  }
  if (n == m_current) show();
  emit optionChanged(n, key);
  return true;
}

void ChannelTable::setAiOfNetwork(int n, const QString& network, const QString& entry) {
  Channel* c = slot(n);
  if (!c || network.isEmpty() || entry.isEmpty()) return;
  c->aiSource = entry;
  c->aiNetwork = network;
  if (n == m_current) show();
  emit optionChanged(n, QStringLiteral("ai"));
}

void ChannelTable::setTopic(int n, const QString& topic) {
  Channel* c = slot(n);
  if (!c || c->topic == topic) return;
  c->topic = topic;
  emit topicChanged(n, topic);
}

void ChannelTable::setAway(const QString& nick, bool away) {
  if (nick.isEmpty() || isAway(nick) == away || (away && !listsMember(nick))) return;
  if (away)
    m_away.insert(ircFold(nick, m_mapping), nick);
  else
    m_away.remove(ircFold(nick, m_mapping));
  const Channel* c = current();
  if (!c || c->name.isEmpty()) return;
  if (const int place = c->roster().place(nick); place >= 0) emit personAwayChanged(place, away);
}

bool ChannelTable::isAway(const QString& nick) const { return m_away.contains(ircFold(nick, m_mapping)); }

bool ChannelTable::listsMember(const QString& nick) const {
  for (int n = 1; n <= m_count; ++n) {
    const Channel& c = *m_slots[size_t(n) - 1];
    if (!c.name.isEmpty() && c.roster().contains(nick)) return true;
  }
  return false;
}

void ChannelTable::forgetIfGone(const QString& nick) {
  if (m_away.isEmpty()) return;
  const QString folded = ircFold(nick, m_mapping);
  if (m_away.contains(folded) && !listsMember(nick)) m_away.remove(folded);
}

QStringList ChannelTable::shownPeople() const {
  const Channel* c = current();
  return c ? c->people() : QStringList();
}

void ChannelTable::setStale(int n, bool stale) {
  Channel* c = slot(n);
  if (!c || c->stale == stale) return;
  c->stale = stale;
  emit staleChanged(n, stale);
}

void ChannelTable::markRostersStale() {
  for (int n = 1; n <= m_count; ++n) {
    if (m_slots[size_t(n) - 1]->joined) setStale(n, true);
  }
}

int ChannelTable::aiSlot(const Channel& c) const {
  if (!c.aiNetwork.isEmpty()) return 0;
  return entrySlot(c.aiSource);
}

int ChannelTable::entrySlot(const QString& entry) const {
  if (entry.isEmpty()) return 0;
  const QString wanted = ircFold(entry, m_mapping);
  for (int i = 1; i <= m_count && i <= m_entries.size(); ++i) {
    if (ircFold(m_entries[i - 1], m_mapping) == wanted) return i;
  }
  // A channel's name names its own slot too, as /set ai takes it.
  return find(entry);
}

bool ChannelTable::isChannelSlot(int n) const {
  const Channel* c = slot(n);
  // A loaded chain file's entry carries " (file)" after its channel's name.
  return c && !c->query && !c->name.isEmpty() && n - 1 < m_entries.size() && m_entries[n - 1] == c->name;
}

SlotKind ChannelTable::kindOf(int n) const {
  const Channel* c = slot(n);
  if (c && c->query) return SlotKind::Query;
  if (c && c->fromFile) return SlotKind::File;
  return SlotKind::Channel;
}

int ChannelTable::findQuery(const QString& nick) const {
  const int n = find(nick);
  return n >= 1 && slot(n)->query ? n : 0;
}

int ChannelTable::openQuery(const QString& nick, bool latin1) {
  if (nick.isEmpty()) return 0;
  if (const int open = findQuery(nick)) {
    // Back after a quit: listed again.
    memberJoin(open, nick);
    return open;
  }
  // A closed query still listed is taken again, log and all, rather than
  // listing the nick twice.
  int n = 0;
  const QString folded = ircFold(nick, m_mapping);
  for (int i = 1; i <= int(m_slots.size()) && i <= m_entries.size() && !n; ++i) {
    const Channel& held = *m_slots[size_t(i) - 1];
    if (held.query && held.name.isEmpty() && ircFold(m_entries[i - 1], m_mapping) == folded) n = i;
  }
  if (n) {
    m_count = qMax(m_count, n);
  } else {
    n = createSlot(nick);
    Channel& c = *slot(n);
    c.query = true;
    c.percent = 100;
    c.aiSource = entryOf(n);
  }
  Channel& c = *slot(n);
  c.name = nick;
  c.nameLatin1 = latin1;
  // The one we talk with, so that learning puts the placeholder for the nick.
  memberJoin(n, nick);
  if (m_entries[n - 1] != nick) {
    m_entries[n - 1] = nick;
    emit entryRenamed(n - 1, nick);
  }
  emit queryOpened(n);
  if (n == m_current) show();
  return n;
}

void ChannelTable::closeQuery(int n) {
  Channel* c = slot(n);
  if (!c || !c->query) return;
  emptySlot(n);
  c->clearPeople();
  if (n == m_current) emit peopleCleared();
}

void ChannelTable::setModes(int n, const QMap<QChar, QString>& modes) {
  Channel* c = slot(n);
  if (!c || c->modes == modes) return;
  c->modes = modes;
  emit channelInfoChanged(n);
}

void ChannelTable::setCreatedAt(int n, const QDateTime& at) {
  Channel* c = slot(n);
  if (!c || c->createdAt == at) return;
  c->createdAt = at;
  emit channelInfoChanged(n);
}

QString ChannelTable::modeText(int n) const {
  const Channel* c = slot(n);
  if (!c || c->modes.isEmpty()) return QString();
  QString letters = QStringLiteral("+");
  QStringList params;
  for (auto it = c->modes.cbegin(); it != c->modes.cend(); ++it) {
    letters += it.key();
    if (!it.value().isEmpty()) params.append(it.value());
  }
  return params.isEmpty() ? letters : letters + QLatin1Char(' ') + params.join(QLatin1Char(' '));
}

QStringList ChannelTable::joinedChannels() const {
  QStringList names;
  for (int n = 1; n <= m_count; ++n) {
    const Channel& c = *m_slots[size_t(n) - 1];
    if (c.joined && !c.name.isEmpty()) names.append(c.name);
  }
  return names;
}

std::optional<int> parsePercent(const QString& text) {
  const double value = roundHalfEven(leadingNumber(text));
  if (!(value >= -32768.0 && value <= 32767.0)) return std::nullopt;
  return int(value);
}
