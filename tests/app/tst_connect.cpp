/*
 * Drives the Connect path from dialog fields to registration against the fakes of World, with no
 * real socket. A test fills ConnectFields, hands them to connectToServer, then plays the server's
 * part through w.Tcp (connected, data, error, closed) and compares what the fakes and the session
 * recorded. connectToServer returns an optional message: empty means the attempt has started, a
 * text means it was refused. Order matters: registration is sent once RaiseConnected has been
 * called, and ClearRecords goes before the step whose output is to be checked alone.
 */
#include "app/ConnectDefaults.h"
#include "irc/CertificatePin.h"
#include "irc/LineFramer.h"
#include "support/Fakes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The connect dialog's Connect button, registration and connection failures.
class TestConnect : public QObject {
  Q_OBJECT

 private slots:
  void defaults();
  void connectWithDefaults();
  // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row;
  // renaming one of the two breaks the pair.
  void parsePort_data();
  void parsePort();
  void badPortKeepsTheDialogOpen();
  void emptyRealName();
  void tlsIsPassedOn();
  void tlsPinIsPassedOnAndRemembered_data();
  void tlsPinIsPassedOnAndRemembered();
  void lineBreaksInFieldsStartNoLine();
  void newConnectionStartsWithAnEmptyBuffer_data();
  void newConnectionStartsWithAnEmptyBuffer();
  void twoNotRegisteredReplies();
  void connectWhileConnectedIsRefused_data();
  void connectWhileConnectedIsRefused();
  void failedAttemptSaysWhyAndAllowsAnother();
  void errorOnAnOpenConnectionWaitsForTheClose();
  void loginChecks_data();
  void loginChecks();
};

namespace {

// The fields are filled by position, and the first six are texts, so a changed member order in
// ConnectFields would still compile and swap values. Members not listed here, such as the
// fingerprint and the SASL fields, keep their defaults.
ConnectFields Defaults() {
  return {ConnectDefaults::servers().value(0),
          ConnectDefaults::port(),
          ConnectDefaults::nick(),
          ConnectDefaults::realName(),
          ConnectDefaults::userName(),
          ConnectDefaults::hostName(),
          false};
}

}  // namespace

// Other tests spell these defaults out in the lines they expect, such as "USER ploven localhost
// irc.libera.chat", so a changed default has to be changed there too.
void TestConnect::defaults() {
  const QStringList servers = ConnectDefaults::servers();
  QCOMPARE(servers.size(), 4);
  QCOMPARE(servers.value(0), QString("irc.libera.chat"));
  // The server's name is also a middle parameter of the USER line, where a blank would split it in
  // two and shift the real name.
  for (const QString& s : servers) QVERIFY2(!s.isEmpty() && !s.contains(' '), qPrintable(s));
  QCOMPARE(ConnectDefaults::port(), QString("6667"));
  QCOMPARE(ConnectDefaults::nick(), QString("Zibbet"));
  QCOMPARE(ConnectDefaults::realName(), QString("Zibbet Chainy"));
  QCOMPARE(ConnectDefaults::userName(), QString("ploven"));
  QCOMPARE(ConnectDefaults::hostName(), QString("localhost"));
}

void TestConnect::connectWithDefaults() {
  World w;
  QVERIFY(!w.Z.connectToServer(Defaults()));
  QCOMPARE(w.Tcp.Connects.size(), 1);
  QCOMPARE(w.Tcp.Connects[0].Host, QString("irc.libera.chat"));
  QCOMPARE(w.Tcp.Connects[0].Port, quint16(6667));
  QVERIFY(!w.Tcp.Connects[0].Tls);
  QVERIFY(w.Ui.TimerOn);
  QCOMPARE(w.Ui.Caption, QString("irc.libera.chat (Zibbet)"));
  // The text already ends its line and the pane adds a line end of its own, hence the blank line
  // after it.
  QCOMPARE(w.Ui.ServerText, QString("Connecting to irc.libera.chat:6667...\r\n\r\n"));
  QCOMPARE(w.Session.login().host, QString("irc.libera.chat"));
  QCOMPARE(w.Session.login().port, 6667);
  QCOMPARE(w.Session.nick(), QString("Zibbet"));
  QCOMPARE(w.Session.login().realName, QString("Zibbet Chainy"));
  QCOMPARE(w.Session.login().userName, QString("ploven"));
  QCOMPARE(w.Session.login().hostName, QString("localhost"));
  // Everything above is set by the Connect itself; not a byte may go out until the socket reports
  // that it is connected.
  QVERIFY(w.Tcp.Sends.isEmpty());

  w.Tcp.RaiseConnected();
  // Two sends, not three: CAP LS goes alone, USER and NICK go together as one text of two lines.
  QCOMPARE(w.SendTexts(),
           (QStringList{"CAP LS 302\r\n", "USER ploven localhost irc.libera.chat :Zibbet Chainy\r\nNICK Zibbet\r\n"}));
  QCOMPARE(w.Ui.ServerText, QString("Connecting to irc.libera.chat:6667...\r\n\r\n"
                                    "Connected to server.\r\nLogging on as Zibbet.\r\n\r\n"));
}

