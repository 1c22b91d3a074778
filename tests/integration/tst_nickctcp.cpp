#include "LiveZibbet.h"
#include "support/Ngircd.h"

#include <QTest>

// On a real ngircd: a taken nick is replaced during registration and taken
// back when its holder leaves; client queries from another user are answered
// by NOTICE, no more than five in thirty seconds.
class TestNickCtcp : public QObject {
  Q_OBJECT

 private slots:
  void takenNickIsReplacedThenTakenBack();
  void versionQueryIsAnswered();
  void pingFloodGetsFiveAnswers();
};

namespace {

QString Tag() { return QString::number(QCoreApplication::applicationPid() % 100000); }

int NoticesIn(const QStringList& lines, const QString& from) {
  int n = 0;
  for (const QString& l : lines)
    if (l.startsWith(':' + from + '!') && l.contains(" NOTICE ")) ++n;
  return n;
}

}  // namespace

void TestNickCtcp::takenNickIsReplacedThenTakenBack() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString nick = "zn" + Tag();
  IrcTestClient holder;
  QVERIFY(holder.Connect(server.Port, nick));
  holder.Send("JOIN #nick");
  QVERIFY(!holder.WaitFor(QRegularExpression(" 366 ")).isEmpty());

  LiveZibbet z;
  QVERIFY2(z.Connect(server.Port, nick), qPrintable(z.Ui.ServerText));
  QCOMPARE(z.Session.nick(), nick + '_');
  QVERIFY(z.Ui.ServerText.contains("Nickname " + nick + " is taken; trying " + nick + "_."));
  QVERIFY(z.JoinAndParticipate("#nick"));
  QVERIFY(z.Ui.Channels.contains("#nick"));
  QVERIFY(!holder.WaitFor(QRegularExpression(" JOIN :?#nick")).isEmpty());

  holder.Quit();
  QTRY_COMPARE_WITH_TIMEOUT(z.Session.nick(), nick, 10000);
  // Our lines are still ours under the nick taken back.
  QVERIFY(z.IsConnected());
  z.Session.send(IrcCommand::part("#nick"));
  QTRY_COMPARE_WITH_TIMEOUT(z.Table.find("#nick"), 0, 10000);
}

void TestNickCtcp::versionQueryIsAnswered() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  LiveZibbet z;
  const QString nick = "zv" + Tag();
  QVERIFY2(z.Connect(server.Port, nick), qPrintable(z.Ui.ServerText));
  IrcTestClient peer;
  QVERIFY(peer.Connect(server.Port, "pv" + Tag()));
  peer.Send("PRIVMSG " + nick + " :\x01VERSION\x01");
  const QString got = peer.WaitFor(QRegularExpression(" NOTICE pv\\d+ :\x01VERSION Zibbet \\S+\x01$"), 10000);
  QVERIFY2(got.startsWith(':' + nick + '!'), qPrintable(peer.Lines.join('\n')));
  QTRY_VERIFY(z.Ui.ServerText.contains("[pv" + Tag() + "] CTCP VERSION"));
  peer.Quit();
}

void TestNickCtcp::pingFloodGetsFiveAnswers() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  LiveZibbet z;
  const QString nick = "zp" + Tag();
  const QString peerNick = "pp" + Tag();
  QVERIFY2(z.Connect(server.Port, nick), qPrintable(z.Ui.ServerText));
  IrcTestClient peer;
  QVERIFY(peer.Connect(server.Port, peerNick));
  for (int i = 0; i < 10; ++i) peer.Send(QStringLiteral("PRIVMSG %1 :\x01PING %2\x01").arg(nick).arg(i));
  peer.Send("PRIVMSG " + nick + " :flood over");
  // Once Zibbet has read the last line every query has been judged; a line
  // it sends after that arrives behind any answer it gave.
  // The client queries opened no query; the message does.
  const auto over = [&] {
    const int q = z.Z.channels().findQuery(peerNick);
    return q > 0 && z.Z.channels().slot(q)->log.allLines().contains("<" + peerNick + "> flood over");
  };
  QVERIFY(WaitUntil(over, 20000));
  z.Session.send(IrcCommand::privmsg(peerNick, "seen"));
  QVERIFY(!peer.WaitFor(QRegularExpression(" PRIVMSG " + peerNick + " :seen$"), 10000).isEmpty());
  QCOMPARE(NoticesIn(peer.Lines, nick), 5);
  QCOMPARE(z.Ui.ServerText.count("[" + peerNick + "] CTCP PING"), 10);
  QVERIFY(z.IsConnected());
  peer.Quit();
}

QTEST_GUILESS_MAIN(TestNickCtcp)
#include "tst_nickctcp.moc"
