#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// A line of more than this many bytes before its LF is dropped whole, whether
// it arrives complete or grows past it unfinished.
constexpr qsizetype MaxLineBytes = 64 * 1024;

// Cuts the bytes the server sends into lines. Bytes, not text: every line is
// decoded on its own.
class LineFramer {
 public:
  // Appends what the connection received, leaving out every line longer than
  // MaxLineBytes (each counted and told through onNotice).
  void append(const QByteArray& data);
  // Takes every complete line (up to the last LF) out of the buffer and
  // hands each to each, without its CR characters, in order. An unfinished
  // last line stays for a later call.
  void drainLines(const std::function<void(QByteArrayView)>& each);
  // The same for at most maxLines lines, stopping early after a line for
  // which each returns false: a receive step of bounded length. The lines
  // not taken stay, in order, for the next call (unless each reset the
  // framer). True when complete lines are still waiting.
  bool drainSome(const std::function<bool(QByteArrayView)>& each, qsizetype maxLines);
  // Whether a complete line waits to be drained.
  bool hasLine() const { return m_buffer.contains('\n'); }
  // A new connection starts empty: what the last one left unfinished is no
  // start of its lines.
  void reset();

  // Lines dropped for their length since the program started.
  qint64 droppedLongLines() const { return m_dropped; }
  // The bytes waiting: complete lines not yet drained and the unfinished one.
  const QByteArray& buffered() const { return m_buffer; }
  // Set while the rest of an over-long line is being skipped.
  bool skippingLongLine() const { return m_skipping; }

  // Told the text for the server pane when a line is dropped.
  std::function<void(const QString&)> onNotice;

 private:
  void dropLongLine();

  QByteArray m_buffer;
  bool m_skipping = false;
  qint64 m_dropped = 0;
  // Counts resets, so that a drain knows its lines' connection is gone.
  quint64 m_resets = 0;
};
