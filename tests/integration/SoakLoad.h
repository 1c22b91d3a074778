#pragma once

// What the soak runs share: the load client that keeps a channel busy, a
// client that times our answers to its CTCP PINGs, and memory readings.
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <random>

#include "channels/ChannelTable.h"

namespace soak {

// Resident memory of this process in KiB, from /proc/self/status.
inline qint64 RssKib() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

// What the chains (with their pairs) hold on the heap, in KiB. Every
// succession seen is kept (that is how a chain weighs its words), so this
// part of memory grows with the talk by design; everything else must not.
inline qint64 ChainKib(const ChannelTable& t) {
  std::size_t bytes = 0;
  for (int n = 1; n <= t.heldCount(); ++n) bytes += t.slot(n)->chain.memoryBytes() + t.slot(n)->pairs.memoryBytes();
  return qint64(bytes / 1024);
}

// Channel talk from a fixed vocabulary, as a busy channel's would be: the
// chain fills up with the successions it can hold instead of new words.
inline QList<QByteArray> TalkLines(const QString& channel, int count) {
  static const char* words[] = {
      "the",  "goat",  "ate",   "my",    "hat",    "and",   "then",  "it",    "ran",     "away",  "over",
      "a",    "hill",  "we",    "saw",   "cheese", "on",    "table", "is",    "not",     "yours", "but",
      "mine", "today", "you",   "said",  "that",   "rain",  "will",  "come",  "soon",    "so",    "keep",
      "dry",  "under", "tree",  "where", "birds",  "sing",  "all",   "day",   "long",    "what",  "time",
      "does", "train", "leave", "from",  "north",  "south", "east",  "west",  "station", "why",   "do",
      "they", "laugh", "at",    "jokes", "about",  "cats",  "dogs",  "lunch", "coffee",  "tea",   "."};
  const int n = int(sizeof(words) / sizeof(words[0]));
  std::mt19937 gen(20261222);
  std::uniform_int_distribution<int> pick(0, n - 1), len(4, 14);
  QList<QByteArray> lines;
  for (int i = 0; i < count; ++i) {
    QByteArray line = "PRIVMSG " + channel.toUtf8() + " :";
    for (int w = len(gen); w > 0; --w) line += QByteArray(words[pick(gen)]) + (w > 1 ? " " : "");
    lines.append(line + "\r\n");
  }
  return lines;
}

// The load client: on a thread of its own, so that its work is not counted
// against the thread that runs Zibbet. It lifts its own flood throttle
// (operator, then user mode +F) and then sends channel lines at a fixed rate,
// reading and throwing away what it gets.
class LoadClient : public QThread {
 public:
  quint16 Port = 0;
  QString Nick, Channel, OperName, OperPassword;
  int LinesPerSecond = 12000;
  int Seconds = 60;

  std::atomic<bool> Ready{false};
  std::atomic<bool> Go{false};
  std::atomic<bool> Done{false};
  std::atomic<qint64> Sent{0};
  QString Failure;

 protected:
  void run() override {
    QTcpSocket sock;
    QByteArray in;
    const auto readLines = [&](int waitMs) {
      if (sock.bytesAvailable() == 0) sock.waitForReadyRead(waitMs);
      in += sock.readAll();
      QList<QByteArray> lines;
      for (qsizetype lf; (lf = in.indexOf('\n')) >= 0;) {
        const QByteArray line = in.left(lf).trimmed();
        in.remove(0, lf + 1);
        if (line.startsWith("PING ")) sock.write("PONG " + line.mid(5) + "\r\n");
        lines.append(line);
      }
      return lines;
    };
    const auto waitFor = [&](const QByteArray& what, int timeoutMs) {
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < timeoutMs) {
        for (const QByteArray& line : readLines(50))
          if (line.contains(what)) return true;
      }
      return false;
    };
    sock.connectToHost(QStringLiteral("127.0.0.1"), Port);
    if (!sock.waitForConnected(5000)) {
      Failure = QStringLiteral("load client cannot connect");
      Done = true;
      return;
    }
    sock.write("NICK " + Nick.toUtf8() + "\r\nUSER " + Nick.toUtf8() + " 0 * :load\r\n");
    if (!waitFor(" 001 ", 5000)) {
      Failure = QStringLiteral("load client not welcomed");
      Done = true;
      return;
    }
    sock.write("OPER " + OperName.toUtf8() + " " + OperPassword.toUtf8() + "\r\n");
    sock.write("MODE " + Nick.toUtf8() + " +F\r\n");
    if (!waitFor("+F", 5000)) {
      Failure = QStringLiteral("load client could not lift its throttle");
      Done = true;
      return;
    }
    sock.write("JOIN " + Channel.toUtf8() + "\r\n");
    if (!waitFor(" 366 ", 5000)) {
      Failure = QStringLiteral("load client could not join");
      Done = true;
      return;
    }
    Ready = true;
    while (!Go) readLines(10);

