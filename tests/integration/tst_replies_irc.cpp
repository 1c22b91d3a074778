#include "WiredZibbet.h"
#include "support/Ngircd.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

// Against a real server: what the server answers is shown, and a private
// message opens a query that keeps its log and does not chat by itself.
class TestRepliesIrc : public QObject {
  Q_OBJECT

 private slots:
  void repliesAndQueries();
};

namespace {

bool PaneHas(WiredZibbet& z, const QString& text) {
  return z.Until([&] { return z.Ui.ServerText.contains(text); });
}

}  // namespace

void TestRepliesIrc::repliesAndQueries() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString nick = "rpZib" + pid;
  const QString peerNick = "rpPeer" + pid;

  IrcTestClient peer;
  QVERIFY(peer.Connect(server.Port, peerNick));
  peer.Send("JOIN #replies");
  peer.Send("TOPIC #replies :goats and replies");
  peer.Send("MODE #replies +ntl 20");
  QVERIFY(!peer.WaitFor(QRegularExpression(" TOPIC #replies")).isEmpty());

  WiredZibbet z;
  z.Session.connectTo({"127.0.0.1", server.Port, nick, "Replies Test", "rp", "localhost", false, {}, {}, {}, {}});
  // The welcome and the server's other greetings show their text now.
  QVERIFY2(PaneHas(z, "Welcome"), qPrintable(z.Ui.ServerText));
  z.Z.console().enter("/join #replies");
  QVERIFY(z.Until([&] { return z.Table.find("#replies") > 0; }));
  const int channel = z.Table.find("#replies");

  // WHOIS: one block, from the user line to its end.
  z.Z.console().enter("/whois " + peerNick);
  QVERIFY2(PaneHas(z, "[" + peerNick + "] End of WHOIS"), qPrintable(z.Ui.ServerText));
  const QString pane = z.Ui.ServerText;
  const qsizetype user = pane.indexOf("[" + peerNick + "] (");
  const qsizetype end = pane.indexOf("[" + peerNick + "] End of WHOIS");
  QVERIFY2(user >= 0 && user < end, qPrintable(pane));
  const QString block = pane.mid(user, end - user);
  QVERIFY2(block.contains("[" + peerNick + "] channels: ") && block.contains("#replies"), qPrintable(block));
  QVERIFY2(block.contains("[" + peerNick + "] server "), qPrintable(block));

  // LIST in the server pane.
  z.Z.console().enter("/list");
  QVERIFY2(PaneHas(z, "End of the channel list"), qPrintable(z.Ui.ServerText));
  QVERIFY2(z.Ui.ServerText.contains("  #replies (2): goats and replies"), qPrintable(z.Ui.ServerText));

  // The channel's modes fill its slot as we join; asked for, they show.
  QVERIFY(z.Until([&] { return !z.Table.modeText(channel).isEmpty(); }));
  QCOMPARE(z.Table.modeText(channel), QString("+lnt 20"));
  QVERIFY(z.Table.slot(channel)->createdAt.isValid());
  z.Z.console().enter("/mode #replies");
  QVERIFY(z.Until([&] { return z.Table.slot(channel)->log.allLines().contains("* Modes of #replies: +lnt 20"); }));

  // What the channel says is learned there, so an answer could be made.
  peer.Send("PRIVMSG #replies :goats climb steep hills");
  QVERIFY(z.Until([&] { return z.Table.slot(channel)->chain.wordCount() > 0; }));

  // A private message opens a query, which neither learns nor answers by
  // default, and does not take the operator away from the channel.
  peer.Send("PRIVMSG " + nick + " :goats climb steep hills");
  QVERIFY(z.Until([&] { return z.Table.findQuery(peerNick) > 0; }));
  const int query = z.Table.findQuery(peerNick);
  QCOMPARE(z.Table.kindOf(query), SlotKind::Query);
  QCOMPARE(z.Table.currentSlot(), channel);
  QCOMPARE(z.Table.slot(query)->log.allLines(), QStringList{"<" + peerNick + "> goats climb steep hills"});
  QCOMPARE(z.Table.slot(query)->chain.wordCount(), 0);
  // Even with the channel's chain as its AI, nothing answers: the line we
  // send next is the first the peer gets from us.
  z.Table.slot(query)->aiSource = "#replies";
  peer.Send("PRIVMSG " + nick + " :goats again");
  QVERIFY(z.Until([&] { return z.Table.slot(query)->log.lineCount() == 2; }));
  const qsizetype seen = peer.Lines.size();
  z.Z.console().enter("/msg " + peerNick + " marker");
  QVERIFY(!peer.WaitFor(QRegularExpression("PRIVMSG " + peerNick + " :marker$")).isEmpty());
  for (qsizetype i = seen; i < peer.Lines.size(); ++i)
    if (peer.Lines[i].contains(" PRIVMSG " + peerNick + " :"))
      QVERIFY2(peer.Lines[i].endsWith(":marker"), qPrintable(peer.Lines[i]));

  // Away: the server's answer to our message shows in the query.
  peer.Send("AWAY :milking the goats");
  QVERIFY(!peer.WaitFor(QRegularExpression(" 306 ")).isEmpty());
  z.Z.console().enter("/msg " + peerNick + " are you there?");
  QVERIFY(z.Until(
      [&] { return z.Table.slot(query)->log.allLines().contains("* " + peerNick + " is away: milking the goats"); }));

  // The query keeps its log while another slot is shown, and its notices.
  z.Table.select(channel - 1);
  peer.Send("NOTICE " + nick + " :a notice for you");
  QVERIFY(z.Until([&] { return z.Table.slot(query)->log.allLines().contains("-" + peerNick + "- a notice for you"); }));
  z.Table.select(query - 1);
  QCOMPARE(z.Table.slot(query)->log.allLines(),
           (QStringList{"<" + peerNick + "> goats climb steep hills", "<" + peerNick + "> goats again",
                        "<" + nick + "> marker", "<" + nick + "> are you there?",
                        "* " + peerNick + " is away: milking the goats", "-" + peerNick + "- a notice for you"}));
  QCOMPARE(z.Table.slot(query)->chain.wordCount(), 0);

  z.Z.console().enter("/quit");
  QVERIFY(z.Until([&] { return z.Tcp.State() != Connection::StateConnected; }));
  peer.Quit();
}

QTEST_GUILESS_MAIN(TestRepliesIrc)
#include "tst_replies_irc.moc"
