#include "LiveZibbet.h"
#include "support/Inspircd.h"
#include "support/Ngircd.h"

#include <QTest>

// Against InspIRCd with fake lag off, which disconnects a client for "Excess
// Flood" as soon as it sends faster than a line a second for long: Zibbet
// stays connected through what it is asked to send.
class TestInspircd : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void typedLinesAllArriveInOrder();
  void burstOfMessagesWithParticipateOn();
  void whereItsLinesDiffer();

 private:
  QString Unique(const QString& stem) const {
    return stem + QString::number(QCoreApplication::applicationPid() % 100000);
  }

  InspircdServer m_server;
};

void TestInspircd::init() { QVERIFY2(m_server.Start(), qPrintable(m_server.Error)); }

void TestInspircd::typedLinesAllArriveInOrder() {
  LiveZibbet z;
  QVERIFY2(z.Connect(m_server.Port, Unique("zt")), qPrintable(z.Ui.ServerText));
  IrcTestClient peer;
  QVERIFY(peer.Connect(m_server.Port, Unique("pt")));
  peer.Send("JOIN #typed");
  QVERIFY(!peer.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  QVERIFY(z.JoinAndParticipate("#typed"));

  // Ten lines at once: with registration and the join that is past the
  // server's limit unless they are paced.
  for (int i = 1; i <= 10; ++i)
    z.Session.send(IrcCommand::privmsg(QStringLiteral("#typed"), QStringLiteral("typed line %1").arg(i)));
  for (int i = 1; i <= 10; ++i) {
    const QString got = peer.WaitFor(QRegularExpression("PRIVMSG #typed :typed line \\d+$"), 5000);
    QVERIFY2(got.endsWith(QStringLiteral(":typed line %1").arg(i)), qPrintable(got));
  }
  QVERIFY(z.IsConnected());
  QVERIFY2(!z.Ui.ServerText.contains("Disconnected"), qPrintable(z.Ui.ServerText));
  peer.Quit();
}

void TestInspircd::burstOfMessagesWithParticipateOn() {
  LiveZibbet z;
  const QString nick = Unique("zb");
  QVERIFY2(z.Connect(m_server.Port, nick), qPrintable(z.Ui.ServerText));
  // The talker itself is not flood-limited, so it can send its burst.
  IrcTestClient talker;
  talker.Password = m_server.LoadPassword;
  QVERIFY(talker.Connect(m_server.Port, Unique("tb")));
  talker.Send("JOIN #burst");
  QVERIFY(!talker.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  QVERIFY(z.JoinAndParticipate("#burst"));
  // The queue's pacing is under test here, not the loop limits, which would
  // stop the replies long before the queue has to drop any.
  ChannelOptions& options = z.Table.slot(z.Table.find("#burst"))->options;
  options.cooldownSeconds = 0;
  options.perSender = 0;
  z.Ui.CountPrefix = "<" + talker.Nick + "> ";

  static const char* const topics[] = {"goats", "cheese", "rain", "trains", "coffee"};
  for (int i = 1; i <= 50; ++i)
    talker.Send(QStringLiteral("PRIVMSG #burst :message %1 is about %2 and the hill").arg(i).arg(topics[i % 5]));
  QVERIFY(WaitUntil([&] { return z.Ui.PrefixLines == 50; }, 10000));

  // Every message drew a reply: the first ones go out at once, the rest at
  // the queue's pace, and those that would wait too long are dropped.
  const QRegularExpression reply("^:" + nick + "!\\S+ PRIVMSG #burst :");
  int replies = 0;
  while (replies < 10 && !talker.WaitFor(reply, 5000).isEmpty()) ++replies;
  QCOMPARE(replies, 10);
  QVERIFY2(z.IsConnected(), qPrintable(z.Ui.ServerText));
  QVERIFY(!talker.Lines.join('\n').contains("Excess Flood"));
  QVERIFY2(z.Ui.ServerText.contains("dropped to stay within the server's flood limits"), qPrintable(z.Ui.ServerText));
  QVERIFY(z.Queue.DroppedReplies() > 0);
  talker.Quit();
}

// InspIRCd may name who set a topic by the full mask, and sends the topic's
// time as it keeps it; the log still says who and when, and a quit still
// leaves the roster.
void TestInspircd::whereItsLinesDiffer() {
  const QString zn = Unique("zd"), pn = Unique("pd");
  IrcTestClient peer;
  QVERIFY(peer.Connect(m_server.Port, pn));
  peer.Send("JOIN #differ");
  QVERIFY(!peer.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  peer.Send("TOPIC #differ :set early");
  QVERIFY(!peer.WaitFor(QRegularExpression(" TOPIC #differ ")).isEmpty());

  LiveZibbet z;
  QVERIFY2(z.Connect(m_server.Port, zn), qPrintable(z.Ui.ServerText));
  z.Z.joinChannel("#differ");
  QVERIFY(WaitUntil(
      [&] { return z.Table.find("#differ") > 0 && z.Table.slot(z.Table.find("#differ"))->people().size() == 2; },
      10000));
  const int slot = z.Table.find("#differ");
  QVERIFY(WaitUntil(
      [&] {
        for (const QString& l : z.Table.slot(slot)->log.allLines())
          if (l.startsWith("* Topic for #differ set by " + pn + " at ")) return true;
        return false;
      },
      10000));
  QVERIFY(z.Table.slot(slot)->log.allLines().contains("* Topic for #differ is: set early"));
  peer.Send("QUIT :so long");
  QVERIFY2(
      WaitUntil([&] { return z.Table.slot(slot)->log.allLines().contains("* " + pn + " has quit (so long)"); }, 10000),
      qPrintable(z.Table.slot(slot)->log.allLines().join('\n')));
  QCOMPARE(z.Table.slot(slot)->people().size(), 1);
}

QTEST_GUILESS_MAIN(TestInspircd)
#include "tst_inspircd.moc"
