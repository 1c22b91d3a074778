#include "channels/Channel.h"

#include <algorithm>

namespace {

bool IsMark(QChar c) {
  return c == QLatin1Char('@') || c == QLatin1Char('+') || c == QLatin1Char('~') || c == QLatin1Char('&') ||
         c == QLatin1Char('%');
}

// The lowest set bit, which is how many entries a tree node covers: 12 (binary 1100) gives 4.
int LowBit(int i) { return i & -i; }

}  // namespace

QByteArray channelKey(QByteArrayView wire, CaseMapping mapping) {
  QByteArray key = wire.toByteArray();
  for (char& byte : key)
    if (uchar(byte) < 0x80) byte = char(ircFoldChar(char16_t(uchar(byte)), mapping));
  return key;
}

QString Roster::bareNick(const QString& entry) {
  qsizetype i = 0;
  while (i < entry.size() && IsMark(entry[i])) ++i;
  return entry.mid(i);
}

QString Roster::withMark(const QString& entry, QChar mark, bool on, const QString& rank) {
  const QString nick = bareNick(entry);
  QString marks = entry.left(entry.size() - nick.size());
  if (!on)
    marks.remove(mark);
  else if (!marks.contains(mark))
    marks.append(mark);
  const auto rankOf = [&rank](QChar c) {
    const qsizetype i = rank.indexOf(c);
    return i < 0 ? rank.size() : i;
  };
  // Adding "@" to "+bob" with rank "@+" makes the marks "+@", sorted here to "@+". Unlisted marks
  // all rank as rank.size(), and the stable sort keeps them in their order.
  std::stable_sort(marks.begin(), marks.end(), [&](QChar a, QChar b) { return rankOf(a) < rankOf(b); });
  return marks + nick;
}

int Roster::placeOf(int index) const {
  // Present entries before index (0-based), counted in the tree.
  int sum = 0;
  // For index 6 this adds node 6 (entries 5 and 6, counted from 1) and node 4 (entries 1 to 4).
  for (int i = index; i > 0; i -= LowBit(i)) sum += m_tree[size_t(i)];
  return sum;
}

void Roster::treeAdd(int index, int delta) {
  for (int i = index + 1; size_t(i) < m_tree.size(); i += LowBit(i)) m_tree[size_t(i)] += delta;
}

void Roster::treeAppend(int value) {
  // Node i covers entries (i - lowbit(i), i]; the new node is the sum of the
  // ones it covers before it, plus its own value.
  const int i = int(m_tree.size());
  // Node 6 covers entries 5 and 6, so it takes placeOf(5) - placeOf(4), which is entry 5, plus
  // value.
  m_tree.push_back(value + placeOf(i - 1) - placeOf(i - LowBit(i)));
}

int Roster::add(const QString& entry, bool* isNew) {
  if (isNew) *isNew = false;
  const QString nick = bareNick(entry);
  if (nick.isEmpty()) return -1;
  const QString k = key(nick);
  if (const auto it = m_index.constFind(k); it != m_index.constEnd()) {
    // A names reply for a member we know: its marks may have changed.
    QString& held = m_entries[size_t(*it)];
    if (held == entry) return -1;
    held = entry;
    return placeOf(*it);
  }
  const int index = int(m_entries.size());
  m_entries.push_back(entry);
  treeAppend(1);
  m_index.insert(k, index);
  ++m_alive;
  if (isNew) *isNew = true;
  return m_alive - 1;
}

int Roster::remove(const QString& nick) {
  const auto it = m_index.find(key(nick));
  if (it == m_index.end()) return -1;
  const int index = *it;
  m_index.erase(it);
  // Taken before compact() below can renumber the entries.
  const int place = placeOf(index);
  m_entries[size_t(index)] = QString();
  treeAdd(index, -1);
  // Lowered before the test below: 65 entries are swept at 32 members, but not at 33.
  --m_alive;
  // Holes are swept once they outnumber the members, so the lists stay in
  // proportion to the channel however many come and go.
  if (int(m_entries.size()) > 64 && int(m_entries.size()) > 2 * m_alive) compact();
  return place;
}

