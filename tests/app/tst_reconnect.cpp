#include "support/Fakes.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

// A link that drops is tried again and the channels joined again; the
// session notices a dead link by its silence; a SASL login runs before NICK
// and USER and its secret lines are never recorded as text.
class TestReconnect : public QObject {
  Q_OBJECT

 private slots:
  void pingTimeout_data();
  void pingTimeout();
  void retrySchedule_data();
  void retrySchedule();
  void disconnectStopsRetries_data();
  void disconnectStopsRetries();
  void ourQuitIsNoDrop_data();
  void ourQuitIsNoDrop();
  void rostersStaleThenFreshInTheSameSlots();
  void keyedChannelsRejoinWithTheirKeys();
  void firstConnectionFailure_data();
  void firstConnectionFailure();
  void saslLogin_data();
  void saslLogin();
  void saslPasswordAskedAtEachConnection();
  void passwordWithoutTlsIsToldOnce_data();
  void passwordWithoutTlsIsToldOnce();
};

namespace {

const QString Password = QStringLiteral("s3cret-goat-pass");

// A program with a clock the test moves and a policy without jitter.
struct Rig {
  Rig() {
    W.Z.setClock([this] { return Now; });
    W.Z.setReconnectPolicy(ReconnectPolicy([] { return 0.0; }));
  }

  void Connect() {
    QVERIFY(!W.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
    W.Tcp.RaiseConnected();
  }
  // Connected, registered and in #a and #b; #b learned a line.
  void InTwoChannels() {
    Connect();
    W.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN #a", ":Zibbet!z@h JOIN #b", ":srv 353 Zibbet = #a :ann",
               ":srv 353 Zibbet = #b :bob", ":bob!b@h PRIVMSG #b :hello goats"});
    W.ClearRecords();
  }
  // The tick at a time.
  void TickAt(qint64 ms) {
    Now = ms;
    W.Session.drainLines();
  }
  void Drop() {
    W.Tcp.RaiseClosed();
    W.Z.chainFiles().waitForJobs();
  }

  qint64 Now = 1000;
  World W;
};

}  // namespace

void TestReconnect::pingTimeout_data() {
  QTest::addColumn<bool>("registered");
  QTest::addColumn<QList<qint64>>("ticks");  // ms after the last line
  QTest::addColumn<qint64>("lineAt");        // a server line arrives then; -1 none
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<bool>("dropped");

  const qint64 q = IrcSession::QuietBeforePingMs;
  const qint64 t = IrcSession::PingTimeoutMs;
  const QStringList ping{"PING zibbet\r\n"};
  QTest::newRow("a busy link is left alone") << true << QList<qint64>{q - 1} << qint64(-1) << QStringList() << false;
  QTest::newRow("quiet: one PING of ours")
      << true << QList<qint64>{q, q + 1000, q + t - 1} << qint64(-1) << ping << false;
  QTest::newRow("no line after our PING: dropped") << true << QList<qint64>{q, q + t} << qint64(-1) << ping << true;
  // The line ends the wait for an answer; the quiet after it earns another.
  QTest::newRow("any line answers the PING") << true << QList<qint64>{q, q + t} << q + 5000 << ping + ping << false;
  QTest::newRow("a line starts the quiet spell afresh")
      << true << QList<qint64>{q - 1000, q + 1000, 5000 + q - 1} << qint64(5000) << QStringList() << false;
  // What goes out is the CAP END that ends the wait for CAP LS.
  QTest::newRow("before the welcome silence is timed without a PING")
      << false << QList<qint64>{q, q + t} << qint64(-1) << QStringList{"CAP END\r\n"} << true;
}

