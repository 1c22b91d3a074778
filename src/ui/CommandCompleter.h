#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class App;
class QLineEdit;

// Tab in the command line: the word before the caret is completed to a nick
// of the current channel (with ", " after it at the start of the line), to
// a channel after "#", or to a command after "/" at the start. Tab again
// goes on to the next match, round to the first; Shift+Tab goes back. Tab
// never takes the focus out of the line.
class CommandCompleter : public QObject {
  Q_OBJECT

 public:
  CommandCompleter(App& app, QLineEdit* line, QObject* parent = nullptr);

  // What Tab does to the line: false when nothing matched (the line stays).
  bool complete(bool backward = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The matches for the word typed, and what follows one when put in.
  QStringList matchesFor(const QString& word, bool lineStart, QString* after) const;
  void put(int index);

  App& m_app;
  QLineEdit* m_line;
  // The cycle under way: the matches, the one shown, what follows it, the
  // line before and after the word, and the line and caret as the last Tab
  // left them (any other change ends the cycle).
  QStringList m_matches;
  int m_index = -1;
  QString m_after;
  QString m_head;
  QString m_tail;
  QString m_left;
  int m_leftCaret = -1;
};
