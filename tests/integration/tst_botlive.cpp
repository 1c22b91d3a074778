#include "LiveZibbet.h"
#include "ai/Learn.h"
#include "support/Ngircd.h"

#include <QTest>

// On a real ngircd, a second client talking: what the filters keep out of
// the chain, the ignore list, an answer when named at 0 %, and two Zibbets
// at 100 % in one channel that stop answering each other by themselves.
class TestBotLive : public QObject {
  Q_OBJECT

 private slots:
  void urlAndCommandAreNotLearned();
  void ignoredNickIsNeitherLearnedNorAnswered();
  void namingTheBotIsAnsweredAtZeroPercent();
  void twoZibbetsStopWithinTheBound();
};

namespace {

QString Tag() { return QString::number(QCoreApplication::applicationPid() % 100000); }

// Lines the client saw nick say in channel.
int SaidBy(const IrcTestClient& client, const QString& nick, const QString& channel) {
  int n = 0;
  for (const QString& l : client.Lines)
    if (l.startsWith(':' + nick + '!') && l.contains(" PRIVMSG " + channel + " :")) ++n;
  return n;
}

// Lines the program logged as its own in channel.
int OwnLines(LiveZibbet& z, const QString& channel) {
  const Channel* chan = z.Table.slot(z.Table.find(channel));
  if (!chan) return 0;
  int n = 0;
  for (const QString& l : chan->log.allLines())
    if (l.startsWith('<' + z.Session.nick() + "> ")) ++n;
  return n;
}

bool ChainHas(LiveZibbet& z, const QString& channel, const QString& part) {
  const Channel* chan = z.Table.slot(z.Table.find(channel));
  for (qint32 pos = 1; chan && pos <= chan->chain.wordCount(); ++pos)
    if (chan->chain.wordAt(pos).contains(part)) return true;
  return false;
}

// A client in channel, once the server confirmed the join.
bool Joined(IrcTestClient& client, quint16 port, const QString& nick, const QString& channel) {
  if (!client.Connect(port, nick)) return false;
  client.Send("JOIN " + channel);
  return !client.WaitFor(QRegularExpression(" 366 ")).isEmpty();
}

}  // namespace

void TestBotLive::urlAndCommandAreNotLearned() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  LiveZibbet z;
  QVERIFY2(z.Connect(server.Port, "zl" + Tag()), qPrintable(z.Ui.ServerText));
  QVERIFY(z.JoinAndParticipate("#learn"));
  z.Table.setParticipating(false);
  IrcTestClient peer;
  QVERIFY(Joined(peer, server.Port, "pl" + Tag(), "#learn"));
  peer.Send("PRIVMSG #learn :see https://example.com/page today");
  peer.Send("PRIVMSG #learn :!seen somebody");
  peer.Send("PRIVMSG #learn :plain words here");
  QTRY_VERIFY_WITH_TIMEOUT(ChainHas(z, "#learn", "plain"), 10000);
  QVERIFY(!ChainHas(z, "#learn", "example"));
  QVERIFY(!ChainHas(z, "#learn", "today"));
  QVERIFY(!ChainHas(z, "#learn", "seen"));
  QVERIFY(!ChainHas(z, "#learn", "somebody"));
  // Every line still shows in the channel's log (after the peer's join).
  const QString log = z.Table.slot(z.Table.find("#learn"))->log.text();
  QVERIFY2(log.contains("example.com/page") && log.contains("!seen somebody") && log.contains("plain words here"),
           qPrintable(log));
  peer.Quit();
}

