/*
 * Looks words up in a table of entries numbered from 1, where 0 means none, through an
 * open-addressing hash index that is filled lazily. Lookups and appends call Sync before touching
 * the index, and SyncSlow feeds it the entries it has not yet seen. A slot holds a word's first
 * position; later ones go to m_copies, where FindWithLinks searches when the first has no links.
 */
#include "ai/ChainRec.h"

#include <QHashFunctions>

namespace {

// The process-wide random seed keeps words sent by others from being picked to
// collide.
quint32 HashOf(QStringView word) { return quint32(qHash(word, QHashSeed::globalSeed())); }

}  // namespace

qint32 ChainRec::Find(QStringView word) const {
  Sync();
  if (m_slots.empty()) return 0;
  return m_slots[std::size_t(Probe(word, HashOf(word)))].Pos;
}

qint32 ChainRec::FindWithLinks(QStringView word) const {
  const qint32 first = Find(word);
  if (first == 0) return 0;
  if (!Words[std::size_t(first) - 1].Links.empty()) return first;
  // Index files positions in ascending order, so the earliest copy with links wins.
  const auto copies = m_copies.constFind(first);
  if (copies == m_copies.cend()) return 0;
  for (const qint32 pos : *copies) {
    if (!Words[std::size_t(pos) - 1].Links.empty()) return pos;
  }
  return 0;
}

qint32 ChainRec::FindOrAppend(QStringView word) {
  Sync();
  const quint32 hash = HashOf(word);
  if (!m_slots.empty()) {
    const qint32 found = m_slots[std::size_t(Probe(word, hash))].Pos;
    if (found) return found;
  }
  Reserve(Words.size() + 1);
  Words.push_back(WordRec{word.toString(), {}});
  Index(WordCount());
  return WordCount();
}

qint32 ChainRec::Append(const QString& word) {
  Sync();
  Reserve(Words.size() + 1);
  Words.push_back(WordRec{word, {}});
  Index(WordCount());
  return WordCount();
}

qint32 ChainRec::WalkFrom(qint32 pos) const {
  if (pos < 1 || pos > WordCount()) return 0;
  if (HasDuplicates()) return FindWithLinks(Words[std::size_t(pos) - 1].Word);
  return Words[std::size_t(pos) - 1].Links.empty() ? 0 : pos;
}

bool ChainRec::HasDuplicates() const {
  Sync();
  return !m_copies.isEmpty();
}

void ChainRec::SyncSlow() const {
  if (m_indexed > WordCount()) {
    // The table was cut down from outside: start the index afresh.
    m_slots.clear();
    m_indexed = 0;
    m_used = 0;
    m_copies.clear();
  }
  while (m_indexed < WordCount()) Index(m_indexed + 1);
}

// pos must directly follow m_indexed. With 16 slots 10 words fit; the next call finds 11 * 8 > 80
// and doubles the table, before a slot reference is taken that Rehash would leave dangling.
void ChainRec::Index(qint32 pos) const {
  // Kept at most five eighths full, so probe runs stay short.
  if ((std::size_t(m_used) + 1) * 8 > m_slots.size() * 5) Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
  const QString& word = Words[std::size_t(pos) - 1].Word;
  const quint32 hash = HashOf(word);
  IndexSlot& slot = m_slots[std::size_t(Probe(word, hash))];
  if (slot.Pos) {
    m_copies[slot.Pos].append(pos);
  } else {
    slot.Pos = pos;
    slot.Hash = hash;
    ++m_used;
  }
  m_indexed = pos;
}

// size must be a power of two for the mask to work. Slots hold distinct words, so stored hashes
// suffice and no text is compared.
void ChainRec::Rehash(std::size_t size) const {
  std::vector<IndexSlot> old(size);
  old.swap(m_slots);
  const std::size_t mask = m_slots.size() - 1;
  for (const IndexSlot& s : old) {
    if (!s.Pos) continue;
    std::size_t i = s.Hash & mask;
    while (m_slots[i].Pos) i = (i + 1) & mask;
    m_slots[i] = s;
  }
}

// Gives the word's slot, or the free one where it belongs. Without a free slot the loop would not
// end.
qint32 ChainRec::Probe(QStringView word, quint32 hash) const {
  const std::size_t mask = m_slots.size() - 1;
  std::size_t i = hash & mask;
  for (;;) {
    const IndexSlot& s = m_slots[i];
    if (!s.Pos || (s.Hash == hash && Words[std::size_t(s.Pos) - 1].Word == word)) return qint32(i);
    i = (i + 1) & mask;
  }
}

void ChainRec::Reserve(std::size_t words) {
  // Grows by half rather than doubling: a big chain's table is most of its
  // memory after the links.
  if (words <= Words.capacity()) return;
  // At capacity 100, asking for 101 reserves 100 + 50 + 16 = 166.
  Words.reserve(std::max<std::size_t>(words, Words.capacity() + Words.capacity() / 2 + 16));
}
