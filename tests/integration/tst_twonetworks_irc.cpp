#include "LiveZibbet.h"
#include "app/ProgramParts.h"
#include "support/Ngircd.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <list>

// One program on two real ngircd servers at once: each network learns and
// answers on its own, and when one server goes away the other goes on.
class TestTwoNetworksIrc : public QObject {
  Q_OBJECT

 private slots:
  void oneServerGoneTheOtherTalksOn();
};

namespace {

QString Tag() { return QString::number(QCoreApplication::applicationPid() % 100000); }

// A client in channel, once the server confirmed the join.
bool Joined(IrcTestClient& client, quint16 port, const QString& nick, const QString& channel) {
  if (!client.Connect(port, nick)) return false;
  client.Send("JOIN " + channel);
  return !client.WaitFor(QRegularExpression(" 366 ")).isEmpty();
}

// Learns and answers every line in channel of that network.
bool JoinAndParticipate(Network& network, const QString& channel) {
  network.joinChannel(channel);
  ChannelTable& table = network.channels();
  if (!WaitUntil([&] { return table.find(channel) != 0; }, 10000)) return false;
  table.select(table.find(channel) - 1);
  table.setListening(true);
  table.setParticipating(true);
  table.applyPercent(QStringLiteral("100"));
  // The test talks faster than the pause between answers allows, and to
  // one member more often than the loop limit lets it.
  ChannelOptions& options = table.slot(table.find(channel))->options;
  return options.set(QStringLiteral("cooldown"), QStringLiteral("0"), nullptr) &&
         options.set(QStringLiteral("per-sender"), QStringLiteral("0"), nullptr);
}

// What nick said in channel, as the client saw it.
int SaidBy(const IrcTestClient& client, const QString& nick, const QString& channel) {
  int n = 0;
  for (const QString& l : client.Lines)
    if (l.startsWith(':' + nick + '!') && l.contains(" PRIVMSG " + channel + " :")) ++n;
  return n;
}

// The peer says text until nick answers it in channel (an answer can be
// passed over while the send queue is still busy with the joins).
bool Answered(IrcTestClient& peer, const QString& nick, const QString& channel, const QString& text) {
  const int before = SaidBy(peer, nick, channel);
  for (int i = 0; i < 5; ++i) {
    peer.Send("PRIVMSG " + channel + " :" + text);
    if (WaitUntil([&] { return SaidBy(peer, nick, channel) > before; }, 3000)) return true;
  }
  return false;
}

QStringList ChainFilesIn(const QString& folder) { return QDir(folder).entryList({"*.zbt"}, QDir::Files); }

}  // namespace

void TestTwoNetworksIrc::oneServerGoneTheOtherTalksOn() {
  NgircdServer serverA, serverB;
  QVERIFY2(serverA.Start(), qPrintable(serverA.Error));
  QVERIFY2(serverB.Start(), qPrintable(serverB.Error));
  LiveZibbet z;
  z.Z.reconnectPolicy().setFirstDelayMs(300);
  std::list<QueuedConnection> more;
  z.Z.setConnectionMaker([&](const QString&) -> Connection& {
    QueuedConnection& made = more.emplace_back();
    made.queue.SetNotify([&z](const QString& text) { z.Z.serverPane().add(text); });
    return made.queue;
  });
  // The first network is named by its host, 127.0.0.1; the second reaches
  // its server as localhost, so that the two keep their chains apart.
  const QString nickA = "za" + Tag(), nickB = "zb" + Tag();
  QVERIFY2(z.Connect(serverA.Port, nickA), qPrintable(z.Ui.ServerText));
  ServerPrefs b;
  b.host = QStringLiteral("localhost");
  b.port = serverB.Port;
  b.nick = nickB;
  QVERIFY(!z.Z.addNetwork("localhost", b));
  NetworkParts& second = *z.Z.findNetwork("localhost");
  QSignalSpy registeredB(&second.network, &Network::registered);
  QVERIFY(!z.Z.connectNetwork("localhost"));
  QVERIFY2(WaitUntil([&] { return !registeredB.isEmpty(); }, 10000), qPrintable(z.Ui.ServerText));
  QCOMPARE(z.Z.networkNames(), (QStringList{"127.0.0.1", "localhost"}));

  QVERIFY(JoinAndParticipate(z.Z.network(), "#na"));
  QVERIFY(JoinAndParticipate(second.network, "#nb"));
  IrcTestClient peerA, peerB;
  QVERIFY(Joined(peerA, serverA.Port, "pa" + Tag(), "#na"));
  QVERIFY(Joined(peerB, serverB.Port, "pb" + Tag(), "#nb"));
  // Each learns its own lines and answers on its own server alone.
  QVERIFY2(Answered(peerA, nickA, "#na", "alpha goats climb the hill"), qPrintable(z.Ui.ServerText));
  QVERIFY2(Answered(peerB, nickB, "#nb", "beta sheep graze the meadow"), qPrintable(z.Ui.ServerText));
  const Channel& chanA = *z.Table.slot(z.Table.find("#na"));
  const Channel& chanB = *second.network.channels().slot(second.network.channels().find("#nb"));
  QVERIFY(chanA.chain.wordCount() > 0);
  QVERIFY(chanB.chain.wordCount() > 0);
  QVERIFY(!z.Table.find("#nb"));
  QVERIFY(!second.network.channels().find("#na"));

  serverA.Stop();
  QVERIFY2(WaitUntil([&] { return z.Ui.ServerText.contains("Reconnecting to 127.0.0.1:"); }, 10000),
           qPrintable(z.Ui.ServerText));
  QVERIFY(chanA.stale);
  QVERIFY(z.Z.linkHeld());
  // The other network talks on meanwhile, and its bot still answers.
  QVERIFY2(Answered(peerB, nickB, "#nb", "beta sheep sleep in the barn"), qPrintable(z.Ui.ServerText));
  QVERIFY(!chanB.stale);
  QVERIFY(!second.network.linkHeld());
  QCOMPARE(second.network.session().linkState(), LinkState::Connected);

  // The chains end up each under its own network.
  QSignalSpy ended(&z.Z, &App::programEnded);
  QVERIFY(!z.Z.requestQuit());
  QVERIFY(WaitUntil([&] { return !ended.isEmpty(); }, 10000));
  const QString chains = z.Z.folders().chainsFolder();
  QCOMPARE(ChainFilesIn(chains + "/127.0.0.1"), QStringList{"#na.zbt"});
  QCOMPARE(ChainFilesIn(chains + "/localhost"), QStringList{"#nb.zbt"});
  peerB.Quit();
}

QTEST_GUILESS_MAIN(TestTwoNetworksIrc)
#include "tst_twonetworks_irc.moc"
