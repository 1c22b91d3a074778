/*
 * Turns received bytes into text and back. Pure ASCII skips the UTF-8 decoder, and the latin1 flag
 * that DecodeLine reports is what WireBytes takes to choose the encoding for the way back.
 */
#include "irc/Framing.h"

#include <QStringDecoder>

#include <cstring>

namespace {

bool IsAscii(QByteArrayView bytes) {
  const char* p = bytes.data();
  qsizetype n = bytes.size();
  // Eight bytes at a time: any byte with its high bit set ends the fast path.
  for (; n >= 8; p += 8, n -= 8) {
    quint64 chunk;
    // Copied, not cast, because p need not be aligned for a quint64; the mask tests every byte's
    // high bit, so byte order does not matter.
    std::memcpy(&chunk, p, 8);
    if (chunk & 0x8080808080808080ULL) return false;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

}  // namespace

QString StripCrLf(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char('\r'));
  out.remove(QLatin1Char('\n'));
  return out;
}

QString DecodeLine(QByteArrayView bytes, bool* latin1) {
  if (latin1) *latin1 = false;
  if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), bytes.size());
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  if (latin1) *latin1 = true;
  return QString::fromLatin1(bytes.data(), bytes.size());
}

QByteArray WireBytes(const QString& text, bool latin1) { return latin1 ? text.toLatin1() : text.toUtf8(); }
