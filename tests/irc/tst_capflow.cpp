// The capability negotiation as a session runs it on every connection, and
// the capabilities it keeps afterwards as the server adds and removes them.
#include "irc/IrcSession.h"
#include "support/Fakes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A session without a login on a fake connection and a clock the test moves,
// connected: what it sent is in Tcp.Sends.
struct CapLink {
  // The clock goes in before connectTo(), so any wait the session starts is measured from Now,
  // which is 0 here. RaiseConnected() then brings out the opening lines, so Tcp.Sends already
  // holds CAP LS 302 and the registration before a script plays its first step.
  CapLink() {
    Session.setClock([this] { return Now; });
    ServerLogin login;
    login.host = "irc.test";
    login.port = 6667;
    login.nick = "Zibbet";
    login.userName = "ploven";
    login.hostName = "localhost";
    login.realName = "Zibbet Chainy";
    Session.connectTo(login);
    Tcp.RaiseConnected();
  }

  // "< LINE" arrives and is handled; "@MS" moves the clock and ticks.
  void Play(const QStringList& script) {
    // Times are absolute: "@14999" followed by "@15000" moves the clock by one millisecond.
    for (const QString& step : script) {
      if (step.startsWith('@')) {
        Now = step.mid(1).toLongLong();
      } else {
        Tcp.RaiseData(step.mid(2).toUtf8() + "\r\n");
      }
      // Drained after each step, not once at the end, so that a line is handled at the time the
      // script gives it and before the next one arrives.
      DrainAll(Session);
    }
  }

  // One entry per send, not per line: trimmed() takes the last CRLF off, but a CRLF between two
  // lines of the same send stays. Register below is written to match that.
  QStringList Sent() const {
    QStringList lines;
    for (const QByteArray& send : Tcp.Sends) lines.append(QString::fromUtf8(send).trimmed());
    return lines;
  }

  // The order of these three matters: Session is built on Tcp and its clock reads Now, so both
  // must exist before it and outlive it.
  qint64 Now = 0;
  FakeConnection Tcp;
  IrcSession Session{Tcp};
};

// USER and NICK leave in a single send, hence one string with a CRLF inside and none at the end.
const QString Register = "USER ploven localhost irc.test :Zibbet Chainy\r\nNICK Zibbet";

}  // namespace

// Each test, and each row of negotiation(), builds its own CapLink, so nothing carries over from
// one to the next.
class TestCapFlow : public QObject {
  Q_OBJECT

 private slots:
  void negotiation_data();
  void negotiation();
  void capabilitiesTellTheirChanges();
  void aHugeNewOfferIsBounded();
};

