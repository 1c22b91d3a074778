/*
 * Walks the line once, cutting at each blank until the command and n - 1 arguments are out, then
 * takes the remainder uncut.
 */
#include "console/SplitArgs.h"

ArgList SplitArgs(const QString& text, int n) {
  if (n < 1) n = 1;
  ArgList out;
  out.Args.resize(size_t(n) + 1);

  const QStringView line = text.startsWith(QLatin1Char('/')) ? QStringView(text).mid(1) : QStringView(text);
  const qsizetype len = line.size();
  bool haveCmd = false;
  int k = 0;
  qsizetype wordStart = 0;
  for (qsizetype i = 0; i < len; ++i) {
    const bool last = i == len - 1;
    if (!last && line[i] != QLatin1Char(' ')) continue;
    // A blank at the very end belongs to the last word rather than ending it.
    const QString word = line.mid(wordStart, (last ? i + 1 : i) - wordStart).toString();
    if (!haveCmd) {
      out.Cmd = word;
      haveCmd = true;
      k = 1;
    } else {
      out.Args[size_t(k)] = word;
      ++k;
    }
    // With n = 2, "/msg bob hi there" gives Cmd "msg", Args[1] "bob" and here Args[2] "hi there".
    if (k >= n) {
      out.Args[size_t(k)] = line.mid(i + 1).toString();
      break;
    }
    wordStart = i + 1;
  }
  return out;
}
