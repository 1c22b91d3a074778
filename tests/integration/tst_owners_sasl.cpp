// Owners by services account, on InspIRCd with Atheme: the account decides,
// never the nick; logging out ends the rights at once; what names a file or
// sends a raw line stays local; and a burst of commands cannot flood.
#include "LiveZibbet.h"
#include "console/RemoteCommands.h"
#include "irc/IrcCommand.h"
#include "network/Network.h"
#include "support/Ngircd.h"
#include "support/SaslNetwork.h"

#include <QTest>

namespace {

const QString OwnerAccount = QStringLiteral("zibown");
const QString OwnerPassword = QStringLiteral("owner-pass-123");
const QString OtherAccount = QStringLiteral("zibother");
const QString OtherPassword = QStringLiteral("other-pass-456");

QString Tag() { return QString::number(QCoreApplication::applicationPid() % 100000); }

QRegularExpression NoticeFrom(const QString& nick, const QString& text) {
  return QRegularExpression("^(@\\S+ )?:" + QRegularExpression::escape(nick) + "!\\S+ NOTICE \\S+ :" + text);
}

int NoticesFrom(const IrcTestClient& client, const QString& nick) {
  const QRegularExpression re = NoticeFrom(nick, QString());
  int n = 0;
  for (const QString& line : client.Lines)
    if (re.match(line).hasMatch()) ++n;
  return n;
}

}  // namespace

class TestOwnersSasl : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void accountOwnerCommandsByMessage();

 private:
  SaslNetwork m_net;
};

void TestOwnersSasl::initTestCase() {
  QVERIFY2(m_net.Start({OwnerAccount + ':' + OwnerPassword, OtherAccount + ':' + OtherPassword}),
           qPrintable(m_net.Error));
}