// No port is written as 0 in the rows. That hides nothing, as 0 is itself outside the valid range
// of 1 to 65535.
void TestConnect::parsePort_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("port");  // 0: no port
  QTest::newRow("default") << "6667" << 6667;
  QTest::newRow("fraction cut off") << "6667.9" << 6667;
  QTest::newRow("point without fraction") << "6697." << 6697;
  QTest::newRow("lowest") << "1" << 1;
  // 40000 is above 32767, so a port held in a signed 16-bit number would turn negative here.
  QTest::newRow("above the 16-bit signed range") << "40000" << 40000;
  QTest::newRow("highest") << "65535" << 65535;
  QTest::newRow("surrounding blanks") << " 7000 " << 7000;
  QTest::newRow("plus sign") << "+7000" << 7000;
  QTest::newRow("too high") << "65536" << 0;
  QTest::newRow("zero") << "0" << 0;
  // The fraction is cut before the range counts: 0.9 becomes 0, which is too low, while 6667.9
  // above becomes 6667.
  QTest::newRow("below one after cutting") << "0.9" << 0;
  QTest::newRow("negative") << "-1" << 0;
  QTest::newRow("negative fraction") << "-0.5" << 0;
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("blank") << " " << 0;
  QTest::newRow("not a number") << "abc" << 0;
  QTest::newRow("trailing garbage") << "6667x" << 0;
  QTest::newRow("two numbers") << "66 67" << 0;
  QTest::newRow("hexadecimal") << "0x1A0B" << 0;
  // Has 23 digits, more than a 64-bit integer can hold, so the overflow itself must end in no port
  // and not in a wrapped number.
  QTest::newRow("huge") << "99999999999999999999999" << 0;
}

void TestConnect::parsePort() {
  QFETCH(QString, text);
  QFETCH(int, port);
  // The leading :: is needed: inside the class the plain name finds this test slot, which takes no
  // arguments, and hides the function under test.
  QCOMPARE(::parsePort(text).value_or(0), port);
}

// One World takes all four refusals, so the checks after the loop show that none of them left a
// trace in the session, the pane, the caption or the timer.
void TestConnect::badPortKeepsTheDialogOpen() {
  World w;
  ConnectFields f = Defaults();
  for (const QString& port : QStringList{"", "0", "70000", "6667abc"}) {
    f.port = port;
    const std::optional<QString> message = w.Z.connectToServer(f);
    QVERIFY(message);
    QCOMPARE(*message, QString("The port must be a number from 1 to 65535."));
  }
  QVERIFY(w.Tcp.Connects.isEmpty());
  QVERIFY(w.Session.login().host.isEmpty());
  QVERIFY(w.Session.nick().isEmpty());
  QVERIFY(w.Ui.ServerText.isEmpty());
  QCOMPARE(w.Ui.Caption, QString("Zibbet's Chain"));
  QVERIFY(!w.Ui.TimerOn);
}

// USER takes four parameters. With an empty real name the colon must still be sent, as it marks
// the last parameter as present but empty.
void TestConnect::emptyRealName() {
  World w;
  ConnectFields f = Defaults();
  f.realName.clear();
  f.server = "irc.test";
  QVERIFY(!w.Z.connectToServer(f));
  w.Tcp.RaiseConnected();
  QCOMPARE(w.SendTexts(), (QStringList{"CAP LS 302\r\n", "USER ploven localhost irc.test :\r\nNICK Zibbet\r\n"}));
}

