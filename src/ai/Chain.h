#pragma once

#include "ai/LinkList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// What the chain's tables grow with: std::realloc, unless a test makes it
// fail as a full heap would.
extern void* (*chainTableRealloc)(void* block, std::size_t bytes);

// A growable array on realloc: a big block grows by remapping its pages, so
// the old and the new storage are never held together. Its elements must be
// movable by copying their bytes, which holds for numbers and LinkList.
template <typename T>
class RawArray {
 public:
  RawArray() = default;
  RawArray(const RawArray& other) { *this = other; }
  RawArray(RawArray&& other) noexcept { swap(other); }
  RawArray& operator=(const RawArray& other) {
    if (this == &other) return *this;
    clear();
    reserve(other.m_size);
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (other.m_size) std::memcpy(m_data, other.m_data, other.m_size * sizeof(T));
    } else {
      for (std::size_t i = 0; i < other.m_size; ++i) new (m_data + i) T(other.m_data[i]);
    }
    m_size = other.m_size;
    return *this;
  }
  RawArray& operator=(RawArray&& other) noexcept {
    RawArray gone(std::move(*this));
    swap(other);
    return *this;
  }
  ~RawArray() {
    clear();
    std::free(m_data);
  }

  std::size_t size() const { return m_size; }
  std::size_t capacity() const { return m_cap; }
  bool empty() const { return m_size == 0; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T& operator[](std::size_t i) { return m_data[i]; }
  const T& operator[](std::size_t i) const { return m_data[i]; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }

  void push_back(const T& value) {
    if (m_size == m_cap) grow(m_size + 1);
    new (m_data + m_size) T(value);
    ++m_size;
  }
  // Appends count uninitialised numbers and gives where they start.
  T* extend(std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (m_size + count > m_cap) grow(m_size + count);
    T* at = m_data + m_size;
    m_size += count;
    return at;
  }
  void reserve(std::size_t n) {
    if (n > m_cap) setCapacity(n);
  }
  // Room for more entries as push_back and extend would grow it, so that
  // they cannot fail for memory.
  void makeRoom(std::size_t more) {
    if (m_size + more > m_cap) grow(m_size + more);
  }
  // Drops the entries from n on.
  void truncate(std::size_t n) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (std::size_t i = n; i < m_size; ++i) m_data[i].~T();
    }
    if (n < m_size) m_size = n;
  }
  void clear() { truncate(0); }
  void swap(RawArray& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_cap, other.m_cap);
  }

 private:
  // By half rather than doubling: on a big chain these arrays are most of
  // its memory.
  void grow(std::size_t needed) {
    std::size_t cap = m_cap + m_cap / 2 + 16;
    setCapacity(cap < needed ? needed : cap);
  }
  void setCapacity(std::size_t cap) {
    if (cap > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* grown = chainTableRealloc(static_cast<void*>(m_data), cap * sizeof(T));
    if (!grown) throw std::bad_alloc();
    m_data = static_cast<T*>(grown);
    m_cap = cap;
  }

  T* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_cap = 0;
};

// A channel's first-order word-succession table: words by position (from 1),
// each with the positions of the words seen to follow it, with repeats.
//
// The texts live end to end in one UTF-16 arena, each word known by where it
// ends, so a word costs a few numbers beside its text rather than a string
// and an allocation of its own. The index from text to position is private
// and changes together with the words, so a lookup never misses a word that
// is there. Chains built by learning hold every word once; a chain read from
// a file may hold a word more than once, and then the lookups answer as a
// scan in position order would.
class Chain {
 public:
  // What a removal took away.
  struct Removal {
    qint32 words = 0;
    qint64 links = 0;
  };

  qint32 wordCount() const { return qint32(m_links.size()); }
  bool isEmpty() const { return m_links.empty(); }
  // 1 <= pos <= wordCount() for these. The view lasts until the chain
  // changes.
  QStringView wordAt(qint32 pos) const {
    const std::size_t i = std::size_t(pos) - 1;
    const quint32 start = i ? m_ends[i - 1] : 0;
    return QStringView(m_text.data() + start, qsizetype(m_ends[i] - start));
  }
  const LinkList& links(qint32 pos) const { return m_links[std::size_t(pos) - 1]; }
  // Every link of every word.
  qint64 linkCount() const { return m_linkCount; }

