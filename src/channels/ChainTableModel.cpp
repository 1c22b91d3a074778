/*
 * Presents a chain as a flat table, one row per word with its successor and link counts, and works
 * out link shares and the size of a chain's text form. Word positions count from 1. While
 * identity() holds, row r is simply position r + 1; otherwise m_rows maps rows to the filtered and
 * sorted positions. The rows follow a snapshot, m_known words and m_links links, not the live
 * chain, so a chain that grows stays unseen until refresh, or a rebuild by sort, setFilter or
 * reload, takes the new totals in.
 */
#include "channels/ChainTableModel.h"

#include "ai/Chain.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace {

// Counts the bytes of the UTF-8 form without encoding it: "a" takes 1, "é" 2, "€" 3, and a
// surrogate pair 4 for its two units together.
qint64 utf8Size(QStringView text) {
  qint64 bytes = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
      bytes += 4;
      ++i;
    } else {
      // A lone surrogate is written as the replacement character, three bytes too.
      bytes += 3;
    }
  }
  return bytes;
}

// Characters needed to write value in decimal, the minus sign included: 0 gives 1, 120 gives 3,
// -12 gives 3.
int decimalDigits(qint32 value) {
  quint32 v = quint32(value);
  int n = 1;
  if (value < 0) {
    // Negated as unsigned, since the smallest qint32 has no positive counterpart in the signed
    // type.
    v = 0u - v;
    ++n;
  }
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Four UTF-16 units of a word from first on, missing ones as 0: ordered as
// the texts are wherever they differ within them.
quint64 prefixKey(QStringView word, qsizetype first) {
  // "ab" from 0 becomes 0x0061006200000000. The zero padding makes a word sort before any longer
  // word that starts with it.
  quint64 key = 0;
  for (qsizetype i = first; i < first + 4; ++i) key = (key << 16) | (i < word.size() ? word[i].unicode() : 0u);
  return key;
}

// Sort key of one word: head packs its units 0 to 3, tail units 4 to 7, and pos leads back to the
// full text and settles ties.
struct Keyed {
  quint64 head;
  quint64 tail;
  qint32 pos;
};

// Most frequent first, ties in chain order.
void byCount(std::vector<SuccessorShare>& shares) {
  std::sort(shares.begin(), shares.end(), [](const SuccessorShare& a, const SuccessorShare& b) {
    return a.count != b.count ? a.count > b.count : a.pos < b.pos;
  });
}

}  // namespace

ChainTableModel::ChainTableModel(ChainSource source, QObject* parent)
    : QAbstractTableModel(parent), m_source(std::move(source)) {
  if (const Chain* c = chain()) {
    m_known = c->wordCount();
    m_links = c->linkCount();
  }
}

int ChainTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Answers from the snapshot, because a view must be told of new rows before the count it reads
  // changes.
  return identity() ? m_known : int(m_rows.size());
}

int ChainTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// The chain position shown in a row, or 0 for a row out of range; no word has position 0.
qint32 ChainTableModel::positionAt(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  return identity() ? row + 1 : m_rows[std::size_t(row)];
}

// The reverse of positionAt, -1 when the position has no row, for instance because the filter
// hides it. Outside identity() this searches m_rows from the start, so it costs time in proportion
// to the rows.
int ChainTableModel::rowOf(qint32 pos) const {
  if (pos < 1 || pos > m_known) return -1;
  if (identity()) return pos - 1;
  const auto it = std::find(m_rows.begin(), m_rows.end(), pos);
  return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

QVariant ChainTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole))
    return QVariant();
  if (role == Qt::TextAlignmentRole)
    return index.column() == WordColumn ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  const qint32 pos = positionAt(index.row());
  const Chain* c = chain();
  // The chain may have shrunk since the rows were last brought up to it.
  if (!c || pos < 1 || pos > c->wordCount()) return QVariant();
  switch (index.column()) {
    case WordColumn:
      return QString(c->wordAt(pos));
    case SuccessorsColumn:
      return distinctSuccessors(pos);
    case OccurrencesColumn:
      return c->links(pos).size();
    default:
      return QVariant();
  }
}

QVariant ChainTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  // The row header is the word's chain position, so it stays with the word when sorting moves the
  // row.
  if (orientation == Qt::Vertical) return positionAt(section);
  switch (section) {
    case WordColumn:
      return QStringLiteral("Word");
    case SuccessorsColumn:
      return QStringLiteral("Successors");
    case OccurrencesColumn:
      return QStringLiteral("Links");
    default:
      return QVariant();
  }
}

