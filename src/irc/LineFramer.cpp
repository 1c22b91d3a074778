#include "irc/LineFramer.h"

#include <cstring>
#include <limits>

void LineFramer::dropLongLine() {
  m_dropped += 1;
  if (onNotice) onNotice(QStringLiteral("A line longer than %1 bytes from the server was dropped.").arg(MaxLineBytes));
}

void LineFramer::reset() {
  ++m_resets;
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

namespace {

// Hands each line of complete (whole lines, each ending in LF) to each,
// without its CR characters, until each says stop; returns how many bytes
// were handed on.
template <class Each>
qsizetype CutLines(const QByteArray& complete, Each&& each) {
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
    from = end + 1;
    if (!each(line)) break;
  }
  return from;
}

}  // namespace

void LineFramer::drainLines(const std::function<void(QByteArrayView)>& each) {
  drainSome(
      [&each](QByteArrayView line) {
        each(line);
        return true;
      },
      std::numeric_limits<qsizetype>::max());
}

bool LineFramer::drainSome(const std::function<bool(QByteArrayView)>& each, qsizetype maxLines) {
  QByteArray& buf = m_buffer;
  // Only the lines of this step are copied out, however long the backlog.
  const char* data = buf.constData();
  const qsizetype n = buf.size();
  qsizetype end = 0;
  for (qsizetype count = 0; count < maxLines; ++count) {
    const char* lf = static_cast<const char*>(std::memchr(data + end, '\n', size_t(n - end)));
    if (!lf) break;
    end = lf - data + 1;
  }
  if (end == 0) return false;
  const QByteArray complete = buf.left(end);
  buf.remove(0, end);
  const quint64 resets = m_resets;
  const qsizetype used = CutLines(complete, each);
  if (m_resets != resets) return hasLine();
  if (used < complete.size()) buf.prepend(QByteArrayView(complete).sliced(used));
  return hasLine();
}
