#include "irc/CapNegotiator.h"

#include <QTest>

using Mechanism = CapNegotiator::Mechanism;
Q_DECLARE_METATYPE(CapNegotiator::Settings)

namespace {
const QString Password = QStringLiteral("hunter2-secret");
// base64("zib\0zib\0hunter2-secret")
const QString PlainPayload = QString::fromLatin1(QByteArray("zib\0zib\0hunter2-secret", 22).toBase64());

CapNegotiator::Settings Plain(bool disconnect = false) {
  return {Mechanism::Plain, QStringLiteral("zib"), Password, disconnect};
}
CapNegotiator::Settings External() { return {Mechanism::External, QStringLiteral("zib"), QString(), false}; }
CapNegotiator::Settings NoSasl() { return {}; }

// Splits a server line the way the wire does, without the prefix:
// "CAP * LS * :a b" gives "CAP" and {"*", "LS", "*", "a b"}.
void Split(const QString& line, QString* command, QStringList* params) {
  const qsizetype colon = line.indexOf(QStringLiteral(" :"));
  *params = (colon < 0 ? line : line.left(colon)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (colon >= 0) params->append(line.mid(colon + 2));
  *command = params->takeFirst();
}
}  // namespace

// A negotiator on a clock the test moves, writing all it does into one
// transcript: "> line" for what it sends ("> line [secret]" when secret),
// "loggedIn ACCOUNT", "failed REASON", "finished", "disconnect".
struct CapRig {
  explicit CapRig(const CapNegotiator::Settings& settings) : N(settings, [this] { return Now; }) {
    QObject::connect(&N, &CapNegotiator::sendLine, [this](const QString& line, bool secret) {
      Log.append(QStringLiteral("> ") + line + (secret ? QStringLiteral(" [secret]") : QString()));
    });
    QObject::connect(&N, &CapNegotiator::loggedIn, [this](const QString& a) { Log.append("loggedIn " + a); });
    QObject::connect(&N, &CapNegotiator::failed, [this](const QString& r) { Log.append("failed " + r); });
    QObject::connect(&N, &CapNegotiator::finished, [this] { Log.append("finished"); });
    QObject::connect(&N, &CapNegotiator::disconnectWanted, [this] { Log.append("disconnect"); });
  }

  // "< LINE" feeds a server line, "@MS" moves the clock and ticks.
  void Play(const QStringList& script) {
    for (const QString& step : script) {
      if (step.startsWith('@')) {
        Now = step.mid(1).toLongLong();
        N.tick();
      } else {
        QString command;
        QStringList params;
        Split(step.mid(2), &command, &params);
        N.handle(command, params);
      }
    }
  }

  qint64 Now = 0;
  CapNegotiator N;
  QStringList Log;
};

class TestCapNegotiator : public QObject {
  Q_OBJECT