// Each row gives the server's side as a script and what must be true after it: all sends since
// connecting, the offers still held and the capabilities that are on.
void TestCapFlow::negotiation_data() {
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("sent");
  // A capability without a value reads "name=", since the test puts the equals sign in for each.
  QTest::addColumn<QStringList>("offered");  // name=value, by name
  QTest::addColumn<QStringList>("enabled");

  // Sent on connecting, before any answer, so each row's expected sends begin with these two.
  const QStringList start{"CAP LS 302", Register};
  // The sts offer is kept with its value but not requested. The enabled list comes out sorted by
  // name, not in the order of the ACK.
  QTest::newRow("LS 302 without a login, then what is used")
      << QStringList{"< :srv CAP * LS :multi-prefix sts=port=6697,duration=60 away-notify",
                     "< :srv CAP * ACK :multi-prefix away-notify", "< :srv 001 Zibbet :Welcome"}
      << start + QStringList{"CAP REQ :multi-prefix away-notify", "CAP END"}
      << QStringList{"away-notify=", "multi-prefix=", "sts=port=6697,duration=60"}
      << QStringList{"away-notify", "multi-prefix"};
  // The star marks a list that goes on, so the request waits for the second line and covers both.
  // Without a login sasl is left out of it.
  QTest::newRow("multi-line LS") << QStringList{"< :srv CAP * LS * :sasl=PLAIN,EXTERNAL multi-prefix",
                                                "< :srv CAP * LS :server-time",
                                                "< :srv CAP Zibbet ACK :multi-prefix server-time"}
                                 << start + QStringList{"CAP REQ :multi-prefix server-time", "CAP END"}
                                 << QStringList{"multi-prefix=", "sasl=PLAIN,EXTERNAL", "server-time="}
                                 << QStringList{"multi-prefix", "server-time"};
  // Of the three new names only away-notify is requested. DEL then removes cap-notify from both
  // lists, and echo-message, which was never on, from the offers.
  QTest::newRow("NEW asks for what is used, DEL takes it away")
      << QStringList{"< :srv CAP * LS :cap-notify",
                     "< :srv CAP Zibbet ACK :cap-notify",
                     "< :srv 001 Zibbet :Welcome",
                     "< :srv CAP Zibbet NEW :away-notify echo-message sts=port=6697",
                     "< :srv CAP Zibbet ACK :away-notify",
                     "< :srv CAP Zibbet DEL :cap-notify echo-message"}
      << start + QStringList{"CAP REQ :cap-notify", "CAP END", "CAP REQ :away-notify"}
      << QStringList{"away-notify=", "sts=port=6697"} << QStringList{"away-notify"};
  // A second CAP REQ among the sends would fail this row.
  QTest::newRow("NEW of what is on already asks for nothing")
      << QStringList{"< :srv CAP * LS :away-notify", "< :srv CAP Zibbet ACK :away-notify",
                     "< :srv CAP Zibbet NEW :away-notify"}
      << start + QStringList{"CAP REQ :away-notify", "CAP END"} << QStringList{"away-notify="}
      << QStringList{"away-notify"};
  // Turned off is not withdrawn: the name leaves the enabled list but stays offered.
  QTest::newRow("ACK of -name turns it off")
      << QStringList{"< :srv CAP * LS :away-notify", "< :srv CAP Zibbet ACK :away-notify",
                     "< :srv CAP Zibbet ACK :-away-notify"}
      << start + QStringList{"CAP REQ :away-notify", "CAP END"} << QStringList{"away-notify="} << QStringList{};
  QTest::newRow("a NAK turns nothing on")
      << QStringList{"< :srv CAP * LS :multi-prefix", "< :srv CAP Zibbet NAK :multi-prefix"}
      << start + QStringList{"CAP REQ :multi-prefix", "CAP END"} << QStringList{"multi-prefix="} << QStringList{};
  // invented-cap arrives in the same ACK as a capability we did ask for, so the names must be
  // judged one by one.
  QTest::newRow("an ACK of something never offered is no capability")
      << QStringList{"< :srv CAP * LS :multi-prefix", "< :srv CAP Zibbet ACK :multi-prefix invented-cap"}
      << start + QStringList{"CAP REQ :multi-prefix", "CAP END"} << QStringList{"multi-prefix="}
      << QStringList{"multi-prefix"};

  // Servers without capabilities register us as they always did.
  QTest::newRow("421: no CAP END") << QStringList{"< :srv 421 * CAP :Unknown command", "< :srv 001 Zibbet :Welcome"}
                                   << start << QStringList{} << QStringList{};
  // The welcome ends the negotiation. The tick at 60 s, long past the 15 s wait, must not bring a
  // late CAP END.
  QTest::newRow("registered without an answer")
      << QStringList{"< :srv 001 Zibbet :Welcome", "@60000"} << start << QStringList{} << QStringList{};
  // Connected at 0, the wait ends at 15000 exactly: nothing at 14999, one CAP END at 15000 and no
  // second one at 16000.
  QTest::newRow("silence: CAP END once the wait is over")
      << QStringList{"@14999", "@15000", "@16000"} << start + QStringList{"CAP END"} << QStringList{} << QStringList{};
  // The ACK comes after the welcome, when the negotiation is over, so the session itself has to
  // apply it.
  QTest::newRow("a late answer to our request still counts")
      << QStringList{"< :srv CAP * LS :multi-prefix", "< :srv 001 Zibbet :Welcome",
                     "< :srv CAP Zibbet ACK :multi-prefix"}
      << start + QStringList{"CAP REQ :multi-prefix", "CAP END"} << QStringList{"multi-prefix="}
      << QStringList{"multi-prefix"};
}

