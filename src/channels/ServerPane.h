#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

// The server pane's text as the core writes it; the window (or a test's
// recorder) appends every piece as it comes.
class ServerPane : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Appends line and a line end.
  void add(const QString& line) { emit appended(line + QStringLiteral("\r\n"), now()); }
  // Appends text as it is; it may end in the middle of a line.
  void addText(const QString& text) { emit appended(text, now()); }

  // Where the time of a piece comes from (tests set theirs).
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
  // Pieces are stamped with at rather than the clock's time while it is
  // valid: the time the server gave the line that caused them (server-time).
  void setStamp(const QDateTime& at) { m_stamp = at; }

 signals:
  // at: when the piece came; a line begun by it is stamped so.
  void appended(const QString& text, const QDateTime& at);

 private:
  // UTC: asking for local time looks the zone up again on every call.
  QDateTime now() const { return m_stamp.isValid() ? m_stamp : m_clock(); }

  std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
  QDateTime m_stamp;
};