 private slots:
  void exchanges_data();
  void exchanges();
  void capsAreRequested_data();
  void capsAreRequested();
  void plainPayloadIsChunked_data();
  void plainPayloadIsChunked();
  void linesAfterTheEndAreLeftAlone();
};

void TestCapNegotiator::exchanges_data() {
  QTest::addColumn<CapNegotiator::Settings>("settings");
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("expected");

  // Offers nothing the program uses besides sasl: the login's rows show the
  // login alone (capsAreRequested covers the capabilities before it).
  const QString ls = "< CAP * LS :account-tag sasl=PLAIN,EXTERNAL echo-message";
  const QStringList toChallenge{ls, "< CAP * ACK :sasl", "< AUTHENTICATE +"};
  const QStringList sentToChallenge{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN",
                                    "> AUTHENTICATE " + PlainPayload + " [secret]"};

  QTest::newRow("plain logs in") << Plain()
                                 << toChallenge + QStringList{"< 900 zib zib!u@127.0.0.1 zib :You are now logged in",
                                                              "< 903 zib :SASL authentication successful"}
                                 << sentToChallenge + QStringList{"loggedIn zib", "> CAP END", "finished"};
  QTest::newRow("account named by 900") << Plain()
                                        << toChallenge + QStringList{"< 900 zib zib!u@h zibacct :logged in as zibacct",
                                                                     "< 903 zib :ok"}
                                        << sentToChallenge + QStringList{"loggedIn zibacct", "> CAP END", "finished"};
  QTest::newRow("caps over several lines")
      << Plain()
      << QStringList{"< CAP * LS * :multi-prefix away-notify", "< CAP * LS * :account-tag",
                     "< CAP * LS :sasl=PLAIN server-time", "< CAP * ACK :multi-prefix away-notify server-time",
                     "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix away-notify server-time", "> CAP REQ :sasl",
                     "> AUTHENTICATE PLAIN"};
  QTest::newRow("sasl without a mechanism list")
      << Plain() << QStringList{"< CAP * LS :sasl", "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN"};
  QTest::newRow("external logs in") << External()
                                    << QStringList{ls, "< CAP * ACK :sasl", "< AUTHENTICATE +", "< 903 zib :ok"}
                                    << QStringList{"> CAP LS 302",     "> CAP REQ :sasl", "> AUTHENTICATE EXTERNAL",
                                                   "> AUTHENTICATE +", "loggedIn zib",    "> CAP END",
                                                   "finished"};
  QTest::newRow("already logged in") << Plain() << toChallenge + QStringList{"< 907 zib :already authenticated"}
                                     << sentToChallenge + QStringList{"loggedIn zib", "> CAP END", "finished"};

  QTest::newRow("no login configured") << NoSasl() << QStringList{ls}
                                       << QStringList{"> CAP LS 302", "> CAP END", "finished"};
  QTest::newRow("wrong password")
      << Plain() << toChallenge + QStringList{"< 904 zib :SASL authentication failed"}
      << sentToChallenge +
             QStringList{"failed SASL: PLAIN login as zib failed: SASL authentication failed; not logged in",
                         "> CAP END", "finished"};
  QTest::newRow("wrong password, disconnect")
      << Plain(true) << toChallenge + QStringList{"< 904 zib :SASL authentication failed"}
      << sentToChallenge +
             QStringList{"failed SASL: PLAIN login as zib failed: SASL authentication failed; not logged in",
                         "disconnect"};
  QTest::newRow("mechanism refused with a list")
      << Plain()
      << QStringList{"< CAP * LS :sasl", "< CAP * ACK :sasl", "< 908 zib EXTERNAL :are available SASL mechanisms",
                     "< 904 zib :SASL authentication failed"}
      << QStringList{"> CAP LS 302",
                     "> CAP REQ :sasl",
                     "> AUTHENTICATE PLAIN",
                     "failed SASL: PLAIN login as zib failed (the server offers EXTERNAL): SASL authentication failed; "
                     "not logged in",
                     "> CAP END",
                     "finished"};
  QTest::newRow("too long") << Plain() << toChallenge + QStringList{"< 905 zib :SASL message too long"}
                            << sentToChallenge + QStringList{
                                                     "failed SASL: the login message was too long for the server: SASL "
                                                     "message too long; not logged in",
                                                     "> CAP END", "finished"};
  QTest::newRow("aborted") << Plain() << toChallenge + QStringList{"< 906 zib :SASL authentication aborted"}
                           << sentToChallenge + QStringList{
                                                    "failed SASL: the server aborted the login: SASL "
                                                    "authentication aborted; not logged in",
                                                    "> CAP END", "finished"};
  QTest::newRow("not offered") << Plain()
                               << QStringList{"< CAP * LS :multi-prefix server-time",
                                              "< CAP * ACK :multi-prefix server-time"}
                               << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix server-time",
                                              "failed SASL: the server does not offer it; not logged in", "> CAP END",
                                              "finished"};
  QTest::newRow("not offered, disconnect")
      << Plain(true) << QStringList{"< CAP * LS :multi-prefix", "< CAP * ACK :multi-prefix"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix",
                     "failed SASL: the server does not offer it; not logged in", "disconnect"};
  QTest::newRow("our mechanism not offered")
      << External() << QStringList{"< CAP * LS :sasl=PLAIN"}
      << QStringList{"> CAP LS 302", "failed SASL: the server offers PLAIN, not EXTERNAL; not logged in", "> CAP END",
                     "finished"};
  QTest::newRow("capability refused") << Plain() << QStringList{ls, "< CAP * NAK :sasl"}
                                      << QStringList{"> CAP LS 302", "> CAP REQ :sasl",
                                                     "failed SASL: the server refused the sasl capability; not "
                                                     "logged in",
                                                     "> CAP END", "finished"};
  QTest::newRow("no password configured")
      << CapNegotiator::Settings{Mechanism::Plain, "zib", "", false} << QStringList{ls}
      << QStringList{"> CAP LS 302", "failed SASL: PLAIN needs an account name and a password; not logged in",
                     "> CAP END", "finished"};

