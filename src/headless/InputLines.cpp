#include "headless/InputLines.h"

#include <QByteArrayView>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

InputLines::InputLines(int fd, QObject* parent) : QObject(parent), m_fd(fd) {
  // A closed descriptor has nothing to read, ever.
  if (fcntl(fd, F_GETFD) == -1) {
    m_ended = true;
    return;
  }
  m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &InputLines::readSome);
}

void InputLines::readSome() {
  // The notifier said there is something (or the end): one read cannot block.
  char chunk[4096];
  const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    finish();
    return;
  }
  QByteArrayView rest(chunk, n);
  if (m_skipping) {
    const qsizetype lf = rest.indexOf('\n');
    if (lf < 0) return;
    rest = rest.sliced(lf + 1);
    m_skipping = false;
  }
  m_buffer.append(rest.data(), rest.size());
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = m_buffer.indexOf('\n', start);
    if (end < 0) break;
    qsizetype stop = end;
    if (stop > start && m_buffer[stop - 1] == '\r') --stop;
    if (stop - start > MaxLine)
      dropLine();
    else
      emit lineRead(QString::fromUtf8(m_buffer.constData() + start, stop - start));
    start = end + 1;
  }
  m_buffer.remove(0, start);
  // Too long even if a CR before its LF is all that is still to come: the
  // rest is skipped as it arrives, so the buffer stays bounded.
  if (m_buffer.size() > MaxLine + 1) {
    m_buffer.clear();
    m_skipping = true;
    dropLine();
  }
}

void InputLines::dropLine() {
  ++m_dropped;
  emit notice(QStringLiteral("An input line longer than %1 bytes was dropped.").arg(MaxLine));
}

void InputLines::finish() {
  // Left on, a notifier at the end of the input would fire for ever.
  m_notifier->setEnabled(false);
  m_ended = true;
  if (!m_skipping && !m_buffer.isEmpty()) {
    if (m_buffer.size() > MaxLine)
      dropLine();
    else
      emit lineRead(QString::fromUtf8(m_buffer));
  }
  m_buffer.clear();
  m_skipping = false;
  emit ended();
}
