#include "LiveZibbet.h"
#include "support/Ngircd.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>
#include <random>

namespace {

// Resident memory of this process in KiB, from /proc/self/status.
qint64 RssKib() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

// What the chains hold on the heap, in KiB. Every succession seen is kept
// (that is how a chain weighs its words), so this part of memory grows with
// the talk by design; everything else must not.
qint64 ChainKib(const ChannelTable& t) {
  std::size_t bytes = 0;
  for (int n = 1; n <= t.heldCount(); ++n) bytes += t.slot(n)->chain.memoryBytes();
  return qint64(bytes / 1024);
}

// Channel talk from a fixed vocabulary, as a busy channel's would be: the
// chain fills up with the successions it can hold instead of new words.
QList<QByteArray> TalkLines(const QString& channel, int count) {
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

}  // namespace

// A busy channel for a minute: at least 10,000 lines a second, with Listen
// and Participate on at 100 %. Zibbet stays connected, handles every line,
// its memory settles and its thread never stalls.
class TestSoak : public QObject {
  Q_OBJECT

 private slots:
  void busyChannelForAMinute();
};

void TestSoak::busyChannelForAMinute() {
  const int seconds = qEnvironmentVariableIntValue("ZIBBET_SOAK_SECONDS") > 0
                          ? qEnvironmentVariableIntValue("ZIBBET_SOAK_SECONDS")
                          : 60;
  NgircdServer server;
  NgircdServer::Options options;
  options.OperName = QStringLiteral("loader");
  options.OperPassword = QStringLiteral("soak-pass");
  QVERIFY2(server.Start(options), qPrintable(server.Error));

  const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
  const QString channel = QStringLiteral("#soak");
  LiveZibbet z;
  QVERIFY2(z.Connect(server.Port, "zs" + tag), qPrintable(z.Ui.ServerText));

  LoadClient load;
  load.Port = server.Port;
  load.Nick = "load" + tag;
  load.Channel = channel;
  load.OperName = options.OperName;
  load.OperPassword = options.OperPassword;
  load.Seconds = seconds;
  load.start();
  QVERIFY(WaitUntil([&] { return load.Ready || load.Done; }, 15000));
  QVERIFY2(load.Ready, qPrintable(load.Failure));
  QVERIFY(z.JoinAndParticipate(channel));
  // Zibbet's own replies go into the log as well; only the load's count.
  z.Ui.CountPrefix = "<" + load.Nick + "> ";

  // The longest stretch the thread went without running its events.
  QElapsedTimer sinceProbe;
  qint64 longestGapMs = 0;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, sinceProbe.elapsed());
    sinceProbe.restart();
  });
  z.LongestTickMs = 0;

  qint64 rss10 = -1, rssEnd = -1, chain10 = -1, chainEnd = -1;
  QElapsedTimer clock;
  clock.start();
  QTimer sample;
  sample.setInterval(250);
  QObject::connect(&sample, &QTimer::timeout, [&] {
    if (rss10 < 0 && clock.elapsed() >= 10000) {
      rss10 = RssKib();
      chain10 = ChainKib(z.Table);
    }
  });
  QEventLoop loop;
  QTimer finish;
  finish.setInterval(50);
  QObject::connect(&finish, &QTimer::timeout, [&] {
    if (load.Done || !z.IsConnected()) loop.quit();
  });
  sinceProbe.start();
  probe.start();
  sample.start();
  finish.start();
  load.Go = true;
  loop.exec();
  const double sendSeconds = clock.elapsed() / 1000.0;
  rssEnd = RssKib();
  chainEnd = ChainKib(z.Table);
  const qint64 sent = load.Sent;
  // What is still on its way is handled by the next ticks.
  const bool allHandled = WaitUntil([&] { return z.Ui.PrefixLines >= sent || !z.IsConnected(); }, 15000);
  probe.stop();
  const qint64 handled = z.Ui.PrefixLines;
  load.Go = false;
  load.wait(10000);

  qInfo(
      "soak: %lld lines sent in %.1f s (%.0f lines/s), %lld handled; RSS %lld KiB at 10 s, %lld KiB at %d s, "
      "of which the chain's links %lld and %lld KiB; longest of %lld ticks %lld ms, longest event-loop gap %lld ms; "
      "%lld replies dropped by the send queue",
      sent, sendSeconds, sent / sendSeconds, handled, rss10, rssEnd, seconds, chain10, chainEnd, z.Ticks,
      z.LongestTickMs, longestGapMs, z.Queue.DroppedReplies());
  QVERIFY2(load.Failure.isEmpty(), qPrintable(load.Failure));
  QVERIFY2(z.IsConnected(), qPrintable(z.Ui.ServerText.right(2000)));
  QVERIFY(allHandled);
  QCOMPARE(handled, sent);
  QVERIFY2(sent / sendSeconds >= 10000, "the load fell short of 10,000 lines a second");
  // The session's tick was timed at all.
  QVERIFY(z.Ticks > 0);
  QVERIFY2(z.LongestTickMs <= 100, "a tick blocked the thread for more than 100 ms");
  QVERIFY2(longestGapMs <= 100, "the event loop stalled for more than 100 ms");
  if (seconds >= 60) {
    // Memory settles: after the first ten seconds, all but the chain grows
    // by no more than 8 MiB.
    QVERIFY(rss10 > 0);
    QVERIFY2((rssEnd - chainEnd) - (rss10 - chain10) <= 8 * 1024, "memory kept growing");
  }
}

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
