/*
 * Drives the Connect button handler and the TCP event handlers against a World of fakes. A test
 * clicks with a ConnectFields record, then plays the network by hand: it raises the event on the
 * fake transport and calls the matching handler, such as TCP_Connect, after it. The click returns
 * an optional message, and an empty optional means that the attempt has started. Results are read
 * from what the fakes recorded (connects, sends, close calls, window text, caption, timer) and
 * from the session fields in w.S.
 */
#include "core/AppState.h"
#include "irc/Framing.h"
#include "irc/Session.h"
#include "support/Fakes.h"

#include <QTest>

// The connect dialog's Connect button, registration and connection failures.
class TestConnect : public QObject {
  Q_OBJECT

 private slots:
  void defaults();
  void connectWithDefaults();
  void parsePort_data();
  void parsePort();
  void badPortKeepsTheDialogOpen();
  void emptyRealName();
  void tlsIsPassedOn();
  void lineBreaksInFieldsStartNoLine();
  void newConnectionStartsWithAnEmptyBuffer_data();
  void newConnectionStartsWithAnEmptyBuffer();
  void twoNotRegisteredReplies();
  void connectWhileConnectedIsRefused_data();
  void connectWhileConnectedIsRefused();
  void failedAttemptSaysWhyAndAllowsAnother();
  void errorOnAnOpenConnectionWaitsForTheClose();
};

namespace {

// The fields are filled by position, and six of them are strings, so two swapped lines would still
// compile. value(0) gives an empty string on an empty list instead of failing.
ConnectFields Defaults() {
  return {ConnectDefaults::Servers().value(0),
          ConnectDefaults::Port(),
          ConnectDefaults::Nick(),
          ConnectDefaults::RealName(),
          ConnectDefaults::UserName(),
          ConnectDefaults::HostName(),
          false};
}

}  // namespace

void TestConnect::defaults() {
  const QStringList servers = ConnectDefaults::Servers();
  QCOMPARE(servers.size(), 4);
  QCOMPARE(servers.value(0), QString("irc.libera.chat"));
  // The server name also goes into the USER line as its third parameter, where a blank would split
  // it in two.
  for (const QString& s : servers) QVERIFY2(!s.isEmpty() && !s.contains(' '), qPrintable(s));
  QCOMPARE(ConnectDefaults::Port(), QString("6667"));
  QCOMPARE(ConnectDefaults::Nick(), QString("Zibbet"));
  QCOMPARE(ConnectDefaults::RealName(), QString("Zibbet Chainy"));
  QCOMPARE(ConnectDefaults::UserName(), QString("ploven"));
  QCOMPARE(ConnectDefaults::HostName(), QString("localhost"));
}

void TestConnect::connectWithDefaults() {
  World w;
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, Defaults()));
  QCOMPARE(w.Tcp.Connects.size(), 1);
  QCOMPARE(w.Tcp.Connects[0].Host, QString("irc.libera.chat"));
  QCOMPARE(w.Tcp.Connects[0].Port, quint16(6667));
  QVERIFY(!w.Tcp.Connects[0].Tls);
  QVERIFY(w.Ui.TimerOn);
  QCOMPARE(w.Ui.Caption, QString("irc.libera.chat (Zibbet)"));
  QCOMPARE(w.Ui.ServerText, QString("Connecting to irc.libera.chat:6667...\r\n\r\n"));
  QCOMPARE(w.S.ServerHost, QString("irc.libera.chat"));
  QCOMPARE(w.S.ServerPort, 6667);
  QCOMPARE(w.S.Nick, QString("Zibbet"));
  QCOMPARE(w.S.RealName, QString("Zibbet Chainy"));
  QCOMPARE(w.S.UserName, QString("ploven"));
  QCOMPARE(w.S.HostName, QString("localhost"));
  // The click only starts the connection; registration must wait until the server has accepted it.
  QVERIFY(w.Tcp.Sends.isEmpty());

  w.Tcp.RaiseConnected();
  TCP_Connect(w.C);
  // USER and NICK leave in one send, so the list has one entry that holds two lines.
  QCOMPARE(w.SendTexts(), QStringList{"USER ploven localhost irc.libera.chat :Zibbet Chainy\r\nNICK Zibbet\r\n"});
  QCOMPARE(w.Ui.ServerText, QString("Connecting to irc.libera.chat:6667...\r\n\r\n"
                                    "Connected to server.\r\nLogging on as Zibbet.\r\n\r\n"));
}

