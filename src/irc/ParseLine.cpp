#include "core/NumText.h"
#include "irc/IrcMsg.h"

#include <cmath>

// A deliberately loose reading of IRC: a colon anywhere outside the trailing
// text starts it, the last character always ends the last word, and blanks
// belong to the prefix words. Servers' lines and ours agree on this reading,
// and the rest of the program depends on its corners.
namespace {

int NumericOf(const QString& word) {
  const double v = RoundHalfEven(LeadingNumber(word));
  if (!(v >= -32768.0 && v <= 32767.0)) return 0;
  return int(v);
}

// An exact-sized copy, so the word buffer is reused rather than shared.
QString Copy(const QString& word) { return QString(word.constData(), word.size()); }

}  // namespace

IrcMsg ParseLine(const QString& line) {
  IrcMsg m;
  const qsizetype n = line.size();
  if (n == 0) return m;
  const QChar* p = line.constData();
  const QChar blank = QLatin1Char(' ');
  const QChar colon = QLatin1Char(':');
  const QChar bang = QLatin1Char('!');
  const QChar at = QLatin1Char('@');

  qsizetype firstBlank = -1;
  if (p[0] == colon) {
    for (qsizetype i = 0; i < n; ++i) {
      if (p[i] == blank) {
        m.FromServer = true;
        firstBlank = i;
        break;
      }
      if (p[i] == bang) break;
    }
  }

  QString word;
  word.reserve(n);
  bool trailing = false;
  const qsizetype last = n - 1;

  if (m.FromServer) {
    int state = 0;
    for (qsizetype i = firstBlank + 1; i < n; ++i) {
      const QChar ch = p[i];
      if (i == last) word += ch;
      if ((ch == blank && !trailing) || i == last) {
        if (state == 0)
          m.Numeric = NumericOf(word);
        else if (state >= 2)
          m.Params.append(Copy(word));
        ++state;
        word.resize(0);
      } else if (ch == colon && !trailing) {
        trailing = true;
      } else {
        word += ch;
      }
    }
    return m;
  }

  qsizetype start = 0;
  while (start < n && p[start] == colon) ++start;
  if (start == n) return m;

  const qsizetype firstBang = line.indexOf(bang);
  const qsizetype firstColon = line.indexOf(colon);
  int state = 0;
  if (firstBang < 0 || (firstColon >= 1 && firstColon < firstBang)) state = 3;

  for (qsizetype i = start; i < n; ++i) {
    const QChar ch = p[i];
    if (i == last) word += ch;
    if (ch == bang && state == 0) {
      m.SrcNick = Copy(word);
      state = 1;
      word.resize(0);
    } else if (ch == at && state == 1) {
      m.SrcUser = Copy(word);
      state = 2;
      word.resize(0);
    } else if ((ch == blank && state >= 2 && !trailing) || i == last) {
      if (state == 2)
        m.SrcHost = Copy(word);
      else if (state == 3)
        m.Command = Copy(word);
      else
        m.Params.append(Copy(word));
      ++state;
      word.resize(0);
    } else if (ch == colon && !trailing) {
      trailing = true;
    } else {
      word += ch;
    }
  }
  return m;
}
