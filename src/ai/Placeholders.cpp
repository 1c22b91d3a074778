#include "ai/Placeholders.h"

#include <QChar>

#include <algorithm>

bool isNickChar(char32_t ch) {
  if (ch < 128) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '^' ||
           ch == '_' || ch == '`' || ch == '|';
  }
  return QChar::isLetterOrNumber(ch);
}

QString replaceNicks(QStringView work, const QSet<QString>& nickRuns) {
  const qsizetype n = work.size();
  // Each character gives at most four: an empty run turned into "$n", then a
  // "$" written as "$$".
  QString out(4 * n + 2, Qt::Uninitialized);
  QChar* dst = out.data();
  const QChar* const src = work.data();
  const auto put = [&dst](const QChar* from, qsizetype count) {
    std::copy(from, from + count, dst);
    dst += count;
  };
  // A run is always one stretch of the working text, looked up without a copy.
  // Empty runs come between every two separators, so theirs is looked up once.
  const bool lookUp = !nickRuns.isEmpty();
  const bool emptyMatches = lookUp && nickRuns.contains(QString());
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar ch = src[i];
    char32_t code = ch.unicode();
    qsizetype width = 1;
    if (ch.isHighSurrogate() && i + 1 < n && src[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(ch, src[i + 1]);
      width = 2;
    }
    if (isNickChar(code)) {
      i += width - 1;
      continue;
    }
    const qsizetype runLength = i - runStart;
    const bool nick =
        runLength == 0 ? emptyMatches : lookUp && nickRuns.contains(QString::fromRawData(src + runStart, runLength));
    if (nick) {
      *dst++ = QLatin1Char('$');
      *dst++ = QLatin1Char('n');
    } else {
      put(src + runStart, runLength);
    }
    if (ch == QLatin1Char('$')) *dst++ = QLatin1Char('$');
    put(src + i, width);
    i += width - 1;
    runStart = i + 1;
  }
  // A text without its closing blank still gives back its last run.
  put(src + runStart, n - runStart);
  out.truncate(dst - out.constData());
  return out;
}

QString expandNick(const QString& text, const QString& nick) {
  QString out;
  out.reserve(text.size() + nick.size());
  appendExpanded(out, text, nick);
  return out;
}

void appendExpanded(QString& out, QStringView text, QStringView nick) {
  const qsizetype dollar = text.indexOf(QLatin1Char('$'));
  if (dollar < 0) {
    out.append(text);
    return;
  }
  out.append(text.left(dollar));
  bool flag = false;
  for (qsizetype i = dollar; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (!flag) {
      if (ch == QLatin1Char('$')) {
        flag = true;
      } else {
        out.append(ch);
      }
      continue;
    }
    flag = false;
    if (ch == QLatin1Char('n')) {
      out.append(nick);
    } else if (ch == QLatin1Char('$')) {
      out.append(ch);
    } else {
      out.append(QLatin1Char('$'));
      out.append(ch);
    }
  }
}
