#pragma once

#include "ai/Chain.h"

#include <QStringView>

#include <cstring>
#include <vector>

class Random;

// A channel's second-order context, beside its first-order chain (which it
// never changes): for every link of the chain, the word that came after that
// link's two words in the line it was learned from. The successors of a pair
// (a, b) are then the words noted at a's links to b, so a pair costs one
// number beside the link it extends rather than an entry of its own.
//
// It also keeps, in memory only, a reverse index of the chain (every word's
// predecessors, with repeats), for walking back from a word to a sentence
// start: built from the chain the first time a walk asks for it (a channel
// whose replies never start from the message never needs it) and kept up to
// date from then on. And it keeps the hashes of the sentences learned, to
// tell a reply that only repeats one of them.
//
// A link with no word noted (0) has an unknown pair: learned before pairs
// were kept, or its next word forgotten since. The end of a line is noted as
// the sentence mark, as the end of a sentence is.
class Pairs {
 public:
  // The word noted at link i (from 0) of the entry at pos, or 0.
  qint32 next(qint32 pos, qint32 i) const {
    const std::size_t p = std::size_t(pos) - 1;
    if (p >= m_next.size()) return 0;
    const LinkList& list = m_next[p];
    return i < list.size() ? list[i] : 0;
  }
  // Links whose pair is known.
  qint64 pairCount() const { return m_known; }
  // The predecessors of the entry at pos of chain (which these pairs belong
  // to), one per link to it; the index is built on the first call.
  const LinkList& before(const Chain& chain, qint32 pos) const;
  bool hasReverseIndex() const { return m_beforeBuilt; }
  qint64 sentenceCount() const { return m_lineCount; }

  // Learning: the link just added to the entry at from (its last, index i)
  // leads to to.
  void linked(qint32 from, qint32 i, qint32 to);
  // linked(), inline for what learning meets at nearly every word: both
  // entries known here, room in the list, no reverse index to keep.
  void learnedLink(qint32 from, qint32 i, qint32 to) {
    const std::size_t known = m_next.size();
    if (!m_beforeBuilt && std::size_t(from) <= known && std::size_t(to) <= known) {
      LinkList& next = m_next[std::size_t(from) - 1];
      if (next.size() == i && i < next.capacity()) {
        next.push_back(0);
        return;
      }
    }
    linked(from, i, to);
  }
  // setNext for a link learnedLink() just added (none noted yet) and a word
  // (not 0): learning's case.
  void learnedNext(qint32 from, qint32 i, qint32 word) {
    m_next[std::size_t(from) - 1].data()[i] = word;
    ++m_known;
  }
  // The word that followed link i of the entry at from.
  void setNext(qint32 from, qint32 i, qint32 word) {
    qint32& noted = m_next[std::size_t(from) - 1].data()[i];
    m_known += qint64(word != 0) - qint64(noted != 0);
    noted = word;
  }
  // A sentence of the given hash (lineHash over its words) was learned.
  void addSentence(quint64 hash);
  bool knowsSentence(quint64 hash) const;

  // A draw from the words noted after the pair (a, b), weighted by use: the
  // links of a to b with a word noted, in their order, one draw among them.
  // 0, without a draw, when the pair has none noted. Draws is InlineDraws or
  // CalledDraws (Random.h); drawAfter draws through rng.
  template <typename Draws>
  qint32 drawAfterWith(const Chain& chain, qint32 a, qint32 b, Draws draw) const;
  qint32 drawAfter(const Chain& chain, qint32 a, qint32 b, Random& rng) const;

  // What chain.remove(word, containing) is about to take out goes here too,
  // called just before it on the chain as it still is.
  void remove(const Chain& chain, QStringView word, bool containing);
  // The chain changed other than by learning through linked() (a removal):
  // the reverse index, when there is one, is built anew.
  void chainChanged(const Chain& chain);
  // Every sentence other knows, known here too.
  void addSentencesOf(const Pairs& other);
  void clear() { *this = Pairs(); }

