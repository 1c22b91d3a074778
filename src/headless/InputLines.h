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
  // A line of more than this many bytes (before its line end) is dropped
  // whole, whether it comes complete or grows past it unfinished: cut into
  // pieces, its rest could read as a command of its own.
  static constexpr qsizetype MaxLine = 16 * 1024;

  explicit InputLines(int fd = 0, QObject* parent = nullptr);

  bool atEnd() const { return m_ended; }
  // Lines dropped for their length so far.
  qint64 droppedLines() const { return m_dropped; }

 signals:
  // One line, without its line end, as UTF-8 text.
  void lineRead(const QString& line);
  // A line for the operator: an input line was dropped.
  void notice(const QString& text);
  void ended();

 private:
  void readSome();
  void finish();
  void dropLine();

  int m_fd;
  QSocketNotifier* m_notifier = nullptr;
  QByteArray m_buffer;
  // Set while the rest of an over-long line is being skipped.
  bool m_skipping = false;
  qint64 m_dropped = 0;
  bool m_ended = false;
};