void TestBotLive::ignoredNickIsNeitherLearnedNorAnswered() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  LiveZibbet z;
  const QString nick = "zi" + Tag();
  QVERIFY2(z.Connect(server.Port, nick), qPrintable(z.Ui.ServerText));
  QVERIFY(z.JoinAndParticipate("#ign"));
  const QString spam = "si" + Tag();
  // Without the cooldown a reply to the ignored line would go out too.
  z.Z.console().enter("/set cooldown 0");
  z.Z.console().enter("/set ignore +" + spam.toUpper());
  QVERIFY2(z.Ui.ServerText.contains("#ign ignore " + spam.toUpper() + "!*@*"), qPrintable(z.Ui.ServerText));
  IrcTestClient bot, person;
  QVERIFY(Joined(bot, server.Port, spam, "#ign"));
  QVERIFY(Joined(person, server.Port, "pi" + Tag(), "#ign"));
  // Lines end with a full stop, so every word learned has a successor and
  // any start word gives a reply.
  bot.Send("PRIVMSG #ign :ignored lines everywhere.");
  person.Send("PRIVMSG #ign :welcome words.");
  // The answer to the person comes after the ignored line was read.
  QVERIFY(!person.WaitFor(QRegularExpression("^:" + nick + "!\\S+ PRIVMSG #ign :"), 10000).isEmpty());
  QCOMPARE(SaidBy(person, nick, "#ign"), 1);
  QVERIFY(ChainHas(z, "#ign", "welcome"));
  QVERIFY(!ChainHas(z, "#ign", "ignored"));
  bot.Quit();
  person.Quit();
}

void TestBotLive::namingTheBotIsAnsweredAtZeroPercent() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  LiveZibbet z;
  const QString nick = "zn" + Tag();
  QVERIFY2(z.Connect(server.Port, nick), qPrintable(z.Ui.ServerText));
  QVERIFY(z.JoinAndParticipate("#named"));
  z.Z.console().enter("/set percent 0");
  z.Z.console().enter("/set named on");
  z.Z.console().enter("/set cooldown 0");
  IrcTestClient peer;
  QVERIFY(Joined(peer, server.Port, "pn" + Tag(), "#named"));
  peer.Send("PRIVMSG #named :hello there everyone.");
  peer.Send("PRIVMSG #named :" + nick.toUpper() + ": are you there.");
  QVERIFY(!peer.WaitFor(QRegularExpression("^:" + nick + "!\\S+ PRIVMSG #named :"), 10000).isEmpty());
  // The first line, which does not name it, drew nothing.
  QCOMPARE(SaidBy(peer, nick, "#named"), 1);
  peer.Quit();
}

void TestBotLive::twoZibbetsStopWithinTheBound() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const int perSender = 3;
  LiveZibbet a, b;
  const QString na = "za" + Tag(), nb = "zb" + Tag();
  QVERIFY2(a.Connect(server.Port, na), qPrintable(a.Ui.ServerText));
  QVERIFY2(b.Connect(server.Port, nb), qPrintable(b.Ui.ServerText));
  for (LiveZibbet* z : {&a, &b}) {
    QVERIFY(z->JoinAndParticipate("#loop"));
    // The cooldown alone would end the exchange at once; the per-sender
    // limit is what must end it here.
    z->Z.console().enter("/set cooldown 0");
    z->Z.console().enter("/set per-sender " + QString::number(perSender));
    learnText(z->Table.slot(z->Table.find("#loop"))->chain, u"hello there friend. how are you. ");
  }
  IrcTestClient person;
  QVERIFY(Joined(person, server.Port, "pz" + Tag(), "#loop"));
  QTRY_VERIFY_WITH_TIMEOUT(a.Table.slot(a.Table.find("#loop"))->people().size() >= 2, 10000);
  person.Send("PRIVMSG #loop :hello there friend.");
  // Each answers the person once, then the other at most perSender times;
  // from then on each holds back from the other until someone else speaks.
  QTRY_VERIFY_WITH_TIMEOUT(a.Z.bot().senderHeld("#loop", nb) && b.Z.bot().senderHeld("#loop", na), 30000);
  const int said = OwnLines(a, "#loop") + OwnLines(b, "#loop");
  QVERIFY2(said <= 2 * (perSender + 1), qPrintable(QString::number(said)));
  QCOMPARE(OwnLines(a, "#loop"), perSender + 1);
  QCOMPARE(OwnLines(b, "#loop"), perSender + 1);
  // What they said all reached the channel, and nothing more follows: the
  // person's next line is the next thing either of them answers.
  QTRY_COMPARE_WITH_TIMEOUT(SaidBy(person, na, "#loop") + SaidBy(person, nb, "#loop"), said, 10000);
  QVERIFY(a.IsConnected() && b.IsConnected());
  person.Quit();
}

QTEST_GUILESS_MAIN(TestBotLive)
#include "tst_botlive.moc"