int Roster::rename(const QString& from, const QString& to) {
  const QString oldKey = key(from);
  const auto it = m_index.constFind(oldKey);
  // A new nick that begins with a status mark is refused, since the mark would later be read as
  // the member's own.
  if (it == m_index.constEnd() || bareNick(to) != to || to.isEmpty()) return -1;
  const int index = *it;
  const QString newKey = key(to);
  if (newKey != oldKey) {
    remove(to);
    // remove() may have swept the holes and moved the entry.
    const int moved = m_index.take(oldKey);
    m_index.insert(newKey, moved);
    QString& held = m_entries[size_t(moved)];
    held = held.left(held.size() - bareNick(held).size()) + to;
    return placeOf(moved);
  }
  // Only the letter case differs, so the key and the index stay as they are.
  QString& held = m_entries[size_t(index)];
  held = held.left(held.size() - bareNick(held).size()) + to;
  return placeOf(index);
}

int Roster::place(const QString& nick) const {
  const auto it = m_index.constFind(key(nick));
  return it == m_index.constEnd() ? -1 : placeOf(*it);
}

QString Roster::entryOf(const QString& nick) const {
  const auto it = m_index.constFind(key(nick));
  return it == m_index.constEnd() ? QString() : m_entries[size_t(*it)];
}

QStringList Roster::entries() const {
  QStringList out;
  out.reserve(m_alive);
  for (const QString& e : m_entries)
    if (!e.isNull()) out.append(e);
  return out;
}

void Roster::setCaseMapping(CaseMapping mapping) {
  if (mapping == m_mapping) return;
  m_mapping = mapping;
  // Two members the old mapping told apart may be one now; the later entry
  // of such a pair goes, as a JOIN of a listed nick would have merged it.
  const QStringList listed = entries();
  clear();
  for (const QString& entry : listed) add(entry);
}

void Roster::clear() {
  m_entries.clear();
  m_tree.assign(1, 0);
  m_index.clear();
  m_alive = 0;
}

void Roster::compact() {
  std::vector<QString> kept;
  kept.reserve(size_t(m_alive));
  for (QString& e : m_entries)
    if (!e.isNull()) kept.push_back(std::move(e));
  // The entries are moved out first because clear() empties the vector; adding them again in order
  // keeps every place.
  clear();
  for (const QString& e : kept) add(e);
}

int Channel::addPerson(const QString& entry, bool* isNew) {
  const QString before = m_roster.entryOf(Roster::bareNick(entry));
  const int place = m_roster.add(entry, isNew);
  if (place < 0) return -1;
  // Dropped before adding: "bob" becoming "@bob" shares the run "bob", which the other order would
  // lose.
  if (!before.isEmpty()) dropRuns(before);
  addRuns(entry);
  return place;
}

int Channel::removePerson(const QString& nick) {
  const QString entry = m_roster.entryOf(nick);
  const int place = m_roster.remove(nick);
  if (place >= 0) dropRuns(entry);
  return place;
}

int Channel::renamePerson(const QString& from, const QString& to) {
  const QString before = m_roster.entryOf(from);
  const QString stale = m_roster.entryOf(to);
  const int place = m_roster.rename(from, to);
  if (place < 0) return -1;
  if (!stale.isEmpty() && m_roster.key(from) != m_roster.key(to)) dropRuns(stale);
  dropRuns(before);
  addRuns(m_roster.entryOf(to));
  return place;
}

int Channel::markPerson(const QString& nick, QChar mark, bool on, const QString& rank) {
  const QString before = m_roster.entryOf(nick);
  if (before.isEmpty()) return -1;
  const QString after = Roster::withMark(before, mark, on, rank);
  // A mark an entry cannot carry would read as part of the nick.
  if (Roster::bareNick(after) != Roster::bareNick(before)) return -1;
  // An unchanged entry makes add() return -1, so a mark already held reports no change.
  return addPerson(after);
}

void Channel::clearPeople() {
  m_roster.clear();
  nickRuns.clear();
}

void Channel::addRuns(const QString& entry) {
  nickRuns.insert(entry.toLower());
  nickRuns.insert(Roster::bareNick(entry).toLower());
}

void Channel::dropRuns(const QString& entry) {
  nickRuns.remove(entry.toLower());
  nickRuns.remove(Roster::bareNick(entry).toLower());
}
