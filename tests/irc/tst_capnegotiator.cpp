/*
 * Runs the capability negotiation and the SASL login against scripted servers, with no network and
 * a clock set by hand. Most tests are tables: a row pairs login settings and a script with the
 * transcript they must produce. CapRig plays the script into a CapNegotiator and writes the
 * signals it emits into Log in their order, and the test compares the two lists whole, so an extra
 * line fails as a missing one does. Each row gets a fresh rig; the rows share just the key files,
 * which initTestCase must have made before the mechanisms rows are built.
 */
#include "irc/CapNegotiator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Mechanism = CapNegotiator::Mechanism;
// Lets Settings be a column of a test table: addColumn() and QFETCH carry their values by meta
// type.
Q_DECLARE_METATYPE(CapNegotiator::Settings)

namespace {
// PlainPayload spells this password out again together with its byte count: 3 + 1 + 3 + 1 + 14 =
// 22. Changing one means changing the other, or Run() looks for a payload that is not sent.
const QString Password = QStringLiteral("hunter2-secret");
// base64("zib\0zib\0hunter2-secret")
const QString PlainPayload = QString::fromLatin1(QByteArray("zib\0zib\0hunter2-secret", 22).toBase64());

// With disconnect set, a failed login ends in "disconnect" in place of "> CAP END" and "finished".
CapNegotiator::Settings Plain(bool disconnect = false) {
  return {Mechanism::Plain, QStringLiteral("zib"), Password, disconnect};
}
// No password here: EXTERNAL sends an empty answer, and the account name serves for what is
// reported.
CapNegotiator::Settings External() { return {Mechanism::External, QStringLiteral("zib"), QString(), false}; }
// Default settings mean that no login is wanted, so the negotiation covers the capabilities alone.
CapNegotiator::Settings NoSasl() { return {}; }
// An empty password, an empty keyFile or a false cert each take the mechanisms that need them out
// of the choice.
CapNegotiator::Settings Auto(const QString& password, const QString& keyFile = {}, bool cert = false) {
  return {Mechanism::Auto, QStringLiteral("zib"), password, false, keyFile, cert};
}

// Takes bytes, not a QString, because PLAIN messages contain NULs. Those callers pass the length
// explicitly, as a bare literal would end at its first NUL.
QString B64(const QByteArray& message) { return QString::fromLatin1(message.toBase64()); }

// RFC 7677's worked example of SCRAM-SHA-256.
const QByteArray ClientNonce = "rOprNGfwEbeRWgbNEkqO";
// Its nonce is ClientNonce, which CapRig makes the negotiator produce. Without that fixed nonce
// the proof and signature below would not match.
const QByteArray ClientFirst = "n,,n=user,r=rOprNGfwEbeRWgbNEkqO";
// The nonce must begin with the client's own; the server adds its part after it. The salt and the
// 4096 iterations go into the proof of ClientFinal.
const QByteArray ServerFirst = "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
// The value of c is base64 of "n,,", the opening of ClientFirst, and r repeats the server's whole
// nonce. The proof p holds for the password "pencil" alone, so the scram rows must log in with
// that.
const QByteArray ClientFinal =
    "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
// The server's own proof that it knows the password. The negotiator has to check it before it
// believes a 903.
const QByteArray ServerFinal = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

// Splits a server line the way the wire does, without the prefix:
// "CAP * LS * :a b" gives "CAP" and {"*", "LS", "*", "a b"}.
void Split(const QString& line, QString* command, QStringList* params) {
  // The first space and colon together start the last parameter, which may hold spaces. A colon
  // inside a word, as in a fingerprint or an address, does not split.
  const qsizetype colon = line.indexOf(QStringLiteral(" :"));
  *params = (colon < 0 ? line : line.left(colon)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Appended after the split, so that SkipEmptyParts cannot drop it when it is empty: "CAP * LS :"
  // gives {"*", "LS", ""}, which the empty offer row needs.
  if (colon >= 0) params->append(line.mid(colon + 2));
  *command = params->takeFirst();
}
}  // namespace

// A negotiator on a clock the test moves, writing all it does into one
// transcript: "> line" for what it sends ("> line [secret]" when secret),
// "loggedIn ACCOUNT", "failed REASON", "notice TEXT", "finished",
// "disconnect". Its random bytes make RFC 7677's client nonce.
struct CapRig {
  // The negotiator gets a function, not a time, so each later change of Now is seen without
  // telling it.
  explicit CapRig(const CapNegotiator::Settings& settings) : N(settings, [this] { return Now; }) {
    // Ignores the number of bytes asked for. The 20 characters of ClientNonce decode to 15 bytes
    // with no padding, so encoding them again gives exactly the nonce of the example.
    N.setRandomBytes([](int) { return QByteArray::fromBase64(ClientNonce); });
    QObject::connect(&N, &CapNegotiator::notice, [this](const QString& t) { Log.append("notice " + t); });
    // The suffix turns the secret flag into text, so a row's expected list checks the flag along
    // with the line. Run() relies on the same suffix to skip marked entries.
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
    // Unlike a session, the rig ticks on "@" steps alone. A server line is handled at the last
    // time set, and a wait that has run out shows at the next "@" step.
    for (const QString& step : script) {
      if (step.startsWith('@')) {
        Now = step.mid(1).toLongLong();
        N.tick();
      } else {
        QString command;
        QStringList params;
        Split(step.mid(2), &command, &params);
        // The result of handle() is dropped here; linesAfterTheEndAreLeftAlone looks at it
        // directly.
        N.handle(command, params);
      }
    }
  }

