#include "ai/Learn.h"

#include "ai/ChainRec.h"

#include <QString>

namespace {

bool IsSeparator(QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\n'); }

bool IsDropped(QChar ch) {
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

bool EndsSentence(QChar ch) { return ch == QLatin1Char('.') || ch == QLatin1Char('?') || ch == QLatin1Char('!'); }

// Words are stored lower-cased. Text from the placeholder pass already is, so
// the common case only looks.
bool NeedsLowering(QStringView word) {
  for (const QChar ch : word) {
    const char16_t u = ch.unicode();
    if ((u >= 'A' && u <= 'Z') || u >= 0x80) return true;
  }
  return false;
}

}  // namespace

qint64 LearnText(ChainRec& chain, QStringView text) {
  static const QString marker = QStringLiteral(".");
  qint64 learned = 0;
  // The previous word is kept as its position: an earlier lookup of the same
  // text gave it, and positions never move.
  qint32 previous = 0;
  qint32 dot = 0;
  QString word;
  word.reserve(64);
  QChar last;
  QString lowered;
  for (const QChar ch : text) {
    if (!IsSeparator(ch)) {
      if (!IsDropped(ch)) word.append(ch);
      last = ch;
      continue;
    }
    if (word.endsWith(QLatin1Char(':'))) word.chop(1);
    if (!word.isEmpty()) {
      QStringView stored = word;
      if (NeedsLowering(word)) {
        lowered = word.toLower();
        stored = lowered;
      }
      if (!previous) {
        if (!dot) dot = chain.FindOrAppend(marker);
        previous = dot;
      }
      const qint32 current = chain.FindOrAppend(stored);
      chain.Words[std::size_t(previous) - 1].Links.push_back(current);
      ++learned;
      if (EndsSentence(last)) {
        if (!dot) dot = chain.FindOrAppend(marker);
        chain.Words[std::size_t(current) - 1].Links.push_back(dot);
        previous = dot;
      } else {
        previous = current;
      }
    }
    word.truncate(0);
    last = QChar();
  }
  return learned;
}
