#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "channels/ChainFiles.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Chain files are read and written on a worker while the program goes on:
// what a channel learns meanwhile is neither in the file nor lost, a slot
// that goes meanwhile keeps its chain until the file is through, a
// cancelled load changes nothing, and the program never ends before a file
// being written is complete. Our nick is Zibbot.
class TestChainJobs : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void learningDuringASaveWaitsForIt_data();
  void learningDuringASaveWaitsForIt();
  void slotGoneWhileSavingLosesNothing_data();
  void slotGoneWhileSavingLosesNothing();
  void learningDuringTheRejoinReloadGoesOnTop();
  void frozenChainRefusesForget();
  void cancelledLoadChangesNothing_data();
  void cancelledLoadChangesNothing();
  void cancelledSaveToFileKeepsTheOldFile();
  void programEndsOnlyAfterTheFileIsComplete();

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

struct Bot {
  explicit Bot(const QString& dir) : Z(Tcp, Rng, Files, DataFolders::under(dir)), Table(Z.channels()) {
    // Each case's few lines go in one step: on a busy machine the step's
    // time could run out and leave a chat line unread.
    Z.session().setStep(IrcSession::StepLines, qint64(1) << 40);
  }

  void Connect() {
    QVERIFY(!Z.connectToServer({"irc.test", "6667", "Zibbot", "Zibbet Chainy", "ploven", "localhost", false}));
    Tcp.RaiseConnected();
  }
  // The lines arrive and are handled; the chain files' worker is not waited
  // for, and a job's end is heard only when the test lets it.
  void Arrive(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) data += line.toUtf8() + "\r\n";
    Tcp.RaiseData(data);
    DrainAll(Z.session());
  }
  void Wait() { Z.chainFiles().waitForJobs(); }
  QByteArray ChainOf(int slot) { return chainFileBytes(Table.slot(slot)->name, Table.slot(slot)->chain); }
  QString AutosaveOf(const QString& chan) { return Z.chainFiles().autosavePath(chan); }

  TemporaryFolders Folders;
  FakeConnection Tcp;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  App Z;
  PaneRecorder Ui{Z};
  ChannelTable& Table;
};

QString Join(const QString& chan) { return ":Zibbot!u@h JOIN :" + chan; }
QString Part(const QString& chan) { return ":Zibbot!u@h PART " + chan; }
QString Say(const QString& chan, const QString& text) { return ":bob!b@h PRIVMSG " + chan + " :" + text; }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return f.readAll();
}

// A chain big enough that its file takes the worker a while: the read
// overlaps what the test does next (the address sanitizer sees any race).
void Grow(Chain& chain, int words) {
  QString text;
  for (int i = 0; i < words; ++i) text += QStringLiteral("word%1 ").arg(i % 5000) + (i % 7 ? "" : "and ");
  learnText(chain, text);
}

}  // namespace

void TestChainJobs::init() { m_dir = std::make_unique<QTemporaryDir>(); }

void TestChainJobs::learningDuringASaveWaitsForIt_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("/save FILE") << "save";
  QTest::newRow("autosave timer") << "timer";
  QTest::newRow("link drop") << "drop";
}

void TestChainJobs::learningDuringASaveWaitsForIt() {
  QFETCH(QString, how);
  Bot b(m_dir->path());
  b.Connect();
  b.Arrive({Join("#a"), Say("#a", "goats eat grass")});
  b.Wait();
  Grow(b.Table.slot(1)->chain, 40000);
  const QByteArray before = b.ChainOf(1);
  const int wordsBefore = b.Table.slot(1)->chain.wordCount();
  QString path = b.AutosaveOf("#a");
  if (how == "save") {
    path = m_dir->filePath("mine.zbt");
    b.Z.console().enter("/save " + path);
  } else if (how == "timer") {
    // What the timer does.
    b.Z.chainFiles().autosaveAllLater(true);
  } else {
    b.Tcp.RaiseClosed();
  }
  QVERIFY(b.Table.slot(1)->brain.held());
  b.Arrive({Say("#a", "sheep eat hay"), Say("#a", "cows eat grass too")});
  // Held as texts; the chain the worker reads is untouched.
  QCOMPARE(b.Table.slot(1)->brain.waitingLines(), 2);
  QCOMPARE(b.ChainOf(1), before);
  QVERIFY(!b.Table.slot(1)->chain.find(QStringLiteral("sheep")));

  b.Wait();
  QCOMPARE(ReadAll(path), before);
  // The pane counts the words the file holds, not those learned meanwhile.
  if (how == "save")
    QVERIFY2(b.Ui.ServerText.contains(
                 QStringLiteral("The chain of #a (%1 words) was saved to %2").arg(wordsBefore).arg(path)),
             qPrintable(b.Ui.ServerText.right(500)));
  const Channel& chan = *b.Table.slot(1);
  QVERIFY(!chan.brain.held());
  QVERIFY(chan.brain.waitingLines() == 0);
  QVERIFY(chan.chain.find(QStringLiteral("sheep")) && chan.chain.find(QStringLiteral("cows")));
  // In the order they came: "too" follows "grass" of the second line.
  const int grass = chan.chain.find(QStringLiteral("grass"));
  const int too = chan.chain.find(QStringLiteral("too"));
  QVERIFY(grass && too);
  const LinkList& next = chan.chain.links(grass);
  QVERIFY(std::find(next.begin(), next.begin() + next.size(), too) != next.begin() + next.size());
  // The file lacks them, so the chain still counts as unsaved.
  QVERIFY(chan.brain.dirty());
}