  // Position of the first entry equal to word, or 0.
  qint32 find(QStringView word) const;
  // Position of the first entry equal to word that has links, or 0.
  qint32 findWithLinks(QStringView word) const;
  // find, appending the word when it is not there yet.
  qint32 findOrAppend(QStringView word);
  // findOrAppend for a word whose hashOf(word, hashSeed()) the caller has
  // worked out already, as learning does while it reads a word.
  qint32 findOrAppend(QStringView word, quint32 hash);
  // The hash the index keeps a word by: a few multiplications every four
  // units, from a seed that is random for the process (so that words sent by
  // others cannot be picked to collide).
  static quint64 hashSeed();
  static constexpr quint64 HashMul1 = 0x9e3779b97f4a7c15ull;
  static constexpr quint64 HashMul2 = 0xbf58476d1ce4e5b9ull;
  static quint64 hashMix(quint64 h, quint64 v) {
    h = (h ^ v) * HashMul1;
    return h ^ (h >> 29);
  }
  // The steps of a word's hash of n units: start, every four units in turn
  // (the last one to three zero-padded), finish.
  static quint64 hashStart(quint64 seed, qsizetype n) { return seed ^ (quint64(n) * HashMul2); }
  static quint32 hashFinish(quint64 h) {
    h *= HashMul2;
    return quint32(h ^ (h >> 32));
  }
  // Appends an entry without looking for an equal one, as a chain file does.
  qint32 append(QStringView word);
  qint32 append(const QString& word) { return append(QStringView(word)); }
  // append for a word of bytes below 0x80 (or Latin-1), widened straight
  // into the arena: a reader of mostly ASCII files needs no decoding buffer.
  qint32 appendLatin1(const char* data, qsizetype size);
  // Records that the entry at to followed the one at from. Only from must
  // exist: a chain file names words further down, and its reader checks
  // every link once the whole file is in.
  void addLink(qint32 from, qint32 to) { addLinkAt(from, to); }
  // addLink, giving the new link's index (from 0) among from's links.
  qint32 addLinkAt(qint32 from, qint32 to) {
    LinkList& list = m_links[std::size_t(from) - 1];
    const qint32 index = list.size();
    if (index == list.capacity()) {
      const std::size_t before = list.heapBytes();
      list.push_back(to);
      m_linkHeapBytes += list.heapBytes() - before;
    } else {
      list.push_back(to);
    }
    ++m_linkCount;
    return index;
  }
  // Records that successor followed predecessor, both lower-cased first.
  void addLink(const QString& predecessor, const QString& successor);
  // Room for count links at pos, for a reader that knows how many follow.
  void reserveLinks(qint32 pos, qint32 count);
  // Appends count links to the entry at pos at once; the first links of an
  // entry get an allocation of exactly their size. Like addLink, only pos
  // must exist.
  void addLinks(qint32 pos, const qint32* links, qint32 count);

  // The position whose links a walk that reached position pos draws from: the
  // first copy with links of that word, or 0 when it has none.
  qint32 walkFrom(qint32 pos) const;
  // Whether some word is held more than once.
  bool hasDuplicates() const { return !m_copies.isEmpty(); }

  // Takes out every entry equal to word, or (containing) every entry that
  // holds it, with the links from and to them. The others move up to close
  // the gaps, their links renumbered. An empty text matches only the empty
  // word, even with containing.
  Removal remove(QStringView word, bool containing = false);

  // Room for words entries in all, so a reader that knows its count fills
  // the table without ever growing it.
  void reserve(qint32 words);
  // Room in the index for words distinct words.
  void reserveIndex(qint32 words);
  // For a reader that appends many words and looks none up meanwhile (a
  // chain file): the words appended from now on go into the index only at
  // indexDeferred(), in position order, which gives the same index and the
  // same copies as indexing each word as it came, but fetches the index's
  // slots ahead instead of waiting for each. No lookup may come in between.
  void deferIndex();
  void indexDeferred();
  void clear();

  // What one entry takes in the tables, its text, links and index aside.
  static std::size_t entryBytes();
  // Everything the chain has allocated, counted without a walk.
  std::size_t memoryBytes() const;

  // What a sentence's writer works out once per word (how it goes into a
  // sentence), by position: it fills this as it needs; anything that moves
  // positions empties it. Walks are const, hence mutable.
  RawArray<qint32>& wordNotes() const { return m_wordNotes; }

 private:
  qint32 findOrPush(QStringView word);
  // Grows every table a new entry of chars characters needs.
  void makeRoomForWord(std::size_t chars);
  // Without indexIt the caller puts the new entry in the index.
  qint32 push(QStringView word, quint32 hash, bool indexIt = true);
  qint32 pushPlaced(std::size_t start);
  void index(qint32 pos);
  void rebuildIndex();
  void rehash(std::size_t size);
  std::size_t probe(QStringView word, quint32 hash) const;

  RawArray<char16_t> m_text;
  RawArray<quint32> m_ends;    // m_ends[p - 1]: where the text of position p ends
  RawArray<quint32> m_hashes;  // m_hashes[p - 1]: the hash of its text
  RawArray<LinkList> m_links;  // m_links[p - 1]: its successors
  qint64 m_linkCount = 0;
  std::size_t m_linkHeapBytes = 0;
  // Open addressing over the first copy of every word: positions, 0 marks a
  // free slot; the hash to compare is the word's own.
  RawArray<qint32> m_slots;
  qint32 m_used = 0;
  qint32 m_dot = 0;  // the first "." once findOrAppend has met it
  // While indexing is deferred: the words up to this position are indexed;
  // -1 otherwise.
  qint32 m_indexedUpTo = -1;
  // Later copies of a word, by the position of its first copy, in position order.
  QHash<qint32, QList<qint32>> m_copies;
  qint64 m_copyCount = 0;
  mutable RawArray<qint32> m_wordNotes;
};
