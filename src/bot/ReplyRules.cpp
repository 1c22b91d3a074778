/*
 * Tests a channel line and a would-be reply by their characters alone and picks the word a reply
 * can start from. The checks keep no state between calls, so they can run in any order. The nick
 * and URL searches first skip quickly to a character that could begin a match and only then look
 * at its neighbours. The start word is found by splitting the line, cutting each piece down to the
 * form looked up in the chain, and drawing among the hits by weight.
 */
#include "bot/ReplyRules.h"

#include "ai/Chain.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"

#include <QChar>
#include <QVarLengthArray>

#include <cstring>

namespace {

bool IsSeparator(QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\n'); }

// The characters learning leaves out of a word.
bool IsDropped(QChar ch) {
  // 13 is the carriage return and 1 the byte that frames CTCP messages.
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

namespace {

// The code point that ends just before position at, or 0 at the start.
char32_t CodeBefore(QStringView text, qsizetype at) {
  // 0 stands for the edge of the text, which EndsRun accepts as the end of a nick.
  if (at <= 0) return 0;
  const QChar last = text[at - 1];
  if (last.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
    return QChar::surrogateToUcs4(text[at - 2], last);
  return last.unicode();
}

char32_t CodeAt(QStringView text, qsizetype at) {
  if (at >= text.size()) return 0;
  const QChar first = text[at];
  if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
    return QChar::surrogateToUcs4(first, text[at + 1]);
  return first.unicode();
}

bool EndsRun(char32_t code) { return code == 0 || !isNickChar(code); }

}  // namespace

bool namesNick(QStringView work, QStringView lowerNick) {
  if (lowerNick.isEmpty()) return false;
  // Most messages do not hold the nick at all: a search for its first
  // character finds that fast, and only a whole hit needs its edges looked at.
  const QChar lead = lowerNick[0];
  const QStringView rest = lowerNick.mid(1);
  const qsizetype last = work.size() - lowerNick.size();
  // Goes on one character after a failed hit: for "bob" in "bobby bob" the hit at 0 is followed by
  // "b", and the one at 6 ends the text and counts. When work is shorter than the nick, last is
  // negative and the loop never runs.
  for (qsizetype at = work.indexOf(lead); at >= 0 && at <= last; at = work.indexOf(lead, at + 1)) {
    if (work.mid(at + 1, rest.size()) != rest) continue;
    if (EndsRun(CodeBefore(work, at)) && EndsRun(CodeAt(work, at + lowerNick.size()))) return true;
  }
  return false;
}

bool holdsUrl(QStringView work) {
  // Only a ":" (of "://") or a "." (of "www.") can begin to show a URL; most
  // lines hold few of either, so four characters at a time are looked over
  // for them first.
  constexpr quint64 Lanes = 0x0001000100010001ull;
  constexpr quint64 Tops = Lanes * 0x8000;
  const auto hasLane = [](quint64 v, char16_t c) {
    // A lane equal to c becomes 0, and 0 - 1 sets its top bit while ~x keeps it. A borrow can mark
    // a higher lane wrongly, but only above a real hit, so the yes or no stays right.
    const quint64 x = v ^ (Lanes * c);
    return ((x - Lanes) & ~x & Tops) != 0;
  };
  const qsizetype n = work.size();
  const QChar* const p = work.data();
  const auto at = [p, n](qsizetype i) { return i >= 0 && i < n ? p[i] : QChar(); };
  qsizetype i = 0;
  while (i < n) {
    if (n - i >= 4) {
      quint64 v;
      std::memcpy(&v, p + i, sizeof v);
      if (!hasLane(v, u':') && !hasLane(v, u'.')) {
        i += 4;
        continue;
      }
    }
    // Only the position moves by blocks; the neighbours are read from the whole text, so a "://"
    // split across two blocks is still found.
    const qsizetype end = qMin(n, i + 4);
    for (; i < end; ++i) {
      const char16_t u = p[i].unicode();
      if (u == ':') {
        if (i > 0 && at(i + 1) == QLatin1Char('/') && at(i + 2) == QLatin1Char('/') && IsSchemeChar(p[i - 1]))
          return true;
      } else if (u == '.' && i >= 3 && p[i - 1] == QLatin1Char('w') && p[i - 2] == QLatin1Char('w') &&
                 p[i - 3] == QLatin1Char('w')) {
        const QChar before = at(i - 4);
        if (i == 3 || IsSeparator(before) || before == QLatin1Char('(') || before == QLatin1Char('<')) return true;
      }
    }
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
  // An ACTION without text, closed or not, is still an ACTION.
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
      // The buffer is reused for the next such word, so candidates keep the chain position and not
      // the view.
      built.resize(0);
      for (const QChar ch : word) {
        if (!IsDropped(ch)) built.append(ch);
      }
      word = built;
    }
    if (word.endsWith(QLatin1Char(':'))) word.chop(1);
    if (word.isEmpty()) continue;
    const qint32 pos = chain.findWithLinks(word);
    // Position 0 means no usable word; the weight below divides by the number of links, so it must
    // not be zero.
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
  // With 1 and 4 links the weights are 1 and 0.25, the total 1.25. A draw of 0.9 gives 1.125,
  // which passes the first word, leaves 0.125 and takes the second.
  double r = rng.next() * total;
  for (const Candidate& c : found) {
    if (r < c.weight) return chain.wordAt(c.pos).toString();
    r -= c.weight;
  }
  // Rounding in the subtractions can leave r just past the final weight; the last candidate takes
  // that case.
  return chain.wordAt(found.back().pos).toString();
}
