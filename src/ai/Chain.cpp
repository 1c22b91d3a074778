#include "ai/Chain.h"

#include <QHashFunctions>

#include <algorithm>
#include <limits>
#include <vector>

void* (*chainTableRealloc)(void* block, std::size_t bytes) = std::realloc;

namespace {

// A word's hash: eight bytes at a step, keyed by the process-wide random
// seed, which keeps words sent by others from being picked to collide.
quint32 hashOf(QStringView word) {
  const char16_t* p = word.utf16();
  qsizetype n = word.size();
  quint64 h = Chain::hashStart(Chain::hashSeed(), n);
  for (; n >= 4; n -= 4, p += 4) {
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    h = Chain::hashMix(h, v);
  }
  if (n) {
    // The last one to three units, without a call to memcpy.
    quint64 v = p[0];
    if (n > 1) v |= quint64(p[1]) << 16;
    if (n > 2) v |= quint64(p[2]) << 32;
    h = Chain::hashMix(h, v);
  }
  return Chain::hashFinish(h);
}

// Whether the n units at a and b are the same; most words are short, which a
// call to memcmp would cost more than.
Q_ALWAYS_INLINE bool sameUnits(const char16_t* a, const char16_t* b, qsizetype n) {
  for (; n >= 4; n -= 4, a += 4, b += 4) {
    quint64 x;
    quint64 y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y) return false;
  }
  // The last one to three units as one or two numbers.
  if (n >= 2) {
    quint32 x;
    quint32 y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y) return false;
    a += 2;
    b += 2;
    n -= 2;
  }
  return n == 0 || *a == *b;
}

}  // namespace

qint32 Chain::find(QStringView word) const {
  if (m_slots.empty()) return 0;
  return m_slots[probe(word, hashOf(word))];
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
  // The sentence mark is looked up for nearly every line learned.
  const bool dot = word.size() == 1 && word.front() == u'.';
  if (dot && m_dot) return m_dot;
  const qint32 pos = findOrPush(word);
  if (dot) m_dot = pos;
  return pos;
}

qint32 Chain::findOrPush(QStringView word) {
  const quint32 hash = hashOf(word);
  if (!m_slots.empty()) {
    const qint32 found = m_slots[probe(word, hash)];
    if (found) return found;
  }
  return push(word, hash);
}

quint64 Chain::hashSeed() {
  static const quint64 seed = quint64(QHashSeed::globalSeed()) * HashMul2 + 1;
  return seed;
}

qint32 Chain::findOrAppend(QStringView word, quint32 hash) {
  if (!m_slots.empty()) {
    const std::size_t slot = probe(word, hash);
    if (m_slots[slot]) return m_slots[slot];
    // A new word goes into the free slot the probe ended at, unless the
    // index is to grow first (which moves every slot).
    if (m_indexedUpTo < 0 && (std::size_t(m_used) + 1) * 4 <= m_slots.size() * 3) {
      const qint32 pos = push(word, hash, false);
      m_slots[slot] = pos;
      ++m_used;
      return pos;
    }
  }
  return push(word, hash);
}

qint32 Chain::append(QStringView word) { return push(word, hashOf(word)); }

qint32 Chain::appendLatin1(const char* data, qsizetype size) {
  if (m_links.size() >= std::size_t(std::numeric_limits<qint32>::max()) ||
      m_text.size() + std::size_t(size) > std::numeric_limits<quint32>::max()) {
    throw std::bad_alloc();
  }
  makeRoomForWord(std::size_t(size));
  const std::size_t start = m_text.size();
  if (size > 0) {
    char16_t* out = m_text.extend(std::size_t(size));
    for (qsizetype i = 0; i < size; ++i) out[i] = char16_t(uchar(data[i]));
  }
  return pushPlaced(start);
}

void Chain::addLinks(qint32 pos, const qint32* links, qint32 count) {
  LinkList& list = m_links[std::size_t(pos) - 1];
  const std::size_t before = list.heapBytes();
  if (list.empty()) list.reserve(count);
  list.append(links, count);
  m_linkHeapBytes += list.heapBytes() - before;
  m_linkCount += count;
}

void Chain::addLink(const QString& predecessor, const QString& successor) {
  const qint32 from = findOrAppend(predecessor.toLower());
  const qint32 to = findOrAppend(successor.toLower());
  addLink(from, to);
}

void Chain::reserveLinks(qint32 pos, qint32 count) {
  LinkList& list = m_links[std::size_t(pos) - 1];
  const std::size_t before = list.heapBytes();
  list.reserve(count);
  m_linkHeapBytes += list.heapBytes() - before;
}

