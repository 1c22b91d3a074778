#include "irc/IrcSession.h"
#include "support/Fakes.h"

#include <QMap>
#include <QSignalSpy>
#include <QTest>

// The session under strict transport policies, on a fake connection: a
// plain-text server's policy moves us to its TLS port, a kept one makes the
// first attempt TLS, and none leads back to plain text.
class TestStsSession : public QObject {
  Q_OBJECT

 private slots:
  void plainTextPolicy_data();
  void plainTextPolicy();
  void keptPolicy_data();
  void keptPolicy();
  void tlsServerRenewsOrEnds_data();
  void tlsServerRenewsOrEnds();
  void tlsFailureUnderPolicyStaysTls();
  void policyInCapNew_data();
  void policyInCapNew();
};

namespace {

const QString Host = QStringLiteral("irc.example.net");

// A session on a fake connection with a SASL login, so that CAP LS goes out.
struct Rig {
  Rig() {
    session.setStsPolicies(&policies);
    session.setPasswordSource([] { return QStringLiteral("pw"); });
    QObject::connect(&session, &IrcSession::notice, [this](const QString& t) { notices += t + '\n'; });
    login.host = Host;
    login.port = 6667;
    login.nick = "Zibbet";
    login.userName = "ploven";
    login.realName = "Zibbet Chainy";
    login.hostName = "localhost";
    login.sasl.mechanism = CapNegotiator::Mechanism::Plain;
    login.sasl.user = "acct";
  }
  void Lines(const QByteArray& data) {
    conn.RaiseData(data);
    session.drainLines();
  }
  QByteArray SentSince(int from) const {
    QByteArray all;
    for (int i = from; i < conn.Sends.size(); ++i) all += conn.Sends[i];
    return all;
  }

  QMap<QString, QVariant> values;
  qint64 now = 1700000000;
  StsPolicies policies{
      {[this](const QString& k) { return values.value(k); },
       [this](const QString& k, const QVariant& v) { values[k] = v; }, [this](const QString& k) { values.remove(k); }},
      [this] { return now; }};
  FakeConnection conn;
  IrcSession session{conn};
  ServerLogin login;
  QString notices;
};

}  // namespace

void TestStsSession::plainTextPolicy_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("tlsPort");  // where we go; 0: we stay
  QTest::addColumn<qint64>("kept");  // the duration kept once TLS is up; 0: none
  QTest::newRow("port and duration") << "port=6697,duration=60" << 6697 << qint64(60);
  QTest::newRow("port alone: this connection only") << "port=6697" << 6697 << qint64(0);
  QTest::newRow("duration alone means nothing in plain text") << "duration=60" << 0 << qint64(0);
  QTest::newRow("no port we can use") << "port=99999,duration=60" << 0 << qint64(0);
}

void TestStsSession::plainTextPolicy() {
  QFETCH(QString, value);
  QFETCH(int, tlsPort);
  QFETCH(qint64, kept);
  Rig r;
  const QByteArray pin(32, '\x5a');
  r.login.tlsPin = pin;
  QSignalSpy closed(&r.session, &IrcSession::closed);
  r.session.connectTo(r.login);
  QCOMPARE(r.conn.Connects.size(), 1);
  QVERIFY(!r.conn.Connects[0].Tls);
  r.conn.RaiseConnected();
  QVERIFY(r.SentSince(0).startsWith("CAP LS 302\r\n"));
  const int sent = int(r.conn.Sends.size());
  r.Lines(":srv CAP * LS :multi-prefix sts=" + value.toLatin1() + " sasl=PLAIN\r\n:srv NOTICE * :more\r\n");
  if (tlsPort == 0) {
    QCOMPARE(r.conn.Connects.size(), 1);
    QCOMPARE(r.conn.CloseCalls, 0);
    // The negotiation goes on where it is: what we use is asked for.
    QVERIFY(r.SentSince(sent).contains("CAP REQ :multi-prefix"));
    QVERIFY(r.values.isEmpty());
    return;
  }
  // Left at once: nothing more went out in plain text, the login least of all.
  QCOMPARE(r.SentSince(sent), QByteArray());
  QVERIFY(r.conn.CloseCalls >= 1);
  QCOMPARE(r.conn.Connects.size(), 2);
  QCOMPARE(r.conn.Connects[1].Host, Host);
  QCOMPARE(r.conn.Connects[1].Port, quint16(tlsPort));
  QVERIFY(r.conn.Connects[1].Tls);
  // The same link going on, not a drop; the pin holds for it too.
  QCOMPARE(closed.count(), 0);
  QCOMPARE(r.conn.Pin, pin);
  QVERIFY2(r.notices.contains("asks for TLS on port 6697 (STS); reconnecting there."), qPrintable(r.notices));
  QVERIFY(!r.notices.contains("more"));
  // Nothing is kept before TLS is up there.
  QVERIFY(r.values.isEmpty());
  r.conn.RaiseConnected();
  QVERIFY(r.SentSince(sent).startsWith("CAP LS 302\r\n"));
  const std::optional<StsPolicies::Policy> policy = r.policies.find(Host);
  QCOMPARE(policy.has_value(), kept > 0);
  if (policy) {
    QCOMPARE(policy->port, tlsPort);
    QCOMPARE(policy->expires, r.now + kept);
  }
}

