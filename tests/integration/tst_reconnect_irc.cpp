/*
 * Runs the client over real sockets and judges it by the server pane's text, the channel table and
 * the session's state, polled through WaitUntil since replies come later. The restart test starts
 * and stops its own server and follows one channel slot through the outage. The login rows share a
 * single network held in the test object. The steps must stay in order: what the client knew is
 * recorded before the link drops, then compared after it returns.
 */
#include "LiveZibbet.h"
#include "support/Ngircd.h"
#include "support/SaslNetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

// The program against real servers: it comes back after ngircd restarts,
// and logs in with SASL PLAIN on InspIRCd with Atheme services.
class TestReconnectIrc : public QObject {
  Q_OBJECT

 private slots:
  void serverRestartRejoinsAndKeepsTheChain();
  void saslLogin_data();
  void saslLogin();

 private:
  // Qt Test runs all data rows on one object, so a network started by the first row serves the
  // later ones.
  SaslNetwork m_net;
  bool m_netUp = false;
};

namespace {

const QString Account = QStringLiteral("zibsasl");
const QString AccountPassword = QStringLiteral("right-pass-123");

// With process id 123456, a first call for "zr" gives "zr23456x1". The counter keeps nicks apart
// within one run, the process id between runs.
QString UniqueNick(const char* base) {
  static int n = 0;
  return QStringLiteral("%1%2x%3").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid() % 100000).arg(++n);
}

ConnectFields Fields(quint16 port, const QString& nick) {
  ConnectFields f;
  f.server = QStringLiteral("127.0.0.1");
  f.port = QString::number(port);
  f.nick = nick;
  f.realName = QStringLiteral("Zibbet Chainy");
  f.userName = QStringLiteral("ploven");
  f.hostName = QStringLiteral("localhost");
  return f;
}

}  // namespace