void TestChainJobs::slotGoneWhileSavingLosesNothing_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("part, number given out again") << "reuse";
  QTest::newRow("kick") << "kick";
  QTest::newRow("disconnect clears the table") << "disconnect";
}

void TestChainJobs::slotGoneWhileSavingLosesNothing() {
  QFETCH(QString, how);
  Bot b(m_dir->path());
  b.Connect();
  b.Arrive({Join("#a"), Join("#b"), Say("#b", "middle words")});
  b.Wait();
  Grow(b.Table.slot(2)->chain, 40000);
  const QByteArray before = b.ChainOf(2);
  const QString mine = m_dir->filePath("mine.zbt");
  b.Table.select(1);
  b.Z.chainFiles().saveSlotTo(2, mine);
  QVERIFY(b.Table.slot(2)->brain.held());
  // Learned while frozen, then the slot goes before the save is through.
  b.Arrive({Say("#b", "late words")});
  if (how == "reuse") {
    b.Arrive({Part("#b"), Join("#c"), Say("#c", "fresh start")});
    QCOMPARE(b.Table.find("#c"), 2);
  } else if (how == "kick") {
    b.Arrive({":Op!o@h KICK #b Zibbot :out"});
  } else {
    b.Z.disconnectFromServer();
    b.Tcp.RaiseClosed();
    QCOMPARE(b.Table.heldCount(), 0);
  }
  b.Wait();
  QCOMPARE(ReadAll(mine), before);
  // The autosave file keeps the chain as it was at the end, late words in.
  const QByteArray kept = ReadAll(b.AutosaveOf("#b"));
  QVERIFY(kept.startsWith("#b\n"));
  QVERIFY(kept.contains("\nlate,"));
  QVERIFY(kept.contains("\nword4999,"));
  if (how == "reuse") QVERIFY(b.Table.slot(2)->chain.find(QStringLiteral("fresh")));
}

void TestChainJobs::learningDuringTheRejoinReloadGoesOnTop() {
  Bot b(m_dir->path());
  b.Connect();
  b.Arrive({Join("#a"), Say("#a", "goats eat grass")});
  b.Wait();
  b.Z.chainFiles().autosaveAll();
  b.Arrive({Part("#a")});
  b.Wait();

  b.Arrive({Join("#a"), Say("#a", "sheep eat hay")});
  // The reload is under way: the line waits for it.
  QVERIFY(b.Table.slot(1)->brain.held());
  QCOMPARE(b.Table.slot(1)->chain.wordCount(), 0);
  b.Wait();
  const Chain& chain = b.Table.slot(1)->chain;
  QVERIFY(chain.find(QStringLiteral("goats")) && chain.find(QStringLiteral("sheep")));
  QVERIFY(b.Table.slot(1)->brain.dirty());
  QVERIFY(b.Ui.ServerText.contains("The chain of #a continues from " + b.AutosaveOf("#a") + " (4 words)."));
}

