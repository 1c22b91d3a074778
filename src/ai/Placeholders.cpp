#include "ai/Placeholders.h"

#include <QChar>

bool IsNickChar(char32_t ch) {
  if (ch < 128) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '^' ||
           ch == '_' || ch == '`' || ch == '|';
  }
  return QChar::isLetterOrNumber(ch);
}

QString ReplaceNicks(QStringView work, const QSet<QString>& nickRuns) {
  static const QString placeholder = QStringLiteral("$n");
  QString out;
  out.reserve(work.size() + work.size() / 8 + 8);
  // The run is kept in one buffer for the whole pass, so looking a run up in
  // the roster costs no allocation.
  QString run;
  run.reserve(64);
  const qsizetype n = work.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar ch = work[i];
    char32_t code = ch.unicode();
    qsizetype width = 1;
    if (ch.isHighSurrogate() && i + 1 < n && work[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(ch, work[i + 1]);
      width = 2;
    }
    if (IsNickChar(code)) {
      run.append(work.mid(i, width));
      i += width - 1;
      continue;
    }
    if (!nickRuns.isEmpty() && nickRuns.contains(run)) {
      out.append(placeholder);
    } else {
      out.append(run);
    }
    run.truncate(0);
    if (ch == QLatin1Char('$')) {
      out.append(QLatin1String("$$"));
    } else {
      out.append(work.mid(i, width));
    }
    i += width - 1;
  }
  // A text without its closing blank still gives back its last run.
  out.append(run);
  return out;
}

void AppendExpanded(QString& out, QStringView text, QStringView nick) {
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