// Counts the different targets among a word's links: links 5, 7, 5 give 2. The result is kept
// together with the number of links it was counted from and reused while that number is the same,
// so a word that gains links is counted again at its next request.
qint32 ChainTableModel::distinctSuccessors(qint32 pos) const {
  const Chain* c = chain();
  if (!c || pos < 1 || pos > c->wordCount()) return 0;
  const LinkList& links = c->links(pos);
  const std::size_t at = std::size_t(pos) - 1;
  if (m_distinct.size() <= at) {
    m_distinct.resize(std::size_t(c->wordCount()), 0);
    // -1 matches no list's size, so a new entry is counted the first time it is asked for, even
    // for a word without links.
    m_distinctAt.resize(std::size_t(c->wordCount()), -1);
  }
  if (m_distinctAt[at] == links.size()) return m_distinct[at];
  // A stamp per word instead of a set: one pass, no allocation per count.
  if (m_stamp.size() < std::size_t(c->wordCount()) + 1) m_stamp.resize(std::size_t(c->wordCount()) + 1, 0);
  // Raising the generation outdates all stamps at once. When it wraps to 0, old stamps could match
  // a coming generation, so they are wiped and counting restarts at 1, as 0 means never stamped.
  if (++m_generation == 0) {
    std::fill(m_stamp.begin(), m_stamp.end(), 0);
    m_generation = 1;
  }
  qint32 distinct = 0;
  for (const qint32 to : links) {
    if (to < 0 || std::size_t(to) >= m_stamp.size()) {
      ++distinct;  // names no word; counted, never stamped
      continue;
    }
    if (m_stamp[std::size_t(to)] != m_generation) {
      m_stamp[std::size_t(to)] = m_generation;
      ++distinct;
    }
  }
  m_distinct[at] = distinct;
  m_distinctAt[at] = links.size();
  return distinct;
}

bool ChainTableModel::accepts(const Chain& c, qint32 pos) const {
  if (m_filter.isEmpty()) return true;
  const auto& word = c.wordAt(pos);
  return QStringView(word).contains(m_filter, Qt::CaseInsensitive);
}

// Orders positions by the chosen column; a negative column leaves them in chain order, whatever
// the sort order. Each comparison falls back to the position, so equal words or counts still come
// out in one fixed order. Positions must be valid for the current chain, since they index it
// unchecked.
void ChainTableModel::sortPositions(std::vector<qint32>& positions) const {
  const Chain* c = chain();
  if (!c || m_sortColumn < 0) return;
  switch (m_sortColumn) {
    case WordColumn: {
      // The first eight letters as two numbers decide most comparisons
      // without touching the texts, which lie all over the heap.
      std::vector<Keyed> keyed;
      keyed.reserve(positions.size());
      for (const qint32 p : positions) {
        const auto& word = c->wordAt(p);
        keyed.push_back({prefixKey(QStringView(word), 0), prefixKey(QStringView(word), 4), p});
      }
      std::sort(keyed.begin(), keyed.end(), [c](const Keyed& a, const Keyed& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.tail != b.tail) return a.tail < b.tail;
        const auto& wa = c->wordAt(a.pos);
        const auto& wb = c->wordAt(b.pos);
        // Reached only when the first eight units are equal. Like the keys, this compares by code
        // unit, so both steps agree on one order.
        const int cmp = QStringView(wa).compare(QStringView(wb));
        return cmp != 0 ? cmp < 0 : a.pos < b.pos;
      });
      for (std::size_t i = 0; i < keyed.size(); ++i) positions[i] = keyed[i].pos;
      break;
    }
    case SuccessorsColumn: {
      // Counted once up front: a comparison must not count.
      std::vector<qint32> key(std::size_t(c->wordCount()) + 1, 0);
      for (const qint32 p : positions) key[std::size_t(p)] = distinctSuccessors(p);
      std::sort(positions.begin(), positions.end(), [&key](qint32 a, qint32 b) {
        return key[std::size_t(a)] != key[std::size_t(b)] ? key[std::size_t(a)] < key[std::size_t(b)] : a < b;
      });
      break;
    }
    case OccurrencesColumn:
      std::sort(positions.begin(), positions.end(), [c](qint32 a, qint32 b) {
        const qint32 la = c->links(a).size();
        const qint32 lb = c->links(b).size();
        return la != lb ? la < lb : a < b;
      });
      break;
    default:
      return;
  }
  // Reversing the whole result also reverses ties: among equal counts, the higher position then
  // comes first.
  if (m_sortOrder == Qt::DescendingOrder) std::reverse(positions.begin(), positions.end());
}

// Takes a new snapshot and refills m_rows from it. It sends no signals itself, so callers wrap it
// in a model reset or a layout change.
void ChainTableModel::rebuildRows() {
  m_rows.clear();
  const Chain* c = chain();
  m_known = c ? c->wordCount() : 0;
  m_links = c ? c->linkCount() : 0;
  if (!c || identity()) {
    // Rows are computed from their number here, so the list's memory is given back.
    m_rows.shrink_to_fit();
    return;
  }
  m_rows.reserve(std::size_t(m_known));
  for (qint32 pos = 1; pos <= m_known; ++pos) {
    if (accepts(*c, pos)) m_rows.push_back(pos);
  }
  sortPositions(m_rows);
}

