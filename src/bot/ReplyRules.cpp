#include "bot/ReplyRules.h"

#include "ai/Chain.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"

#include <QChar>
#include <QVarLengthArray>

namespace {

bool IsSeparator(QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\n'); }

// The characters learning leaves out of a word.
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

bool IsSchemeChar(QChar ch) {
  const char16_t u = ch.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

}  // namespace

bool namesNick(QStringView work, QStringView lowerNick) {
  if (lowerNick.isEmpty()) return false;
  const qsizetype n = work.size();
  qsizetype runStart = 0;
  for (qsizetype i = 0; i <= n; ++i) {
    char32_t code = 0;
    qsizetype width = 1;
    if (i < n) {
      const QChar ch = work[i];
      code = ch.unicode();
      if (ch.isHighSurrogate() && i + 1 < n && work[i + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(ch, work[i + 1]);
        width = 2;
      }
      if (isNickChar(code)) {
        i += width - 1;
        continue;
      }
    }
    if (i - runStart == lowerNick.size() && work.mid(runStart, i - runStart) == lowerNick) return true;
    i += width - 1;
    runStart = i + 1;
  }
  return false;
}

bool holdsUrl(QStringView text) {
  // "://" after at least one scheme character, or "www." at a word's start.
  for (qsizetype at = text.indexOf(u"://"); at >= 0; at = text.indexOf(u"://", at + 3)) {
    if (at > 0 && IsSchemeChar(text[at - 1])) return true;
  }
  for (qsizetype at = text.indexOf(u"www.", 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(u"www.", at + 4, Qt::CaseInsensitive)) {
    if (at == 0 || IsSeparator(text[at - 1]) || text[at - 1] == QLatin1Char('(') || text[at - 1] == QLatin1Char('<'))
      return true;
  }
  return false;
}

bool startsWithCommandPrefix(QStringView text) {
  if (text.size() < 2) return false;
  const QChar p = text[0];
  if (p != QLatin1Char('!') && p != QLatin1Char('.') && p != QLatin1Char('@') && p != QLatin1Char('~')) return false;
  return text[1].isLetter();
}

bool isCtcpRequest(QStringView text) {
  if (!text.startsWith(QChar(1))) return false;
  const QStringView inner = text.mid(1);
  return !(inner.startsWith(u"ACTION ") || inner == u"ACTION" || inner == u"ACTION\x01");
}

bool replyRefused(QStringView sentence) {
  return sentence.startsWith(QLatin1Char('/')) || startsWithCommandPrefix(sentence);
}

QString topicStartWord(const Chain& chain, QStringView work, Random& rng) {
  struct Candidate {
    qint32 pos;
    double weight;
  };
  QVarLengthArray<Candidate, 32> found;
  double total = 0;
  QString built;
  const qsizetype n = work.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype start = i;
    bool dropped = false;
    for (; i < n && !IsSeparator(work[i]); ++i) dropped |= IsDropped(work[i]);
    QStringView word = work.mid(start, i - start);
    ++i;
    if (dropped) {
      built.resize(0);
      for (const QChar ch : word) {
        if (!IsDropped(ch)) built.append(ch);
      }
      word = built;
    }
    if (word.endsWith(QLatin1Char(':'))) word.chop(1);
    if (word.isEmpty()) continue;
    const qint32 pos = chain.findWithLinks(word);
    if (!pos) continue;
    // A word said twice in the message counts once.
    bool seen = false;
    for (const Candidate& c : found) seen = seen || c.pos == pos;
    if (seen) continue;
    const double weight = 1.0 / chain.links(pos).size();
    found.append({pos, weight});
    total += weight;
  }
  if (found.isEmpty()) return QString();
  double r = rng.next() * total;
  for (const Candidate& c : found) {
    if (r < c.weight) return chain.wordAt(c.pos);
    r -= c.weight;
  }
  return chain.wordAt(found.back().pos);
}
