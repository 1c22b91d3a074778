#include "LiveZibbet.h"
#include "support/Ngircd.h"

#include <QTest>

// On a real ngircd, which has no services: an owner known by mask commands
// the bot by /msg and keeps the rights across a nick change; a stranger who
// takes the owner's nick gets no answer at all.
class TestOwnersIrc : public QObject {
  Q_OBJECT

 private slots:
  void maskOwnerCommandsByMessage();
};

namespace {

QString Tag() { return QString::number(QCoreApplication::applicationPid() % 100000); }

QRegularExpression NoticeFrom(const QString& nick, const QString& text) {
  return QRegularExpression("^:" + QRegularExpression::escape(nick) + "!\\S+ NOTICE \\S+ :" + text);
}

}  // namespace

void TestOwnersIrc::maskOwnerCommandsByMessage() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  LiveZibbet z;
  const QString bot = "zo" + Tag();
  QVERIFY2(z.Connect(server.Port, bot), qPrintable(z.Ui.ServerText));
  QVERIFY(z.JoinAndParticipate("#herd"));
  z.Table.setParticipating(false);
  const QString owner = "ow" + Tag();
  // Trusted by the user name the owner's client registers with, whatever
  // its nick.
  z.Z.console().runCommand("/owner add *!*" + owner + "@*");

  IrcTestClient boss;
  QVERIFY(boss.Connect(server.Port, owner));
  boss.Send("JOIN #herd");
  QVERIFY(!boss.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  boss.Send("PRIVMSG #herd :goats climb the hills.");
  boss.Send("PRIVMSG " + bot + " :!stats");
  QVERIFY(!boss.WaitFor(NoticeFrom(bot, "The chain of #herd: "), 10000).isEmpty());
  boss.Send("PRIVMSG " + bot + " :!set #herd percent 10");
  QTRY_COMPARE_WITH_TIMEOUT(z.Table.slot(z.Table.find("#herd"))->percent, 10, 10000);
  boss.Send("PRIVMSG " + bot + " :!load /etc/passwd");
  QVERIFY(!boss.WaitFor(NoticeFrom(bot, "!load is local only"), 10000).isEmpty());

  // A new nick keeps the rights: the mask decides, not the nick.
  boss.Send("NICK " + owner + "x");
  boss.Send("PRIVMSG " + bot + " :!set #herd percent 20");
  QTRY_COMPARE_WITH_TIMEOUT(z.Table.slot(z.Table.find("#herd"))->percent, 20, 10000);

  // Someone else takes the owner's first nick: nothing, not even a refusal.
  IrcTestClient stranger;
  QVERIFY(stranger.Connect(server.Port, "st" + Tag()));
  stranger.Send("NICK " + owner);
  QVERIFY(!stranger.WaitFor(QRegularExpression(" NICK :?" + owner)).isEmpty());
  stranger.Send("PRIVMSG " + bot + " :!set #herd percent 30");
  stranger.Send("PRIVMSG " + bot + " :!stats");
  // The owner's next command is answered, so the stranger's came first and
  // were dropped.
  boss.Send("PRIVMSG " + bot + " :!help");
  QVERIFY(!boss.WaitFor(NoticeFrom(bot, "From IRC: "), 10000).isEmpty());
  QCOMPARE(z.Table.slot(z.Table.find("#herd"))->percent, 20);
  for (const QString& line : stranger.Lines) QVERIFY2(!line.contains(" NOTICE "), qPrintable(line));
  QVERIFY(z.Ui.ServerText.contains(owner + "x ("));
}

QTEST_GUILESS_MAIN(TestOwnersIrc)
#include "tst_owners_irc.moc"
