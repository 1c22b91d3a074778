#include "irc/StsPolicy.h"

#include <QMap>
#include <QTest>

// The strict transport policies: what a server's value says, and how a kept
// policy lives and ends on the wall clock.
class TestStsPolicy : public QObject {
  Q_OBJECT

 private slots:
  void parsesValues_data();
  void parsesValues();
  void keepsAndExpires();
  void storedEntries_data();
  void storedEntries();
};

namespace {

// The settings seam over a map, on a clock the test moves.
struct Kept {
  QMap<QString, QVariant> values;
  qint64 now = 1700000000;
  StsPolicies policies{
      {[this](const QString& k) { return values.value(k); },
       [this](const QString& k, const QVariant& v) { values[k] = v; }, [this](const QString& k) { values.remove(k); }},
      [this] { return now; }};
};

}  // namespace

void TestStsPolicy::parsesValues_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("port");         // -1: none
  QTest::addColumn<qint64>("duration");  // -1: none
  QTest::newRow("port and duration") << "port=6697,duration=60" << 6697 << qint64(60);
  QTest::newRow("either order") << "duration=60,port=6697" << 6697 << qint64(60);
  QTest::newRow("port alone, as to a plain-text client") << "port=6697" << 6697 << qint64(-1);
  QTest::newRow("duration alone, as to a TLS client") << "duration=15552000" << -1 << qint64(15552000);
  QTest::newRow("duration 0 ends a policy") << "duration=0" << -1 << qint64(0);
  QTest::newRow("unknown keys passed over") << "unknown,duration=31536000,foo=bar" << -1 << qint64(31536000);
  QTest::newRow("preload flag passed over") << "port=6697,preload" << 6697 << qint64(-1);
  QTest::newRow("empty") << "" << -1 << qint64(-1);
  QTest::newRow("port 0") << "port=0" << -1 << qint64(-1);
  QTest::newRow("port past 65535") << "port=65536" << -1 << qint64(-1);
  QTest::newRow("port with a sign") << "port=+6697" << -1 << qint64(-1);
  QTest::newRow("port in hex") << "port=0x1a2b" << -1 << qint64(-1);
  QTest::newRow("negative duration") << "port=6697,duration=-5" << 6697 << qint64(-1);
  QTest::newRow("duration past a century") << "duration=99999999999" << -1 << qint64(-1);
  QTest::newRow("keys are lower case") << "PORT=6697,Duration=5" << -1 << qint64(-1);
}

void TestStsPolicy::parsesValues() {
  QFETCH(QString, value);
  QFETCH(int, port);
  QFETCH(qint64, duration);
  const StsValue v = StsValue::parse(value);
  QCOMPARE(v.port.value_or(-1), port);
  QCOMPARE(v.duration.value_or(-1), duration);
}

void TestStsPolicy::keepsAndExpires() {
  Kept k;
  StsPolicies& p = k.policies;
  QVERIFY(!p.find("irc.example.net"));
  p.set("irc.example.net", 6697, 60);
  // Per host, whatever its letter case.
  const std::optional<StsPolicies::Policy> got = p.find("IRC.Example.NET");
  QVERIFY(got);
  QCOMPARE(got->port, 6697);
  QCOMPARE(got->expires, k.now + 60);
  QVERIFY(!p.find("other.example.net"));
  // Kept through the seam, so a later run finds it.
  QCOMPARE(k.values.keys(), QStringList{"sts/irc.example.net"});

  k.now += 59;
  QVERIFY(p.find("irc.example.net"));
  // A connection closing under it runs the whole duration again from now.
  p.reschedule("irc.example.net");
  k.now += 59;
  QVERIFY(p.find("irc.example.net"));
  k.now += 1;
  QVERIFY(!p.find("irc.example.net"));
  // An expired one is forgotten, not kept for ever.
  QVERIFY(k.values.isEmpty());
  p.reschedule("irc.example.net");
  QVERIFY(k.values.isEmpty());

  // A server renews it, or ends it with duration 0.
  p.set("irc.example.net", 6697, 60);
  k.now += 30;
  p.set("irc.example.net", 6697, 60);
  k.now += 45;
  QVERIFY(p.find("irc.example.net"));
  p.set("irc.example.net", 6697, 0);
  QVERIFY(!p.find("irc.example.net"));
  QVERIFY(k.values.isEmpty());
}

void TestStsPolicy::storedEntries_data() {
  QTest::addColumn<QStringList>("stored");  // port, expires, duration; now is 1700000000
  QTest::addColumn<int>("port");            // -1: no policy
  QTest::newRow("live") << QStringList{"6697", "1700000100", "300"} << 6697;
  QTest::newRow("expired") << QStringList{"6697", "1699999999", "300"} << -1;
  QTest::newRow("expiring this second") << QStringList{"6697", "1700000000", "300"} << -1;
  QTest::newRow("port 0") << QStringList{"0", "1700000100", "300"} << -1;
  QTest::newRow("port not a number") << QStringList{"tls", "1700000100", "300"} << -1;
  QTest::newRow("no duration") << QStringList{"6697", "1700000100"} << -1;
  QTest::newRow("empty") << QStringList{} << -1;
}

// Entries as a hand-edited settings file may hold them: only a whole, live
// one is a policy; the others are dropped.
void TestStsPolicy::storedEntries() {
  QFETCH(QStringList, stored);
  QFETCH(int, port);
  Kept k;
  k.values["sts/irc.example.net"] = stored;
  const std::optional<StsPolicies::Policy> got = k.policies.find("irc.example.net");
  QCOMPARE(got ? got->port : -1, port);
  QCOMPARE(k.values.contains("sts/irc.example.net"), port > 0);
}

QTEST_GUILESS_MAIN(TestStsPolicy)
#include "tst_stspolicy.moc"