  // Servers without capabilities.
  QTest::newRow("registered without CAP")
      << NoSasl() << QStringList{"< 001 zib :Welcome"} << QStringList{"> CAP LS 302", "finished"};
  QTest::newRow("registered without CAP, login wanted")
      << Plain() << QStringList{"< 001 zib :Welcome"}
      << QStringList{"> CAP LS 302", "failed SASL: the server does not support capability negotiation; not logged in",
                     "finished"};
  QTest::newRow("CAP unknown") << NoSasl() << QStringList{"< 421 * CAP :Unknown command"}
                               << QStringList{"> CAP LS 302", "finished"};
  QTest::newRow("CAP before registration refused")
      << Plain(true) << QStringList{"< 451 * CAP :You have not registered"}
      << QStringList{"> CAP LS 302", "failed SASL: the server does not support capability negotiation; not logged in",
                     "disconnect"};
  QTest::newRow("other unknown command is not ours")
      << NoSasl() << QStringList{"< 421 zib FOO :Unknown command"} << QStringList{"> CAP LS 302"};

  // A login's results count only while our AUTHENTICATE waits for them.
  const QString claim = "< 900 zib zib!u@h evilacct :You are now logged in as evilacct";
  QTest::newRow("a login claimed before we asked")
      << Plain()
      << QStringList{claim,
                     "< 907 zib :already authenticated",
                     "< 903 zib :SASL authentication successful",
                     ls,
                     "< CAP * ACK :sasl",
                     "< AUTHENTICATE +",
                     "< 903 zib :ok"}
      << sentToChallenge + QStringList{"loggedIn zib", "> CAP END", "finished"};
  QTest::newRow("a login claimed while the capability is asked for")
      << Plain() << QStringList{ls, claim, "< 907 zib :already authenticated", "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN"};
  QTest::newRow("a failure before we asked")
      << Plain()
      << QStringList{"< 908 zib EXTERNAL :are available", "< 904 zib :SASL authentication failed", "< 906 zib :aborted",
                     "< 421 zib AUTHENTICATE :Unknown command", ls}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl"};

