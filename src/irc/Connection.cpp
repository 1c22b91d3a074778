#include "irc/Connection.h"

QByteArray SanitizeOutgoing(const QString& text) {
  const QByteArray raw = text.toUtf8();
  QByteArray out;
  out.reserve(raw.size());
  const qsizetype n = raw.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = raw[i];
    if (c == '\0') continue;
    if (c == '\r') {
      if (i + 1 < n && raw[i + 1] == '\n') {
        out.append("\r\n", 2);
        ++i;
      }
      continue;
    }
    if (c == '\n') continue;
    out.append(c);
  }
  return out;
}
