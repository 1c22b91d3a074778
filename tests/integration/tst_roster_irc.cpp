#include "LiveZibbet.h"
#include "support/Ngircd.h"

#include <QTest>

#include <memory>

// On a real ngircd, with other clients doing it: joins, topics, notices,
// kicks, renames and quits reach the rosters and the logs.
class TestRosterIrc : public QObject {
  Q_OBJECT

 private slots:
  void channelAsItReallyIs();
  void keyedChannelRejoinsAfterARestart();
};

namespace {

QString Tag() { return QString::number(QCoreApplication::applicationPid() % 100000); }

bool LogHas(LiveZibbet& z, const QString& channel, const QString& line) {
  return WaitUntil(
      [&] {
        const Channel* c = z.Table.slot(z.Table.find(channel));
        return c && c->log.allLines().contains(line);
      },
      10000);
}

bool LogHasStart(LiveZibbet& z, const QString& channel, const QString& start) {
  return WaitUntil(
      [&] {
        const Channel* c = z.Table.slot(z.Table.find(channel));
        if (!c) return false;
        for (const QString& l : c->log.allLines())
          if (l.startsWith(start)) return true;
        return false;
      },
      10000);
}

QStringList People(LiveZibbet& z, const QString& channel) {
  const Channel* c = z.Table.slot(z.Table.find(channel));
  return c ? c->people() : QStringList{};
}

}  // namespace

void TestRosterIrc::channelAsItReallyIs() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString zn = "rz" + Tag(), pn = "rp" + Tag(), qn = "rq" + Tag(), cn = "rc" + Tag();

  // The peer opens both channels, so it is their operator.
  IrcTestClient peer;
  QVERIFY(peer.Connect(server.Port, pn));
  peer.Send("JOIN #live,#live2");
  QVERIFY(!peer.WaitFor(QRegularExpression(" 366 \\S+ #live2 ")).isEmpty());
  peer.Send("TOPIC #live2 :early topic");
  QVERIFY(!peer.WaitFor(QRegularExpression(" TOPIC #live2 ")).isEmpty());

  LiveZibbet z;
  QVERIFY2(z.Connect(server.Port, zn), qPrintable(z.Ui.ServerText));
  z.Z.joinChannel("#live2,#live");
  QVERIFY(WaitUntil([&] { return People(z, "#live").contains("@" + pn) && People(z, "#live2").contains("@" + pn); },
                    10000));
  QVERIFY(LogHas(z, "#live2", "* Topic for #live2 is: early topic"));
  QVERIFY(LogHasStart(z, "#live2", "* Topic for #live2 set by " + pn));
  QCOMPARE(z.Table.slot(z.Table.find("#live2"))->topic, QString("early topic"));

  IrcTestClient other;
  QVERIFY(other.Connect(server.Port, cn));
  other.Send("JOIN #live");
  QVERIFY(LogHas(z, "#live", "* " + cn + " has joined #live"));
  QCOMPARE(People(z, "#live"), (QStringList{zn, "@" + pn, cn}));

  // Marks given and taken by MODE keep the member's place.
  peer.Send("MODE #live +ov " + cn + " " + cn);
  QVERIFY(LogHas(z, "#live", "* " + pn + " sets mode +ov " + cn + " " + cn));
  QCOMPARE(People(z, "#live"), (QStringList{zn, "@" + pn, "@+" + cn}));
  peer.Send("MODE #live -o " + cn);
  QVERIFY(LogHas(z, "#live", "* " + pn + " sets mode -o " + cn));
  QCOMPARE(People(z, "#live"), (QStringList{zn, "@" + pn, "+" + cn}));

  peer.Send("TOPIC #live :goats only");
  QVERIFY(LogHas(z, "#live", "* " + pn + " has changed the topic to: goats only"));
  QCOMPARE(z.Table.slot(z.Table.find("#live"))->topic, QString("goats only"));

  peer.Send("NOTICE #live :meeting at five");
  QVERIFY(LogHas(z, "#live", "-" + pn + "/#live- meeting at five"));
  peer.Send("NOTICE " + zn + " :just for you");
  QVERIFY(WaitUntil([&] { return z.Ui.ServerText.contains("-" + pn + "- just for you\r\n"); }, 10000));
  // A query inside a notice is shown and never answered.
  peer.Send("NOTICE " + zn + " :\x01VERSION\x01");
  QVERIFY(WaitUntil([&] { return z.Ui.ServerText.contains("-" + pn + "- CTCP VERSION reply\r\n"); }, 10000));

  peer.Send("KICK #live " + cn + " :out");
  QVERIFY(LogHas(z, "#live", "* " + pn + " has kicked " + cn + " from #live (out)"));
  QCOMPARE(People(z, "#live"), (QStringList{zn, "@" + pn}));

  // A rename keeps the place and the operator's mark in both channels, and
  // the new nick is learned as the placeholder.
  peer.Send("NICK " + qn);
  QVERIFY(LogHas(z, "#live", "* " + pn + " is now known as " + qn));
  QVERIFY(LogHas(z, "#live2", "* " + pn + " is now known as " + qn));
  QCOMPARE(People(z, "#live"), (QStringList{zn, "@" + qn}));
  QCOMPARE(People(z, "#live2"), (QStringList{zn, "@" + qn}));
  peer.Send("PRIVMSG #live :" + qn + " likes goats");
  QVERIFY(LogHas(z, "#live", "<" + qn + "> " + qn + " likes goats"));
  const Chain& chain = z.Table.slot(z.Table.find("#live"))->chain;
  QStringList words;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) words.append(chain.wordAt(pos).toString());
  QVERIFY2(words.contains("$n") && !words.contains(qn) && !words.contains(qn.toLower()), qPrintable(words.join(' ')));

  // The peer quits: it goes from both rosters, and both logs say so; the
  // second raw client never saw any of our answers.
  peer.Send("QUIT :bye now");
  QVERIFY(LogHasStart(z, "#live", "* " + qn + " has quit"));
  QVERIFY(LogHasStart(z, "#live2", "* " + qn + " has quit"));
  QCOMPARE(People(z, "#live"), QStringList{zn});
  QCOMPARE(People(z, "#live2"), QStringList{zn});
  for (const QString& l : peer.Lines)
    QVERIFY2(!(l.startsWith(':' + zn + '!') && l.contains(" NOTICE ")), qPrintable(l));
  QVERIFY(z.IsConnected());
  other.Quit();
}