void TestReconnect::pingTimeout() {
  QFETCH(bool, registered);
  QFETCH(QList<qint64>, ticks);
  QFETCH(qint64, lineAt);
  Rig r;
  r.Connect();
  if (registered) r.W.Receive({":srv 001 Zibbet :Welcome"});
  r.W.ClearRecords();
  const qint64 start = r.Now;
  QSignalSpy closed(&r.W.Session, &IrcSession::closed);
  bool lineDone = lineAt < 0;
  for (qint64 at : ticks) {
    if (!lineDone && lineAt <= at) {
      r.Now = start + lineAt;
      r.W.Receive({":srv NOTICE Zibbet :still here"});
      lineDone = true;
    }
    r.TickAt(start + at);
  }
  QTEST(r.W.SendTexts(), "sends");
  QFETCH(bool, dropped);
  QCOMPARE(closed.count(), dropped ? 1 : 0);
  QCOMPARE(r.W.Session.linkState() == LinkState::Closed, dropped);
  QCOMPARE(r.W.Ui.ServerText.contains("Ping timeout: no line from the server for"), dropped);
  // A timed-out link is a drop like any other: it is tried again.
  QCOMPARE(r.W.Z.retryTimer().isActive(), dropped);
}

void TestReconnect::retrySchedule_data() {
  QTest::addColumn<qint64>("upMs");  // how long the link was up before it dropped again
  QTest::addColumn<QString>("next");

  QTest::newRow("short-lived link goes on doubling") << qint64(60000) << "in 40 s (attempt 3)";
  QTest::newRow("five minutes up starts over") << ReconnectPolicy::StableAfterMs << "in 10 s (attempt 1)";
}

void TestReconnect::retrySchedule() {
  Rig r;
  r.InTwoChannels();
  r.Drop();
  QVERIFY2(r.W.Ui.ServerText.contains("Connection to the server lost.\r\n"
                                      "Reconnecting to irc.test:6667 in 10 s (attempt 1)...\r\n"),
           qPrintable(r.W.Ui.ServerText));
  QCOMPARE(r.W.Z.retryTimer().interval(), 10000);
  QCOMPARE(r.W.Tcp.Connects.size(), 1);

  // The try goes to the same server; a refusal waits twice as long.
  r.W.ClearRecords();
  r.W.Z.reconnectNow();
  QCOMPARE(r.W.Tcp.Connects.size(), 2);
  QCOMPARE(r.W.Tcp.Connects.last().Host, QString("irc.test"));
  QCOMPARE(r.W.Tcp.Connects.last().Port, quint16(6667));
  r.W.Tcp.RaiseError("Connection refused");
  QCOMPARE(r.W.Ui.ServerText, QString("Connecting to irc.test:6667...\r\n\r\n"
                                      "Connection failed: Connection refused\r\n"
                                      "Reconnecting to irc.test:6667 in 20 s (attempt 2)...\r\n"));
  QCOMPARE(r.W.Z.retryTimer().interval(), 20000);

  // The next try gets through and registers; the channels are joined again.
  r.W.ClearRecords();
  r.W.Z.reconnectNow();
  r.W.Tcp.RaiseConnected();
  r.W.Receive({":srv 001 Zibbet :Welcome back"});
  QCOMPARE(r.W.SendTexts(),
           (QStringList{"CAP LS 302\r\n", "USER ploven localhost irc.test :Zibbet Chainy\r\nNICK Zibbet\r\n",
                        "JOIN #a,#b\r\n"}));
  QVERIFY2(r.W.Ui.ServerText.contains("Reconnected; joining #a, #b again."), qPrintable(r.W.Ui.ServerText));
  QVERIFY(!r.W.Z.retryTimer().isActive());

  QFETCH(qint64, upMs);
  r.Now += upMs;
  r.W.ClearRecords();
  r.Drop();
  QFETCH(QString, next);
  QVERIFY2(r.W.Ui.ServerText.contains("Reconnecting to irc.test:6667 " + next + "..."), qPrintable(r.W.Ui.ServerText));
}

void TestReconnect::disconnectStopsRetries_data() {
  QTest::addColumn<QString>("when");
  QTest::newRow("waiting for the next try") << "waiting";
  QTest::newRow("while a try connects") << "connecting";
  QTest::newRow("reconnected, before the rejoin") << "connected";
  QTest::newRow("quitting while waiting") << "quit";
  // The window's /quit leaves the server; with none, it ends the tries.
  QTest::newRow("/quit typed while waiting") << "typed";
}

