/*
 * Keeps a list for each word that runs parallel to the word's links in the chain, and draws a word
 * from those noted at a's links to b. Two indexes are derived from this and made only when asked
 * for: the reverse links, and groups that speed up draws from words with many links. A separate
 * hash set remembers whole sentences. Positions start at 1 and lists at 0. When words are removed,
 * remove() must see the chain before it changes, and chainChanged() must see it afterwards.
 */
#include "ai/Pairs.h"

#include "ai/Random.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives before() something to refer to for a word that has no list.
const LinkList NoLinks;

}  // namespace

// Hashes the words' text and not their positions, so chains that number their words differently
// agree on a sentence.
quint64 lineHashOf(const Chain& chain, const qint32* words, qsizetype count) {
  quint64 h = lineHashStart;
  for (qsizetype i = 0; i < count; ++i) h = lineHashAdd(h, chain.wordAt(words[i]));
  return lineHashEnd(h);
}

// The first call builds the index, although the method is const. Position 0 wraps round to a huge
// p and so gets the empty list.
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

// i is the link's place in from's list. With two entries and i = 4, zeros fill places 2 and 3 and
// the new link gets its own 0, meaning nothing noted yet.
void Pairs::linked(qint32 from, qint32 i, qint32 to) {
  ensureWord(from > to ? from : to);
  // Taken only after ensureWord, which may move the lists. That call covers the larger position,
  // as to needs a list in m_before as well.
  LinkList& next = m_next[std::size_t(from) - 1];
  const std::size_t nextBefore = next.heapBytes();
  // A link learned before pairs were kept has none noted.
  while (next.size() < i) next.push_back(0);
  if (next.size() == i) next.push_back(0);
  m_nextHeapBytes += next.heapBytes() - nextBefore;
  // An index not built yet will find this link in the chain when it is.
  if (!m_beforeBuilt) return;
  LinkList& back = m_before[std::size_t(to) - 1];
  const std::size_t backBefore = back.heapBytes();
  back.push_back(from);
  m_beforeHeapBytes += back.heapBytes() - backBefore;
}

// Open addressing with linear probing. Since 0 marks an empty slot, a hash of 0 is kept as 1, here
// and in knowsSentence alike.
void Pairs::addSentence(quint64 hash) {
  if (!hash) hash = 1;
  // Keeps the table at most three quarters full, so probing always meets an empty slot: 64 slots
  // take 48 hashes, and the next call doubles them. A table with no slots grows here too, before
  // the mask is made.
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
  // Without slots the mask would wrap round and the probe would read past the array.
  if (m_lineSlots.empty()) return false;
  if (!hash) hash = 1;
  const std::size_t mask = m_lineSlots.size() - 1;
  for (std::size_t i = std::size_t(hash) & mask; m_lineSlots[i]; i = (i + 1) & mask)
    if (m_lineSlots[i] == hash) return true;
  return false;
}

// Sizes are powers of two, as the mask requires. Every hash is placed anew because its slot
// depends on the mask; the old table held each once, so no comparison is needed.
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
  // The total counts shared sentences twice, so it is never too low and addSentence need not grow
  // the table again in the loop.
  if ((total + 1) * 4 > m_lineSlots.size() * 3) growLines((total + 1) * 4 / 3 + 1);
  for (const quint64 h : other.m_lineSlots)
    if (h) addSentence(h);
}

namespace {

// Words with at most this many links are looked through whole: that costs
// less than a look-up in groups would.
constexpr qint32 ScanUpTo = 8;
// Where a word's groups keep their counts (Pairs::m_groups).
constexpr qint32 Grouped = 0;
constexpr qint32 Targets = 1;
constexpr qint32 Debt = 2;
// After these counts come the targets in rising order, where each one's words start, a closing
// end, and the noted words. Links to 7, 5, 7 with 3, 9, 4 noted would give 3, 2, 0, then 5, 7,
// then 0, 1, 3, then 9, 3, 4.
constexpr qint32 Head = 3;

}  // namespace