  // Declared before N so that the clock has a value from the moment the negotiator is constructed.
  qint64 Now = 0;
  CapNegotiator N;
  QStringList Log;
};

// Qt Test fills a table from the slot with the same name and _data, then calls the test once for
// each row.
class TestCapNegotiator : public QObject {
  Q_OBJECT

 private slots:
  void exchanges_data();
  void exchanges();
  // Runs before the other slots, wherever it is declared. mechanisms_data depends on that: it
  // copies m_key and m_openKey into its rows, and they would still be empty.
  void initTestCase();
  void mechanisms_data();
  void mechanisms();
  void capsAreRequested_data();
  void capsAreRequested();
  void plainPayloadIsChunked_data();
  void plainPayloadIsChunked();
  void linesAfterTheEndAreLeftAlone();

 private:
  // Columns and Run serve both exchanges and mechanisms. As private non-slots they are not taken
  // for tests.
  static void Columns();
  static void Run();
  // Removes the directory and both keys when the test object goes.
  QTemporaryDir m_dir;
  // A P-256 key as openssl ecparam writes it, mode 0600; its twin 0644.
  QString m_key;
  // Holds the same key as m_key, so a different outcome can come from the permissions alone.
  QString m_openKey;
};

// The names must match those QFETCH uses in Run().
void TestCapNegotiator::Columns() {
  QTest::addColumn<CapNegotiator::Settings>("settings");
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("expected");
}

void TestCapNegotiator::initTestCase() {
  m_key = m_dir.filePath("sasl.key");
  m_openKey = m_dir.filePath("open.key");
  // Needs the openssl program in the path. If it cannot be started or fails, the comparison fails,
  // and with initTestCase failed Qt Test runs none of the tests.
  QCOMPARE(QProcess::execute("openssl", {"ecparam", "-genkey", "-name", "prime256v1", "-out", m_key}), 0);
  // Set explicitly, so that neither openssl nor the umask decides it: a key that others can read
  // is refused, and the ECDSA rows would then fall to another mechanism.
  QVERIFY(QFile::setPermissions(m_key, QFile::ReadOwner | QFile::WriteOwner));
  QVERIFY(QFile::copy(m_key, m_openKey));
  // Read permission for group and others makes it 0644, the mode the refusal's text names.
  QVERIFY(QFile::setPermissions(m_openKey, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
}

// SCRAM-SHA-256 as RFC 7677 shows it, and the mechanisms auto chooses.
void TestCapNegotiator::mechanisms_data() {
  Columns();
  // Account and password of the published example; the messages above fit no others.
  const CapNegotiator::Settings scram{Mechanism::ScramSha256, "user", "pencil", false};
  // The server's side up to its first SCRAM message. A row adds what the server says once it has
  // our proof.
  const QStringList toScram{"< CAP * LS :sasl=SCRAM-SHA-256", "< CAP * ACK :sasl", "< AUTHENTICATE +",
                            "< AUTHENTICATE " + B64(ServerFirst)};
  // The matching lines of ours. The first message carries a name and a nonce and is not secret;
  // the final one carries the proof made from the password and is.
  const QStringList sentToScram{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE SCRAM-SHA-256",
                                "> AUTHENTICATE " + B64(ClientFirst),
                                "> AUTHENTICATE " + B64(ClientFinal) + " [secret]"};
  // A right signature is answered with an empty message, "+". 900 and 903 together give one
  // loggedIn, not two.
  QTest::newRow("scram logs in with RFC 7677's messages")
      << scram
      << toScram + QStringList{"< AUTHENTICATE " + B64(ServerFinal), "< 900 user u!u@h user :logged in",
                               "< 903 user :SASL authentication successful"}
      << sentToScram + QStringList{"> AUTHENTICATE +", "loggedIn user", "> CAP END", "finished"};
  // Index 5 is the fourth character after "v=", an "i" in the example. The text remains valid
  // base64 of the same length, so the row tests the comparison of signatures and not the decoding.
  QByteArray tampered = ServerFinal;
  tampered[5] = 'S';
  const QString wrongSignature =
      "failed SASL: the server's SCRAM-SHA-256 signature is wrong, so it does not know the "
      "password and is not the server it claims to be; not logged in";
  // The exchange is aborted with "*", and the 903 that follows must not turn it into a login.
  QTest::newRow("scram server signature tampered")
      << scram << toScram + QStringList{"< AUTHENTICATE " + B64(tampered), "< 903 user :SASL authentication successful"}
      << sentToScram + QStringList{"> AUTHENTICATE *", wrongSignature, "> CAP END", "finished"};
  // Offered PLAIN too, the password still goes nowhere after a wrong
  // signature.
  CapNegotiator::Settings autoScram = scram;
  // Same account and password, but now the negotiator may choose, and so could fall back to PLAIN.
  autoScram.mechanism = Mechanism::Auto;
  // The 904 and the new "+" are what would lead auto on to PLAIN after an ordinary refusal. Here
  // they must bring nothing, because PLAIN would hand the password itself to a server that failed
  // to prove it knows it.
  QTest::newRow("scram server signature tampered, PLAIN offered")
      << autoScram
      << QStringList{"< CAP * LS :sasl=PLAIN,SCRAM-SHA-256",
                     "< CAP * ACK :sasl",
                     "< AUTHENTICATE +",
                     "< AUTHENTICATE " + B64(ServerFirst),
                     "< AUTHENTICATE " + B64(tampered),
                     "< 904 user :SASL authentication failed",
                     "< AUTHENTICATE +"}
      << sentToScram + QStringList{"> AUTHENTICATE *", wrongSignature, "> CAP END", "finished"};
  // The server skips its signature and goes straight to 903. There is nothing left to abort, so no
  // "*" is sent, but the success is reported as a failure.
  QTest::newRow("scram success claimed without the server's signature")
      << scram << toScram + QStringList{"< 903 user :SASL authentication successful"}
      << sentToScram + QStringList{
                           "failed SASL: the server claimed a SCRAM-SHA-256 login without proving that it "
                           "knows the password; not logged in",
                           "> CAP END", "finished"};
  // The nonce does not start with ours, so the exchange ends before the final message: no proof
  // made from the password goes out to be tried against guesses.
  QTest::newRow("scram nonce not ours")
      << scram
      << QStringList{"< CAP * LS :sasl=SCRAM-SHA-256", "< CAP * ACK :sasl", "< AUTHENTICATE +",
                     "< AUTHENTICATE " + B64("r=someoneelse123,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096")}
      << QStringList{"> CAP LS 302",
                     "> CAP REQ :sasl",
                     "> AUTHENTICATE SCRAM-SHA-256",
                     "> AUTHENTICATE " + B64(ClientFirst),
                     "> AUTHENTICATE *",
                     "failed SASL: the server's first SCRAM-SHA-256 message is not an answer to ours; not logged in",
                     "> CAP END",
                     "finished"};
  // A message starting with "e=" is the server's error; the words after it go into the reason
  // shown.
  QTest::newRow("scram refused by the server")
      << scram << toScram + QStringList{"< AUTHENTICATE " + B64("e=invalid-proof")}
      << sentToScram + QStringList{"> AUTHENTICATE *",
                                   "failed SASL: the server refused the SCRAM-SHA-256 login: invalid-proof; not "
                                   "logged in",
                                   "> CAP END", "finished"};

  // What auto tries, strongest first, among what the server offers.
  const QString ls = "< CAP * LS :sasl=PLAIN,EXTERNAL,SCRAM-SHA-256,ECDSA-NIST256P-CHALLENGE";
  // The list above names PLAIN first, so the order tried is the program's own: EXTERNAL,
  // ECDSA-NIST256P-CHALLENGE, SCRAM-SHA-256, PLAIN. Each takes part only if the login has what it
  // needs: a certificate, a key file or a password. Several rows stop right after the choice, and
  // Run() then expects a negotiation that is still open.
  const QStringList start{"> CAP LS 302", "> CAP REQ :sasl"};
  const QString ack = "< CAP * ACK :sasl";
  QTest::newRow("auto with a password takes SCRAM over PLAIN")
      << Auto("pw") << QStringList{ls, ack} << start + QStringList{"> AUTHENTICATE SCRAM-SHA-256"};
  // EXTERNAL is offered too, but without a certificate it does not count, and PLAIN is what the
  // two sides share.
  QTest::newRow("auto with a password, only PLAIN offered")
      << Auto("pw") << QStringList{"< CAP * LS :sasl=PLAIN,EXTERNAL", ack}
      << start + QStringList{"> AUTHENTICATE PLAIN"};
  // All three means are there, so this row shows that the certificate comes before the key and the
  // password.
  QTest::newRow("auto with a certificate takes EXTERNAL")
      << Auto("pw", m_key, true) << QStringList{ls, ack} << start + QStringList{"> AUTHENTICATE EXTERNAL"};
  // The first ECDSA message is the account name alone, which is not marked secret.
  QTest::newRow("auto with a key takes ECDSA")
      << Auto("pw", m_key) << QStringList{ls, ack, "< AUTHENTICATE +"}
      << start + QStringList{"> AUTHENTICATE ECDSA-NIST256P-CHALLENGE", "> AUTHENTICATE " + B64("zib")};
  // Nothing is shared, so no AUTHENTICATE is sent. The reason names both sides' mechanisms; ours
  // lacks ECDSA because no key file is set.
  QTest::newRow("auto without a certificate leaves EXTERNAL out")
      << Auto("pw") << QStringList{"< CAP * LS :sasl=EXTERNAL", ack}
      << start + QStringList{
                     "failed SASL: the server offers EXTERNAL; this login can use SCRAM-SHA-256,PLAIN; not "
                     "logged in",
                     "> CAP END", "finished"};
  // An ordinary refusal gives a notice, not a failure, and the next mechanism starts under the
  // same capability without another CAP REQ. The account reported is the configured one, as no 900
  // names another.
  QTest::newRow("auto falls to the next on 904")
      << Auto("pw")
      << QStringList{ls, ack, "< 904 zib :SASL authentication failed", "< AUTHENTICATE +", "< 903 zib :ok"}
      << start +
             QStringList{"> AUTHENTICATE SCRAM-SHA-256",
                         "notice SASL: SCRAM-SHA-256 login as zib failed: SASL authentication failed; trying PLAIN.",
                         "> AUTHENTICATE PLAIN",
                         "> AUTHENTICATE " + B64(QByteArray("zib\0zib\0pw", 10)) + " [secret]",
                         "loggedIn zib",
                         "> CAP END",
                         "finished"};
  // With a bare "sasl" all of our mechanisms are possible, so the strongest is tried. The 908 then
  // narrows the rest to PLAIN, and ECDSA and SCRAM are passed over although their key and password
  // are set.
  QTest::newRow("auto without a list, 908 names what is left")
      << Auto("pw", m_key, true)
      << QStringList{"< CAP * LS :sasl", ack, "< 908 zib PLAIN :are available SASL mechanisms",
                     "< 904 zib :SASL authentication failed"}
      << start + QStringList{"> AUTHENTICATE EXTERNAL",
                             "notice SASL: EXTERNAL login as zib failed (the server offers PLAIN): SASL authentication "
                             "failed; trying PLAIN.",
                             "> AUTHENTICATE PLAIN"};
  // With no mechanism left the same 904 becomes the failure, and there is no notice before it.
  QTest::newRow("auto, the last one refused")
      << Auto("pw") << QStringList{"< CAP * LS :sasl=PLAIN", ack, "< 904 zib :SASL authentication failed"}
      << start + QStringList{"> AUTHENTICATE PLAIN",
                             "failed SASL: PLAIN login as zib failed: SASL authentication failed; not logged in",
                             "> CAP END", "finished"};
  // The key file is looked at before the mechanism is named to the server, so no AUTHENTICATE for
  // ECDSA appears. An unusable key costs one mechanism, not the login.
  QTest::newRow("auto with a key open to others")
      << Auto("pw", m_openKey) << QStringList{"< CAP * LS :sasl=PLAIN,ECDSA-NIST256P-CHALLENGE", ack}
      << start + QStringList{"notice SASL: ECDSA-NIST256P-CHALLENGE cannot be used: the private key file " + m_openKey +
                                 " is open to others (permissions 0644), so it is not used; make it its owner's alone "
                                 "(chmod 600); trying PLAIN.",
                             "> AUTHENTICATE PLAIN"};
  // Each step answered in time, but one mechanism after another.
  QTest::newRow("auto takes no longer than MaxExchangeMs")
      << Auto("pw", m_key, true)
      << QStringList{ls,
                     "@14000",
                     ack,
                     "@28000",
                     "< 904 zib :failed",
                     "@42000",
                     "< AUTHENTICATE +",
                     "@56000",
                     "< 904 zib :failed",
                     "@70000",
                     "< AUTHENTICATE +",
                     "@74999",
                     "@75000"}
      << start + QStringList{"> AUTHENTICATE EXTERNAL",
                             "notice SASL: EXTERNAL login as zib failed: failed; trying ECDSA-NIST256P-CHALLENGE.",
                             "> AUTHENTICATE ECDSA-NIST256P-CHALLENGE",
                             "> AUTHENTICATE " + B64("zib"),
                             "notice SASL: ECDSA-NIST256P-CHALLENGE login as zib failed: failed; trying SCRAM-SHA-256.",
                             "> AUTHENTICATE SCRAM-SHA-256",
                             "> AUTHENTICATE " + B64("n,,n=zib,r=" + ClientNonce),
                             "> AUTHENTICATE *",
                             "failed SASL: the login took longer than 75 s; not logged in",
                             "> CAP END",
                             "finished"};
  // Without a password, key or certificate there is nothing to ask sasl for: the failure follows
  // the offer directly, with no CAP REQ in between.
  QTest::newRow("auto with nothing to log in with")
      << Auto("") << QStringList{ls}
      << QStringList{"> CAP LS 302",
                     "failed SASL: the login needs an account name with a password or a key file, or a client "
                     "certificate over TLS; not logged in",
                     "> CAP END", "finished"};
  // A mechanism set by name has no fallback, even though PLAIN is offered and the password is at
  // hand.
  QTest::newRow("explicit SCRAM not offered")
      << scram << QStringList{"< CAP * LS :sasl=PLAIN,EXTERNAL", ack}
      << start + QStringList{"failed SASL: the server offers PLAIN,EXTERNAL, not SCRAM-SHA-256; not logged in",
                             "> CAP END", "finished"};
  // The fourth value asks for the disconnect, so the row below ends without CAP END.
  CapNegotiator::Settings ecdsaRequired{Mechanism::EcdsaNist256pChallenge, "zib", "", true, m_key};
  QTest::newRow("explicit ECDSA not offered, disconnect")
      << ecdsaRequired << QStringList{"< CAP * LS :sasl=PLAIN", ack}
      << start + QStringList{"failed SASL: the server offers PLAIN, not ECDSA-NIST256P-CHALLENGE; not logged in",
                             "disconnect"};
}

void TestCapNegotiator::mechanisms() { Run(); }

void TestCapNegotiator::exchanges_data() {
  Columns();

  // Offers nothing the program uses besides sasl: the login's rows show the
  // login alone (capsAreRequested covers the capabilities before it).
  const QString ls = "< CAP * LS :draft/chathistory sasl=PLAIN,EXTERNAL echo-message";
  // The server's side up to the point where it waits for the PLAIN message; most login rows add
  // their own ending to it.
  const QStringList toChallenge{ls, "< CAP * ACK :sasl", "< AUTHENTICATE +"};
  // The payload follows the server's "+", not the naming of the mechanism, and it is the one line
  // here marked secret.
  const QStringList sentToChallenge{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN",
                                    "> AUTHENTICATE " + PlainPayload + " [secret]"};

  QTest::newRow("plain logs in") << Plain()
                                 << toChallenge + QStringList{"< 900 zib zib!u@127.0.0.1 zib :You are now logged in",
                                                              "< 903 zib :SASL authentication successful"}
                                 << sentToChallenge + QStringList{"loggedIn zib", "> CAP END", "finished"};
  // The account is the third parameter of 900. It replaces the configured name "zib" in what is
  // reported, but 903 is still what completes the login.
  QTest::newRow("account named by 900") << Plain()
                                        << toChallenge + QStringList{"< 900 zib zib!u@h zibacct :logged in as zibacct",
                                                                     "< 903 zib :ok"}
                                        << sentToChallenge + QStringList{"loggedIn zibacct", "> CAP END", "finished"};
  // Nothing is requested until the line without the star. The general capabilities go first and
  // sasl in a request of its own after their ACK, so a NAK of one cannot take the other down.
  QTest::newRow("caps over several lines")
      << Plain()
      << QStringList{"< CAP * LS * :multi-prefix away-notify", "< CAP * LS * :echo-message",
                     "< CAP * LS :sasl=PLAIN server-time", "< CAP * ACK :multi-prefix away-notify server-time",
                     "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix away-notify server-time", "> CAP REQ :sasl",
                     "> AUTHENTICATE PLAIN"};
  // A server that gives no list might support anything, so the configured mechanism is tried and a
  // refusal is left to the server.
  QTest::newRow("sasl without a mechanism list")
      << Plain() << QStringList{"< CAP * LS :sasl", "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN"};
  // The answer to the challenge is "+", an empty message: the server is to know us by the
  // certificate. No 900 comes, so the configured name is reported.
  QTest::newRow("external logs in") << External()
                                    << QStringList{ls, "< CAP * ACK :sasl", "< AUTHENTICATE +", "< 903 zib :ok"}
                                    << QStringList{"> CAP LS 302",     "> CAP REQ :sasl", "> AUTHENTICATE EXTERNAL",
                                                   "> AUTHENTICATE +", "loggedIn zib",    "> CAP END",
                                                   "finished"};
  // 907 while our own login is waiting counts as success, like 903.
  QTest::newRow("already logged in") << Plain() << toChallenge + QStringList{"< 907 zib :already authenticated"}
                                     << sentToChallenge + QStringList{"loggedIn zib", "> CAP END", "finished"};

  // None of the offers is used without a login, so no CAP REQ is sent at all.
  QTest::newRow("no login configured") << NoSasl() << QStringList{ls}
                                       << QStringList{"> CAP LS 302", "> CAP END", "finished"};
  QTest::newRow("wrong password")
      << Plain() << toChallenge + QStringList{"< 904 zib :SASL authentication failed"}
      << sentToChallenge +
             QStringList{"failed SASL: PLAIN login as zib failed: SASL authentication failed; not logged in",
                         "> CAP END", "finished"};
  // CAP END is held back on purpose: sending it would let registration go on without the login
  // that was required.
  QTest::newRow("wrong password, disconnect")
      << Plain(true) << toChallenge + QStringList{"< 904 zib :SASL authentication failed"}
      << sentToChallenge +
             QStringList{"failed SASL: PLAIN login as zib failed: SASL authentication failed; not logged in",
                         "disconnect"};
  // 908 alone ends nothing. Its list is kept for the reason, and the 904 after it is what fails
  // the login.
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
  // 905 and 906 below have wordings of their own, so that neither reads like a wrong password.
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
  // The other capabilities are still requested and answered; a missing sasl costs the login, not
  // them.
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
  // Asked for all the same, so the server sees a login wanted.
  QTest::newRow("our mechanism not offered")
      << External() << QStringList{"< CAP * LS :sasl=PLAIN", "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl",
                     "failed SASL: the server offers PLAIN, not EXTERNAL; not logged in", "> CAP END", "finished"};
  // The refusal names sasl, so no mechanism is started and CAP END follows.
  QTest::newRow("capability refused") << Plain() << QStringList{ls, "< CAP * NAK :sasl"}
                                      << QStringList{"> CAP LS 302", "> CAP REQ :sasl",
                                                     "failed SASL: the server refused the sasl capability; not "
                                                     "logged in",
                                                     "> CAP END", "finished"};
  // Checked before the request: settings that cannot log in are reported without asking the server
  // for sasl.
  QTest::newRow("no password configured")
      << CapNegotiator::Settings{Mechanism::Plain, "zib", "", false} << QStringList{ls}
      << QStringList{"> CAP LS 302", "failed SASL: PLAIN needs an account name and a password; not logged in",
                     "> CAP END", "finished"};

  // Servers without capabilities.
  QTest::newRow("registered without CAP")
      << NoSasl() << QStringList{"< 001 zib :Welcome"} << QStringList{"> CAP LS 302", "finished"};
  // The welcome means registration is over, so "finished" comes without CAP END here and in the
  // row above.
  QTest::newRow("registered without CAP, login wanted")
      << Plain() << QStringList{"< 001 zib :Welcome"}
      << QStringList{"> CAP LS 302", "failed SASL: the server does not support capability negotiation; not logged in",
                     "finished"};
  // A server that does not know CAP would not know CAP END either, so none is sent.
  QTest::newRow("CAP unknown") << NoSasl() << QStringList{"< 421 * CAP :Unknown command"}
                               << QStringList{"> CAP LS 302", "finished"};
  // 451 for CAP is taken as 421 is: no negotiation on this server. As the login was required, that
  // means a disconnect.
  QTest::newRow("CAP before registration refused")
      << Plain(true) << QStringList{"< 451 * CAP :You have not registered"}
      << QStringList{"> CAP LS 302", "failed SASL: the server does not support capability negotiation; not logged in",
                     "disconnect"};
  // The command named in the 421 decides. FOO is not part of the negotiation, which goes on
  // waiting for its answer.
  QTest::newRow("other unknown command is not ours")
      << NoSasl() << QStringList{"< 421 zib FOO :Unknown command"} << QStringList{"> CAP LS 302"};

  // A login's results count only while our AUTHENTICATE waits for them.
  const QString claim = "< 900 zib zib!u@h evilacct :You are now logged in as evilacct";
  // The early 900, 907 and 903 must neither log us in nor leave their account name behind: the
  // later, real 903 reports "zib" and not "evilacct".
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
  // The same claim between CAP REQ and its ACK: sasl is requested, but no AUTHENTICATE is out yet,
  // so the login goes on as if nothing had been said.
  QTest::newRow("a login claimed while the capability is asked for")
      << Plain() << QStringList{ls, claim, "< 907 zib :already authenticated", "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN"};
  // Failures are held to the same rule. If one counted this early, the later offer would find the
  // login already given up.
  QTest::newRow("a failure before we asked")
      << Plain()
      << QStringList{"< 908 zib EXTERNAL :are available", "< 904 zib :SASL authentication failed", "< 906 zib :aborted",
                     "< 421 zib AUTHENTICATE :Unknown command", ls}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl"};

  // A capability list may not go on for ever.
  QStringList endless, justFits;
  // Both lists have a line for each number up to the limit. In endless each line says that more
  // will come; in justFits the last one lacks the star and closes the list.
  for (int i = 1; i <= CapNegotiator::MaxLsLines; ++i) {
    endless.append(QStringLiteral("< CAP * LS * :cap%1 sasl=PLAIN").arg(i));
    justFits.append(
        QStringLiteral("< CAP * LS %1:cap%2 sasl=PLAIN").arg(i < CapNegotiator::MaxLsLines ? "* " : "").arg(i));
  }
  // One line over the limit, still marked as going on, so the negotiator has to stop by itself.
  endless.append("< CAP * LS * :one-too-many");
  // One text names both limits, so the rows for too many lines and for too many characters expect
  // the same reason.
  const QString tooLong = QStringLiteral(
                              "failed SASL: the server's capability list is too long (over %1 lines or %2 characters); "
                              "not logged in")
                              .arg(CapNegotiator::MaxLsLines)
                              .arg(CapNegotiator::MaxOfferedChars);
  // The ACK at the end arrives after the negotiation has finished and must add nothing.
  QTest::newRow("LS lines without end") << Plain() << endless + QStringList{"< CAP * ACK :sasl"}
                                        << QStringList{"> CAP LS 302", tooLong, "> CAP END", "finished"};
  QTest::newRow("LS lines without end, disconnect")
      << Plain(true) << endless << QStringList{"> CAP LS 302", tooLong, "disconnect"};
  // Without a login the reason must not speak of SASL, but it is reported all the same.
  QTest::newRow("LS lines without end, no login")
      << NoSasl() << endless
      << QStringList{"> CAP LS 302",
                     QStringLiteral("failed Capability negotiation ended: the server's capability list is too long "
                                    "(over %1 lines or %2 characters).")
                         .arg(CapNegotiator::MaxLsLines)
                         .arg(CapNegotiator::MaxOfferedChars),
                     "> CAP END", "finished"};
  // The limit itself is allowed. The many repeated sasl entries lead to a single request, and the
  // row stops while its answer is awaited.
  QTest::newRow("as many LS lines as allowed") << Plain() << justFits << QStringList{"> CAP LS 302", "> CAP REQ :sasl"};
  // 2000 names of 12 to 15 characters come to 30,889 with the spaces between them. All arrive in
  // one line, so the limit on lines cannot catch them and the one on characters has to.
  QStringList huge;
  for (int i = 0; i < 2000; ++i) huge.append(QStringLiteral("capability-%1").arg(i));
  QTest::newRow("one LS line of too many capabilities")
      << Plain() << QStringList{"< CAP * LS :sasl " + huge.join(' ')}
      << QStringList{"> CAP LS 302", tooLong, "> CAP END", "finished"};

  // Silence.
  QTest::newRow("no answer to CAP LS") << NoSasl() << QStringList{"@14999", "@15000"}
                                       << QStringList{"> CAP LS 302", "> CAP END", "finished"};
  // Compared with the row above, a wanted login adds the failure but does not hold CAP END back.
  QTest::newRow("no answer to CAP LS, login wanted")
      << Plain() << QStringList{"@15000"}
      << QStringList{"> CAP LS 302", "failed SASL: no answer to CAP LS within 15 s; not logged in", "> CAP END",
                     "finished"};
  // The offer at 1000 restarts the wait, so it ends at 1000 + 15000 = 16000, and 15999 is still in
  // time. No "*" is sent, because no AUTHENTICATE is under way yet.
  QTest::newRow("no answer to CAP REQ") << Plain() << QStringList{"@1000", ls, "@15999", "@16000"}
                                        << QStringList{
                                               "> CAP LS 302", "> CAP REQ :sasl",
                                               "failed SASL: no answer from the server within 15 s; not logged in",
                                               "> CAP END", "finished"};
  // The tick at 20000 ends the negotiation, so the offer and the ACK after it no longer bring a
  // request.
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
  // AUTHENTICATE PLAIN went out at 0 and got no challenge. The exchange is aborted first, then the
  // failure is told, then the disconnect asked for.
  QTest::newRow("no challenge, disconnect")
      << Plain(true) << QStringList{ls, "< CAP * ACK :sasl", "@15000"}
      << QStringList{"> CAP LS 302",
                     "> CAP REQ :sasl",
                     "> AUTHENTICATE PLAIN",
                     "> AUTHENTICATE *",
                     "failed SASL: no answer from the server within 15 s; not logged in",
                     "disconnect"};
  // Registration has ended the exchange for the server, too, so neither "*" nor CAP END goes out.
  QTest::newRow("registered in the middle of the login")
      << Plain() << QStringList{ls, "< CAP * ACK :sasl", "< 001 zib :Welcome"}
      << QStringList{"> CAP LS 302", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN",
                     "failed SASL: the server completed registration before the login; not logged in", "finished"};
}

void TestCapNegotiator::exchanges() { Run(); }

// Plays one row and compares everything the rig wrote, then checks two rules that hold for each
// row whatever it expects: the final state agrees with the transcript, and no password shows in an
// unmarked entry.
void TestCapNegotiator::Run() {
  QFETCH(CapNegotiator::Settings, settings);
  QFETCH(QStringList, script);
  QFETCH(QStringList, expected);
  CapRig rig(settings);
  // Writes "> CAP LS 302" at time 0, the first entry each row expects; the waits count from here.
  rig.N.start();
  rig.Play(script);
  QCOMPARE(rig.Log, expected);
  // A wanted disconnect counts as finished as well. Rows that stop halfway expect neither word and
  // so check that the negotiation is still open.
  QCOMPARE(rig.N.isFinished(), expected.contains("finished") || expected.contains("disconnect"));
  // The pattern is anchored at the start, so a failure that merely says "not logged in" is no
  // match.
  QCOMPARE(rig.N.isLoggedIn(), bool(expected.filter(QRegularExpression("^loggedIn ")).size()));
  // The password, plain or encoded, is only ever in lines marked secret.
  const QString plain = B64(QByteArray("zib\0zib\0", 8) + settings.password.toUtf8());
  for (const QString& entry : rig.Log) {
    if (entry.endsWith(" [secret]")) continue;
    // An empty password would be found in any text, hence the first condition. A row's password
    // must not occur by chance in an unmarked line it expects, or this fails.
    QVERIFY2(settings.password.isEmpty() || !entry.contains(settings.password), qPrintable(entry));
    // Also looks for the shared password and its payload in rows that log in with another one or
    // with none.
    QVERIFY2(!entry.contains(Password) && !entry.contains(PlainPayload) && !entry.contains(plain), qPrintable(entry));
  }
}

// The capabilities the program uses are asked for at every registration,
// login or not; CAP END follows at once without a login, and their answer is
// awaited before one.
void TestCapNegotiator::capsAreRequested_data() {
  QTest::addColumn<CapNegotiator::Settings>("settings");
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("expected");
  // The offers as capsListed tells them: in the server's order and with their values.
  QTest::addColumn<QStringList>("listed");

  // The order in which the program requests them. Adding a capability to the program, or moving
  // one, means changing this list.
  const QString all =
      "multi-prefix away-notify account-notify extended-join server-time message-tags chghost cap-notify batch "
      "userhost-in-names setname invite-notify";
  // The server offers them in exactly the reverse order, so the request can match only if it
  // follows the program's order; the listing keeps the server's.
  QTest::newRow("every one the program uses, in its order")
      << NoSasl()
      << QStringList{"< CAP * LS :invite-notify setname userhost-in-names batch cap-notify chghost message-tags "
                     "server-time extended-join account-notify away-notify multi-prefix"}
      << QStringList{"> CAP LS 302", "> CAP REQ :" + all, "> CAP END", "finished"}
      << QStringList{"invite-notify", "setname", "userhost-in-names", "batch", "cap-notify", "chghost", "message-tags",
                     "server-time", "extended-join", "account-notify", "away-notify", "multi-prefix"};
  // sts and sasl are listed with their values but not requested: there is no login here.
  QTest::newRow("only what is offered and used; values kept")
      << NoSasl() << QStringList{"< CAP * LS :sts=port=6697,duration=60 multi-prefix echo-message sasl=PLAIN"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix", "> CAP END", "finished"}
      << QStringList{"sts=port=6697,duration=60", "multi-prefix", "echo-message", "sasl=PLAIN"};
  // With nothing to ask for, CAP REQ is left out altogether, not sent empty.
  QTest::newRow("nothing used offered") << NoSasl() << QStringList{"< CAP * LS :echo-message sasl=PLAIN"}
                                        << QStringList{"> CAP LS 302", "> CAP END", "finished"}
                                        << QStringList{"echo-message", "sasl=PLAIN"};
  // An empty offer is still an answer: capsListed comes once, with an empty list and not with one
  // empty name.
  QTest::newRow("an empty offer") << NoSasl() << QStringList{"< CAP * LS :"}
                                  << QStringList{"> CAP LS 302", "> CAP END", "finished"} << QStringList{};
  QTest::newRow("a list over several lines is asked for once whole")
      << NoSasl()
      << QStringList{"< CAP * LS * :multi-prefix", "< CAP * LS * :echo-message away-notify", "< CAP * LS :server-time"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix away-notify server-time", "> CAP END", "finished"}
      << QStringList{"multi-prefix", "echo-message", "away-notify", "server-time"};
  // The star in the first ACK says that more follows. sasl must wait for the second, which lacks
  // it.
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
  // The NAK names multi-prefix alone, so the login goes on, just without that capability.
  QTest::newRow("their refusal is no refusal of sasl")
      << Plain() << QStringList{"< CAP * LS :multi-prefix sasl", "< CAP * NAK :multi-prefix", "< CAP * ACK :sasl"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix", "> CAP REQ :sasl", "> AUTHENTICATE PLAIN"}
      << QStringList{"multi-prefix", "sasl"};
  // The server runs ahead with a challenge and a success while the first request is open. Neither
  // counts, and sasl is not even requested before that request is answered.
  QTest::newRow("the login is not started before their answer")
      << Plain() << QStringList{"< CAP * LS :multi-prefix sasl", "< AUTHENTICATE +", "< 903 zib :ok"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix"} << QStringList{"multi-prefix", "sasl"};
  // The reason names CAP REQ, unlike a silence during the login itself, which reads "no answer
  // from the server".
  QTest::newRow("no answer to them, login wanted")
      << Plain() << QStringList{"< CAP * LS :multi-prefix sasl", "@15000"}
      << QStringList{"> CAP LS 302", "> CAP REQ :multi-prefix",
                     "failed SASL: no answer to CAP REQ within 15 s; not logged in", "> CAP END", "finished"}
      << QStringList{"multi-prefix", "sasl"};
  // The welcome overtakes the ACK. Registration is done, so the login is given up and no CAP END
  // is sent.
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
  // Connected before start(), so no listing can be missed.
  QObject::connect(&rig.N, &CapNegotiator::capsListed, [&lists](const QStringList& caps) { lists.append(caps); });
  rig.N.start();
  rig.Play(script);
  QCOMPARE(rig.Log, expected);
  // Wrapping listed in a list checks the count as well: exactly one listing for the whole script,
  // however many lines the offer took.
  QCOMPARE(lists, QList<QStringList>{listed});
}

void TestCapNegotiator::plainPayloadIsChunked_data() {
  QTest::addColumn<int>("passwordLength");
  // Length of the base64 in each AUTHENTICATE line; 0 stands for a closing "+".
  QTest::addColumn<QList<int>>("chunks");
  // "zib\0zib\0" and the password: base64 is 4 characters per 3 bytes.
  QTest::newRow("just under one line") << 289 << QList<int>{396};
  // 8 + 292 = 300 bytes make exactly 400 characters. A full line means that more follows, so an
  // empty one has to end the message.
  QTest::newRow("exactly one line") << 292 << QList<int>{400, 0};
  // 301 bytes need 101 groups of 4, that is 404 characters: one full line and 4 more. The short
  // line ends the message, with no "+" after it.
  QTest::newRow("just over one line") << 293 << QList<int>{400, 4};
  // 600 bytes make 800 characters, two full lines, and again the closing "+".
  QTest::newRow("exactly two lines") << 592 << QList<int>{400, 400, 0};
}

void TestCapNegotiator::plainPayloadIsChunked() {
  QFETCH(int, passwordLength);
  QFETCH(QList<int>, chunks);
  const QString password(passwordLength, QLatin1Char('p'));
  CapRig rig({Mechanism::Plain, "zib", password, false});
  rig.N.start();
  rig.Play({"< CAP * LS :sasl=PLAIN", "< CAP * ACK :sasl", "< AUTHENTICATE +"});
  // Skips CAP LS 302, CAP REQ :sasl and AUTHENTICATE PLAIN; what is left are the payload lines.
  // Offering another used capability in the script would shift this count.
  const QStringList sent = rig.Log.mid(3);
  // Must come before the loop: it returns on a difference, so sent[i] stays in range.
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
    // "> AUTHENTICATE " is 15 characters and " [secret]" is 9; what lies between is the data.
    const QString data = line.mid(15).chopped(9);
    QCOMPARE(data.size(), chunks[i]);
    joined += data.toLatin1();
  }
  // Decoded after joining, which shows that the pieces are complete and in order, beyond their
  // lengths being right.
  QCOMPARE(QByteArray::fromBase64(joined), QByteArray("zib\0zib\0", 8) + password.toLatin1());
}

// The result of handle() tells the caller whether the negotiator took the line. It must be false
// before start() and after the end, so that such lines are left to others.
void TestCapNegotiator::linesAfterTheEndAreLeftAlone() {
  CapRig rig(Plain());
  QVERIFY(!rig.N.handle("CAP", {"*", "LS", "sasl"}));  // before start()
  rig.N.start();
  // A whole successful login. It also shows that the line refused before start() left nothing
  // behind that disturbs it.
  rig.Play({"< CAP * LS :sasl", "< CAP * ACK :sasl", "< AUTHENTICATE +", "< 903 zib :ok"});
  const QStringList before = rig.Log;
  // These three would each have had an effect during the login: a challenge, a refusal and the
  // welcome.
  QVERIFY(!rig.N.handle("AUTHENTICATE", {"+"}));
  QVERIFY(!rig.N.handle("904", {"zib", "failed"}));
  QVERIFY(!rig.N.handle("001", {"zib", "Welcome"}));
  // Far beyond all the waits: a deadline left running would show here as a failure or a second CAP
  // END.
  rig.Play({"@100000"});
  // A second start() must not begin anew; "> CAP LS 302" would otherwise be in the transcript
  // again.
  rig.N.start();
  QCOMPARE(rig.Log, before);
  // The result stays readable after the end: the 904 above did not undo the login, and account and
  // offers are kept.
  QVERIFY(rig.N.isLoggedIn());
  QCOMPARE(rig.N.account(), QStringLiteral("zib"));
  QVERIFY(rig.N.offered().contains("sasl"));
}

QTEST_GUILESS_MAIN(TestCapNegotiator)
#include "tst_capnegotiator.moc"