void TestReconnect::disconnectStopsRetries() {
  QFETCH(QString, when);
  Rig r;
  r.InTwoChannels();
  r.Drop();
  if (when != "waiting" && when != "quit" && when != "typed") r.W.Z.reconnectNow();
  if (when == "connected") r.W.Tcp.RaiseConnected();
  r.W.ClearRecords();
  if (when == "quit") {
    QVERIFY(r.W.Z.requestQuit());
  } else if (when == "typed") {
    r.W.Z.console().enter("/quit");
  } else {
    r.W.Z.disconnectFromServer();
  }
  r.W.Z.chainFiles().waitForJobs();
  // Connected, the quit line goes out and the server's close ends it.
  if (when == "connected") {
    QCOMPARE(r.W.SendTexts(), QStringList{"QUIT :Beware the goats!\r\n"});
    r.Drop();
  }
  QVERIFY(!r.W.Z.retryTimer().isActive());
  const int connects = int(r.W.Tcp.Connects.size());
  r.W.Z.reconnectNow();
  QCOMPARE(r.W.Tcp.Connects.size(), connects);
  // The held chains went to their files at the drop, and nothing is left
  // unsaved for a recovery copy.
  QVERIFY(QFileInfo::exists(r.W.Z.chainFiles().autosavePath("#b")));
  QVERIFY(!r.W.Table.slot(2) || !r.W.Table.slot(2)->brain.dirty());
  QVERIFY2(!r.W.Ui.ServerText.contains("was kept in"), qPrintable(r.W.Ui.ServerText));
  if (when != "quit") {
    QVERIFY2(r.W.Ui.ServerText.contains("Disconnected from server."), qPrintable(r.W.Ui.ServerText));
    QCOMPARE(r.W.Table.count(), 0);
    QCOMPARE(r.W.Ui.Channels, QStringList());
  }
}

void TestReconnect::ourQuitIsNoDrop_data() {
  QTest::addColumn<QString>("typed");  // empty: the Disconnect button
  QTest::newRow("Disconnect") << QString();
  QTest::newRow("/quit") << "/quit off to the barn";
  QTest::newRow("a raw QUIT") << "/quote quit :gone";
}

// The server closes after a QUIT of ours: that close was asked for.
void TestReconnect::ourQuitIsNoDrop() {
  QFETCH(QString, typed);
  Rig r;
  r.InTwoChannels();
  if (typed.isEmpty())
    r.W.Z.disconnectFromServer();
  else
    r.W.Z.console().enter(typed);
  QCOMPARE(r.W.SendTexts().size(), 1);
  QVERIFY(r.W.SendTexts().first().startsWith("QUIT", Qt::CaseInsensitive));
  r.Drop();
  QVERIFY(!r.W.Z.retryTimer().isActive());
  QCOMPARE(r.W.Table.count(), 0);
  QVERIFY2(r.W.Ui.ServerText.contains("Disconnected from server."), qPrintable(r.W.Ui.ServerText));
  // The next connection of the operator's own is a fresh one again: no slot
  // is held, and the remembered channels are joined as on any connect.
  r.W.ClearRecords();
  r.Connect();
  r.W.Receive({":srv 001 Zibbet :Welcome"});
  QCOMPARE(r.W.SendTexts(),
           (QStringList{"CAP LS 302\r\n", "USER ploven localhost irc.test :Zibbet Chainy\r\nNICK Zibbet\r\n",
                        "JOIN #a,#b\r\n"}));
  QVERIFY2(!r.W.Ui.ServerText.contains("Reconnected"), qPrintable(r.W.Ui.ServerText));
  r.Drop();
  QVERIFY(r.W.Z.retryTimer().isActive());
}

