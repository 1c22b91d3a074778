// The capabilities the program requests, against InspIRCd and Atheme: each
// acknowledged, and what it tells reaching the roster and the members.
#include "WiredZibbet.h"
#include "irc/IrcMessage.h"
#include "network/Network.h"
#include "support/Ngircd.h"
#include "support/SaslNetwork.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Registered with the services in initTestCase as name:password, and used again by the peer's
// IDENTIFY, so both places must keep the same pair.
const QString PeerAccount = QStringLiteral("zibpeer");
const QString PeerPassword = QStringLiteral("peer-pass-123");

// At most five digits of the process id, so 1234567 gives "34567" and the peer is zpeer34567; the
// names stay short and differ between most runs at the same time.
QString Tag() { return QString::number(QCoreApplication::applicationPid() % 100000); }

}  // namespace

class TestCapsNetwork : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void capabilitiesAreUsed();

 private:
  SaslNetwork m_net;
};

void TestCapsNetwork::initTestCase() {
  // When this fails, Qt Test skips the test function, so the code below can rely on a running
  // network.
  QVERIFY2(m_net.Start({PeerAccount + QLatin1Char(':') + PeerPassword}), qPrintable(m_net.Error));
}

void TestCapsNetwork::capabilitiesAreUsed() {
  const QString nick = "zcap" + Tag();
  const QString peerNick = "zpeer" + Tag();
  const QString channel = "#caps" + Tag();

  WiredZibbet z;
  Network& net = z.Z.network();
  QList<IrcMessage> received;
  // Keeps each parsed message, for checks on what the server really sent; steps that look for a
  // particular reply clear it first.
  connect(&z.Session, &IrcSession::messageReceived, [&received](const IrcMessage& m) { received.append(m); });
  z.Session.connectTo({"127.0.0.1", m_net.IrcPort(), nick, "Caps Test", "zc", "localhost", false, {}, {}, {}, {}});
  QVERIFY2(z.Until([&] { return z.Session.registered(); }), qPrintable(z.Ui.ServerText));
  const Capabilities& caps = z.Session.capabilities();
  // The whole list is compared, order included, so one capability more or less fails here. sasl is
  // not among the enabled ones, yet its advertised value can still be read below.
  QCOMPARE(caps.enabled(), (QStringList{"account-notify", "account-tag", "away-notify", "batch", "cap-notify",
                                        "chghost", "extended-join", "invite-notify", "message-tags", "multi-prefix",
                                        "server-time", "setname", "userhost-in-names"}));
  QCOMPARE(caps.value("sasl"), QStringLiteral("PLAIN,EXTERNAL,ECDSA-NIST256P-CHALLENGE"));

  // The peer makes the channel, and is its operator (defaultmodes "o").
  IrcTestClient peer;
  QVERIFY(peer.Connect(m_net.IrcPort(), peerNick, 10000));
  peer.Send("JOIN " + channel);
  QVERIFY(!peer.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  z.Z.console().enter("/join " + channel);
  QVERIFY(z.Until([&] { return z.Table.find(channel) > 0; }));
  // Looks the channel up again at each call, so a waiting condition sees the current members.
  const auto roster = [&] { return z.Table.slot(z.Table.find(channel))->people(); };
  QVERIFY2(z.Until([&] { return roster().contains("@" + peerNick); }), qPrintable(roster().join(" ")));
  // Empty before the login, which shows that the account found later came from the notification.
  QVERIFY(net.accountOf(peerNick).isEmpty());

  // account-notify: the services account once the peer logs in.
  QSignalSpy accounts(&net, &Network::accountChanged);
  peer.Send("PRIVMSG NickServ :IDENTIFY " + PeerAccount + " " + PeerPassword);
  QVERIFY2(z.Until([&] { return net.accountOf(peerNick) == PeerAccount; }), qPrintable(peer.Lines.join('\n')));
  QCOMPARE(accounts.count(), 1);
  QCOMPARE(accounts.first(), (QList<QVariant>{peerNick, PeerAccount}));

  // away-notify: drawn grey while away.
  peer.Send("AWAY :gone for lunch");
  QVERIFY(z.Until([&] { return z.Table.isAway(peerNick); }));
  peer.Send("AWAY");
  QVERIFY(z.Until([&] { return !z.Table.isAway(peerNick); }));

  // multi-prefix with userhost-in-names: every mark, and the member's host.
  peer.Send("MODE " + channel + " +v " + peerNick);
  QVERIFY(z.Until([&] { return roster().contains("@+" + peerNick); }));
  // The join brought its own 366; left in the list, it would end the wait below before the new
  // NAMES reply came.
  received.clear();
  z.Session.send(IrcCommand::raw("NAMES " + channel));
  QVERIFY(z.Until([&] {
    for (const IrcMessage& m : received)
      if (m.numeric == 366) return true;
    return false;
  }));
  QString entry;
  for (const IrcMessage& m : received)
    if (m.numeric == 353)
      for (const QString& e : m.param(3).split(' '))
        if (e.startsWith("@+" + peerNick + "!")) entry = e;
  QVERIFY2(entry.endsWith("@127.0.0.1"), qPrintable(entry));
  QVERIFY(roster().contains("@+" + peerNick));
  QCOMPARE(net.members().find(peerNick)->host, QStringLiteral("127.0.0.1"));

  // server-time: the line is stamped with the server's time.
  received.clear();
  peer.Send("PRIVMSG " + channel + " :what time is it");
  const QString line = "<" + peerNick + "> what time is it";
  QVERIFY(z.Until([&] { return z.Table.slot(z.Table.find(channel))->log.allLines().contains(line); }));
  QDateTime sent;
  for (const IrcMessage& m : received)
    if (m.command == "PRIVMSG") sent = serverTime(m);
  QVERIFY(sent.isValid());
  const LineLog& log = z.Table.slot(z.Table.find(channel))->log;
  // The peer's line is the newest in the log, and its time must equal the message's own tag
  // exactly, not the time of arrival.
  QCOMPARE(log.time(log.lineCount() - 1), sent);

  // extended-join: a member who left is forgotten, and known again at once
  // when it comes back.
  peer.Send("PART " + channel);
  QVERIFY(z.Until([&] { return !roster().contains("@+" + peerNick); }));
  QVERIFY(net.accountOf(peerNick).isEmpty());
  peer.Send("JOIN " + channel);
  // The bare nick is expected: the channel lived on with us in it, so the returning peer gets no
  // operator mark.
  QVERIFY(z.Until([&] { return roster().contains(peerNick); }));
  // Checked without waiting, because account and real name come inside the JOIN that put the nick
  // in the roster.
  QCOMPARE(net.accountOf(peerNick), PeerAccount);
  QCOMPARE(net.members().find(peerNick)->realName, QStringLiteral("Test client"));

  peer.Quit();
  z.Session.quit();
  // Gives the server up to three seconds to close the connection; the result is not checked.
  z.Until([&] { return z.Tcp.State() == Connection::StateClosed; }, 3000);
}

QTEST_GUILESS_MAIN(TestCapsNetwork)
#include "tst_capsnetwork.moc"
