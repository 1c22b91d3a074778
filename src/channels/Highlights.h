#pragma once

#include "irc/CaseMapping.h"

#include <QObject>
#include <QString>
#include <QStringList>

// When a line is one for the operator to notice: it names our nick, or one
// of the highlight words, as a whole word and as the server folds names.
// The words are the operator's (a setting, and /highlight).
class Highlights : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const QStringList& words() const { return m_words; }
  void setWords(const QStringList& words);
  // False when the word is empty, holds a blank, or is listed already (as
  // the rfc1459 mapping folds it).
  bool add(const QString& word);
  // False when it was not listed.
  bool remove(const QString& word);

  // Whether text names nick or a listed word: the whole word, under mapping.
  bool matches(const QString& text, const QString& nick, CaseMapping mapping) const;

  // Whether folded holds word (folded as well) with no nick character on
  // either side.
  static bool containsWord(const QString& folded, const QString& word);

 signals:
  void changed(const QStringList& words);

 private:
  qsizetype indexOf(const QString& word) const;

  QStringList m_words;
};