// The groups returned may cover fewer than n links; the caller looks through the rest itself, from
// the Grouped count on.
LinkList& Pairs::groupsOf(qint32 a, const qint32* links, const qint32* noted, qint32 n) const {
  const std::size_t p = std::size_t(a) - 1;
  if (m_groups.size() <= p) {
    m_groups.makeRoom(p + 1 - m_groups.size());
    while (m_groups.size() <= p) m_groups.push_back(LinkList());
  }
  LinkList& groups = m_groups[p];
  if (!groups.empty() && groups[Grouped] <= n) {
    const qint32 later = n - groups[Grouped];
    if (later == 0) return groups;
    // Looking through the later links costs them each time; grouping them
    // costs the whole word once. Grouped again once the looks have cost half
    // of that, which keeps the two within a small factor of the best.
    const qint64 debt = qint64(groups[Debt]) + later;
    // With 100 links grouped and 101 there, each call adds 1 to the debt: 50 calls keep the groups
    // and the 51st makes them anew.
    if (debt * 2 < n) {
      groups.data()[Debt] = qint32(debt);
      return groups;
    }
  }
  // By word led to, then by link: a sort of the two as one number.
  std::vector<quint64> order;
  order.reserve(std::size_t(n));
  for (qint32 k = 0; k < n; ++k)
    if (noted[k]) order.push_back(quint64(quint32(links[k])) << 32 | quint32(k));
  std::sort(order.begin(), order.end());
  qint32 targets = 0;
  for (std::size_t i = 0; i < order.size(); ++i) targets += i == 0 || (order[i] >> 32) != (order[i - 1] >> 32);
  LinkList fresh;
  fresh.reserve(Head + 2 * targets + 1 + qint32(order.size()));
  fresh.push_back(n);
  fresh.push_back(targets);
  fresh.push_back(0);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (i == 0 || (order[i] >> 32) != (order[i - 1] >> 32)) fresh.push_back(qint32(order[i] >> 32));
  for (std::size_t i = 0; i < order.size(); ++i)
    if (i == 0 || (order[i] >> 32) != (order[i - 1] >> 32)) fresh.push_back(qint32(i));
  // The closing end lets the last group's size be found like the others', as the next start less
  // its own.
  fresh.push_back(qint32(order.size()));
  for (const quint64 o : order) fresh.push_back(noted[std::size_t(quint32(o))]);
  m_groupHeapBytes -= groups.heapBytes();
  groups = std::move(fresh);
  m_groupHeapBytes += groups.heapBytes();
  return groups;
}