void TestConnect::parsePort_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("port");  // 0: no port
  QTest::newRow("default") << "6667" << 6667;
  // The fraction is cut, not rounded, which is also why 0.9 further down becomes 0 and is refused.
  QTest::newRow("fraction cut off") << "6667.9" << 6667;
  QTest::newRow("point without fraction") << "6697." << 6697;
  QTest::newRow("lowest") << "1" << 1;
  // In a signed 16-bit integer 40000 would turn into -25536, so the parser needs a wider type.
  QTest::newRow("above the 16-bit signed range") << "40000" << 40000;
  QTest::newRow("highest") << "65535" << 65535;
  QTest::newRow("surrounding blanks") << " 7000 " << 7000;
  QTest::newRow("plus sign") << "+7000" << 7000;
  QTest::newRow("too high") << "65536" << 0;
  QTest::newRow("zero") << "0" << 0;
  QTest::newRow("below one after cutting") << "0.9" << 0;
  QTest::newRow("negative") << "-1" << 0;
  QTest::newRow("negative fraction") << "-0.5" << 0;
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("blank") << " " << 0;
  QTest::newRow("not a number") << "abc" << 0;
  QTest::newRow("trailing garbage") << "6667x" << 0;
  QTest::newRow("two numbers") << "66 67" << 0;
  // Read with its prefix, 0x1A0B would be 6667, a valid port; only decimal digits count.
  QTest::newRow("hexadecimal") << "0x1A0B" << 0;
  // The number is too large even for 64 bits and must be refused, not wrapped into the valid
  // range.
  QTest::newRow("huge") << "99999999999999999999999" << 0;
}

void TestConnect::parsePort() {
  QFETCH(QString, text);
  QFETCH(int, port);
  // An empty optional is folded into 0, which is free to mean "no port" because 0 is never an
  // accepted one.
  QCOMPARE(ParsePort(text).value_or(0), port);
}

void TestConnect::badPortKeepsTheDialogOpen() {
  World w;
  ConnectFields f = Defaults();
  // 70000 is here because cut to 16 bits it would be 4464 and look valid. The four clicks share
  // one World, so the checks after the loop cover them all.
  for (const QString& port : QStringList{"", "0", "70000", "6667abc"}) {
    f.Port = port;
    const std::optional<QString> message = frmConnect_cmdConnect_Click(w.C, f);
    QVERIFY(message);
    QCOMPARE(*message, QString("The port must be a number from 1 to 65535."));
  }
  QVERIFY(w.Tcp.Connects.isEmpty());
  // The port is checked before anything is stored, so a refused click leaves the session, the
  // window and the timer as they were.
  QVERIFY(w.S.ServerHost.isEmpty());
  QVERIFY(w.S.Nick.isEmpty());
  QVERIFY(w.Ui.ServerText.isEmpty());
  QCOMPARE(w.Ui.Caption, QString("Zibbet's Chain"));
  QVERIFY(!w.Ui.TimerOn);
}

void TestConnect::emptyRealName() {
  World w;
  ConnectFields f = Defaults();
  f.RealName.clear();
  f.Server = "irc.test";
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, f));
  w.Tcp.RaiseConnected();
  TCP_Connect(w.C);
  // The colon stays even with nothing after it; without it USER would have three parameters
  // instead of four.
  QCOMPARE(w.SendTexts(), QStringList{"USER ploven localhost irc.test :\r\nNICK Zibbet\r\n"});
}

void TestConnect::tlsIsPassedOn() {
  World w;
  ConnectFields f = Defaults();
  f.Port = "6697";
  f.UseTls = true;
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, f));
  QCOMPARE(w.Tcp.Connects.size(), 1);
  QVERIFY(w.Tcp.Connects[0].Tls);
  QCOMPARE(w.Tcp.Connects[0].Port, quint16(6697));
  // The choice is kept in the session as well as handed to the transport.
  QVERIFY(w.S.UseTls);
}

void TestConnect::lineBreaksInFieldsStartNoLine() {
  World w;
  ConnectFields f = Defaults();
  f.Nick = "Zib\r\nQUIT";
  f.RealName = "a\nb";
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, f));
  w.Tcp.RaiseConnected();
  TCP_Connect(w.C);
  // "Zib\r\nQUIT" loses its CR and LF and becomes "ZibQUIT", so the only line ends sent are the
  // two that close USER and NICK.
  QCOMPARE(w.SendTexts(), QStringList{"USER ploven localhost irc.libera.chat :ab\r\nNICK ZibQUIT\r\n"});
  // We go by the nick that was sent, so the server's echo of it is ours.
  QCOMPARE(w.S.Nick, QString("ZibQUIT"));
  QCOMPARE(w.Ui.Caption, QString("irc.libera.chat (ZibQUIT)"));
  // With the nick kept as typed, this JOIN would look like somebody else's and no channel would be
  // opened for it.
  w.Receive({":ZibQUIT!p@h JOIN :#a"});
  QCOMPARE(FindChan(w.S, "#a"), 1);
}