// The flag has to arrive in two places: the socket's connect call and the login the session keeps.
void TestConnect::tlsIsPassedOn() {
  World w;
  ConnectFields f = Defaults();
  f.port = "6697";
  f.useTls = true;
  QVERIFY(!w.Z.connectToServer(f));
  QCOMPARE(w.Tcp.Connects.size(), 1);
  QVERIFY(w.Tcp.Connects[0].Tls);
  QCOMPARE(w.Tcp.Connects[0].Port, quint16(6697));
  QVERIFY(w.Session.login().tls);
}

void TestConnect::tlsPinIsPassedOnAndRemembered_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");  // null: the Connect is refused
  // 32 bytes in hex, the length of a SHA-256: 0A and 31 times BC, 64 digits with 31 colons between
  // them.
  const QString canonical = "0A" + QString(":BC").repeated(31);
  QTest::newRow("as openssl prints it") << canonical << canonical;
  QTest::newRow("lower case without colons") << "0a" + QString("bc").repeated(31) << canonical;
  QTest::newRow("none") << ""
                        << "";
  // 40 digits are 20 bytes, the length of a SHA-1. The row expects a null text, unlike the empty
  // but non-null one of the row "none".
  QTest::newRow("a SHA-1 fingerprint") << QString(40, 'a') << QString();
  QTest::newRow("a digit short") << canonical.chopped(1) << QString();
}

void TestConnect::tlsPinIsPassedOnAndRemembered() {
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  World w;
  ConnectFields f = Defaults();
  f.tlsFingerprint = typed;
  const std::optional<QString> refusal = w.Z.connectToServer(f);
  // Has to be isNull and not isEmpty: the row "none" keeps an empty text and must connect, without
  // a pin.
  if (kept.isNull()) {
    QVERIFY(refusal);
    QVERIFY2(refusal->contains("no SHA-256 fingerprint"), qPrintable(*refusal));
    QVERIFY(w.Tcp.Connects.isEmpty());
    return;
  }
  QVERIFY(!refusal);
  // The socket gets the pin as parsed bytes, while the remembered fields hold the canonical text,
  // so digits typed in lower case without colons come back as 0A:BC and so on. TLS is off in these
  // fields; the pin is checked and passed on all the same.
  QCOMPARE(w.Tcp.Pin, CertificatePin::parse(kept).value_or(QByteArray()));
  QCOMPARE(w.Z.rememberedFields().tlsFingerprint, kept);
}

// Sent as typed, the nick would end its line after Zib and make QUIT a command of its own. The
// breaks are taken out and the rest is joined: ZibQUIT, and "ab" for the real name.
void TestConnect::lineBreaksInFieldsStartNoLine() {
  World w;
  ConnectFields f = Defaults();
  f.nick = "Zib\r\nQUIT";
  f.realName = "a\nb";
  QVERIFY(!w.Z.connectToServer(f));
  w.Tcp.RaiseConnected();
  QCOMPARE(w.SendTexts(),
           (QStringList{"CAP LS 302\r\n", "USER ploven localhost irc.libera.chat :ab\r\nNICK ZibQUIT\r\n"}));
  // We go by the nick that was sent, so the server's echo of it is ours.
  QCOMPARE(w.Session.nick(), QString("ZibQUIT"));
  QCOMPARE(w.Ui.Caption, QString("irc.libera.chat (ZibQUIT)"));
  // A JOIN under our own nick opens a slot, the first being 1. Had the session kept the nick as
  // typed, this line would be a stranger's.
  w.Receive({":ZibQUIT!p@h JOIN :#a"});
  QCOMPARE(w.Table.find("#a"), 1);
}

// The last connection ended in the middle of a line; the next one's first
// line stands on its own.
void TestConnect::newConnectionStartsWithAnEmptyBuffer_data() {
  QTest::addColumn<QByteArray>("lastBytes");
  QTest::newRow("unfinished line") << QByteArray(":srv NOTICE * :half a li");
  // With no line end in more than MaxLineBytes bytes, the framer drops input until the next line
  // end. This is a state apart from the buffered bytes, so it needs a row of its own.
  QTest::newRow("over-long line being skipped") << QByteArray(MaxLineBytes + 10, 'x');
}

