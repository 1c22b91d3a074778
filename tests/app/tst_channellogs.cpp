// The channels' logs on disk as the program keeps them: what a channel
// learned comes back from its day's file through the log import, a channel
// can keep none, and a log that cannot be written is said once while the
// program goes on.
#include "ChainDump.h"
#include "ai/LogImport.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

class TestChannelLogs : public QObject {
  Q_OBJECT

 private slots:
  void importGivesBackWhatTheChannelLearned();
  void aChannelWithoutALogKeepsNone();
  void aLogThatCannotBeWrittenIsSaidOnce();
  void aNetworkNotYetConnectedKeepsNone();
  void aQueryKeepsItsLogUnderTheNick();
};

namespace {

const QDateTime Noon(QDate(2027, 1, 3), QTime(12, 0, 0), Qt::LocalTime);

// A program registered on irc.example.net as Goat, its lines stamped at noon.
struct Logged {
  Logged() {
    // The data folder is the whole test program's: no other case's logs.
    QDir(W.Z.folders().logsFolder()).removeRecursively();
    W.Z.setClock(std::function<QDateTime()>([] { return Noon; }));
    ConnectFields f{"irc.example.net", "6667", "Goat", "Billy Goat", "billy", "meadow", false};
    if (W.Z.connectToServer(f)) qFatal("connect refused");
    W.Tcp.RaiseConnected();
    W.Receive({":srv 001 Goat :Welcome"});
  }
  QString PathOf(const QString& channel) {
    return W.Z.diskLog().pathFor(QStringLiteral("irc.example.net"), channel, false, Noon);
  }
  QByteArray Written(const QString& channel) {
    W.Z.diskLog().flush();
    QFile f(PathOf(channel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  World W;
};

// A disk that is full.
class FullDisk : public LogFiles {
 public:
  bool append(const QString& path, const QByteArray&, QString* why) override {
    *why = path + QStringLiteral(": No space left on device");
    return false;
  }
};

}  // namespace

void TestChannelLogs::importGivesBackWhatTheChannelLearned() {
  Logged l;
  World& w = l.W;
  w.Receive(
      {":Goat!g@h JOIN :#goats", ":srv 353 Goat = #goats :Goat @op", ":srv 366 Goat #goats :End",
       ":bob!b@h JOIN :#goats", ":amy!a@h JOIN :#goats", ":bob!b@h PRIVMSG #goats :Hello amy, the goats are out again!",
       ":amy!a@h PRIVMSG #goats :goat, did you let them out? bob says so",
       ":op!o@h PRIVMSG #goats :the goats ate the hay. and the fence too", ":op!o@h TOPIC #goats :goats everywhere",
       ":op!o@h MODE #goats +v amy", ":amy!a@h NOTICE #goats :the hay is gone", ":bob!b@h NICK robert",
       ":amy!a@h PRIVMSG #goats :robert, the goats like the fence", ":robert!b@h PART #goats :off to the goats"});
  // A line that came in ISO-8859-1 is written as UTF-8 and read back so.
  w.Tcp.RaiseData(":amy!a@h PRIVMSG #goats :caf\xe9 for the goats\r\n");
  DrainAll(w.Session);
  const Channel& c = *w.Table.slot(w.Table.find("#goats"));
  QVERIFY(c.listening);
  QVERIFY(c.chain.wordCount() > 20);

  // We are named without having said a word.
  const QByteArray file = l.Written("#goats");
  QVERIFY2(file.contains("Jan 03 12:00:00 <amy>\tcafé for the goats\n"), file.constData());
  QVERIFY(file.contains("Jan 03 12:00:00 *\tbob is now known as robert\n"));
  Chain imported;
  const LogImporter::Result r = LogImporter(QStringLiteral("Goat")).importFiles(imported, {l.PathOf("#goats")});
  QVERIFY2(r.ok, qPrintable(r.why));
  QCOMPARE(r.formats, QList<LogFormat>{LogFormat::HexChat});
  QCOMPARE(r.lines, qint64(5));
  QCOMPARE(SuccessorDump(imported), SuccessorDump(c.chain));
  // The nicks, ours too, are the placeholder in both.
  for (const char* nick : {"amy", "bob", "goat", "robert"})
    QVERIFY2(imported.find(QString::fromLatin1(nick)) == 0, nick);
}

void TestChannelLogs::aChannelWithoutALogKeepsNone() {
  Logged l;
  World& w = l.W;
  w.Receive({":Goat!g@h JOIN :#goats", ":Goat!g@h JOIN :#kids"});
  w.Z.console().enter("/set #kids log off");
  QCOMPARE(w.Z.settings().channelOption("#kids", "log"), QString("off"));
  w.Receive({":bob!b@h PRIVMSG #goats :in goats", ":bob!b@h PRIVMSG #kids :in kids"});
  QVERIFY(l.Written("#goats").endsWith("Jan 03 12:00:00 <bob>\tin goats\n"));
  QVERIFY(!QFile::exists(l.PathOf("#kids")));
  // On again, from the next line on.
  w.Z.console().enter("/set #kids log on");
  w.Receive({":bob!b@h PRIVMSG #kids :kids again"});
  const QByteArray kids = l.Written("#kids");
  QVERIFY(kids.endsWith("Jan 03 12:00:00 <bob>\tkids again\n"));
  QVERIFY(!kids.contains("in kids"));
  // The channel's log in the window has every line all along.
  QVERIFY(w.Table.slot(w.Table.find("#kids"))->log.allLines().contains("<bob> in kids"));
}

void TestChannelLogs::aLogThatCannotBeWrittenIsSaidOnce() {
  Logged l;
  World& w = l.W;
  w.Z.diskLog().setFiles(std::make_unique<FullDisk>());
  w.Receive({":Goat!g@h JOIN :#goats", ":Goat!g@h JOIN :#kids"});
  const QString told = "Could not write a log: " + l.PathOf("#goats") + ": No space left on device.";
  for (int i = 0; i < 3; ++i) {
    w.Receive({":bob!b@h PRIVMSG #goats :hello " + QString::number(i), ":bob!b@h PRIVMSG #kids :hi"});
    w.Z.diskLog().flush();
    QCoreApplication::processEvents();
  }
  QTRY_COMPARE(w.Ui.ServerText.count(told), 1);
  QCOMPARE(w.Ui.ServerText.count("Could not write a log"), 1);
  // The program goes on: the lines are shown and learned.
  QVERIFY(w.Table.slot(w.Table.find("#goats"))->log.allLines().contains("<bob> hello 2"));
  QVERIFY(w.Table.slot(w.Table.find("#goats"))->chain.find(QStringLiteral("hello")) > 0);
}

void TestChannelLogs::aNetworkNotYetConnectedKeepsNone() {
  // Lines before a Connect name no network to keep them under.
  World w;
  QDir(w.Z.folders().logsFolder()).removeRecursively();
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Session.setNick("Goat");
  w.Receive({":Goat!g@h JOIN :#goats", ":bob!b@h PRIVMSG #goats :hello"});
  w.Z.diskLog().flush();
  QVERIFY(!QDir(w.Z.folders().logsFolder()).exists());
}

void TestChannelLogs::aQueryKeepsItsLogUnderTheNick() {
  Logged l;
  l.W.Receive({":bob!b@h PRIVMSG Goat :psst, goats",
               ":bob!b@h PRIVMSG Goat :\x01"
               "ACTION nods\x01"});
  const QByteArray bob = l.Written("bob");
  QVERIFY2(bob.contains("Jan 03 12:00:00 <bob>\tpsst, goats\n"), bob.constData());
  QVERIFY(bob.endsWith("Jan 03 12:00:00 *\tbob nods\n"));
}

QTEST_GUILESS_MAIN(TestChannelLogs)
#include "tst_channellogs.moc"