// A key given with /join and changed by the channel's operator later is the
// one the rejoin sends once the server is back, and shown nowhere.
void TestRosterIrc::keyedChannelRejoinsAfterARestart() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString zn = "kz" + Tag(), pn = "kp" + Tag();
  const auto keyedChannel = [&](IrcTestClient& op, const QString& key) {
    QVERIFY(op.Connect(server.Port, pn));
    op.Send("JOIN #shut");
    QVERIFY(!op.WaitFor(QRegularExpression(" 366 \\S+ #shut ")).isEmpty());
    op.Send("MODE #shut +k " + key);
    QVERIFY(!op.WaitFor(QRegularExpression(" MODE #shut \\+k ")).isEmpty());
  };
  auto op = std::make_unique<IrcTestClient>();
  keyedChannel(*op, "key-one");

  LiveZibbet z;
  z.Z.reconnectPolicy().setFirstDelayMs(300);
  QVERIFY2(z.Connect(server.Port, zn), qPrintable(z.Ui.ServerText));
  z.Z.joinChannel("#shut");
  QVERIFY2(WaitUntil([&] { return z.Ui.ServerText.contains("Cannot join #shut: the channel key is wrong or missing"); },
                     10000),
           qPrintable(z.Ui.ServerText));
  z.Z.console().runCommand("/join #shut key-one");
  QVERIFY(WaitUntil([&] { return People(z, "#shut").contains("@" + pn); }, 10000));
  QCOMPARE(z.Z.settings().joinKey("#shut"), QString("key-one"));

  op->Send("MODE #shut -k key-one");
  op->Send("MODE #shut +k key-two");
  QVERIFY(LogHas(z, "#shut", "* " + pn + " sets mode +k (hidden)"));
  QCOMPARE(z.Z.settings().joinKey("#shut"), QString("key-two"));

  // The server goes; the first try waits while the channel is made again
  // with the new key, before anyone else can take it.
  server.Stop();
  op.reset();
  QVERIFY2(WaitUntil([&] { return z.Ui.ServerText.contains("(attempt 1)"); }, 10000), qPrintable(z.Ui.ServerText));
  z.Z.retryTimer().stop();
  QVERIFY2(server.Restart(), qPrintable(server.Error));
  IrcTestClient again;
  keyedChannel(again, "key-two");
  z.Z.reconnectNow();
  const Channel& chan = *z.Table.slot(z.Table.find("#shut"));
  QVERIFY2(WaitUntil([&] { return !chan.stale && chan.people().contains("@" + pn); }, 15000),
           qPrintable(z.Ui.ServerText));
  QVERIFY2(z.Ui.ServerText.contains("Reconnected; joining #shut again."), qPrintable(z.Ui.ServerText));
  QVERIFY2(!z.Ui.ServerText.contains("key-"), qPrintable(z.Ui.ServerText));
  QVERIFY(!chan.log.text().contains("key-"));
  again.Quit();
}

QTEST_GUILESS_MAIN(TestRosterIrc)
#include "tst_roster_irc.moc"