void TestConnect::newConnectionStartsWithAnEmptyBuffer() {
  QFETCH(QByteArray, lastBytes);
  World w;
  QVERIFY(!w.Z.connectToServer(Defaults()));
  w.Tcp.RaiseConnected();
  // The welcome is a whole line and gets handled; lastBytes has no line end and is what the framer
  // still holds at the close.
  w.Tcp.RaiseData(":srv 001 Zibbet :Welcome\r\n" + lastBytes);
  w.Session.drainLines();
  w.Tcp.RaiseClosed();

  QVERIFY(!w.Z.connectToServer(Defaults()));
  w.Tcp.RaiseConnected();
  w.ClearRecords();
  // Left-over state would show here: a kept half line would turn this into ":srv NOTICE * :half a
  // liPING :cookie", and a framer still skipping would swallow it. Either way no PONG would go
  // out.
  w.Tcp.RaiseData("PING :cookie\r\n");
  w.Session.drainLines();
  QCOMPARE(w.SendTexts(), QStringList{"PONG cookie\r\n"});
  QVERIFY(w.Session.framer().buffered().isEmpty());
  QVERIFY(!w.Session.framer().skippingLongLine());
}

// Each 451 makes the session register again, here with USER and NICK as two separate sends and
// without a new CAP LS. The reply itself is not shown in the server pane.
void TestConnect::twoNotRegisteredReplies() {
  World w;
  QVERIFY(!w.Z.connectToServer(Defaults()));
  w.Tcp.RaiseConnected();
  w.ClearRecords();
  w.Receive({":srv 451 * :You have not registered", ":srv 451 * :You have not registered"});
  const QString user = "USER ploven localhost irc.libera.chat :Zibbet Chainy\r\n";
  const QString nick = "NICK Zibbet\r\n";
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
  // The state is set on the fake directly, with no Connect before it. The login is therefore empty
  // at the start, and finding it empty afterwards shows that the refused call wrote nothing.
  w.Tcp.CurrentState = state;
  ConnectFields f = Defaults();
  f.server = "irc.other";
  QVERIFY(w.Z.connectToServer(f));
  QVERIFY(w.Tcp.Connects.isEmpty());
  QVERIFY(w.Session.login().host.isEmpty());
  QVERIFY(w.Ui.ServerText.isEmpty());
}

void TestConnect::failedAttemptSaysWhyAndAllowsAnother() {
  World w;
  QVERIFY(!w.Z.connectToServer(Defaults()));
  // The error comes before RaiseConnected, so it ends the attempt: the socket is closed once, and
  // the second Connect is accepted, which a socket still connecting would not allow.
  w.Tcp.RaiseError("Connection refused");
  QVERIFY(w.Ui.ServerText.endsWith("Connection failed: Connection refused\r\n"));
  QCOMPARE(w.Tcp.CloseCalls, 1);
  // Nothing more is tried: the caption is no server's.
  QCOMPARE(w.Ui.Caption, QString("Zibbet's Chain"));
  QVERIFY(!w.Z.connectToServer(Defaults()));
  QCOMPARE(w.Tcp.Connects.size(), 2);
}

// After RaiseConnected an error is only reported, with other words than a failed attempt. The
// socket is not closed from our side, and the channel's slot stays, since cleaning up is left to
// the close.
void TestConnect::errorOnAnOpenConnectionWaitsForTheClose() {
  World w;
  QVERIFY(!w.Z.connectToServer(Defaults()));
  w.Tcp.RaiseConnected();
  w.Receive({":Zibbet!z@h JOIN #a"});
  w.ClearRecords();
  w.Tcp.RaiseError("Network unreachable");
  QCOMPARE(w.Ui.ServerText, QString("Connection error: Network unreachable\r\n"));
  QCOMPARE(w.Tcp.CloseCalls, 0);
  QCOMPARE(w.Table.count(), 1);
}