void TestReconnect::rostersStaleThenFreshInTheSameSlots() {
  Rig r;
  r.InTwoChannels();
  r.W.Table.select(1);  // #b is shown
  QCOMPARE(r.W.Ui.People, QStringList{"bob"});
  const qint32 words = r.W.Table.slot(2)->chain.wordCount();
  QVERIFY(words > 0);
  QSignalSpy stale(&r.W.Table, &ChannelTable::staleChanged);

  r.Drop();
  QCOMPARE(stale.count(), 2);
  QVERIFY(r.W.Table.slot(1)->stale && r.W.Table.slot(2)->stale);
  // Still shown and still used for the placeholders until fresh names come.
  QCOMPARE(r.W.Table.slot(2)->people(), QStringList{"bob"});
  QCOMPARE(r.W.Ui.Channels, (QStringList{"#a", "#b"}));

  r.W.Z.reconnectNow();
  r.W.Tcp.RaiseConnected();
  r.W.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN #b", ":srv 353 Zibbet = #b :@Zibbet carol"});
  // The same slot, not a second one, with the server's fresh list.
  QCOMPARE(r.W.Table.count(), 2);
  QCOMPARE(r.W.Ui.Channels, (QStringList{"#a", "#b"}));
  QCOMPARE(r.W.Table.slot(2)->people(), (QStringList{"@Zibbet", "carol"}));
  QCOMPARE(r.W.Ui.People, (QStringList{"@Zibbet", "carol"}));
  QVERIFY(!r.W.Table.slot(2)->stale);
  QVERIFY(r.W.Table.slot(1)->stale);  // #a has not been joined yet
  QCOMPARE(stale.count(), 3);
  QCOMPARE(stale.last(), (QList<QVariant>{2, false}));
  // The chain and the log lived through the drop.
  QCOMPARE(r.W.Table.slot(2)->chain.wordCount(), words);
  QCOMPARE(r.W.Table.slot(2)->log.allLines(), QStringList{"<bob> hello goats"});

  // A second drop rejoins both again, still in two slots.
  r.W.Receive({":Zibbet!z@h JOIN #a"});
  r.Drop();
  r.W.Z.reconnectNow();
  r.W.Tcp.RaiseConnected();
  r.W.ClearRecords();
  r.W.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN #a", ":Zibbet!z@h JOIN #b"});
  // Each join asks for the channel's modes.
  QCOMPARE(r.W.SendTexts(), (QStringList{"JOIN #a,#b\r\n", "MODE #a\r\n", "MODE #b\r\n"}));
  QCOMPARE(r.W.Table.count(), 2);
  QCOMPARE(r.W.Ui.Channels, (QStringList{"#a", "#b"}));
}

// The held channels and the remembered ones alike: the keys pair with the
// channels in order, so the keyed ones go first.
void TestReconnect::keyedChannelsRejoinWithTheirKeys() {
  Rig r;
  r.Connect();
  r.W.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN #a"});
  r.W.Z.console().runCommand("/join #b key-b");
  r.W.Receive({":Zibbet!z@h JOIN #b"});
  r.W.Z.settings().addChannel("#c");
  r.W.Z.settings().setJoinKey("#c", "key-c");
  r.Drop();
  r.W.Z.reconnectNow();
  r.W.Tcp.RaiseConnected();
  r.W.ClearRecords();
  r.W.Receive({":srv 001 Zibbet :Welcome back"});
  QCOMPARE(r.W.SendTexts(), QStringList{"JOIN #b,#c,#a key-b,key-c\r\n"});
  QVERIFY2(r.W.Ui.ServerText.contains("Reconnected; joining #a, #b again."), qPrintable(r.W.Ui.ServerText));
  QVERIFY2(!r.W.Ui.ServerText.contains("key-"), qPrintable(r.W.Ui.ServerText));
}

void TestReconnect::firstConnectionFailure_data() {
  QTest::addColumn<bool>("retryFirst");
  QTest::newRow("the window: the operator tries again") << false;
  QTest::newRow("told to retry: tried again") << true;
}

