/*
 * Decides whether a line should catch the operator's eye, by looking for our nick and each listed
 * word as whole words. Text and names go through the same folding before they are compared, and
 * the list keeps its words as typed. Changes to the list are announced through changed().
 */
#include "channels/Highlights.h"

namespace {

// The characters a nick is made of: a name ends where none of them follows,
// so "Zibbet:" and "Zibbet's" name Zibbet, "Zibbets" and "Zibbet_" do not.
bool NickChar(QChar c) {
  if (c.isLetterOrNumber()) return true;
  switch (c.unicode()) {
    case '[':
    case ']':
    case '\\':
    case '`':
    case '_':
    case '^':
    case '{':
    case '|':
    case '}':
    case '-':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool Highlights::containsWord(const QString& folded, const QString& word) {
  if (word.isEmpty()) return false;
  // A hit inside a longer name does not end the search: in "robot bot" the hit for "bot" at 2
  // follows an "o", so the search goes on from 3 and accepts the one at 6.
  for (qsizetype at = folded.indexOf(word); at >= 0; at = folded.indexOf(word, at + 1)) {
    const qsizetype end = at + word.size();
    if ((at == 0 || !NickChar(folded[at - 1])) && (end == folded.size() || !NickChar(folded[end]))) return true;
  }
  return false;
}

bool Highlights::matches(const QString& text, const QString& nick, CaseMapping mapping) const {
  const QString folded = ircFold(text, mapping);
  if (containsWord(folded, ircFold(nick, mapping))) return true;
  for (const QString& w : m_words)
    if (containsWord(folded, ircFold(w, mapping))) return true;
  return false;
}

qsizetype Highlights::indexOf(const QString& word) const {
  // Folded without a mapping given, unlike matches(), as the list belongs to no one server.
  const QString key = ircFold(word);
  for (qsizetype i = 0; i < m_words.size(); ++i)
    if (ircFold(m_words[i]) == key) return i;
  return -1;
}

void Highlights::setWords(const QStringList& words) {
  QStringList kept;
  for (const QString& w : words)
    if (!w.isEmpty() && !w.contains(QLatin1Char(' '))) kept.append(w);
  // An unchanged list sends no signal.
  if (kept == m_words) return;
  m_words = kept;
  emit changed(m_words);
}

bool Highlights::add(const QString& word) {
  if (word.isEmpty() || word.contains(QLatin1Char(' ')) || indexOf(word) >= 0) return false;
  m_words.append(word);
  emit changed(m_words);
  return true;
}

bool Highlights::remove(const QString& word) {
  const qsizetype at = indexOf(word);
  if (at < 0) return false;
  m_words.removeAt(at);
  emit changed(m_words);
  return true;
}