  // A capability list may not go on for ever.
  QStringList endless, justFits;
  for (int i = 1; i <= CapNegotiator::MaxLsLines; ++i) {
    endless.append(QStringLiteral("< CAP * LS * :cap%1 sasl=PLAIN").arg(i));
    justFits.append(
        QStringLiteral("< CAP * LS %1:cap%2 sasl=PLAIN").arg(i < CapNegotiator::MaxLsLines ? "* " : "").arg(i));
  }
  endless.append("< CAP * LS * :one-too-many");
  const QString tooLong = QStringLiteral(
                              "failed SASL: the server's capability list is too long (over %1 lines or %2 characters); "
                              "not logged in")
                              .arg(CapNegotiator::MaxLsLines)
                              .arg(CapNegotiator::MaxOfferedChars);
  QTest::newRow("LS lines without end") << Plain() << endless + QStringList{"< CAP * ACK :sasl"}
                                        << QStringList{"> CAP LS 302", tooLong, "> CAP END", "finished"};
  QTest::newRow("LS lines without end, disconnect")
      << Plain(true) << endless << QStringList{"> CAP LS 302", tooLong, "disconnect"};
  QTest::newRow("LS lines without end, no login")
      << NoSasl() << endless
      << QStringList{"> CAP LS 302",
                     QStringLiteral("failed Capability negotiation ended: the server's capability list is too long "
                                    "(over %1 lines or %2 characters).")
                         .arg(CapNegotiator::MaxLsLines)
                         .arg(CapNegotiator::MaxOfferedChars),
                     "> CAP END", "finished"};
  QTest::newRow("as many LS lines as allowed") << Plain() << justFits << QStringList{"> CAP LS 302", "> CAP REQ :sasl"};
  QStringList huge;
  for (int i = 0; i < 2000; ++i) huge.append(QStringLiteral("capability-%1").arg(i));
  QTest::newRow("one LS line of too many capabilities")
      << Plain() << QStringList{"< CAP * LS :sasl " + huge.join(' ')}
      << QStringList{"> CAP LS 302", tooLong, "> CAP END", "finished"};

  // Silence.
  QTest::newRow("no answer to CAP LS") << NoSasl() << QStringList{"@14999", "@15000"}
                                       << QStringList{"> CAP LS 302", "> CAP END", "finished"};
  QTest::newRow("no answer to CAP LS, login wanted")
      << Plain() << QStringList{"@15000"}
      << QStringList{"> CAP LS 302", "failed SASL: no answer to CAP LS within 15 s; not logged in", "> CAP END",
                     "finished"};
  QTest::newRow("no answer to CAP REQ") << Plain() << QStringList{"@1000", ls, "@15999", "@16000"}
                                        << QStringList{
                                               "> CAP LS 302", "> CAP REQ :sasl",
                                               "failed SASL: no answer from the server within 15 s; not logged in",
                                               "> CAP END", "finished"};
  QTest::newRow("an answer after the wait is too late")
      << Plain() << QStringList{"@20000", ls, "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "failed SASL: no answer to CAP LS within 15 s; not logged in", "> CAP END",
                     "finished"};
  // Each answer restarts the wait; a silent login is aborted first.
  QTest::newRow("no answer to the login")
      << Plain() << QStringList{ls, "@10000", "< CAP * ACK :sasl", "@20000", "< AUTHENTICATE +", "@34999", "@35000"}
      << sentToChallenge + QStringList{"> AUTHENTICATE *",
                                       "failed SASL: no answer from the server within 15 s; not logged in", "> CAP END",
                                       "finished"};
  QTest::newRow("no challenge, disconnect")
      << Plain(true) << QStringList{ls, "< CAP * ACK :sasl", "@15000"}
      << QStringList{"> CAP LS 302",
                     "> CAP REQ :sasl",
                     "> AUTHENTICATE PLAIN",
                     "> AUTHENTICATE *",
                     "failed SASL: no answer from the server within 15 s; not logged in",
                     "disconnect"};
  QTest::newRow("registered in the middle of the login")
      << Plain() << QStringList{ls, "< CAP * ACK :sasl", "< 001 zib :Welcome"}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN",
                     "failed SASL: the server completed registration before the login; not logged in", "finished"};
}

void TestCapNegotiator::exchanges() {
  QFETCH(CapNegotiator::Settings, settings);
  QFETCH(QStringList, script);
  QFETCH(QStringList, expected);
  CapRig rig(settings);
  rig.N.start();
  rig.Play(script);
  QCOMPARE(rig.Log, expected);
  QCOMPARE(rig.N.isFinished(), expected.contains("finished") || expected.contains("disconnect"));
  QCOMPARE(rig.N.isLoggedIn(), bool(expected.filter(QRegularExpression("^loggedIn ")).size()));
  // The password, plain or encoded, is only ever in lines marked secret.
  for (const QString& entry : rig.Log) {
    if (entry.endsWith(" [secret]")) continue;
    QVERIFY2(!entry.contains(Password) && !entry.contains(PlainPayload), qPrintable(entry));
  }
}

