#include "LiveZibbet.h"
#include "SoakLoad.h"
#include "support/Ngircd.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>
#include <random>

using namespace soak;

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
  // Every line went to the channel's log on disk as well.
  QVERIFY(z.Table.slot(z.Table.find(channel))->options.log);
  qint64 logBytes = 0;
  const qint64 logged = z.LoggedLines(channel, "<" + load.Nick.toUtf8() + ">\t", &logBytes);
  qInfo("%s: %lld lines of the load in the log on disk, %lld bytes", "soak", logged, logBytes);
  QCOMPARE(logged, sent);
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