void ChainTableModel::sort(int column, Qt::SortOrder order) {
  if (column >= ColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<qint32> held;
  held.reserve(std::size_t(before.size()));
  // Positions are noted while the old mapping still stands. An index on row 0 holding position 1
  // can then be moved to whichever row position 1 gets.
  for (const QModelIndex& i : before) held.push_back(positionAt(i.row()));
  m_sortColumn = column < 0 ? -1 : column;
  m_sortOrder = order;
  rebuildRows();
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const int row = rowOf(held[std::size_t(i)]);
    // A word without a row any more turns its persistent index invalid.
    after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ChainTableModel::setFilter(const QString& text) {
  if (text == m_filter) return;
  beginResetModel();
  m_filter = text;
  rebuildRows();
  endResetModel();
}

void ChainTableModel::reload() {
  beginResetModel();
  rebuildRows();
  endResetModel();
}

// Compares the chain's totals with the snapshot and tells the views in the mildest way that fits:
// nothing when both are equal, a reset when words or links went, otherwise inserted rows and
// redrawn counts. Returns whether anything changed.
bool ChainTableModel::refresh() {
  const Chain* c = chain();
  const qint32 words = c ? c->wordCount() : 0;
  const qint64 links = c ? c->linkCount() : 0;
  if (words == m_known && links == m_links) return false;
  if (words < m_known || (words == m_known && links < m_links)) {
    // Words went (or another chain took this one's place): row numbers no
    // longer mean what they did.
    reload();
    emit chainChanged();
    return true;
  }
  if (words > m_known) {
    if (identity()) {
      beginInsertRows(QModelIndex(), m_known, words - 1);
      // Must change between the begin and end calls, because rowCount reads it. Growing from 10 to
      // 13 words announces rows 10 to 12.
      m_known = words;
      endInsertRows();
    } else {
      std::vector<qint32> added;
      for (qint32 pos = m_known + 1; pos <= words; ++pos) {
        if (accepts(*c, pos)) added.push_back(pos);
      }
      m_known = words;
      if (!added.empty()) {
        const int first = int(m_rows.size());
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        // New words that pass the filter go at the end even when a sort is set; the next rebuild
        // puts them in their sorted place.
        m_rows.insert(m_rows.end(), added.begin(), added.end());
        endInsertRows();
      }
    }
  }
  m_links = links;
  // Links went to old words as well: their counts are drawn again (only the
  // rows in view are actually read).
  if (rowCount() > 0) emit dataChanged(index(0, SuccessorsColumn), index(rowCount() - 1, OccurrencesColumn));
  emit chainChanged();
  return true;
}

// Groups a word's links by target, most frequent first. Links 4, 2, 4, 4, 2, 9 give 4 three times,
// 2 twice and 9 once; with top 1 the result is 4 three times, then position 0 with count 3 for the
// rest. A negative top keeps every share, and a position outside the chain gives an empty list.
std::vector<SuccessorShare> successorShares(const Chain& chain, qint32 pos, int top) {
  std::vector<SuccessorShare> shares;
  if (pos < 1 || pos > chain.wordCount()) return shares;
  const LinkList& links = chain.links(pos);
  std::vector<qint32> sorted(links.begin(), links.end());
  // Sorting puts equal targets side by side, so each run from i to j is one share.
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    shares.push_back({sorted[i], qint32(j - i)});
    i = j;
  }
  byCount(shares);
  if (top >= 0 && shares.size() > std::size_t(top)) {
    qint32 others = 0;
    for (std::size_t i = std::size_t(top); i < shares.size(); ++i) others += shares[i].count;
    shares.resize(std::size_t(top));
    shares.push_back({0, others});
  }
  return shares;
}

// Links are stored only at the word they leave, so finding who leads to pos means going through
// every link of the chain. The count is how often each word links there.
std::vector<SuccessorShare> predecessorsOf(const Chain& chain, qint32 pos) {
  std::vector<SuccessorShare> found;
  const qint32 words = chain.wordCount();
  for (qint32 from = 1; from <= words; ++from) {
    const LinkList& links = chain.links(from);
    const qint32 n = qint32(std::count(links.begin(), links.end(), pos));
    if (n > 0) found.push_back({from, n});
  }
  byCount(found);
  return found;
}

// Adds up the bytes of the chain's text form without building it. Name "#a" with one word "hi"
// linking to 3 and 12 gives 3 for the name line, 4 for the word with its comma and line end, then
// 2 and 3 for the links, 12 in all.
qint64 chainFileSize(const QString& name, const Chain& chain) {
  qint64 bytes = utf8Size(name) + 1;
  const qint32 words = chain.wordCount();
  for (qint32 pos = 1; pos <= words; ++pos) {
    const auto& word = chain.wordAt(pos);
    bytes += utf8Size(QStringView(word)) + 2;  // the "," after the word and the line end
    for (const qint32 link : chain.links(pos)) bytes += decimalDigits(link) + 1;
  }
  return bytes;
}
