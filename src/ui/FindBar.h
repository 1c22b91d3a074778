#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QToolButton;

// Ctrl+F over the shown log: finds the text typed, next and previous (both
// go round), in its letter case if asked, every match marked in the log.
// Esc closes it and takes the marks away.
class FindBar : public QWidget {
  Q_OBJECT

 public:
  // The most matches marked at once: a long log full of a common word stays
  // quick to search.
  static constexpr int MarkLimit = 2000;

  FindBar(QPlainTextEdit* log, QWidget* parent);

  void open();
  void dismiss();
  // Moves the log's selection to the next (or previous) match; false when
  // there is none.
  bool findNext(bool backward = false);
  int matchCount() const { return m_matches; }

 signals:
  // Closed: the focus may go back where the operator types.
  void closed();

 private:
  void markAll();

  QPlainTextEdit* m_log;
  QLineEdit* m_text = nullptr;
  QCheckBox* m_case = nullptr;
  QToolButton* m_next = nullptr;
  QToolButton* m_previous = nullptr;
  QToolButton* m_close = nullptr;
  QLabel* m_count = nullptr;
  // New lines in the log while the bar is open are marked a little later,
  // once for a burst of them.
  QTimer* m_remark = nullptr;
  int m_matches = 0;
};
