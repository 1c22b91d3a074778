#include "irc/LineFramer.h"

#include <cstring>

void LineFramer::dropLongLine() {
  m_dropped += 1;
  if (onNotice) onNotice(QStringLiteral("A line longer than %1 bytes from the server was dropped.").arg(MaxLineBytes));
}

void LineFramer::reset() {
  m_buffer.clear();
  m_skipping = false;
}

void LineFramer::append(const QByteArray& data) {
  QByteArrayView rest(data);
  if (m_skipping) {
    const qsizetype lf = rest.indexOf('\n');
    if (lf < 0) return;
    rest = rest.sliced(lf + 1);
    m_skipping = false;
  }
  QByteArray& buf = m_buffer;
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
      dropLongLine();
      if (!lf) {
        // Its rest is skipped as it arrives.
        m_skipping = true;
        return;
      }
      keepFrom = end + 1;
    }
    carried = 0;
    from = end + 1;
  }
  buf.append(data0 + keepFrom, n - keepFrom);
}

void LineFramer::drainLines(const std::function<void(QByteArrayView)>& each) {
  QByteArray& buf = m_buffer;
  if (buf.isEmpty()) return;
  const qsizetype lastLf = buf.lastIndexOf('\n');
  if (lastLf < 0) return;
  // Take the complete part out first, so that the buffer holds only the
  // unfinished rest while the lines are handled (a handler may even start a
  // new connection, which empties it).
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
