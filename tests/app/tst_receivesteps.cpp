#include "irc/IrcMessage.h"
#include "support/Fakes.h"

#include <QSignalSpy>
#include <QTest>

// A backlog of received lines is taken in steps of bounded length with the
// event loop between them: every line once and in order, a PING in it
// answered in its turn, and a close found in a step ends the link's lines.
// A server that sends faster than the steps take its lines in is not read
// from until the backlog is down again.
class TestReceiveSteps : public QObject {
  Q_OBJECT

 private slots:
  void backlogGoesOnInSteps_data();
  void backlogGoesOnInSteps();
  void closeInAStepDropsTheRest();
  void floodIsReadNoFasterThanHandled();
};

namespace {

void Connected(World& w) {
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  w.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN :#chat"});
  w.ClearRecords();
}

int Pongs(const World& w) { return int(w.SendTexts().filter(QStringLiteral("PONG")).size()); }

}  // namespace

void TestReceiveSteps::backlogGoesOnInSteps_data() {
  QTest::addColumn<int>("stepLines");
  QTest::addColumn<qint64>("stepMs");
  QTest::addColumn<qint64>("msPerLine");  // on the session's clock
  QTest::addColumn<int>("lines");
  QTest::addColumn<bool>("oneStep");

  QTest::newRow("a few lines in one step") << 2000 << qint64(25) << qint64(0) << 40 << true;
  QTest::newRow("bounded by lines") << 7 << qint64(25) << qint64(0) << 40 << false;
  QTest::newRow("bounded by time") << 2000 << qint64(25) << qint64(1) << 200 << false;
  QTest::newRow("a slow line ends its step") << 2000 << qint64(25) << qint64(30) << 40 << false;
}

void TestReceiveSteps::backlogGoesOnInSteps() {
  QFETCH(int, stepLines);
  QFETCH(qint64, stepMs);
  QFETCH(qint64, msPerLine);
  QFETCH(int, lines);
  QFETCH(bool, oneStep);
  World w;
  Connected(w);
  qint64 now = 0;
  w.Session.setClock([&now] { return now; });
  w.Session.setStep(stepLines, stepMs);
  QStringList handled;
  connect(&w.Session, &IrcSession::messageReceived, this, [&](const IrcMessage& m) {
    handled.append(m.command + ' ' + m.params.join(' '));
    now += msPerLine;
  });
  QSignalSpy steps(&w.Session, &IrcSession::linesHandled);
  QStringList sent, expected;
  for (int i = 0; i < lines; ++i) {
    // Near the end, where only a later step reaches it.
    if (i == lines - 3) {
      sent.append("PING :irc.test");
      expected.append("PING irc.test");
    }
    sent.append(QStringLiteral(":bob!b@h PRIVMSG #chat :line %1").arg(i));
    expected.append(QStringLiteral("PRIVMSG #chat line %1").arg(i));
  }
  w.Receive(sent);
  QCOMPARE(steps.count(), 1);
  if (oneStep) {
    QCOMPARE(handled, expected);
    QVERIFY(!w.Session.linesWaiting());
  } else {
    QVERIFY2(handled.size() < expected.size(), qPrintable(QString::number(handled.size())));
    QVERIFY(w.Session.linesWaiting());
    QCOMPARE(Pongs(w), 0);
    // The rest follows once the event loop has run, without the tick.
    w.Session.setTickActive(false);
    QTRY_COMPARE(handled.size(), expected.size());
    QCOMPARE(handled, expected);
    QVERIFY(steps.count() > 1);
  }
  QCOMPARE(Pongs(w), 1);
  QCOMPARE(w.Table.slot(w.Table.find("#chat"))->log.lineCount(), qsizetype(lines));
}

void TestReceiveSteps::closeInAStepDropsTheRest() {
  World w;
  CapNegotiator::Settings sasl;
  sasl.mechanism = CapNegotiator::Mechanism::Plain;
  sasl.user = QStringLiteral("acct");
  sasl.disconnectOnFailure = true;
  w.Z.setSaslLogin(sasl, QString(), QString());
  w.Z.setSaslPasswordSource([] { return QStringLiteral("pw"); });
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  w.Receive({":srv CAP * LS :sasl=PLAIN"});
  w.Receive({":srv CAP Zibbet ACK :sasl"});
  w.Receive({"AUTHENTICATE +"});
  w.ClearRecords();
  w.Session.setStep(3, 1000);
  QSignalSpy closed(&w.Session, &IrcSession::closed);
  int after = 0;
  connect(&w.Session, &IrcSession::messageReceived, this, [&after](const IrcMessage& m) {
    if (m.command == QLatin1String("NOTICE")) ++after;
  });
  // The refusal closes the link in the first step; what follows it, in that
  // step or in the backlog, was sent on a link we left.
  w.Receive({":srv 904 Zibbet :SASL authentication failed", ":srv NOTICE Zibbet :a", "PING :irc.test",
             ":srv NOTICE Zibbet :b", ":srv NOTICE Zibbet :c", "PING :irc.test", ":srv NOTICE Zibbet :d"});
  QCOMPARE(closed.count(), 1);
  QVERIFY(!w.Session.linesWaiting());
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QCOMPARE(closed.count(), 1);
  QCOMPARE(after, 0);
  QCOMPARE(Pongs(w), 0);
}

void TestReceiveSteps::floodIsReadNoFasterThanHandled() {
  World w;
  Connected(w);
  w.Session.setStep(100, 1000);
  int handled = 0;
  connect(&w.Session, &IrcSession::messageReceived, this, [&handled] { ++handled; });
  const QByteArray line = ":bob!b@h PRIVMSG #chat :" + QByteArray(80, 'x') + "\r\n";
  const QByteArray arrival = line.repeated(600);
  int sent = 0;
  while (!w.Tcp.ReadPaused && sent < 100 * 600) {
    w.Tcp.RaiseData(arrival);
    sent += 600;
  }
  QVERIFY(w.Tcp.ReadPaused);
  const qsizetype held = w.Session.framer().buffered().size();
  QVERIFY2(held >= IrcSession::MaxBacklogBytes && held < IrcSession::MaxBacklogBytes + arrival.size(),
           qPrintable(QString::number(held)));
  // Steps work it off; reading goes on at half, while lines still wait.
  int steps = 0;
  while (w.Tcp.ReadPaused && steps < 1000) {
    w.Session.drainLines();
    ++steps;
  }
  QVERIFY(!w.Tcp.ReadPaused);
  QVERIFY(w.Session.framer().buffered().size() < IrcSession::MaxBacklogBytes / 2);
  QVERIFY(w.Session.linesWaiting());
  // Every line is handled all the same.
  QTRY_COMPARE(handled, sent);
}

QTEST_GUILESS_MAIN(TestReceiveSteps)
#include "tst_receivesteps.moc"