void TestStsSession::keptPolicy_data() {
  QTest::addColumn<QString>("policyHost");
  QTest::addColumn<qint64>("later");  // seconds after the policy was kept
  QTest::addColumn<bool>("loginTls");
  QTest::addColumn<int>("port");  // of the first attempt
  QTest::addColumn<bool>("tls");
  QTest::newRow("live policy") << Host << qint64(299) << false << 6697 << true;
  QTest::newRow("host in another case") << Host.toUpper() << qint64(0) << false << 6697 << true;
  QTest::newRow("expired policy") << Host << qint64(300) << false << 6667 << false;
  QTest::newRow("another host's policy") << "irc.example.org" << qint64(0) << false << 6667 << false;
  QTest::newRow("TLS chosen already keeps its port") << Host << qint64(0) << true << 6667 << true;
}

void TestStsSession::keptPolicy() {
  QFETCH(QString, policyHost);
  QFETCH(qint64, later);
  QFETCH(bool, loginTls);
  Rig r;
  r.policies.set(policyHost, 6697, 300);
  r.now += later;
  r.login.tls = loginTls;
  r.session.connectTo(r.login);
  QCOMPARE(r.conn.Connects.size(), 1);
  QTEST(int(r.conn.Connects[0].Port), "port");
  QTEST(r.conn.Connects[0].Tls, "tls");
  QCOMPARE(r.notices.contains("(its STS policy)"), !loginTls && r.conn.Connects[0].Tls);
}

void TestStsSession::tlsServerRenewsOrEnds_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<qint64>("expiresIn");  // -1: no policy afterwards
  QTest::newRow("duration renews") << "duration=600" << qint64(600);
  QTest::newRow("duration 0 ends it") << "duration=0" << qint64(-1);
  QTest::newRow("a port alone changes nothing") << "port=7000" << qint64(100);
}

void TestStsSession::tlsServerRenewsOrEnds() {
  QFETCH(QString, value);
  QFETCH(qint64, expiresIn);
  Rig r;
  r.policies.set(Host, 6697, 300);
  r.now += 200;
  r.session.connectTo(r.login);
  r.conn.RaiseConnected();
  r.Lines(":srv CAP * LS :sts=" + value.toLatin1() + "\r\n");
  QCOMPARE(r.conn.Connects.size(), 1);
  const std::optional<StsPolicies::Policy> policy = r.policies.find(Host);
  QCOMPARE(policy ? policy->expires - r.now : -1, expiresIn);
  if (expiresIn < 0) QVERIFY2(r.notices.contains("ends its STS policy"), qPrintable(r.notices));
}

void TestStsSession::tlsFailureUnderPolicyStaysTls() {
  Rig r;
  r.policies.set(Host, 6697, 300);
  QSignalSpy failed(&r.session, &IrcSession::attemptFailed);
  r.session.connectTo(r.login);
  r.conn.RaiseError("TLS certificate refused: its SHA-256 fingerprint AB is not the pinned one");
  QCOMPARE(failed.count(), 1);
  QVERIFY2(r.notices.contains("No plain-text attempt follows: irc.example.net's STS policy asks for TLS."),
           qPrintable(r.notices));
  // What a retry connects with is the TLS login.
  QVERIFY(r.session.login().tls);
  QCOMPARE(r.session.login().port, 6697);
  QCOMPARE(r.conn.Connects.size(), 1);
}

void TestStsSession::policyInCapNew_data() {
  QTest::addColumn<bool>("tls");
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("tlsPort");       // where we go; 0: we stay
  QTest::addColumn<qint64>("expiresIn");  // of the policy kept on TLS; -1: none
  QTest::newRow("plain text: to the TLS port") << false << "port=6697,duration=60" << 6697 << qint64(60);
  QTest::newRow("plain text: duration alone means nothing") << false << "duration=60" << 0 << qint64(-1);
  QTest::newRow("TLS: the duration is kept") << true << "duration=600" << 0 << qint64(600);
}

// cap-notify: a server that offers sts only after registration moves us as
// one offering it in CAP LS does.
void TestStsSession::policyInCapNew() {
  QFETCH(bool, tls);
  QFETCH(QString, value);
  QFETCH(int, tlsPort);
  QFETCH(qint64, expiresIn);
  Rig r;
  r.login.sasl = {};
  r.login.tls = tls;
  r.session.connectTo(r.login);
  r.conn.RaiseConnected();
  r.Lines(":srv CAP * LS :cap-notify\r\n:srv CAP * ACK :cap-notify\r\n:srv 001 Zibbet :Welcome\r\n");
  QVERIFY2(r.SentSince(0).contains("CAP END\r\n"), r.SentSince(0).constData());
  const int sent = int(r.conn.Sends.size());
  r.Lines(":srv CAP Zibbet NEW :away-notify sts=" + value.toLatin1() + "\r\n:srv NOTICE Zibbet :more\r\n");
  if (tlsPort == 0) {
    QCOMPARE(r.conn.Connects.size(), 1);
    QCOMPARE(r.conn.CloseCalls, 0);
    QCOMPARE(r.SentSince(sent), QByteArray("CAP REQ :away-notify\r\n"));
  } else {
    // Left at once, nothing more asked for in plain text.
    QCOMPARE(r.SentSince(sent), QByteArray());
    QCOMPARE(r.conn.Connects.size(), 2);
    QCOMPARE(r.conn.Connects[1].Port, quint16(tlsPort));
    QVERIFY(r.conn.Connects[1].Tls);
    QVERIFY2(r.notices.contains("asks for TLS on port 6697 (STS); reconnecting there."), qPrintable(r.notices));
    r.conn.RaiseConnected();
    QVERIFY(r.SentSince(sent).startsWith("CAP LS 302\r\n"));
  }
  const std::optional<StsPolicies::Policy> policy = r.policies.find(Host);
  QCOMPARE(policy ? policy->expires - r.now : -1, expiresIn);
}

QTEST_GUILESS_MAIN(TestStsSession)
#include "tst_stssession.moc"
