#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <vector>

class Chain;

// Every word of one chain as a table: the word, how many different words
// follow it, and how many links it has. The rows are the chain's own words,
// read when shown; only the order of the rows is kept here, and only while
// a filter or a sort needs one.
//
// The chain is asked for anew on every use: the slot that holds it may move
// in memory or be replaced, and it keeps learning while the table is shown.
// Rows the model has not been told of yet are added by refresh().
class ChainTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { WordColumn, SuccessorsColumn, OccurrencesColumn, ColumnCount };
  // The chain to show, or nullptr while there is none.
  using ChainSource = std::function<const Chain*()>;

  explicit ChainTableModel(ChainSource source, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // A column below 0 puts the chain's own order back.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Rows whose word holds text, letter case ignored; an empty text shows all.
  void setFilter(const QString& text);
  const QString& filter() const { return m_filter; }

  // The chain position a row shows, or 0 for no such row.
  qint32 positionAt(int row) const;
  // The row showing a position, or -1 when it is filtered out or unknown.
  int rowOf(qint32 pos) const;
  // Different words that follow the word at pos.
  qint32 distinctSuccessors(qint32 pos) const;

  // Brings the rows up to the chain: words learned since are added (after
  // the others, until the next sort), changed counts are redrawn, and a chain
  // that shrank or was replaced is shown afresh. Cheap when nothing changed.
  // Returns whether anything did.
  bool refresh();
  // Shows the chain afresh, keeping filter and sort.
  void reload();

  qint32 knownWords() const { return m_known; }
  qint64 knownLinks() const { return m_links; }

 signals:
  // refresh() found the chain changed.
  void chainChanged();

 private:
  const Chain* chain() const { return m_source ? m_source() : nullptr; }
  bool identity() const { return m_sortColumn < 0 && m_filter.isEmpty(); }
  bool accepts(const Chain& c, qint32 pos) const;
  void rebuildRows();
  void sortPositions(std::vector<qint32>& positions) const;

  ChainSource m_source;
  QString m_filter;
  int m_sortColumn = -1;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  // Positions 1..m_known are reflected in the rows.
  qint32 m_known = 0;
  qint64 m_links = 0;
  // Without filter and sort, row r shows position r + 1 and this stays empty.
  std::vector<qint32> m_rows;

  // Distinct successor counts, each with the link count it was counted at,
  // so a word that learned since is counted again.
  mutable std::vector<qint32> m_distinct;
  mutable std::vector<qint32> m_distinctAt;
  mutable std::vector<quint32> m_stamp;
  mutable quint32 m_generation = 0;
};

// One word's successors by how often they follow it, most frequent first
// (ties in chain order): at most top entries, the rest summed into one
// entry with position 0.
struct SuccessorShare {
  qint32 pos = 0;  // 0 for the sum of the others
  qint32 count = 0;
};
std::vector<SuccessorShare> successorShares(const Chain& chain, qint32 pos, int top);

// The words that link to pos, by how often, most frequent first (ties in
// chain order), found by a scan of every link.
std::vector<SuccessorShare> predecessorsOf(const Chain& chain, qint32 pos);

// The bytes a chain file of name and chain takes, counted without writing it.
qint64 chainFileSize(const QString& name, const Chain& chain);
