/*
 * Reduces outgoing text to wire bytes in which CR and LF survive only as a pair, and joins built
 * messages into single calls of the virtual Send().
 */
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
      // For "a\r\r\nb" the first CR has no LF right after it and goes, leaving "a\r\nb".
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

void Connection::sendMessage(const OutgoingMessage& m) { Send(QString::fromUtf8(m.wireLine() + "\r\n"), m.kind); }

void Connection::sendMessages(const QList<OutgoingMessage>& ms) {
  if (ms.isEmpty()) return;
  QByteArray lines;
  for (const OutgoingMessage& m : ms) lines += m.wireLine() + "\r\n";
  Send(QString::fromUtf8(lines), ms.first().kind);
}