void TestCapFlow::negotiation() {
  QFETCH(QStringList, script);
  CapLink link;
  link.Play(script);
  QTEST(link.Sent(), "sent");
  QStringList offered;
  const QMap<QString, QString>& caps = link.Session.capabilities().offered();
  // QMap iterates in key order, which is why the rows list their offers sorted by name.
  for (auto it = caps.begin(); it != caps.end(); ++it) offered.append(it.key() + "=" + it.value());
  QTEST(offered, "offered");
  QTEST(link.Session.capabilities().enabled(), "enabled");
  // The negotiation is over whichever way it ended.
  QVERIFY(!link.Session.negotiator());
}

// What a helper that reads a capability's value listens to: each offer with
// its value, each withdrawal, each change of what is on; and a new connection
// starts with none.
void TestCapFlow::capabilitiesTellTheirChanges() {
  CapLink link;
  // The reference is held across the reconnect below, so the session must keep this same object
  // and empty it, not replace it.
  const Capabilities& caps = link.Session.capabilities();
  QStringList events;
  connect(&caps, &Capabilities::capabilityOffered,
          [&events](const QString& name, const QString& value) { events << "offered " + name + " " + value; });
  connect(&caps, &Capabilities::capabilityWithdrawn, [&events](const QString& name) { events << "withdrawn " + name; });
  connect(&caps, &Capabilities::enabledChanged,
          [&events](const QString& name, bool on) { events << name + (on ? " on" : " off"); });
  link.Play({"< :srv CAP * LS * :sts=port=6697,duration=60", "< :srv CAP * LS :sasl=PLAIN away-notify",
             "< :srv CAP Zibbet ACK :away-notify", "< :srv CAP Zibbet NEW :sts=port=7000,duration=60",
             "< :srv CAP Zibbet DEL :away-notify"});
  // The order is part of the check: offers are told in the order the server lists them, a changed
  // value is offered anew without a withdrawal, and a DEL turns the capability off before it
  // withdraws it. The space after "offered away-notify" is the empty value.
  QCOMPARE(events, (QStringList{"offered sts port=6697,duration=60", "offered sasl PLAIN", "offered away-notify ",
                                "away-notify on", "offered sts port=7000,duration=60", "away-notify off",
                                "withdrawn away-notify"}));
  QCOMPARE(caps.value("sts"), QStringLiteral("port=7000,duration=60"));
  QCOMPARE(caps.value("sasl"), QStringLiteral("PLAIN"));
  QVERIFY(!caps.isOffered("away-notify"));

  // Closing alone is not what is tested; the lists are looked at once the next connection is up
  // and before its server has said anything.
  link.Tcp.RaiseClosed();
  link.Session.connectTo(link.Session.login());
  link.Tcp.RaiseConnected();
  QVERIFY(caps.offered().isEmpty());
  QVERIFY(caps.enabled().isEmpty());
}

// CAP NEW has no end of its own: what it may make us keep is bounded as CAP
// LS is.
void TestCapFlow::aHugeNewOfferIsBounded() {
  CapLink link;
  link.Play({"< :srv CAP * LS :multi-prefix", "< :srv CAP Zibbet ACK :multi-prefix"});
  const QString value(400, QLatin1Char('v'));
  // Each offer counts 405 to 407 characters with its name and equals sign, 81,290 for all 200.
  for (int i = 0; i < 200; ++i) link.Play({QStringLiteral("< :srv CAP Zibbet NEW :cap%1=%2").arg(i).arg(value)});
  qsizetype chars = 0;
  const QMap<QString, QString>& caps = link.Session.capabilities().offered();
  // The 1 stands for the equals sign; multi-prefix, without a value, counts 13.
  for (auto it = caps.begin(); it != caps.end(); ++it) chars += it.key().size() + 1 + it.value().size();
  QVERIFY2(chars <= Capabilities::MaxOfferedChars, qPrintable(QString::number(chars)));
  // Reaching the bound must not empty the list: at least 30 of the new offers stay beside
  // multi-prefix.
  QVERIFY(caps.size() > 30);
  QVERIFY(link.Session.capabilities().isEnabled("multi-prefix"));
}

QTEST_GUILESS_MAIN(TestCapFlow)
#include "tst_capflow.moc"