void TestReconnectIrc::serverRestartRejoinsAndKeepsTheChain() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  LiveZibbet z;
  // The back-off as always, from a first wait short enough for a test.
  z.Z.reconnectPolicy().setFirstDelayMs(300);
  const QString nick = UniqueNick("zr");
  QVERIFY2(z.Connect(server.Port, nick), qPrintable(z.Ui.ServerText));
  z.Z.joinChannel(QStringLiteral("#rc"));
  // The channel must land in slot 1, because the checks below address it by that number.
  QVERIFY(WaitUntil([&] { return z.Table.find(QStringLiteral("#rc")) == 1; }, 5000));

  {
    IrcTestClient other;
    QVERIFY(other.Connect(server.Port, UniqueNick("ot")));
    other.Send(QStringLiteral("JOIN #rc"));
    QVERIFY(!other.WaitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
    other.Send(QStringLiteral("PRIVMSG #rc :the goats climb the hill"));
    other.Send(QStringLiteral("PRIVMSG #rc :goats eat every green leaf"));
    // The second line is awaited because lines from one sender arrive in order, so by then the
    // first is logged too.
    QVERIFY(WaitUntil([&] { return z.Table.slot(1)->log.text().contains("every green leaf"); }, 5000));
  }
  // This reference is held across the outage, so the checks below look at the original object and
  // not at a fresh one.
  const Channel& chan = *z.Table.slot(1);
  const qint32 words = chan.chain.wordCount();
  // The two lines hold ten words, eight of them different, since "the" and "goats" come twice.
  QVERIFY(words >= 8);

  server.Stop();
  // Down for a while: the tries fail and back off.
  QVERIFY2(WaitUntil([&] { return z.Ui.ServerText.contains(QStringLiteral("(attempt 3)")); }, 10000),
           qPrintable(z.Ui.ServerText));
  QVERIFY(chan.stale);
  QCOMPARE(z.Ui.Channels, QStringList{"#rc"});

  QVERIFY2(server.Restart(), qPrintable(server.Error));
  // Started only after Restart returns, so the server's own start-up is not counted.
  QElapsedTimer back;
  back.start();
  qint64 linkUpAt = -1;
  // Hooked up after the first connection was made, so only a later link sets the time; -1 would
  // mean none was reported.
  QObject::connect(&z.Session, &IrcSession::connected, &z, [&] { linkUpAt = back.elapsed(); });
  // Rejoined once the server lists the members of the same slot afresh.
  QVERIFY2(WaitUntil([&] { return !chan.stale && !chan.people().isEmpty(); }, 15000), qPrintable(z.Ui.ServerText));
  const qint64 rejoinedAt = back.elapsed();
  qInfo("time from the server's return to rejoined: %lld ms (the back-off's wait %lld ms, then %lld ms to rejoin)",
        rejoinedAt, linkUpAt, rejoinedAt - linkUpAt);
  QVERIFY2(z.Ui.ServerText.contains(QStringLiteral("Reconnected; joining #rc again.")), qPrintable(z.Ui.ServerText));
  QCOMPARE(z.Table.count(), 1);
  QCOMPARE(z.Ui.Channels, QStringList{"#rc"});
  // An exact match: the rejoin neither loses learned words nor adds any.
  QCOMPARE(chan.chain.wordCount(), words);
  QVERIFY(chan.log.text().contains(QStringLiteral("the goats climb the hill")));

  // And it goes on learning in the same slot.
  IrcTestClient later;
  QVERIFY(later.Connect(server.Port, UniqueNick("la")));
  later.Send(QStringLiteral("JOIN #rc"));
  QVERIFY(!later.WaitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
  later.Send(QStringLiteral("PRIVMSG #rc :meadows after the storm"));
  QVERIFY(WaitUntil([&] { return z.Table.slot(1)->log.text().contains(QStringLiteral("after the storm")); }, 5000));
  QVERIFY(z.Table.slot(1)->chain.wordCount() > words);
  later.Quit();
}

void TestReconnectIrc::saslLogin_data() {
  // Each row gives the password offered, whether failure must disconnect, the pane text to wait
  // for, and whether registration follows.
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("required");
  QTest::addColumn<QString>("said");
  QTest::addColumn<bool>("registers");

  QTest::newRow("right password logs in") << AccountPassword << false << "Logged in as " + Account + " (SASL)." << true;
  QTest::newRow("wrong password goes on unauthenticated")
      << QStringLiteral("wrong-pass-456") << false << "Going on without a SASL login." << true;
  QTest::newRow("wrong password with a login required disconnects")
      << QStringLiteral("wrong-pass-456") << true
      << "Disconnecting: the SASL login failed and the settings ask not to go on without it." << false;
}

void TestReconnectIrc::saslLogin() {
  if (!m_netUp) {
    // QVERIFY2 returns on failure, so the flag stays false and the next row tries the start again.
    QVERIFY2(m_net.Start({Account + QLatin1Char(':') + AccountPassword}), qPrintable(m_net.Error));
    m_netUp = true;
  }
  QFETCH(QString, password);
  QFETCH(bool, required);
  LiveZibbet z;
  CapNegotiator::Settings sasl;
  sasl.mechanism = CapNegotiator::Mechanism::Plain;
  sasl.user = Account;
  sasl.disconnectOnFailure = required;
  z.Z.setSaslLogin(sasl);
  z.Z.setSaslPasswordSource([password] { return password; });
  QVERIFY(!z.Z.connectToServer(Fields(m_net.IrcPort(), UniqueNick("zs"))));
  QFETCH(QString, said);
  QVERIFY2(WaitUntil([&] { return z.Ui.ServerText.contains(said); }, 15000), qPrintable(z.Ui.ServerText));
  QFETCH(bool, registers);
  if (registers) {
    QVERIFY2(WaitUntil([&] { return z.Session.registered(); }, 10000), qPrintable(z.Ui.ServerText));
    // After a refused login the session is registered but its account must be empty.
    QCOMPARE(z.Session.account(), password == AccountPassword ? Account : QString());
    if (password != AccountPassword)
      QVERIFY2(z.Ui.ServerText.contains(QStringLiteral("SASL: PLAIN login as zibsasl failed")),
               qPrintable(z.Ui.ServerText));
  } else {
    QCOMPARE(z.Session.linkState(), LinkState::Closed);
    // A pending retry would offer the same wrong password again.
    QVERIFY(!z.Z.retryTimer().isActive());
    QVERIFY(!z.Session.registered());
  }
  // Checked last, so it covers the text of success and failure alike.
  QVERIFY(!z.Ui.ServerText.contains(password));
  z.Z.endWithoutServer();
}

// Provides a QCoreApplication, which the sockets and timers need for events, without requiring a
// display.
QTEST_GUILESS_MAIN(TestReconnectIrc)
#include "tst_reconnect_irc.moc"
