#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Lines read from a file descriptor (standard input) as they come, without
// ever blocking the event loop. The end of the input stops the reading and
// nothing else: a service's standard input is /dev/null.
class InputLines : public QObject {
  Q_OBJECT

 public:
  // A line longer than this is handed on in pieces of this size, so that
  // input without line ends cannot grow the buffer without bound.
  static constexpr qsizetype MaxLine = 16 * 1024;

  explicit InputLines(int fd = 0, QObject* parent = nullptr);

  bool atEnd() const { return m_ended; }

 signals:
  // One line, without its line end, as UTF-8 text.
  void lineRead(const QString& line);
  void ended();

 private:
  void readSome();
  void finish();

  int m_fd;
  QSocketNotifier* m_notifier = nullptr;
  QByteArray m_buffer;
  bool m_ended = false;
};