void TestReconnect::firstConnectionFailure() {
  QFETCH(bool, retryFirst);
  Rig r;
  r.W.Z.setRetryFirstConnection(retryFirst);
  QVERIFY(!r.W.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  r.W.Tcp.RaiseError("Connection refused");
  QCOMPARE(r.W.Z.retryTimer().isActive(), retryFirst);
  QCOMPARE(r.W.Ui.ServerText.contains("Reconnecting to irc.test:6667 in 10 s (attempt 1)..."), retryFirst);
  r.W.Z.reconnectNow();
  QCOMPARE(r.W.Tcp.Connects.size(), retryFirst ? 2 : 1);
}

void TestReconnect::saslLogin_data() {
  QTest::addColumn<bool>("required");
  QTest::addColumn<QStringList>("replies");  // after the AUTHENTICATE payload
  QTest::addColumn<qint64>("waitMs");        // then the clock moves on this much
  QTest::addColumn<QString>("said");
  QTest::addColumn<bool>("capEnd");
  QTest::addColumn<bool>("open");

  QTest::newRow("903 logs in") << false
                               << QStringList{":srv 900 Zibbet Zibbet!z@h acct :You are now logged in as acct",
                                              ":srv 903 Zibbet :SASL authentication successful"}
                               << qint64(0) << "Logged in as acct (SASL)." << true << true;
  QTest::newRow("904 goes on without a login")
      << false << QStringList{":srv 904 Zibbet :SASL authentication failed"} << qint64(0)
      << "SASL: PLAIN login as acct failed: SASL authentication failed; not logged in\r\nGoing on without a SASL login."
      << true << true;
  QTest::newRow("906 goes on without a login") << false << QStringList{":srv 906 Zibbet :aborted"} << qint64(0)
                                               << "SASL: the server aborted the login" << true << true;
  QTest::newRow("no answer in time") << false << QStringList() << CapNegotiator::SaslTimeoutMs
                                     << "SASL: no answer from the server within 15 s" << true << true;
  QTest::newRow("904 with a login required disconnects")
      << true << QStringList{":srv 904 Zibbet :SASL authentication failed"} << qint64(0)
      << "Disconnecting: the SASL login failed and the settings ask not to go on without it." << false << false;
}

void TestReconnect::saslLogin() {
  QFETCH(bool, required);
  Rig r;
  CapNegotiator::Settings sasl;
  sasl.mechanism = CapNegotiator::Mechanism::Plain;
  sasl.user = QStringLiteral("acct");
  sasl.password = QStringLiteral("never-used-from-here");
  sasl.disconnectOnFailure = required;
  r.W.Z.setSaslLogin(sasl, "/certs/zib.pem", "/certs/zib.key");
  r.W.Z.setSaslPasswordSource([] { return Password; });
  r.Connect();
  QCOMPARE(r.W.Tcp.ClientCert, (QStringList{"/certs/zib.pem", "/certs/zib.key"}));
  QCOMPARE(r.W.SendTexts(),
           (QStringList{"CAP LS 302\r\n", "USER ploven localhost irc.test :Zibbet Chainy\r\nNICK Zibbet\r\n"}));
  r.W.ClearRecords();
  r.W.Receive({":srv CAP * LS :multi-prefix sasl=PLAIN,EXTERNAL"});
  r.W.Receive({":srv CAP Zibbet ACK :multi-prefix"});
  r.W.Receive({":srv CAP Zibbet ACK :sasl"});
  r.W.Receive({"AUTHENTICATE +"});
  QCOMPARE(r.W.SendTexts(), (QStringList{"CAP REQ :multi-prefix\r\n", "CAP REQ :sasl\r\n", "AUTHENTICATE PLAIN\r\n",
                                         "AUTHENTICATE ***\r\n"}));
  QCOMPARE(r.W.Tcp.Secrets, 1);
  r.W.ClearRecords();

  QFETCH(QStringList, replies);
  QFETCH(qint64, waitMs);
  QSignalSpy closed(&r.W.Session, &IrcSession::closed);
  if (!replies.isEmpty()) r.W.Receive(replies);
  if (waitMs > 0) r.TickAt(r.Now + waitMs);
  QFETCH(QString, said);
  QVERIFY2(r.W.Ui.ServerText.contains(said), qPrintable(r.W.Ui.ServerText));
  QFETCH(bool, capEnd);
  QCOMPARE(r.W.SendTexts().contains("CAP END\r\n"), capEnd);
  QFETCH(bool, open);
  QCOMPARE(r.W.Session.linkState() == LinkState::Connected, open);
  QCOMPARE(closed.count(), open ? 0 : 1);
  // A refusal the operator asked to stop at is no drop to try again.
  QVERIFY(!r.W.Z.retryTimer().isActive());
  if (!open) QCOMPARE(r.W.Table.count(), 0);
  if (open) {
    r.W.Receive({":srv 001 Zibbet :Welcome"});
    QVERIFY(r.W.Session.registered());
  }
  for (const QString& text : r.W.SendTexts() + QStringList{r.W.Ui.ServerText})
    QVERIFY(!text.contains(Password) && !text.contains(Password.toUtf8().toBase64()));
}

void TestReconnect::saslPasswordAskedAtEachConnection() {
  Rig r;
  CapNegotiator::Settings sasl;
  sasl.mechanism = CapNegotiator::Mechanism::Plain;
  sasl.user = QStringLiteral("acct");
  r.W.Z.setSaslLogin(sasl);
  int asked = 0;
  r.W.Z.setSaslPasswordSource([&asked] {
    ++asked;
    return Password;
  });
  r.Connect();
  QCOMPARE(asked, 1);
  r.W.Receive({":srv 001 Zibbet :Welcome"});  // a server that ignores CAP
  QVERIFY2(r.W.Ui.ServerText.contains("SASL: the server does not support capability negotiation"),
           qPrintable(r.W.Ui.ServerText));
  r.Drop();
  r.W.Z.reconnectNow();
  r.W.Tcp.RaiseConnected();
  QCOMPARE(asked, 2);
  QCOMPARE(r.W.SendTexts().count("CAP LS 302\r\n"), 2);
  // Without a login configured, the capabilities are asked for all the same.
  Rig plain;
  plain.Connect();
  QCOMPARE(plain.W.SendTexts(),
           (QStringList{"CAP LS 302\r\n", "USER ploven localhost irc.test :Zibbet Chainy\r\nNICK Zibbet\r\n"}));
}

void TestReconnect::passwordWithoutTlsIsToldOnce_data() {
  QTest::addColumn<QString>("mechanism");
  QTest::addColumn<bool>("tls");
  QTest::addColumn<int>("passwordLength");
  QTest::addColumn<int>("secretLines");
  QTest::addColumn<int>("told");  // on each connection
  QTest::newRow("PLAIN without TLS") << "PLAIN" << false << 8 << 1 << 1;
  QTest::newRow("PLAIN without TLS, the password over two lines") << "PLAIN" << false << 400 << 2 << 1;
  QTest::newRow("PLAIN over TLS") << "PLAIN" << true << 8 << 1 << 0;
  QTest::newRow("EXTERNAL without TLS sends no password") << "EXTERNAL" << false << 0 << 0 << 0;
}

void TestReconnect::passwordWithoutTlsIsToldOnce() {
  QFETCH(QString, mechanism);
  QFETCH(bool, tls);
  QFETCH(int, passwordLength);
  QFETCH(int, secretLines);
  QFETCH(int, told);
  Rig r;
  CapNegotiator::Settings sasl;
  sasl.mechanism = mechanism == "PLAIN" ? CapNegotiator::Mechanism::Plain : CapNegotiator::Mechanism::External;
  sasl.user = QStringLiteral("acct");
  r.W.Z.setSaslLogin(sasl, "/certs/zib.pem", "/certs/zib.key");
  r.W.Z.setSaslPasswordSource([passwordLength] { return QString(passwordLength, QLatin1Char('p')); });
  QVERIFY(!r.W.Z.connectToServer({"irc.test", "6697", "Zibbet", "Zibbet Chainy", "ploven", "localhost", tls}));
  const QString said = QStringLiteral("The SASL password went to the server unencrypted");
  for (int connection = 1; connection <= 2; ++connection) {
    if (connection > 1) {
      r.Drop();
      r.W.Z.reconnectNow();
    }
    r.W.Tcp.RaiseConnected();
    r.W.ClearRecords();
    r.W.Tcp.Secrets = 0;
    r.W.Receive({":srv CAP * LS :sasl=PLAIN,EXTERNAL", ":srv CAP Zibbet ACK :sasl", "AUTHENTICATE +",
                 ":srv 903 Zibbet :SASL authentication successful"});
    QCOMPARE(r.W.Tcp.Secrets, secretLines);
    QVERIFY2(r.W.Ui.ServerText.count(said) == told, qPrintable(r.W.Ui.ServerText));
    QVERIFY2(r.W.Ui.ServerText.contains("Logged in as acct (SASL)."), qPrintable(r.W.Ui.ServerText));
  }
}

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