void TestOwnersSasl::accountOwnerCommandsByMessage() {
  const quint16 port = m_net.IrcPort();
  const QString bot = "zsb" + Tag();
  const QString channel = "#own" + Tag();
  const QString ownerNick = "zow" + Tag();
  LiveZibbet z;
  QVERIFY2(z.Connect(port, bot), qPrintable(z.Ui.ServerText));
  QVERIFY(z.JoinAndParticipate(channel));
  z.Table.setParticipating(false);
  z.Z.console().runCommand("/owner add " + OwnerAccount);
  Network& net = z.Z.network();
  const auto percent = [&] { return z.Table.slot(z.Table.find(channel))->percent; };
  // Once a member's line to the channel is in its log, everything that
  // member sent before has been read.
  int marks = 0;
  const auto settled = [&](IrcTestClient& client) {
    const QString text = QStringLiteral("mark number %1 here").arg(++marks);
    client.Send("PRIVMSG " + channel + " :" + text);
    return WaitUntil([&] { return z.Table.slot(z.Table.find(channel))->log.allLines().join('\n').contains(text); },
                     10000);
  };

  // The owner's nick before it logs in: nothing, not even a refusal.
  IrcTestClient boss;
  QVERIFY(boss.Connect(port, ownerNick, 10000));
  boss.Send("JOIN " + channel);
  QVERIFY(!boss.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  boss.Send("PRIVMSG " + bot + " :!set " + channel + " percent 30");
  boss.Send("PRIVMSG " + bot + " :!stats " + channel);
  QVERIFY(settled(boss));
  QCOMPARE(NoticesFrom(boss, bot), 0);
  QCOMPARE(percent(), 100);

  // Logged in to the owner's account: answered, and the change made.
  boss.Send("PRIVMSG NickServ :IDENTIFY " + OwnerAccount + " " + OwnerPassword);
  QVERIFY2(WaitUntil([&] { return net.accountOf(ownerNick) == OwnerAccount; }, 10000),
           qPrintable(boss.Lines.join('\n')));
  boss.Send("PRIVMSG " + bot + " :!stats " + channel);
  QVERIFY2(!boss.WaitFor(NoticeFrom(bot, "The chain of " + channel + ": "), 10000).isEmpty(),
           qPrintable(boss.Lines.join('\n')));
  boss.Send("PRIVMSG " + bot + " :!set " + channel + " percent 10");
  QTRY_COMPARE_WITH_TIMEOUT(percent(), 10, 10000);
  for (const char* word : {"load /etc/passwd", "quote PRIVMSG #x :hi", "import /etc/passwd"}) {
    const QString line = QString::fromLatin1(word);
    boss.Send("PRIVMSG " + bot + " :!" + line);
    QVERIFY2(!boss.WaitFor(NoticeFrom(bot, "!" + line.section(' ', 0, 0) + " is local only"), 10000).isEmpty(), word);
  }
  QVERIFY(z.Ui.ServerText.contains(ownerNick + " (account " + OwnerAccount + ") ran !set"));

  // Logged in to another account: nothing.
  IrcTestClient other;
  QVERIFY(other.Connect(port, "zot" + Tag(), 10000));
  other.Send("JOIN " + channel);
  QVERIFY(!other.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  other.Send("PRIVMSG NickServ :IDENTIFY " + OtherAccount + " " + OtherPassword);
  QVERIFY(WaitUntil([&] { return net.accountOf(other.Nick) == OtherAccount; }, 10000));
  other.Send("PRIVMSG " + bot + " :!set " + channel + " percent 40");
  other.Send("PRIVMSG " + bot + " :!stats");
  QVERIFY(settled(other));
  QCOMPARE(NoticesFrom(other, bot), 0);
  QCOMPARE(percent(), 10);

  // The owner keeps the rights under a new nick; someone who takes the old
  // nick gets none.
  const QString movedNick = ownerNick + "x";
  boss.Send("NICK " + movedNick);
  QVERIFY(!boss.WaitFor(QRegularExpression(" NICK :?" + movedNick)).isEmpty());
  boss.Send("PRIVMSG " + bot + " :!set " + channel + " percent 20");
  QTRY_COMPARE_WITH_TIMEOUT(percent(), 20, 10000);
  IrcTestClient stranger;
  QVERIFY(stranger.Connect(port, "zst" + Tag(), 10000));
  stranger.Send("JOIN " + channel);
  QVERIFY(!stranger.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  stranger.Send("NICK " + ownerNick);
  QVERIFY(!stranger.WaitFor(QRegularExpression(" NICK :?" + ownerNick)).isEmpty());
  stranger.Send("PRIVMSG " + bot + " :!set " + channel + " percent 41");
  stranger.Send("PRIVMSG " + bot + " :!help");
  QVERIFY(settled(stranger));
  QCOMPARE(NoticesFrom(stranger, bot), 0);
  QCOMPARE(percent(), 20);

  // Logging out ends the rights with the account-notify that tells it.
  boss.Send("PRIVMSG NickServ :LOGOUT");
  QVERIFY(WaitUntil([&] { return net.accountOf(movedNick).isEmpty(); }, 10000));
  const int answered = NoticesFrom(boss, bot);
  boss.Send("PRIVMSG " + bot + " :!set " + channel + " percent 50");
  boss.Send("PRIVMSG " + bot + " :!stats");
  QVERIFY(settled(boss));
  QCOMPARE(NoticesFrom(boss, bot), answered);
  QCOMPARE(percent(), 20);

  // Logged in again, a burst of commands: the answers stay within a
  // minute's lines, and the link stays up.
  boss.Send("PRIVMSG NickServ :IDENTIFY " + OwnerAccount + " " + OwnerPassword);
  QVERIFY(WaitUntil([&] { return net.accountOf(movedNick) == OwnerAccount; }, 10000));
  for (int i = 0; i < 50; ++i) boss.Send("PRIVMSG " + bot + " :!stats " + channel);
  QVERIFY(WaitUntil([&] { return z.Ui.ServerText.contains("coming too fast"); }, 10000));
  QVERIFY(settled(boss));
  // A line of ours queued after the answers arrives after them all (the
  // send queue paces them at one every two seconds).
  z.Session.transmit(IrcCommand::privmsg(movedNick, "that was all"));
  QVERIFY(!boss.WaitFor(QRegularExpression(" PRIVMSG \\S+ :that was all"), 70000).isEmpty());
  QVERIFY2(NoticesFrom(boss, bot) <= RemoteCommands::LinesPerMinute, qPrintable(boss.Lines.join('\n')));
  QCOMPARE(z.Ui.ServerText.count("coming too fast"), 1);
  QVERIFY(z.IsConnected());

  stranger.Quit();
  other.Quit();
  boss.Quit();
}

QTEST_GUILESS_MAIN(TestOwnersSasl)
#include "tst_owners_sasl.moc"
