// Zibbet's core on a real connection to ngircd: a person talks in a channel
// where Zibbet listens and participates at 100 %, and gets answers made only
// of the words that person taught, with the person's own nick for "$n".
#include "WiredZibbet.h"
#include "support/Ngircd.h"

#include <QTemporaryDir>
#include <QTest>

class TestAiReply : public QObject {
  Q_OBJECT

 private slots:
  void answersWithTaughtWords();
};

void TestAiReply::answersWithTaughtWords() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString nick = "zibAi" + pid;
  const QString channel = "#zibai" + pid;

  WiredZibbet z;
  z.Session.connectTo({QStringLiteral("127.0.0.1"),
                       server.Port,
                       nick,
                       QStringLiteral("Zibbet Test"),
                       QStringLiteral("zib"),
                       QStringLiteral("localhost"),
                       false,
                       {},
                       {},
                       {},
                       {}});
  QVERIFY2(z.Until([&] { return z.Ui.ServerText.contains("End of Message of the Day"); }, 10000),
           qPrintable(z.Ui.ServerText));

  z.Z.joinChannel(channel);
  QVERIFY(z.Until([&] { return z.Table.find(channel) != 0; }, 5000));
  const int slot = z.Table.find(channel);
  z.Table.select(slot - 1);
  z.Table.setListening(true);
  z.Table.setParticipating(true);
  z.Table.applyPercent(QStringLiteral("100"));
  QCOMPARE(z.Table.slot(slot)->listening, true);
  QCOMPARE(z.Table.slot(slot)->participating, true);
  QCOMPARE(z.Table.slot(slot)->percent, 100);
  // One teacher asks round after round; the loop limits would hold the
  // answers back, and what they say is under test here.
  QVERIFY(z.Table.setOption(slot, "cooldown", "0"));
  QVERIFY(z.Table.setOption(slot, "per-sender", "0"));

  IrcTestClient teacher;
  QVERIFY(teacher.Connect(server.Port, "tea" + pid));
  teacher.Send("JOIN " + channel);
  QVERIFY(!teacher.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  // Zibbet's roster must know the teacher before the nick can become "$n".
  QVERIFY(z.Until([&] { return z.Table.slot(slot)->nickRuns.contains(teacher.Nick.toLower()); }, 5000));

  const QSet<QString> taught{"hello", "how", "are", "you"};
  const QRegularExpression reply("^:" + QRegularExpression::escape(nick) + "!\\S+ PRIVMSG " +
                                 QRegularExpression::escape(channel) + " :(.*)$");
  bool sawNick = false;
  for (int round = 0; round < 20 && !sawNick; ++round) {
    // Every word has a successor, so every message is answered; half the
    // start words lead through "$n".
    teacher.Send("PRIVMSG " + channel + " :Hello " + teacher.Nick + " how are you.");
    QString line;
    QVERIFY(z.Until(
        [&] {
          line = teacher.WaitFor(reply, 50);
          return !line.isEmpty();
        },
        5000));
    QString sentence = reply.match(line).captured(1);
    QVERIFY2(sentence.endsWith(QLatin1Char('.')), qPrintable(sentence));
    sentence.chop(1);
    const QStringList words = sentence.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
      const QString& w = words[i];
      if (w == teacher.Nick) {
        sawNick = true;
        continue;
      }
      // The start word comes with its first letter upper-cased; the marker
      // "." can only stand first.
      const bool known = taught.contains(i == 0 ? w.toLower() : w) || (i == 0 && w == QLatin1String("."));
      QVERIFY2(known, qPrintable(sentence));
    }
    QVERIFY(!sentence.contains(QLatin1String("$n")));
  }
  QVERIFY2(sawNick, "no reply put the teacher's nick in place of $n");
  QVERIFY(z.Table.slot(slot)->chain.find(u"$n") > 0);
  // The reply is logged after the line it answers; only the teacher's join
  // comes before both.
  const QStringList logged = z.Table.slot(slot)->log.allLines();
  QCOMPARE(logged.first(), "* " + teacher.Nick + " has joined " + channel);
  QVERIFY(logged.value(1).startsWith("<" + teacher.Nick + "> "));
  QVERIFY(logged.value(2).startsWith("<" + nick + "> "));

  teacher.Quit();
  z.Z.disconnectFromServer();
  QVERIFY(z.Until([&] { return z.Table.count() == 0; }, 5000));
  z.Z.chainFiles().waitForJobs();
  QVERIFY2(z.Ui.ServerText.contains("The unsaved chain of " + channel + " was kept in " +
                                    z.Z.chainFiles().folders().recoveryFolder()),
           qPrintable(z.Ui.ServerText));
}

QTEST_GUILESS_MAIN(TestAiReply)
#include "tst_ai_reply.moc"
