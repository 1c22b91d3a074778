#include "WiredZibbet.h"
#include "ai/Random.h"
#include "console/CommandLine.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "irc/Framing.h"
#include "irc/Session.h"
#include "irc/TcpConnection.h"
#include "support/Fakes.h"
#include "support/Ngircd.h"

#include <QCoreApplication>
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
  ConnectServer(z.C, "127.0.0.1", server.Port, nick, "Console Test", "cc", "localhost", false);
  QVERIFY2(z.Until([&] { return z.Tcp.State() == Connection::StateConnected; }), "no connection");
  // Registered once the server knows the nick.
  bool registered = false;
  for (int i = 0; i < 50 && !registered; ++i) {
    peer.Send("ISON " + nick);
    registered = PeerSees(z, peer, seen, " 303 \\S+ :").contains(" :" + nick);
  }
  QVERIFY2(registered, "not registered");
  seen = peer.Lines.size();

  txtCmd_Enter(z.C, "/join #a");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ JOIN :?#a$").isEmpty());
  QVERIFY(z.Until([&] { return FindChan(z.S, "#a") > 0; }));
  QCOMPARE(z.S.CurChan, FindChan(z.S, "#a"));
  // The topic of a channel may need an operator's rights.
  peer.Send("MODE #a +o " + nick);
  QVERIFY(!PeerSees(z, peer, seen, " MODE #a \\+o " + nick).isEmpty());

  txtCmd_Enter(z.C, "hello from the command line");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ PRIVMSG #a :hello from the command line$").isEmpty());
  QVERIFY(z.S.Current()->Log.AllLines().contains("<" + nick + "> hello from the command line"));

  txtCmd_Enter(z.C, "/me waves");
  QVERIFY(!PeerSees(z, peer, seen,
                    "^:" + nick +
                        "!\\S+ PRIVMSG #a :\x01"
                        "ACTION waves\x01$")
               .isEmpty());
  QVERIFY(z.S.Current()->Log.AllLines().contains(":" + nick + " waves"));

  txtCmd_Enter(z.C, "/msg " + peerNick + " just between us");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ PRIVMSG " + peerNick + " :just between us$").isEmpty());
  QVERIFY(z.Ui.ServerText.contains("[To " + peerNick + "] just between us\r\n\r\n"));

  txtCmd_Enter(z.C, "/topic talk about goats");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ TOPIC #a :talk about goats$").isEmpty());

  // What the channel says is learned, and /say speaks from it.
  z.S.Current()->Listen = 1;
  peer.Send("PRIVMSG #a :goats climb trees");
  QVERIFY(z.Until([&] { return z.S.Current()->Log.AllLines().contains("<" + peerNick + "> goats climb trees"); }));
  txtCmd_Enter(z.C, "/say goats");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ PRIVMSG #a :Goats climb trees\\.$").isEmpty());

  txtCmd_Enter(z.C, "/part #a");
  QVERIFY(!PeerSees(z, peer, seen, "^:" + nick + "!\\S+ PART #a").isEmpty());

  QVERIFY(z.Until([&] { return FindChan(z.S, "#a") == 0; }));

  // The peer shares no channel with us any more, so only the server's close
  // shows the quit; it is a plain disconnect, not the end of the program.
  txtCmd_Enter(z.C, "/quit see you");
  QVERIFY(z.Until([&] { return z.Tcp.State() != Connection::StateConnected; }));
  QVERIFY(!z.S.Quitting);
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
  ConnectServer(z.C, "127.0.0.1", server.Port, taken, "Console Test", "cc", "localhost", false);
  QVERIFY2(z.Until([&] { return z.Ui.ServerText.contains("already in use"); }), qPrintable(z.Ui.ServerText));

  txtCmd_Enter(z.C, "/nick " + other);
  // Registered once the server knows the new nick.
  qsizetype seen = holder.Lines.size();
  bool registered = false;
  for (int i = 0; i < 50 && !registered; ++i) {
    holder.Send("ISON " + other);
    registered = PeerSees(z, holder, seen, " 303 \\S+ :").contains(" :" + other);
  }
  QVERIFY2(registered, "not registered");
  txtCmd_Enter(z.C, "/join #tk1");
  txtCmd_Enter(z.C, "/join #tk2");
  QVERIFY2(z.Until([&] { return z.Ui.Channels == QStringList{"#tk1", "#tk2"}; }), qPrintable(z.Ui.ServerText));
  QCOMPARE(FindChan(z.S, "#tk1"), 1);
  QCOMPARE(FindChan(z.S, "#tk2"), 2);

  // The server has us in both channels under that nick.
  holder.Send("NAMES #tk1,#tk2");
  QVERIFY(!holder.WaitFor(QRegularExpression(" 353 \\S+ = #tk1 :@?" + other)).isEmpty());
  QVERIFY(!holder.WaitFor(QRegularExpression(" 353 \\S+ = #tk2 :@?" + other)).isEmpty());
  holder.Quit();
}

QTEST_GUILESS_MAIN(TestConsoleIrc)
#include "tst_console_irc.moc"