qint32 Chain::walkFrom(qint32 pos) const {
  if (pos < 1 || pos > wordCount()) return 0;
  if (hasDuplicates()) return findWithLinks(wordAt(pos));
  return links(pos).empty() ? 0 : pos;
}

Chain::Removal Chain::remove(QStringView word, bool containing) {
  const qint32 count = wordCount();
  // Where every entry goes: 0 for one taken out.
  std::vector<qint32> moved(std::size_t(count) + 1, 0);
  qint32 kept = 0;
  Removal gone;
  for (qint32 pos = 1; pos <= count; ++pos) {
    const QStringView text = wordAt(pos);
    const bool match = containing && !word.isEmpty() ? text.contains(word) : text == word;
    if (match) {
      ++gone.words;
    } else {
      moved[std::size_t(pos)] = ++kept;
    }
  }
  if (!gone.words) return gone;
  m_wordNotes.clear();

  // The survivors move up in place: texts, ends, hashes and link lists, each
  // list keeping only links to survivors, renumbered.
  std::size_t textAt = 0;
  std::size_t start = 0;
  m_linkHeapBytes = 0;
  const qint64 linksBefore = m_linkCount;
  m_linkCount = 0;
  for (qint32 pos = 1; pos <= count; ++pos) {
    const std::size_t i = std::size_t(pos) - 1;
    const std::size_t end = m_ends[i];
    const qint32 to = moved[std::size_t(pos)];
    if (to) {
      const std::size_t j = std::size_t(to) - 1;
      std::memmove(m_text.data() + textAt, m_text.data() + start, (end - start) * sizeof(char16_t));
      textAt += end - start;
      m_ends[j] = quint32(textAt);
      m_hashes[j] = m_hashes[i];
      if (j != i) m_links[j] = std::move(m_links[i]);
      LinkList& list = m_links[j];
      qint32* data = list.data();
      qint32 n = 0;
      for (qint32 k = 0; k < list.size(); ++k) {
        const qint32 link = data[k];
        // A link names an entry of the chain; one that does not is dropped
        // with the others that lead nowhere.
        const qint32 target = link >= 1 && link <= count ? moved[std::size_t(link)] : 0;
        if (target) data[n++] = target;
      }
      list.truncate(n);
      list.shrink_to_fit();
      m_linkHeapBytes += list.heapBytes();
      m_linkCount += n;
    }
    start = end;
  }
  m_text.truncate(textAt);
  m_ends.truncate(std::size_t(kept));
  m_hashes.truncate(std::size_t(kept));
  m_links.truncate(std::size_t(kept));
  gone.links = linksBefore - m_linkCount;
  rebuildIndex();
  return gone;
}

void Chain::reserve(qint32 words) {
  if (words <= 0) return;
  m_ends.reserve(std::size_t(words));
  m_hashes.reserve(std::size_t(words));
  m_links.reserve(std::size_t(words));
}

void Chain::reserveIndex(qint32 words) {
  if (words <= 0) return;
  // The size the index would double to while they come, so that it is not
  // rebuilt (and held twice) on the way.
  std::size_t size = 16;
  while ((std::size_t(words) + 1) * 4 > size * 3) size *= 2;
  if (size > m_slots.size()) rehash(size);
}

void Chain::clear() { *this = Chain(); }

std::size_t Chain::entryBytes() { return sizeof(quint32) * 2 + sizeof(LinkList); }

std::size_t Chain::memoryBytes() const {
  // A hash node with its list for every word held more than once, and room
  // in the lists for every later copy.
  constexpr std::size_t PerCopiedWord = 64;
  return m_text.capacity() * sizeof(char16_t) + m_ends.capacity() * sizeof(quint32) +
         m_hashes.capacity() * sizeof(quint32) + m_links.capacity() * sizeof(LinkList) + m_linkHeapBytes +
         m_slots.capacity() * sizeof(qint32) + std::size_t(m_copies.size()) * PerCopiedWord +
         std::size_t(m_copyCount) * 2 * sizeof(qint32) + m_wordNotes.capacity() * sizeof(qint32);
}

// Every table grows before any of them changes: memory running out while a
// word is added leaves the chain as it was, each table as long as the others
// and the index whole.
void Chain::makeRoomForWord(std::size_t chars) {
  m_text.makeRoom(chars);
  m_ends.makeRoom(1);
  m_hashes.makeRoom(1);
  m_links.makeRoom(1);
  if (m_indexedUpTo < 0 && (std::size_t(m_used) + 1) * 4 > m_slots.size() * 3)
    rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
}