// The capabilities the program uses are asked for at every registration,
// login or not; CAP END follows at once without a login, and their answer is
// awaited before one.
void TestCapNegotiator::capsAreRequested_data() {
  QTest::addColumn<CapNegotiator::Settings>("settings");
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<QStringList>("listed");

  const QString all =
      "multi-prefix away-notify account-notify extended-join server-time message-tags chghost cap-notify batch "
      "userhost-in-names setname invite-notify";
  QTest::newRow("every one the program uses, in its order")
      << NoSasl()
      << QStringList{"< CAP * LS :invite-notify setname userhost-in-names batch cap-notify chghost message-tags "
                     "server-time extended-join account-notify away-notify multi-prefix"}
      << QStringList{"> CAP LS 302", "> CAP REQ :" + all, "> CAP END", "finished"}
      << QStringList{"invite-notify", "setname", "userhost-in-names", "batch", "cap-notify", "chghost", "message-tags",
                     "server-time", "extended-join", "account-notify", "away-notify", "multi-prefix"};
  QTest::newRow("only what is offered and used; values kept")
      << NoSasl() << QStringList{"< CAP * LS :sts=port=6697,duration=60 multi-prefix echo-message sasl=PLAIN"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix", "> CAP END", "finished"}
      << QStringList{"sts=port=6697,duration=60", "multi-prefix", "echo-message", "sasl=PLAIN"};
  QTest::newRow("nothing used offered") << NoSasl() << QStringList{"< CAP * LS :echo-message sasl=PLAIN"}
                                        << QStringList{"> CAP LS 302", "> CAP END", "finished"}
                                        << QStringList{"echo-message", "sasl=PLAIN"};
  QTest::newRow("an empty offer") << NoSasl() << QStringList{"< CAP * LS :"}
                                  << QStringList{"> CAP LS 302", "> CAP END", "finished"} << QStringList{};
  QTest::newRow("a list over several lines is asked for once whole")
      << NoSasl()
      << QStringList{"< CAP * LS * :multi-prefix", "< CAP * LS * :echo-message away-notify", "< CAP * LS :server-time"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix away-notify server-time", "> CAP END", "finished"}
      << QStringList{"multi-prefix", "echo-message", "away-notify", "server-time"};
  QTest::newRow("an answer over several lines ends with its last")
      << Plain()
      << QStringList{"< CAP * LS :multi-prefix away-notify sasl", "< CAP * ACK * :multi-prefix",
                     "< CAP * ACK :away-notify"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix away-notify", "> CAP REQ :sasl"}
      << QStringList{"multi-prefix", "away-notify", "sasl"};
  QTest::newRow("then the login") << Plain()
                                  << QStringList{"< CAP * LS :multi-prefix sasl=PLAIN,EXTERNAL server-time",
                                                 "< CAP * ACK :multi-prefix server-time", "< CAP * ACK :sasl"}
                                  << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix server-time",
                                                 "> CAP REQ :sasl", "> AUTHENTICATE PLAIN"}
                                  << QStringList{"multi-prefix", "sasl=PLAIN,EXTERNAL", "server-time"};
  QTest::newRow("their refusal is no refusal of sasl")
      << Plain() << QStringList{"< CAP * LS :multi-prefix sasl", "< CAP * NAK :multi-prefix", "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN"}
      << QStringList{"multi-prefix", "sasl"};
  QTest::newRow("the login is not started before their answer")
      << Plain() << QStringList{"< CAP * LS :multi-prefix sasl", "< AUTHENTICATE +", "< 903 zib :ok"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix"} << QStringList{"multi-prefix", "sasl"};
  QTest::newRow("no answer to them, login wanted")
      << Plain() << QStringList{"< CAP * LS :multi-prefix sasl", "@15000"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix",
                     "failed SASL: no answer to CAP REQ within 15 s; not logged in", "> CAP END", "finished"}
      << QStringList{"multi-prefix", "sasl"};
  QTest::newRow("registered while they are asked for")
      << Plain() << QStringList{"< CAP * LS :multi-prefix sasl", "< 001 zib :Welcome"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix",
                     "failed SASL: the server completed registration before the login; not logged in", "finished"}
      << QStringList{"multi-prefix", "sasl"};
}

void TestCapNegotiator::capsAreRequested() {
  QFETCH(CapNegotiator::Settings, settings);
  QFETCH(QStringList, script);
  QFETCH(QStringList, expected);
  QFETCH(QStringList, listed);
  CapRig rig(settings);
  QList<QStringList> lists;
  QObject::connect(&rig.N, &CapNegotiator::capsListed, [&lists](const QStringList& caps) { lists.append(caps); });
  rig.N.start();
  rig.Play(script);
  QCOMPARE(rig.Log, expected);
  QCOMPARE(lists, QList<QStringList>{listed});
}

void TestCapNegotiator::plainPayloadIsChunked_data() {
  QTest::addColumn<int>("passwordLength");
  QTest::addColumn<QList<int>>("chunks");
  // "zib\0zib\0" and the password: base64 is 4 characters per 3 bytes.
  QTest::newRow("just under one line") << 289 << QList<int>{396};
  QTest::newRow("exactly one line") << 292 << QList<int>{400, 0};
  QTest::newRow("just over one line") << 293 << QList<int>{400, 4};
  QTest::newRow("exactly two lines") << 592 << QList<int>{400, 400, 0};
}

void TestCapNegotiator::plainPayloadIsChunked() {
  QFETCH(int, passwordLength);
  QFETCH(QList<int>, chunks);
  const QString password(passwordLength, QLatin1Char('p'));
  CapRig rig({Mechanism::Plain, "zib", password, false});
  rig.N.start();
  rig.Play({"< CAP * LS :sasl=PLAIN", "< CAP * ACK :sasl", "< AUTHENTICATE +"});
  const QStringList sent = rig.Log.mid(3);
  QCOMPARE(sent.size(), chunks.size());
  QByteArray joined;
  for (int i = 0; i < chunks.size(); ++i) {
    const QString& line = sent[i];
    QVERIFY2(line.startsWith("> AUTHENTICATE "), qPrintable(line));
    if (chunks[i] == 0) {
      // Closing a message that filled its last line; nothing secret in it.
      QCOMPARE(line, QStringLiteral("> AUTHENTICATE +"));
      continue;
    }
    QVERIFY(line.endsWith(" [secret]"));
    const QString data = line.mid(15).chopped(9);
    QCOMPARE(data.size(), chunks[i]);
    joined += data.toLatin1();
  }
  QCOMPARE(QByteArray::fromBase64(joined), QByteArray("zib\0zib\0", 8) + password.toLatin1());
}

void TestCapNegotiator::linesAfterTheEndAreLeftAlone() {
  CapRig rig(Plain());
  QVERIFY(!rig.N.handle("CAP", {"*", "LS", "sasl"}));  // before start()
  rig.N.start();
  rig.Play({"< CAP * LS :sasl", "< CAP * ACK :sasl", "< AUTHENTICATE +", "< 903 zib :ok"});
  const QStringList before = rig.Log;
  QVERIFY(!rig.N.handle("AUTHENTICATE", {"+"}));
  QVERIFY(!rig.N.handle("904", {"zib", "failed"}));
  QVERIFY(!rig.N.handle("001", {"zib", "Welcome"}));
  rig.Play({"@100000"});
  rig.N.start();
  QCOMPARE(rig.Log, before);
  QVERIFY(rig.N.isLoggedIn());
  QCOMPARE(rig.N.account(), QStringLiteral("zib"));
  QVERIFY(rig.N.offered().contains("sasl"));
}

QTEST_GUILESS_MAIN(TestCapNegotiator)
#include "tst_capnegotiator.moc"
