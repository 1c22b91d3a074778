#include "ai/Chain.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// The process-wide random seed keeps words sent by others from being picked to
// collide.
quint32 hashOf(QStringView word) { return quint32(qHash(word, QHashSeed::globalSeed())); }

}  // namespace

qint64 Chain::linkCount() const {
  qint64 links = 0;
  for (const Word& w : m_words) links += w.links.size();
  return links;
}

qint32 Chain::find(QStringView word) const {
  if (m_slots.empty()) return 0;
  return m_slots[std::size_t(probe(word, hashOf(word)))].pos;
}

qint32 Chain::findWithLinks(QStringView word) const {
  const qint32 first = find(word);
  if (first == 0) return 0;
  if (!links(first).empty()) return first;
  const auto copies = m_copies.constFind(first);
  if (copies == m_copies.cend()) return 0;
  for (const qint32 pos : *copies) {
    if (!links(pos).empty()) return pos;
  }
  return 0;
}

qint32 Chain::findOrAppend(QStringView word) {
  if (!m_slots.empty()) {
    const qint32 found = m_slots[std::size_t(probe(word, hashOf(word)))].pos;
    if (found) return found;
  }
  return push(word.toString());
}

qint32 Chain::append(const QString& word) { return push(word); }

void Chain::addLink(const QString& predecessor, const QString& successor) {
  const qint32 from = findOrAppend(predecessor.toLower());
  const qint32 to = findOrAppend(successor.toLower());
  addLink(from, to);
}

qint32 Chain::walkFrom(qint32 pos) const {
  if (pos < 1 || pos > wordCount()) return 0;
  if (hasDuplicates()) return findWithLinks(wordAt(pos));
  return links(pos).empty() ? 0 : pos;
}

void Chain::reserve(qint32 words) {
  if (words > 0) m_words.reserve(std::size_t(words));
}

void Chain::clear() { *this = Chain(); }

std::size_t Chain::entryBytes() { return sizeof(Word); }

std::size_t Chain::memoryBytes() const {
  std::size_t bytes = 0;
  for (const Word& w : m_words) bytes += w.links.heapBytes() + sizeof(Word);
  return bytes;
}

qint32 Chain::push(QString word) {
  grow(m_words.size() + 1);
  m_words.push_back(Word{std::move(word), {}});
  index(wordCount());
  return wordCount();
}

void Chain::index(qint32 pos) {
  // Kept at most five eighths full, so probe runs stay short.
  if ((std::size_t(m_used) + 1) * 8 > m_slots.size() * 5) rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
  const QString& word = wordAt(pos);
  const quint32 hash = hashOf(word);
  IndexSlot& slot = m_slots[std::size_t(probe(word, hash))];
  if (slot.pos) {
    m_copies[slot.pos].append(pos);
  } else {
    slot.pos = pos;
    slot.hash = hash;
    ++m_used;
  }
}

void Chain::rehash(std::size_t size) {
  std::vector<IndexSlot> old(size);
  old.swap(m_slots);
  const std::size_t mask = m_slots.size() - 1;
  for (const IndexSlot& s : old) {
    if (!s.pos) continue;
    std::size_t i = s.hash & mask;
    while (m_slots[i].pos) i = (i + 1) & mask;
    m_slots[i] = s;
  }
}

qint32 Chain::probe(QStringView word, quint32 hash) const {
  const std::size_t mask = m_slots.size() - 1;
  std::size_t i = hash & mask;
  for (;;) {
    const IndexSlot& s = m_slots[i];
    if (!s.pos || (s.hash == hash && wordAt(s.pos) == word)) return qint32(i);
    i = (i + 1) & mask;
  }
}

void Chain::grow(std::size_t words) {
  // Grows by half rather than doubling: a big chain's table is most of its
  // memory after the links.
  if (words <= m_words.capacity()) return;
  m_words.reserve(std::max<std::size_t>(words, m_words.capacity() + m_words.capacity() / 2 + 16));
}
