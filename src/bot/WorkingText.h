#pragma once

#include "ai/Learn.h"

#include <QString>
#include <QStringView>

class NickRuns;

// What the bot makes of a channel line before it learns or answers, in one
// pass over the line's characters: the working text (the line and a blank,
// lower-cased), whether it holds a URL, and the text learning reads, with
// members' nicks replaced. The buffers stay from line to line, so a line
// allocates nothing; the rare one the pass cannot lower character by
// character takes the general way.
class WorkingText {
 public:
  // Reads text. runs, when not null, are the nicks the rewritten text
  // replaces; without them rewritten() is not made.
  void read(QStringView text, const NickRuns* runs);

  // (text + " ").toLower()
  const QString& work() const { return m_work; }
  // holdsUrl(work())
  bool holdsUrl() const { return m_url; }
  // replaceNicks(work(), *runs): work() itself when that changes nothing.
  const QString& rewritten() const { return m_changed ? m_out : m_work; }
  // Where the words of rewritten() end, for learnText: found by the pass on
  // its way. Null when the pass did not find them (no runs, or a line that
  // took the general way).
  const WordEnds* wordEnds() const { return m_endsFound ? &m_ends : nullptr; }

 private:
  // The pass itself; false, leaving the rest undone, at a character whose
  // lower case is not one character of the same width, or a lone surrogate.
  bool readFast(QStringView text, const NickRuns* runs);

  QString m_work;
  QString m_out;
  WordEnds m_ends;
  bool m_url = false;
  bool m_changed = false;
  bool m_endsFound = false;
};
