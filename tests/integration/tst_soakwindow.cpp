#include "LiveZibbet.h"
#include "SoakLoad.h"
#include "irc/IrcMessage.h"
#include "support/Ngircd.h"
#include "ui/MainWindow.h"

#include <QEventLoop>
#include <QTest>

#include <algorithm>

using namespace soak;

// The busy channel of tst_soak with the real window shown on it: the
// channel selected, its log pane and the server pane drawn as lines come.
// What matters is how we look from outside: a third client's CTCP PINGs are
// answered within a second throughout, and the server's own PINGs (asked
// for every 5 s of our silence, the least it allows, with 5 s to answer)
// never cost us the link.
class TestSoakWindow : public QObject {
  Q_OBJECT

 private slots:
  void busyChannelWithTheWindow();
};

void TestSoakWindow::busyChannelWithTheWindow() {
  const int seconds = qEnvironmentVariableIntValue("ZIBBET_SOAK_SECONDS") > 0
                          ? qEnvironmentVariableIntValue("ZIBBET_SOAK_SECONDS")
                          : 60;
  NgircdServer server;
  NgircdServer::Options options;
  options.OperName = QStringLiteral("loader");
  options.OperPassword = QStringLiteral("soak-pass");
  options.PingTimeout = 5;
  options.PongTimeout = 5;
  QVERIFY2(server.Start(options), qPrintable(server.Error));

  const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
  const QString channel = QStringLiteral("#soak");
  LiveZibbet z;
  MainWindow window(z.Z);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QVERIFY2(z.Connect(server.Port, "zw" + tag), qPrintable(z.Ui.ServerText));
  int serverPings = 0;
  connect(&z.Session, &IrcSession::messageReceived, this, [&serverPings](const IrcMessage& m) {
    if (m.command == QLatin1String("PING")) ++serverPings;
  });

  LoadClient load;
  load.Port = server.Port;
  load.Nick = "load" + tag;
  load.Channel = channel;
  load.OperName = options.OperName;
  load.OperPassword = options.OperPassword;
  load.Seconds = seconds;
  load.start();
  PingClient pinger;
  pinger.Port = server.Port;
  pinger.Nick = "ping" + tag;
  pinger.Target = z.Session.nick();
  pinger.start();
  QVERIFY(WaitUntil([&] { return (load.Ready || load.Done) && (pinger.Ready || pinger.isFinished()); }, 15000));
  QVERIFY2(load.Ready, qPrintable(load.Failure));
  QVERIFY2(pinger.Ready, qPrintable(pinger.Failure));
  QVERIFY(z.JoinAndParticipate(channel));
  z.Ui.CountPrefix = "<" + load.Nick + "> ";

  QElapsedTimer sinceProbe;
  qint64 longestGapMs = 0;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, sinceProbe.elapsed());
    sinceProbe.restart();
  });
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer finish;
  finish.setInterval(50);
  QObject::connect(&finish, &QTimer::timeout, [&] {
    if (load.Done || !z.IsConnected()) loop.quit();
  });
  sinceProbe.start();
  probe.start();
  finish.start();
  load.Go = true;
  pinger.Go = true;
  loop.exec();
  const double sendSeconds = clock.elapsed() / 1000.0;
  const qint64 sent = load.Sent;
  const bool allHandled = WaitUntil([&] { return z.Ui.PrefixLines >= sent || !z.IsConnected(); }, 15000);
  probe.stop();
  const qint64 rssEnd = RssKib();
  const qint64 chainEnd = ChainKib(z.Table);
  pinger.Stop = true;
  // Its last answer comes through the event loop, too.
  WaitUntil([&] { return pinger.isFinished(); }, 8000);
  pinger.wait(1000);
  load.Go = false;
  load.wait(10000);

  QList<qint64> delays = pinger.DelaysMs;
  std::sort(delays.begin(), delays.end());
  const qint64 median = delays.isEmpty() ? -1 : delays[delays.size() / 2];
  const qint64 worst = delays.isEmpty() ? -1 : delays.last();
  qInfo(
      "soak with the window: %lld lines sent in %.1f s (%.0f lines/s), %lld handled; CTCP PING answers %lld of %d, "
      "median %lld ms, longest %lld ms; %d PINGs from the server; RSS %lld KiB at the end, of which the chain's "
      "links %lld KiB; longest event-loop gap %lld ms",
      sent, sendSeconds, sent / sendSeconds, qint64(z.Ui.PrefixLines), qint64(delays.size()), pinger.Asked, median,
      worst, serverPings, rssEnd, chainEnd, longestGapMs);
  QVERIFY2(load.Failure.isEmpty(), qPrintable(load.Failure));
  QVERIFY2(pinger.Failure.isEmpty(), qPrintable(pinger.Failure));
  QVERIFY2(z.IsConnected(), qPrintable(z.Ui.ServerText.right(2000)));
  QVERIFY(allHandled);
  QCOMPARE(qint64(z.Ui.PrefixLines), sent);
  QVERIFY2(sent / sendSeconds >= 10000, "the load fell short of 10,000 lines a second");
  // Every line went to the channel's log on disk as well.
  QVERIFY(z.Table.slot(z.Table.find(channel))->options.log);
  qint64 logBytes = 0;
  const qint64 logged = z.LoggedLines(channel, "<" + load.Nick.toUtf8() + ">\t", &logBytes);
  qInfo("%s: %lld lines of the load in the log on disk, %lld bytes", "soak with the window", logged, logBytes);
  QCOMPARE(logged, sent);
  QVERIFY(pinger.Asked > 0);
  QCOMPARE(delays.size(), pinger.Asked);
  QVERIFY2(worst <= 1000, "a PING waited more than a second for its answer");
}

// A window needs a GUI application object, which the guiless main does not create.
QTEST_MAIN(TestSoakWindow)
#include "tst_soakwindow.moc"
