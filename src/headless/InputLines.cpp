#include "headless/InputLines.h"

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
  m_buffer.append(chunk, n);
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = m_buffer.indexOf('\n', start);
    if (end < 0) break;
    qsizetype stop = end;
    if (stop > start && m_buffer[stop - 1] == '\r') --stop;
    emit lineRead(QString::fromUtf8(m_buffer.constData() + start, stop - start));
    start = end + 1;
  }
  m_buffer.remove(0, start);
  while (m_buffer.size() >= MaxLine) {
    emit lineRead(QString::fromUtf8(m_buffer.constData(), MaxLine));
    m_buffer.remove(0, MaxLine);
  }
}

void InputLines::finish() {
  // Left on, a notifier at the end of the input would fire for ever.
  m_notifier->setEnabled(false);
  m_ended = true;
  if (!m_buffer.isEmpty()) {
    emit lineRead(QString::fromUtf8(m_buffer));
    m_buffer.clear();
  }
  emit ended();
}
