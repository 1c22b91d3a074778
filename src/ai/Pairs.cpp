#include "ai/Pairs.h"

#include "ai/Random.h"

#include <cstring>

namespace {

const LinkList NoLinks;

constexpr quint64 Mul1 = 0x9e3779b97f4a7c15ull;
constexpr quint64 Mul2 = 0xbf58476d1ce4e5b9ull;

quint64 mix(quint64 h, quint64 v) {
  h = (h ^ v) * Mul1;
  return h ^ (h >> 29);
}

}  // namespace

quint64 lineHashAdd(quint64 hash, QStringView word) {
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

quint64 lineHashOf(const Chain& chain, const qint32* words, qsizetype count) {
  quint64 h = lineHashStart;
  for (qsizetype i = 0; i < count; ++i) h = lineHashAdd(h, chain.wordAt(words[i]));
  return lineHashEnd(h);
}

const LinkList& Pairs::before(const Chain& chain, qint32 pos) const {
  if (!m_beforeBuilt) buildBefore(chain);
  const std::size_t p = std::size_t(pos) - 1;
  return p < m_before.size() ? m_before[p] : NoLinks;
}

void Pairs::ensureWord(qint32 pos) {
  const std::size_t need = std::size_t(pos);
  if (need > m_next.size()) {
    m_next.makeRoom(need - m_next.size());
    while (m_next.size() < need) m_next.push_back(LinkList());
  }
  if (m_beforeBuilt && need > m_before.size()) {
    m_before.makeRoom(need - m_before.size());
    while (m_before.size() < need) m_before.push_back(LinkList());
  }
}

void Pairs::linked(qint32 from, qint32 i, qint32 to) {
  ensureWord(from > to ? from : to);
  LinkList& next = m_next[std::size_t(from) - 1];
  const std::size_t nextBefore = next.heapBytes();
  // A link learned before pairs were kept has none noted.
  while (next.size() < i) next.push_back(0);
  if (next.size() == i) next.push_back(0);
  m_nextHeapBytes += next.heapBytes() - nextBefore;
  if (!m_beforeBuilt) return;
  LinkList& back = m_before[std::size_t(to) - 1];
  const std::size_t backBefore = back.heapBytes();
  back.push_back(from);
  m_beforeHeapBytes += back.heapBytes() - backBefore;
}

void Pairs::addSentence(quint64 hash) {
  if (!hash) hash = 1;
  if ((std::size_t(m_lineCount) + 1) * 4 > m_lineSlots.size() * 3) growLines();
  const std::size_t mask = m_lineSlots.size() - 1;
  std::size_t i = std::size_t(hash) & mask;
  while (m_lineSlots[i]) {
    if (m_lineSlots[i] == hash) return;
    i = (i + 1) & mask;
  }
  m_lineSlots[i] = hash;
  ++m_lineCount;
}

bool Pairs::knowsSentence(quint64 hash) const {
  if (m_lineSlots.empty()) return false;
  if (!hash) hash = 1;
  const std::size_t mask = m_lineSlots.size() - 1;
  for (std::size_t i = std::size_t(hash) & mask; m_lineSlots[i]; i = (i + 1) & mask)
    if (m_lineSlots[i] == hash) return true;
  return false;
}

void Pairs::growLines(std::size_t atLeast) {
  std::size_t size = m_lineSlots.empty() ? 64 : m_lineSlots.size() * 2;
  while (size < atLeast) size *= 2;
  RawArray<quint64> fresh;
  std::memset(fresh.extend(size), 0, size * sizeof(quint64));
  const std::size_t mask = size - 1;
  for (const quint64 h : m_lineSlots) {
    if (!h) continue;
    std::size_t i = std::size_t(h) & mask;
    while (fresh[i]) i = (i + 1) & mask;
    fresh[i] = h;
  }
  m_lineSlots.swap(fresh);
}

void Pairs::addSentencesOf(const Pairs& other) {
  // Grown to the size it will need first: other's slots come in the order
  // of their hashes, which would pile up in a smaller table while it grows.
  const std::size_t total = std::size_t(m_lineCount + other.m_lineCount);
  if ((total + 1) * 4 > m_lineSlots.size() * 3) growLines((total + 1) * 4 / 3 + 1);
  for (const quint64 h : other.m_lineSlots)
    if (h) addSentence(h);
}

qint32 Pairs::drawAfter(const Chain& chain, qint32 a, qint32 b, Random& rng) const {
  const std::size_t p = std::size_t(a) - 1;
  if (a < 1 || p >= m_next.size()) return 0;
  const LinkList& next = m_next[p];
  const qint32 n = next.size();
  if (n == 0) return 0;
  const qint32* links = chain.links(a).data();
  const qint32* noted = next.data();
  // A few draws over all of a's links first: the pair is usually a common
  // one, and a draw that lands on it is a fair draw among its links.
  for (int tries = 0; tries < 4; ++tries) {
    const qint32 k = drawIndex(rng, n) - 1;
    if (links[k] == b && noted[k]) return noted[k];
  }
  qint32 count = 0;
  for (qint32 k = 0; k < n; ++k) count += links[k] == b && noted[k];
  if (!count) return 0;
  qint32 r = drawIndex(rng, count);
  for (qint32 k = 0; k < n; ++k) {
    if (links[k] == b && noted[k] && --r == 0) return noted[k];
  }
  return 0;
}

void Pairs::remove(const Chain& chain, QStringView word, bool containing) {
  const qint32 count = chain.wordCount();
  // Where every entry goes, as the chain's removal will move it.
  std::vector<qint32> moved(std::size_t(count) + 1, 0);
  qint32 kept = 0;
  for (qint32 pos = 1; pos <= count; ++pos) {
    const QStringView text = chain.wordAt(pos);
    const bool match = containing && !word.isEmpty() ? text.contains(word) : text == word;
    if (!match) moved[std::size_t(pos)] = ++kept;
  }
  if (kept == count) return;
  const auto target = [&](qint32 link) { return link >= 1 && link <= count ? moved[std::size_t(link)] : 0; };
  RawArray<LinkList> next;
  next.reserve(std::size_t(kept));
  m_known = 0;
  m_nextHeapBytes = 0;
  for (qint32 pos = 1; pos <= count; ++pos) {
    if (!moved[std::size_t(pos)]) continue;
    LinkList out;
    if (std::size_t(pos) <= m_next.size()) {
      const LinkList& in = m_next[std::size_t(pos) - 1];
      const LinkList& links = chain.links(pos);
      // Only the links the chain keeps keep their place; a word noted that
      // goes leaves its pair unknown.
      for (qint32 k = 0; k < in.size(); ++k) {
        if (!target(links[k])) continue;
        const qint32 w = target(in[k]);
        out.push_back(w);
        m_known += w != 0;
      }
    }
    m_nextHeapBytes += out.heapBytes();
    next.push_back(std::move(out));
  }
  m_next = std::move(next);
}

void Pairs::chainChanged(const Chain& chain) {
  if (m_beforeBuilt) buildBefore(chain);
}

void Pairs::buildBefore(const Chain& chain) const {
  const qint32 count = chain.wordCount();
  RawArray<LinkList> before;
  // Counted first, so each list gets its size at once.
  std::vector<qint32> sizes(std::size_t(count) + 1, 0);
  for (qint32 pos = 1; pos <= count; ++pos)
    for (const qint32 link : chain.links(pos))
      if (link >= 1 && link <= count) ++sizes[std::size_t(link)];
  before.reserve(std::size_t(count));
  m_beforeHeapBytes = 0;
  for (qint32 pos = 1; pos <= count; ++pos) {
    LinkList list;
    list.reserve(sizes[std::size_t(pos)]);
    m_beforeHeapBytes += list.heapBytes();
    before.push_back(std::move(list));
  }
  for (qint32 pos = 1; pos <= count; ++pos)
    for (const qint32 link : chain.links(pos))
      if (link >= 1 && link <= count) before[std::size_t(link) - 1].push_back(pos);
  m_before = std::move(before);
  m_beforeBuilt = true;
}

void Pairs::recount() {
  m_known = 0;
  m_nextHeapBytes = 0;
  for (const LinkList& list : m_next) {
    m_nextHeapBytes += list.heapBytes();
    for (const qint32 w : list) m_known += w != 0;
  }
}

std::size_t Pairs::pairBytes() const { return m_next.capacity() * sizeof(LinkList) + m_nextHeapBytes; }

std::size_t Pairs::memoryBytes() const {
  return pairBytes() + m_before.capacity() * sizeof(LinkList) + m_beforeHeapBytes +
         m_lineSlots.capacity() * sizeof(quint64);
}