void TestChainJobs::frozenChainRefusesForget() {
  Bot b(m_dir->path());
  b.Connect();
  b.Arrive({Join("#a"), Say("#a", "goats eat grass")});
  b.Wait();
  const QByteArray before = b.ChainOf(1);
  b.Z.console().enter("/save " + m_dir->filePath("mine.zbt"));
  b.Ui.ServerText.clear();
  b.Z.console().enter("/forget goats");
  QVERIFY2(b.Ui.ServerText.startsWith("Nothing was forgotten: the chain of #a is being saved or loaded"),
           qPrintable(b.Ui.ServerText));
  b.Wait();
  QCOMPARE(ReadAll(m_dir->filePath("mine.zbt")), before);
  b.Z.console().enter("/forget goats");
  QVERIFY(!b.Table.slot(1)->chain.find(QStringLiteral("goats")));
}

void TestChainJobs::cancelledLoadChangesNothing_data() {
  QTest::addColumn<bool>("replace");
  QTest::newRow("Load button") << false;
  QTest::newRow("/load FILE") << true;
}

void TestChainJobs::cancelledLoadChangesNothing() {
  QFETCH(bool, replace);
  // Large enough to be read in many pieces, so the worker hears the cancel.
  Chain big;
  Grow(big, 400000);
  const QString path = m_dir->filePath("big.zbt");
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(writeChainFile(f, "#big", big));
  }
  Bot b(m_dir->path());
  b.Connect();
  b.Arrive({Join("#a"), Say("#a", "goats eat grass")});
  b.Wait();
  const QByteArray before = b.ChainOf(1);
  b.Ui.ServerText.clear();
  if (replace) {
    b.Z.console().enter("/load " + path);
  } else {
    b.Files.Answer = path;
    b.Z.chainFiles().loadChainFile();
  }
  QVERIFY(b.Z.chainFiles().jobs().busy());
  b.Z.chainFiles().jobs().cancel();
  b.Wait();
  QCOMPARE(b.Table.count(), 1);
  QCOMPARE(b.ChainOf(1), before);
  QVERIFY(!QFileInfo::exists(b.AutosaveOf("#a")));
  QVERIFY2(b.Ui.ServerText.contains(replace ? "Could not load the chain file " + path + ": " + chainCancelledText()
                                            : "The load of " + path + " was cancelled; nothing was changed."),
           qPrintable(b.Ui.ServerText));
  QVERIFY(!b.Ui.ServerText.contains("replaced"));
}

void TestChainJobs::cancelledSaveToFileKeepsTheOldFile() {
  Bot b(m_dir->path());
  b.Connect();
  b.Arrive({Join("#a"), Say("#a", "goats eat grass")});
  b.Wait();
  const QString mine = m_dir->filePath("mine.zbt");
  {
    QFile f(mine);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write("what was there\n") > 0);
  }
  // Cancelled as the save to the file begins (the channel's own file is
  // refreshed first, and runs through), before the worker writes a byte.
  ChainJobs& jobs = b.Z.chainFiles().jobs();
  int offered = 0;
  connect(&jobs, &ChainJobs::started, this, [&](const QString&, bool cancellable) {
    if (!cancellable) return;
    offered += 1;
    jobs.cancel();
  });
  b.Ui.ServerText.clear();
  b.Z.console().enter("/save " + mine);
  b.Wait();
  QCOMPARE(offered, 1);
  QCOMPARE(ReadAll(mine), QByteArray("what was there\n"));
  QVERIFY2(b.Ui.ServerText.contains("Could not save the chain to " + mine + ": " + chainCancelledText()),
           qPrintable(b.Ui.ServerText));
}

void TestChainJobs::programEndsOnlyAfterTheFileIsComplete() {
  Bot b(m_dir->path());
  b.Connect();
  b.Arrive({Join("#a"), Say("#a", "goats eat grass")});
  b.Wait();
  Grow(b.Table.slot(1)->chain, 200000);
  const QByteArray before = b.ChainOf(1);
  const QString mine = m_dir->filePath("mine.zbt");
  QByteArray atTheEnd;
  connect(&b.Z, &App::programEnded, this, [&] { atTheEnd = ReadAll(mine); });
  b.Z.console().enter("/save " + mine);
  QVERIFY(b.Z.chainFiles().jobs().busy());
  b.Z.endProgram();
  QVERIFY(b.Ui.Ended);
  QCOMPARE(atTheEnd.size(), before.size());
  QCOMPARE(atTheEnd, before);
}

QTEST_GUILESS_MAIN(TestChainJobs)
#include "tst_chainjobs.moc"
