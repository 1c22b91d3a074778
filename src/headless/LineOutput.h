#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTime>

#include <functional>

class App;
class ChannelTable;
class ServerPane;

// What the program shows, as lines of text for a terminal or a journal: every
// server-pane line (but the empty ones) and every channel-log line, one output
// line each, written out as soon as it is complete. Each starts with "[HH:MM:SS] " (unless
// there is no clock) and a channel's lines with the channel's name after it.
class LineOutput : public QObject {
  Q_OBJECT

 public:
  // Takes one finished line with its "\n"; the program's writes it to
  // standard output and flushes.
  using Sink = std::function<void(const QByteArray&)>;
  using Clock = std::function<QTime()>;

  LineOutput(App& app, Sink sink, Clock clock = &QTime::currentTime, QObject* parent = nullptr);

  // Writes to standard output, flushed at once.
  static void toStdout(const QByteArray& line);
  // The wall clock, or none when standard output goes to the journal
  // (JOURNAL_STREAM is set), which stamps every line itself.
  static Clock standardClock();

 private:
  // Every network's server pane, each line as it completes.
  void watchPane(ServerPane& pane);
  void serverText(const ServerPane* pane, const QString& text);
  // The channel logs of a network's table; network names them in the output
  // (empty for the first network, whose lines read as they always did).
  void watchTable(ChannelTable& table, const QString& network);
  void logLine(const ChannelTable& table, const QString& network, int slot, const QString& text);
  void emitLine(const QString& prefix, const QString& line);

  App& m_app;
  Sink m_sink;
  Clock m_clock;
  // Each server pane's text that has not reached its line end yet.
  QHash<const ServerPane*, QString> m_partial;
};

// text with nothing left that a terminal would act on: IRC's bold, colour
// and other formatting codes taken out, tabs made blanks, and every other
// control character shown in caret form ("^[" for ESC), C1 ones as "^?".
QString harmlessText(const QString& text);
