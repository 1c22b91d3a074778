#include "irc/Framing.h"

#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/Panes.h"
#include "irc/Dispatcher.h"
#include "irc/IrcMessage.h"

#include <QStringDecoder>

#include <cstring>

namespace {

bool IsAscii(QByteArrayView bytes) {
  const char* p = bytes.data();
  qsizetype n = bytes.size();
  // Eight bytes at a time: any byte with its high bit set ends the fast path.
  for (; n >= 8; p += 8, n -= 8) {
    quint64 chunk;
    std::memcpy(&chunk, p, 8);
    if (chunk & 0x8080808080808080ULL) return false;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

void ReportLongLine(Ctx& c) {
  c.S.DroppedLongLines += 1;
  AddServerText(c, QStringLiteral("A line longer than %1 bytes from the server was dropped.").arg(MaxLineBytes));
}

}  // namespace

QString StripCrLf(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char('\r'));
  out.remove(QLatin1Char('\n'));
  return out;
}

QString DecodeLine(QByteArrayView bytes) {
  if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), bytes.size());
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), bytes.size());
}

void TCP_DataArrival(Ctx& c, const QByteArray& data) {
  QByteArrayView rest(data);
  if (c.S.SkippingLongLine) {
    const qsizetype lf = rest.indexOf('\n');
    if (lf < 0) return;
    rest = rest.sliced(lf + 1);
    c.S.SkippingLongLine = false;
  }
  QByteArray& buf = c.S.RecvBuf;
  // The unfinished line already waiting in buf; never longer than the limit.
  qsizetype carried = buf.size() - (buf.lastIndexOf('\n') + 1);
  // No line can outgrow the limit here: take it all as it is.
  if (carried + rest.size() <= MaxLineBytes) {
    buf.append(rest.data(), rest.size());
    return;
  }
  // Every line is measured, complete or not, and an over-long one is left
  // out without being copied.
  const char* data0 = rest.data();
  const qsizetype n = rest.size();
  qsizetype keepFrom = 0;
  qsizetype from = 0;
  while (from < n) {
    const char* lf = static_cast<const char*>(std::memchr(data0 + from, '\n', size_t(n - from)));
    const qsizetype end = lf ? lf - data0 : n;
    if (carried + (end - from) > MaxLineBytes) {
      buf.append(data0 + keepFrom, from - keepFrom);
      if (carried > 0) buf.chop(carried);
      ReportLongLine(c);
      if (!lf) {
        // Its rest is skipped as it arrives.
        c.S.SkippingLongLine = true;
        return;
      }
      keepFrom = end + 1;
    }
    carried = 0;
    from = end + 1;
  }
  buf.append(data0 + keepFrom, n - keepFrom);
}

void TakeCompleteLines(QByteArray& buf, const std::function<void(QByteArrayView)>& each) {
  if (buf.isEmpty()) return;
  const qsizetype lastLf = buf.lastIndexOf('\n');
  if (lastLf < 0) return;
  // Take the complete part out first, so that the buffer holds only the
  // unfinished rest while the lines are handled.
  const QByteArray complete = buf.left(lastLf + 1);
  buf.remove(0, lastLf + 1);

  const char* data = complete.constData();
  const qsizetype n = complete.size();
  QByteArray stripped;
  qsizetype from = 0;
  while (from < n) {
    const char* lf = static_cast<const char*>(std::memchr(data + from, '\n', size_t(n - from)));
    const qsizetype end = lf - data;
    QByteArrayView line(data + from, end - from);
    // Nearly every line ends in CR; only a CR elsewhere costs a copy.
    if (line.endsWith('\r')) line.chop(1);
    if (line.contains('\r')) {
      stripped.resize(0);
      for (char ch : line)
        if (ch != '\r') stripped.append(ch);
      line = stripped;
    }
    each(line);
    from = end + 1;
  }
}

void Timer_Timer(Ctx& c) {
  TakeCompleteLines(c.S.RecvBuf, [&c](QByteArrayView line) { Dispatch(c, parseLine(DecodeLine(line))); });
}
