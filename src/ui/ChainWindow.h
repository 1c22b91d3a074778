#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class ChainTableModel;
class ChannelTable;
class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

// The chain inspector: every word of one slot's chain with its counts, a
// filter and sorting, the selected word's successors as bars with their
// shares and its predecessors, and the chain's totals. It follows learning
// on a timer, so a busy channel costs it a few looks a second at most.
class ChainWindow : public QWidget {
  Q_OBJECT

 public:
  // Successor bars shown; the rest are summed into one bar.
  static constexpr int TopSuccessors = 20;
  // How often the window looks at the chain for words learned since.
  static constexpr int RefreshMs = 250;

  ChainWindow(ChannelTable& table, int slot, QWidget* parent = nullptr);

  int slot() const { return m_slot; }
  ChainTableModel& model() { return *m_model; }
  // The chain position shown in the chart and the predecessor list, or 0.
  qint32 shownWord() const { return m_shown; }
  // Shows the word at position pos (its row is selected when not filtered out).
  void selectWord(qint32 pos);
  // Looks at the chain now, as the timer does.
  void refresh();

 signals:
  // The operator asked to remove word from slot's chain.
  void forgetRequested(int slot, const QString& word);
  // The operator asked to teach slot's chain from chat logs.
  void importRequested(int slot);

 private:
  void showWord(qint32 pos);
  void showSuccessors();
  void showPredecessors();
  void showTotals(bool counts, bool fileSize);
  void forgetShown();
  QString slotTitle() const;

  ChannelTable& m_table;
  int m_slot;
  ChainTableModel* m_model = nullptr;
  QTimer m_timer;
  qint32 m_shown = 0;
  qint32 m_shownLinks = -1;  // the shown word's link count when its bars were drawn
  int m_ticks = 0;
  int m_sizeTick = 0;  // the tick of the last file size count
  bool m_sizeStale = false;

  QLineEdit* m_filter = nullptr;
  QTableView* m_words = nullptr;
  QLabel* m_wordsTotal = nullptr;
  QLabel* m_linksTotal = nullptr;
  QLabel* m_pairsTotal = nullptr;
  QLabel* m_fileSize = nullptr;
  QLabel* m_memory = nullptr;
  QLabel* m_saved = nullptr;
  QLabel* m_chartCaption = nullptr;
  QChartView* m_chartView = nullptr;
  QChart* m_chart = nullptr;
  QLabel* m_predCaption = nullptr;
  QListWidget* m_predecessors = nullptr;
  QPushButton* m_forget = nullptr;
  QPushButton* m_import = nullptr;
};
