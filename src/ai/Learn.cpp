#include "ai/Learn.h"

#include "ai/Chain.h"

#include <QString>

namespace {

bool isSeparator(QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\n'); }

bool isDropped(QChar ch) {
  switch (ch.unicode()) {
    case 13:
    case '.':
    case ',':
    case '?':
    case '!':
    case '"':
    case 1:
      return true;
    default:
      return false;
  }
}

bool endsSentence(QChar ch) { return ch == QLatin1Char('.') || ch == QLatin1Char('?') || ch == QLatin1Char('!'); }

}  // namespace

qint64 learnText(Chain& chain, QStringView text) {
  static const QString marker = QStringLiteral(".");
  qint64 learned = 0;
  // The previous word is kept as its position: an earlier lookup of the same
  // text gave it, and positions never move.
  qint32 previous = 0;
  qint32 dot = 0;
  // Only a word with dropped characters in it is copied; the others are
  // looked up where they stand.
  QString built;
  QString lowered;
  const QChar* const data = text.data();
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype start = i;
    bool dropped = false;
    // Words are stored lower-cased. Text from the placeholder pass already
    // is, so the common case only looks.
    bool upper = false;
    for (; i < n && !isSeparator(data[i]); ++i) {
      const char16_t u = data[i].unicode();
      if (u < 0x80) {
        dropped |= isDropped(data[i]);
        upper |= u >= 'A' && u <= 'Z';
      } else {
        upper = true;
      }
    }
    if (i == start || i == n) {
      // Two separators in a row, or text after the last separator, which
      // ends no word.
      ++i;
      continue;
    }
    const QChar last = data[i - 1];
    ++i;
    QStringView word(data + start, i - 1 - start);
    if (dropped) {
      built.resize(0);
      for (const QChar ch : word) {
        if (!isDropped(ch)) built.append(ch);
      }
      word = built;
    }
    if (word.endsWith(QLatin1Char(':'))) word.chop(1);
    if (word.isEmpty()) continue;
    if (upper) {
      lowered = word.toString().toLower();
      word = lowered;
    }
    if (!previous) {
      if (!dot) dot = chain.findOrAppend(marker);
      previous = dot;
    }
    const qint32 current = chain.findOrAppend(word);
    chain.addLink(previous, current);
    ++learned;
    if (endsSentence(last)) {
      if (!dot) dot = chain.findOrAppend(marker);
      chain.addLink(current, dot);
      previous = dot;
    } else {
      previous = current;
    }
  }
  return learned;
}
