#include "WiredZibbet.h"
#include "support/Ngircd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

// The operator's command line against a real server: what a second person in
// the channel sees of everything typed.
class TestConsoleIrc : public QObject {
  Q_OBJECT

 private slots:
  void commandLineReachesTheChannel();
  void takenNickThenNickCommand();
};

namespace {

// Waits, with our timer ticking, for a line the peer received after the
// lines it had already seen, and moves past it.
QString PeerSees(WiredZibbet& z, IrcTestClient& peer, qsizetype& seen, const QString& pattern) {
  const QRegularExpression re(pattern);
  QString found;
  z.Until([&] {
    for (; seen < peer.Lines.size(); ++seen) {
      if (re.match(peer.Lines[seen]).hasMatch()) {
        found = peer.Lines[seen++];
        return true;
      }
    }
    return false;
  });
  return found;
}

// Whether the server knows nick by now, asked with ISON until a deadline
// rather than a number of times: our NICK may wait in the send queue behind
// the logon's burst, and a quick server answers many ISONs meanwhile.
bool ServerKnows(WiredZibbet& z, IrcTestClient& peer, qsizetype& seen, const QString& nick) {
  QElapsedTimer asking;
  asking.start();
  while (asking.elapsed() < 20000) {
    peer.Send("ISON " + nick);
    if (PeerSees(z, peer, seen, " 303 \\S+ :").contains(" :" + nick)) return true;
    z.Until([] { return false; }, 200);
  }
  return false;
}

}  // namespace

void TestConsoleIrc::commandLineReachesTheChannel() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString nick = "ccZib" + pid;
  const QString peerNick = "ccPeer" + pid;

  IrcTestClient peer;
  QVERIFY(peer.Connect(server.Port, peerNick));
  peer.Send("JOIN #a");
  QVERIFY(!peer.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  qsizetype seen = peer.Lines.size();

  WiredZibbet z;
  z.Session.connectTo({"127.0.0.1", server.Port, nick, "Console Test", "cc", "localhost", false, {}, {}, {}, {}});
  QVERIFY2(z.Until([&] { return z.Tcp.State() == Connection::StateConnected; }), "no connection");
  // Registered once the server knows the nick.
  QVERIFY2(ServerKnows(z, peer, seen, nick), qPrintable("not registered: " + z.Ui.ServerText));
  seen = peer.Lines.size();

  z.Z.console().enter("/join #a");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ JOIN :?#a$").isEmpty());
  QVERIFY(z.Until([&] { return z.Table.find("#a") > 0; }));
  QCOMPARE(z.Table.currentSlot(), z.Table.find("#a"));
  // The topic of a channel may need an operator's rights.
  peer.Send("MODE #a +o " + nick);
  QVERIFY(!PeerSees(z, peer, seen, " MODE #a \\+o " + nick).isEmpty());

  z.Z.console().enter("hello from the command line");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ PRIVMSG #a :hello from the command line$").isEmpty());
  QVERIFY(z.Table.current()->log.allLines().contains("<" + nick + "> hello from the command line"));

  z.Z.console().enter("/me waves");
  QVERIFY(!PeerSees(z, peer, seen,
                    "^:" + nick +
                        "!\\S+ PRIVMSG #a :\x01"
                        "ACTION waves\x01$")
               .isEmpty());
  QVERIFY(z.Table.current()->log.allLines().contains("* " + nick + " waves"));

  z.Z.console().enter("/msg " + peerNick + " just between us");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ PRIVMSG " + peerNick + " :just between us$").isEmpty());
  // It shows in the query with the peer, which stays out of the way.
  QVERIFY(z.Table.findQuery(peerNick) > 0);
  QCOMPARE(z.Table.slot(z.Table.findQuery(peerNick))->log.allLines(), QStringList{"<" + nick + "> just between us"});
  QCOMPARE(z.Table.current()->name, QString("#a"));

  z.Z.console().enter("/topic talk about goats");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ TOPIC #a :talk about goats$").isEmpty());
  // Alone, /topic asks and shows the answer; it changes nothing.
  const auto logged = [&](const QString& line) { return z.Table.current()->log.allLines().contains(line); };
  z.Z.console().enter("/topic");
  QVERIFY(z.Until([&] { return logged("* Topic for #a is: talk about goats"); }));
  QCOMPARE(z.Table.current()->topic, QString("talk about goats"));
  z.Z.console().enter("/topic -delete");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ TOPIC #a :?$").isEmpty());
  z.Z.console().enter("/topic");
  QVERIFY(z.Until([&] { return logged("* No topic is set for #a"); }));

  // What the channel says is learned, and /say speaks from it.
  z.Table.current()->listening = true;
  peer.Send("PRIVMSG #a :goats climb trees");
  QVERIFY(z.Until([&] { return z.Table.current()->log.allLines().contains("<" + peerNick + "> goats climb trees"); }));
  z.Z.console().enter("/say goats");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ PRIVMSG #a :Goats climb trees\\.$").isEmpty());

  z.Z.console().enter("/part #a");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ PART #a").isEmpty());

  QVERIFY(z.Until([&] { return z.Table.find("#a") == 0; }));

  // The peer shares no channel with us any more, so only the server's close
  // shows the quit; it is a plain disconnect, not the end of the program.
  z.Z.console().enter("/quit see you");
  QVERIFY(z.Until([&] { return z.Tcp.State() != Connection::StateConnected; }));
  QVERIFY(!z.Z.quitting());
  QVERIFY(!z.Ui.Ended);
  peer.Quit();
}

// Our nick is taken, so the server does not register us; the operator picks
// another with /nick and joins. No NICK echo comes before registration, so
// only the welcome tells us which nick the joins are ours under.
void TestConsoleIrc::takenNickThenNickCommand() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString taken = "tkZib" + pid;
  const QString other = "tkZob" + pid;

  IrcTestClient holder;
  QVERIFY(holder.Connect(server.Port, taken));

  WiredZibbet z;
  z.Session.connectTo({"127.0.0.1", server.Port, taken, "Console Test", "cc", "localhost", false, {}, {}, {}, {}});
  QVERIFY2(z.Until([&] { return z.Ui.ServerText.contains("already in use"); }), qPrintable(z.Ui.ServerText));

  z.Z.console().enter("/nick " + other);
  // Registered once the server knows the new nick.
  qsizetype seen = holder.Lines.size();
  QVERIFY2(ServerKnows(z, holder, seen, other), qPrintable("not registered: " + z.Ui.ServerText));
  z.Z.console().enter("/join #tk1");
  z.Z.console().enter("/join #tk2");
  QVERIFY2(z.Until([&] { return z.Ui.Channels == QStringList{"#tk1", "#tk2"}; }), qPrintable(z.Ui.ServerText));
  QCOMPARE(z.Table.find("#tk1"), 1);
  QCOMPARE(z.Table.find("#tk2"), 2);

  // The server has us in both channels under that nick.
  holder.Send("NAMES #tk1,#tk2");
  QVERIFY(!holder.WaitFor(QRegularExpression(" 353 \\S+ = #tk1 :@?" + other)).isEmpty());
  QVERIFY(!holder.WaitFor(QRegularExpression(" 353 \\S+ = #tk2 :@?" + other)).isEmpty());
  holder.Quit();
}

QTEST_GUILESS_MAIN(TestConsoleIrc)
#include "tst_console_irc.moc"