  // Everything it has allocated, counted without a walk.
  std::size_t memoryBytes() const;
  // The memory of the pairs alone, the reverse index and sentences aside.
  std::size_t pairBytes() const;
  // The memory of the index drawAfter keeps.
  std::size_t drawIndexBytes() const { return m_groups.capacity() * sizeof(LinkList) + m_groupHeapBytes; }

  // For the file reader and the merge: the noted words of every entry.
  RawArray<LinkList>& nextLists() {
    dropGroups();
    return m_next;
  }
  const RawArray<LinkList>& nextLists() const { return m_next; }
  // The sentence hashes, for writing them out; 0 marks a free slot.
  const RawArray<quint64>& sentenceSlots() const { return m_lineSlots; }
  // Counts the known pairs again after nextLists() was filled.
  void recount();

 private:
  void growLines(std::size_t atLeast = 0);
  void ensureWord(qint32 pos);
  void buildBefore(const Chain& chain) const;
  LinkList& groupsOf(qint32 a, const qint32* links, const qint32* noted, qint32 n) const;
  void dropGroups() {
    m_groups = RawArray<LinkList>();
    m_groupHeapBytes = 0;
  }

  RawArray<LinkList> m_next;  // m_next[p - 1]: parallel to the chain's links of p, maybe shorter
  qint64 m_known = 0;
  std::size_t m_nextHeapBytes = 0;
  // Built when first asked for, which a const walk may do.
  mutable RawArray<LinkList> m_before;  // m_before[p - 1]: predecessors of p
  mutable std::size_t m_beforeHeapBytes = 0;
  mutable bool m_beforeBuilt = false;
  // For drawAfter, each word with many links has them grouped by the word
  // they lead to, built when first drawn from: m_groups[p - 1] holds how many
  // of its links are grouped, how many words they lead to, how many later
  // links draws have looked through since (see groupsOf), then those words
  // in order, where each group starts (one more), and the noted words group
  // by group, each group in link order. Links learned later are looked
  // through until that costs more than grouping them; a removal or a file's
  // pairs empty it. Learning notes a link's word before any draw can come,
  // so a grouped link never changes.
  mutable RawArray<LinkList> m_groups;
  mutable std::size_t m_groupHeapBytes = 0;
  // Open addressing over sentence hashes; 0 is never a hash.
  RawArray<quint64> m_lineSlots;
  qint64 m_lineCount = 0;
};

// A sentence's hash, word by word: start with lineHashStart, add each word's
// text. The same in every run, so it can be kept in a file.
constexpr quint64 lineHashStart = 0x84222325cbf29ce4ull;
// Inline: a reply's walk hashes every word it says.
inline quint64 lineHashAdd(quint64 hash, QStringView word) {
  constexpr quint64 Mul1 = 0x9e3779b97f4a7c15ull;
  constexpr quint64 Mul2 = 0xbf58476d1ce4e5b9ull;
  const auto mix = [](quint64 h, quint64 v) {
    h = (h ^ v) * Mul1;
    return h ^ (h >> 29);
  };
  // Four units at a step; the length goes in first, so "ab c" and "a bc"
  // differ.
  const char16_t* p = word.utf16();
  qsizetype n = word.size();
  quint64 h = mix(hash, quint64(n) * Mul2 + 1);
  for (; n >= 4; n -= 4, p += 4) {
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    h = mix(h, v);
  }
  if (n) {
    quint64 v = p[0];
    if (n > 1) v |= quint64(p[1]) << 16;
    if (n > 2) v |= quint64(p[2]) << 32;
    h = mix(h, v);
  }
  return h;
}
// The last step, which spreads every bit over all of them (the low ones pick
// a slot); never 0, which marks a free slot.
inline quint64 lineHashEnd(quint64 h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h ? h : 1;
}
// The hash of a sentence of the chain's words at these positions.
quint64 lineHashOf(const Chain& chain, const qint32* words, qsizetype count);