    const QList<QByteArray> talk = TalkLines(Channel, 4096);
    QElapsedTimer t;
    t.start();
    qint64 sent = 0;
    const qint64 total = qint64(LinesPerSecond) * Seconds;
    while (sent < total) {
      const qint64 due = std::min(total, t.elapsed() * LinesPerSecond / 1000);
      QByteArray batch;
      for (; sent < due; ++sent) batch += talk[int(sent % talk.size())];
      if (!batch.isEmpty()) sock.write(batch);
      sock.waitForBytesWritten(2);
      readLines(0);
      Sent = sent;
      if (sock.state() != QAbstractSocket::ConnectedState) {
        Failure = QStringLiteral("load client lost its connection");
        break;
      }
      QThread::usleep(500);
    }
    while (sock.bytesToWrite() > 0 && sock.waitForBytesWritten(1000)) {
    }
    Sent = sent;
    Done = true;
    // Stay for Zibbet to finish, then leave cleanly.
    while (Go) readLines(20);
    sock.write("QUIT :done\r\n");
    waitFor("ERROR", 3000);
    sock.disconnectFromHost();
  }
};

// A third client that asks us for a CTCP PING with its own clock every
// IntervalMs (our budget for such answers is 5 in 30 s) and times each
// answer as it arrives. It goes through the server in line with the channel
// talk, so a backlog on our side shows in full.
class PingClient : public QThread {
 public:
  quint16 Port = 0;
  QString Nick, Target;
  int FirstMs = 2000;
  int IntervalMs = 6500;

  std::atomic<bool> Ready{false};
  std::atomic<bool> Go{false};
  std::atomic<bool> Stop{false};
  // Read once the thread is over.
  QString Failure;
  int Asked = 0;
  QList<qint64> DelaysMs;

 protected:
  void run() override {
    QTcpSocket sock;
    QByteArray in;
    QElapsedTimer clock;
    clock.start();
    const auto readLines = [&](int waitMs) {
      if (sock.bytesAvailable() == 0) sock.waitForReadyRead(waitMs);
      in += sock.readAll();
      QList<QByteArray> lines;
      for (qsizetype lf; (lf = in.indexOf('\n')) >= 0;) {
        const QByteArray line = in.left(lf).trimmed();
        in.remove(0, lf + 1);
        if (line.startsWith("PING ")) sock.write("PONG " + line.mid(5) + "\r\n");
        // ":zibbet!u@h NOTICE ping123 :\1PING 4711\1"
        const qsizetype at = line.indexOf(" NOTICE ");
        const qsizetype ctcp = line.indexOf("\x01PING ");
        if (at > 0 && ctcp > at) {
          bool ok = false;
          const qint64 sentAt = line.mid(ctcp + 6).chopped(line.endsWith('\x01') ? 1 : 0).toLongLong(&ok);
          if (ok) DelaysMs.append(clock.elapsed() - sentAt);
        }
        lines.append(line);
      }
      return lines;
    };
    sock.connectToHost(QStringLiteral("127.0.0.1"), Port);
    if (!sock.waitForConnected(5000)) {
      Failure = QStringLiteral("ping client cannot connect");
      return;
    }
    sock.write("NICK " + Nick.toUtf8() + "\r\nUSER " + Nick.toUtf8() + " 0 * :ping\r\n");
    QElapsedTimer wait;
    wait.start();
    bool welcomed = false;
    while (!welcomed && wait.elapsed() < 5000)
      for (const QByteArray& line : readLines(50)) welcomed = welcomed || line.contains(" 001 ");
    if (!welcomed) {
      Failure = QStringLiteral("ping client not welcomed");
      return;
    }
    Ready = true;
    while (!Go && !Stop) readLines(10);
    qint64 next = clock.elapsed() + FirstMs;
    while (!Stop) {
      if (clock.elapsed() >= next) {
        sock.write("PRIVMSG " + Target.toUtf8() + " :\x01PING " + QByteArray::number(clock.elapsed()) + "\x01\r\n");
        ++Asked;
        next += IntervalMs;
      }
      readLines(10);
    }
    // The last answer may still be on its way.
    wait.restart();
    while (DelaysMs.size() < Asked && wait.elapsed() < 5000) readLines(20);
    sock.write("QUIT :done\r\n");
    sock.waitForBytesWritten(1000);
    sock.disconnectFromHost();
  }
};

}  // namespace soak