void TestConnect::loginChecks_data() {
  QTest::addColumn<QString>("mechanism");
  QTest::addColumn<QString>("account");
  QTest::addColumn<QString>("password");
  // "private" or "open" (others may read it), in a fresh folder; or "".
  QTest::addColumn<QString>("tlsKey");
  // Takes the same kinds as tlsKey: "private", "open" or empty for no file.
  QTest::addColumn<QString>("saslKey");
  // Empty: the connection starts.
  QTest::addColumn<QString>("refusal");
  // 0644 lets group and others read. The rows put a bare file name in for %1, because the
  // temporary folder is not known until loginChecks runs and swaps in the full path.
  const QString exposed =
      "The private key file %1 is open to others (permissions 0644), so it is not used; make it "
      "its owner's alone (chmod 600).";
  QTest::newRow("auto without an account or a certificate") << "auto"
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "The SASL login needs an account name or a client "
                                                               "certificate.";
  QTest::newRow("auto with an account alone") << "auto"
                                              << "goat"
                                              << ""
                                              << ""
                                              << ""
                                              << "The SASL login needs a password.";
  QTest::newRow("auto with an account and a password") << "auto"
                                                       << "goat"
                                                       << "pw"
                                                       << ""
                                                       << ""
                                                       << "";
  // Under auto a key file does in place of the password that the row with an account alone is
  // refused for.
  QTest::newRow("auto with an account and a key") << "auto"
                                                  << "goat"
                                                  << ""
                                                  << ""
                                                  << "private"
                                                  << "";
  // A client certificate is enough by itself: neither account nor password is asked for.
  QTest::newRow("auto with a certificate alone") << "auto"
                                                 << ""
                                                 << ""
                                                 << "private"
                                                 << ""
                                                 << "";
  QTest::newRow("SCRAM without a password") << "SCRAM-SHA-256"
                                            << "goat"
                                            << ""
                                            << ""
                                            << ""
                                            << "The SASL login needs a password.";
  QTest::newRow("ECDSA without a key") << "ECDSA-NIST256P-CHALLENGE"
                                       << "goat"
                                       << ""
                                       << ""
                                       << ""
                                       << "The SASL ECDSA-NIST256P-CHALLENGE login needs an account name and a key "
                                          "file.";
  QTest::newRow("ECDSA key open to others") << "ECDSA-NIST256P-CHALLENGE"
                                            << "goat"
                                            << ""
                                            << ""
                                            << "open" << exposed.arg("sasl.key");
  QTest::newRow("certificate key open to others") << "EXTERNAL"
                                                  << ""
                                                  << ""
                                                  << "open"
                                                  << "" << exposed.arg("tls.key");
}

// What a login needs before it may start, and a private key others can read.
void TestConnect::loginChecks() {
  QFETCH(QString, mechanism);
  QFETCH(QString, account);
  QFETCH(QString, password);
  QFETCH(QString, tlsKey);
  QFETCH(QString, saslKey);
  QFETCH(QString, refusal);
  QTemporaryDir dir;
  // An empty kind makes no file and gives an empty path. The files have no content, and the rows
  // with private keys still connect, so starting a connection depends on the permissions and not
  // on a readable key.
  const auto file = [&](const QString& name, const QString& kind) {
    if (kind.isEmpty()) return QString();
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    // Set explicitly, so that the umask of whoever runs the test does not decide who may read the
    // file.
    f.setPermissions(kind == "open" ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther
                                    : QFile::ReadOwner | QFile::WriteOwner);
    return f.fileName();
  };
  refusal.replace("tls.key", dir.filePath("tls.key")).replace("sasl.key", dir.filePath("sasl.key"));
  World w;
  // An earlier row connects as goat with a password; none kept from there may stand in where a
  // later row expects the missing password to be refused.
  w.Z.passwords().clear();
  ConnectFields f = Defaults();
  f.useTls = true;
  f.saslMechanism = mechanism;
  f.saslUser = account;
  f.saslPassword = password;
  // The certificate is always made private, and only when the row has a key, so the permissions of
  // the key alone decide the outcome.
  if (!tlsKey.isEmpty()) f.clientCertFile = file("tls.pem", "private");
  f.clientKeyFile = file("tls.key", tlsKey);
  f.saslKeyFile = file("sasl.key", saslKey);
  // No message becomes a null text, which compares equal to the empty refusal of the rows that
  // connect.
  QCOMPARE(w.Z.connectToServer(f).value_or(QString()), refusal);
  QCOMPARE(w.Tcp.Connects.size(), refusal.isEmpty() ? 1 : 0);
  if (!refusal.isEmpty()) return;
  // The rows that get this far all ask for auto, and the login keeps it as auto; no mechanism has
  // been chosen yet at this point.
  QCOMPARE(Sasl::name(w.Session.login().sasl.mechanism), mechanism);
  QCOMPARE(w.Session.login().sasl.keyFile, f.saslKeyFile);
  QCOMPARE(w.Session.login().clientKeyFile, f.clientKeyFile);
  // Remembered for the next connect.
  QCOMPARE(w.Z.rememberedFields().saslMechanism, mechanism);
  QCOMPARE(w.Z.rememberedFields().saslKeyFile, f.saslKeyFile);
}

// Runs on a QCoreApplication, so the test needs no display. The moc file is included below because
// the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