qint32 Chain::push(QStringView word, quint32 hash, bool indexIt) {
  if (m_links.size() >= std::size_t(std::numeric_limits<qint32>::max()) ||
      m_text.size() + std::size_t(word.size()) > std::numeric_limits<quint32>::max()) {
    throw std::bad_alloc();
  }
  makeRoomForWord(std::size_t(word.size()));
  if (!word.isEmpty()) std::memcpy(m_text.extend(std::size_t(word.size())), word.utf16(), word.size() * 2);
  m_ends.push_back(quint32(m_text.size()));
  m_hashes.push_back(hash);
  m_links.push_back(LinkList());
  if (indexIt && m_indexedUpTo < 0) index(wordCount());
  return wordCount();
}

// push for a text already placed at the end of the arena, from start on.
qint32 Chain::pushPlaced(std::size_t start) {
  const QStringView word(m_text.data() + start, qsizetype(m_text.size() - start));
  const quint32 hash = hashOf(word);
  m_ends.push_back(quint32(m_text.size()));
  m_hashes.push_back(hash);
  m_links.push_back(LinkList());
  if (m_indexedUpTo < 0) index(wordCount());
  return wordCount();
}

void Chain::deferIndex() {
  if (m_indexedUpTo < 0) m_indexedUpTo = wordCount();
}

void Chain::indexDeferred() {
  if (m_indexedUpTo < 0) return;
  const qint32 from = m_indexedUpTo + 1;
  const qint32 count = wordCount();
  m_indexedUpTo = -1;
  if (from > count) return;
  // Grown once, before the slots are fetched ahead: index() then never
  // rehashes under the addresses fetched.
  reserveIndex(qint32(qMin<qint64>(qint64(m_used) + (count - from + 1), std::numeric_limits<qint32>::max())));
  const std::size_t mask = m_slots.size() - 1;
  // A slot is a cache miss of its own; fetched this many words ahead, it is
  // in the cache by the time its word is indexed.
  constexpr qint32 Ahead = 16;
  for (qint32 pos = from; pos <= count; ++pos) {
    if (pos + Ahead <= count) __builtin_prefetch(&m_slots[m_hashes[std::size_t(pos + Ahead) - 1] & mask]);
    index(pos);
  }
}

void Chain::index(qint32 pos) {
  // Kept at most three quarters full: the slots hold no hash, so a probe
  // that meets another word looks its hash up.
  if ((std::size_t(m_used) + 1) * 4 > m_slots.size() * 3) rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
  const std::size_t slot = probe(wordAt(pos), m_hashes[std::size_t(pos) - 1]);
  if (m_slots[slot]) {
    m_copies[m_slots[slot]].append(pos);
    ++m_copyCount;
  } else {
    m_slots[slot] = pos;
    ++m_used;
  }
}

void Chain::rebuildIndex() {
  m_dot = 0;
  m_slots = RawArray<qint32>();
  m_used = 0;
  m_copies.clear();
  m_copyCount = 0;
  const qint32 count = wordCount();
  for (qint32 pos = 1; pos <= count; ++pos) index(pos);
}

void Chain::rehash(std::size_t size) {
  // The new slots are made before the old go, so that a failed allocation
  // keeps the index as it was.
  RawArray<qint32> fresh;
  std::memset(fresh.extend(size), 0, size * sizeof(qint32));
  const std::size_t mask = size - 1;
  for (const qint32 pos : m_slots) {
    if (!pos) continue;
    std::size_t i = m_hashes[std::size_t(pos) - 1] & mask;
    while (fresh[i]) i = (i + 1) & mask;
    fresh[i] = pos;
  }
  m_slots.swap(fresh);
}

// Inline: every lookup and every word learned comes here.
Q_ALWAYS_INLINE std::size_t Chain::probe(QStringView word, quint32 hash) const {
  const std::size_t mask = m_slots.size() - 1;
  std::size_t i = hash & mask;
  for (;;) {
    const qint32 pos = m_slots[i];
    if (!pos) return i;
    if (m_hashes[std::size_t(pos) - 1] == hash) {
      const QStringView held = wordAt(pos);
      if (held.size() == word.size() && sameUnits(held.utf16(), word.utf16(), word.size())) return i;
    }
    i = (i + 1) & mask;
  }
}