// The last connection ended in the middle of a line; the next one's first
// line stands on its own.
void TestConnect::newConnectionStartsWithAnEmptyBuffer_data() {
  QTest::addColumn<QByteArray>("lastBytes");
  // Left in the buffer, these bytes would run into the next connection's first line and give ":srv
  // NOTICE * :half a liPING :cookie".
  QTest::newRow("unfinished line") << QByteArray(":srv NOTICE * :half a li");
  // Being over the limit without a line end, these bytes make the framer skip input up to the next
  // line feed. If that state outlived the connection, the PING would be swallowed.
  QTest::newRow("over-long line being skipped") << QByteArray(MaxLineBytes + 10, 'x');
}

void TestConnect::newConnectionStartsWithAnEmptyBuffer() {
  QFETCH(QByteArray, lastBytes);
  World w;
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, Defaults()));
  w.Tcp.RaiseConnected();
  TCP_Connect(w.C);
  TCP_DataArrival(w.C, ":srv 001 Zibbet :Welcome\r\n" + lastBytes);
  // The tick handles the finished 001 line, so that only the unfinished bytes are left when the
  // connection closes.
  Timer_Timer(w.C);
  w.Tcp.RaiseClosed();
  TCP_Close(w.C);

  QVERIFY(!frmConnect_cmdConnect_Click(w.C, Defaults()));
  w.Tcp.RaiseConnected();
  TCP_Connect(w.C);
  // Forgets the USER and NICK of the second logon, so the comparison below sees the PONG alone.
  w.ClearRecords();
  TCP_DataArrival(w.C, "PING :cookie\r\n");
  Timer_Timer(w.C);
  QCOMPARE(w.SendTexts(), QStringList{"PONG cookie\r\n"});
  QVERIFY(w.S.Framer.buffered().isEmpty());
  QVERIFY(!w.S.Framer.skippingLongLine());
}

void TestConnect::twoNotRegisteredReplies() {
  World w;
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, Defaults()));
  w.Tcp.RaiseConnected();
  TCP_Connect(w.C);
  w.ClearRecords();
  w.Receive({":srv 451 * :You have not registered", ":srv 451 * :You have not registered"});
  const QString user = "USER ploven localhost irc.libera.chat :Zibbet Chainy\r\n";
  const QString nick = "NICK Zibbet\r\n";
  // Every 451 reply repeats the whole registration, here as separate sends for USER and NICK, so
  // two replies give four entries.
  QCOMPARE(w.SendTexts(), (QStringList{user, nick, user, nick}));
  QVERIFY(w.Ui.ServerText.isEmpty());
}

void TestConnect::connectWhileConnectedIsRefused_data() {
  QTest::addColumn<int>("state");
  QTest::newRow("connecting") << Connection::StateConnecting;
  QTest::newRow("connected") << Connection::StateConnected;
}

void TestConnect::connectWhileConnectedIsRefused() {
  QFETCH(int, state);
  World w;
  // The state is set directly, without a first click, so the session fields are still empty and
  // any trace of "irc.other" in them would come from the refused click.
  w.Tcp.CurrentState = state;
  ConnectFields f = Defaults();
  f.Server = "irc.other";
  QVERIFY(frmConnect_cmdConnect_Click(w.C, f));
  QVERIFY(w.Tcp.Connects.isEmpty());
  QVERIFY(w.S.ServerHost.isEmpty());
  QVERIFY(w.Ui.ServerText.isEmpty());
}

void TestConnect::failedAttemptSaysWhyAndAllowsAnother() {
  World w;
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, Defaults()));
  TCP_Error(w.C, "Connection refused");
  QVERIFY(w.Ui.ServerText.endsWith("Connection failed: Connection refused\r\n"));
  // The handler must close the failed connection itself, since a transport still in the connecting
  // state would refuse the second click below.
  QCOMPARE(w.Tcp.CloseCalls, 1);
  QCOMPARE(w.Ui.Caption, QString("irc.libera.chat (Zibbet)"));
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, Defaults()));
  QCOMPARE(w.Tcp.Connects.size(), 2);
}

void TestConnect::errorOnAnOpenConnectionWaitsForTheClose() {
  World w;
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, Defaults()));
  w.Tcp.RaiseConnected();
  // The click has already stored the nick, so this JOIN counts as our own and opens a channel.
  w.Receive({":Zibbet!z@h JOIN #a"});
  w.ClearRecords();
  TCP_Error(w.C, "Network unreachable");
  QCOMPARE(w.Ui.ServerText, QString("Connection error: Network unreachable\r\n"));
  // On an open connection the error is only reported. Neither the transport nor the channel list
  // is touched, because the cleanup belongs to the close event that follows.
  QCOMPARE(w.Tcp.CloseCalls, 0);
  QCOMPARE(w.S.ChanCount, 1);
}

QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