// Counts the matches first and draws once among them, so a word noted at two links has two
// chances. With no match it returns 0 without calling draw.
template <typename Draws>
qint32 Pairs::drawAfterWith(const Chain& chain, qint32 a, qint32 b, Draws draw) const {
  const std::size_t p = std::size_t(a) - 1;
  if (a < 1 || a > chain.wordCount() || p >= m_next.size()) return 0;
  const LinkList& next = m_next[p];
  const LinkList& chainLinks = chain.links(a);
  // The noted list can be shorter than the chain's, when the last links were learned before pairs
  // were kept.
  const qint32 n = qMin(next.size(), chainLinks.size());
  const qint32* links = chainLinks.data();
  const qint32* noted = next.data();
  qint32 from = 0;
  qint32 inGroup = 0;
  const qint32* group = nullptr;
  if (n > ScanUpTo) {
    // Grouped already, with nothing learned since: nearly every draw.
    const LinkList* groups = p < m_groups.size() ? &m_groups[p] : nullptr;
    if (!groups || groups->empty() || (*groups)[Grouped] != n) groups = &groupsOf(a, links, noted, n);
    const qint32* g = groups->data();
    from = g[Grouped];
    const qint32 targets = g[Targets];
    if (targets > 0) {
      // The last target not above b, found without branches.
      const qint32* base = g + Head;
      quint32 len = quint32(targets);
      while (len > 1) {
        const quint32 half = len / 2;
        base = base[half] <= b ? base + half : base;
        len -= half;
      }
      // If b is below every target, base stays on the first one and this comparison fails.
      if (*base == b) {
        const qint32* starts = g + Head + targets;
        const qint32 i = qint32(base - (g + Head));
        // The noted words begin after the targets + 1 starts. In the layout example, b = 7 has i =
        // 1 and starts 1 and 3, so its group is the two words 3, 4.
        group = starts + targets + 1 + starts[i];
        inGroup = starts[i + 1] - starts[i];
      }
    }
  }
  // The links not grouped, looked through.
  qint32 looked = 0;
  for (qint32 k = from; k < n; ++k) looked += links[k] == b && noted[k];
  const qint32 count = inGroup + looked;
  if (!count) return 0;
  qint32 r = draw(count);
  if (r < inGroup) return group[r];
  // What is left counts matches among the ungrouped links: with two in the group and r = 2, the
  // first of them is taken.
  r -= inGroup;
  for (qint32 k = from; k < n; ++k) {
    if (links[k] == b && noted[k] && r-- == 0) return noted[k];
  }
  return 0;
}

// The template's body is only in this file, so the kinds of draw used elsewhere must be
// instantiated here.
template qint32 Pairs::drawAfterWith<InlineDraws>(const Chain&, qint32, qint32, InlineDraws) const;
template qint32 Pairs::drawAfterWith<CalledDraws>(const Chain&, qint32, qint32, CalledDraws) const;

qint32 Pairs::drawAfter(const Chain& chain, qint32 a, qint32 b, Random& rng) const {
  return drawAfterWith(chain, a, b, CalledDraws{rng});
}

void Pairs::remove(const Chain& chain, QStringView word, bool containing) {
  dropGroups();
  const qint32 count = chain.wordCount();
  // Where every entry goes, as the chain's removal will move it.
  std::vector<qint32> moved(std::size_t(count) + 1, 0);
  // Removing word 2 of four gives moved 1, 0, 2, 3 for positions 1 to 4; 0 means the word goes.
  qint32 kept = 0;
  for (qint32 pos = 1; pos <= count; ++pos) {
    const QStringView text = chain.wordAt(pos);
    // An empty word is contained in every text, so it is compared for equality instead.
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
    // A word without a list still gets an empty one, to keep the later words at their positions.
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

// Needed after a removal: m_before still holds the old positions until it is rebuilt from the
// changed chain.
void Pairs::chainChanged(const Chain& chain) {
  dropGroups();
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
  // A word that links twice to another is listed twice, and each list comes out in rising order of
  // position.
  for (qint32 pos = 1; pos <= count; ++pos)
    for (const qint32 link : chain.links(pos))
      if (link >= 1 && link <= count) before[std::size_t(link) - 1].push_back(pos);
  m_before = std::move(before);
  m_beforeBuilt = true;
}

// For lists filled or changed from outside; groups made from the earlier lists are dropped with
// the old totals.
void Pairs::recount() {
  dropGroups();
  m_known = 0;
  m_nextHeapBytes = 0;
  for (const LinkList& list : m_next) {
    m_nextHeapBytes += list.heapBytes();
    for (const qint32 w : list) m_known += w != 0;
  }
}

std::size_t Pairs::pairBytes() const { return m_next.capacity() * sizeof(LinkList) + m_nextHeapBytes; }

// Adds up running totals instead of walking the lists, which is why each change to a list must
// keep its heap count in step.
std::size_t Pairs::memoryBytes() const {
  return pairBytes() + drawIndexBytes() + m_before.capacity() * sizeof(LinkList) + m_beforeHeapBytes +
         m_lineSlots.capacity() * sizeof(quint64);
}
