// "Import logs..." from the channel list's menu: the logs are read on a
// worker while the window keeps running, the chain learns them only at the
// end, and a cancel leaves it as it was.
#include "WindowWorld.h"
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "app/LogImportJob.h"
#include "ui/ChainWindow.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Needs ZIBBET_TEST_SOURCE_DIR in the environment. If it is unset, the path starts at "/tests" and
// the fixtures are not found.
QString Fixture(const QString& name) {
  return qEnvironmentVariable("ZIBBET_TEST_SOURCE_DIR") + QStringLiteral("/tests/ai/logs/") + name;
}

// Joined to #goats as slot 1 with a chain that knows a few words.
void InGoats(WindowWorld& w) {
  w.Connected();
  // The server's echo of the bot's own JOIN is what fills slot 1.
  w.Receive(":Zibbet!z@h JOIN #goats\r\n");
  // Gives the chain something to lose, so that "as it was" does not merely mean empty.
  learnText(w.Table.slot(1)->chain, QStringLiteral("the goats eat hay "));
  // Clears the mark that learning has just set, so a dirty brain later on can only come from the
  // import.
  w.Table.slot(1)->brain.saved();
}

// Writes lines in irssi's format. The nicks repeat after 50, but each line has a word of its own,
// so the chain grows with the file: 300000 lines bring word0 to word299999. The file is closed on
// return and lives as long as dir does.
QString WriteLongLog(const QTemporaryDir& dir, int lines) {
  const QString path = dir.filePath(QStringLiteral("long.log"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write("--- Log opened Tue Dec 22 13:00:00 2026\n");
  for (int i = 0; i < lines; ++i)
    f.write("13:00 < nick" + QByteArray::number(i % 50) + "> word" + QByteArray::number(i) + " and more words\n");
  return path;
}

// Starts the import from the menu of the list's first row, which is slot 1. The menu is destroyed
// on return while the import runs on. The names of the files come from Files.AnswerMany, which has
// to be set before this call.
void ChooseImport(WindowWorld& w) {
  std::unique_ptr<QMenu> menu(w.W.channelMenu(0));
  QAction* import = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("Import &logs...")) import = a;
  // On failure this leaves only the helper; the calling test then fails because no import has
  // started.
  QVERIFY(import);
  import->trigger();
}

// The import reports its outcome as text in the server pane.
QString ServerText(const WindowWorld& w) { return w.Find<QPlainTextEdit>("txtServer")->toPlainText(); }

}  // namespace

// The tests start an import, wait for LogImportJob::finished, whose first argument tells whether
// it succeeded, and then look at the chain and the server pane. Chains are compared by the bytes
// of their file form, so any difference that a saved file would show counts.
class TestImportLogs : public QObject {
  Q_OBJECT

 private slots:
  void importsEachFixture_data();
  void importsEachFixture();
  void cancelLeavesChainAsItWas();
  void windowKeepsRunningDuringImport();
  void failedImportSaysWhy();
  void fromTheInspectorAndTheCommandLine();
  void longLinesAreSkippedSayingSo();
  void memoryRunningOutIsARefusal_data();
  void memoryRunningOutIsARefusal();
};

// Each log format alone, so a failure names its format, then all four in one import.
void TestImportLogs::importsEachFixture_data() {
  QTest::addColumn<QStringList>("files");
  QTest::newRow("HexChat") << QStringList{"hexchat.log"};
  QTest::newRow("irssi") << QStringList{"irssi.log"};
  QTest::newRow("WeeChat") << QStringList{"irc.example.#goats.weechatlog"};
  QTest::newRow("plain text") << QStringList{"plain.txt"};
  QTest::newRow("all four at once") << QStringList{"hexchat.log", "irssi.log", "irc.example.#goats.weechatlog",
                                                   "plain.txt"};
}

// The expected result is not written down but computed: a copy of the chain learns the same files
// directly, and the job on the worker has to end with the same bytes.
void TestImportLogs::importsEachFixture() {
  QFETCH(QStringList, files);
  WindowWorld w;
  w.Show();
  InGoats(w);
  QStringList paths;
  for (const QString& f : files) paths.append(Fixture(f));
  w.Files.AnswerMany = paths;

  // What learning the same files straight into the chain gives.
  Chain expected = w.Table.slot(1)->chain;
  // The copy is made before the import starts, and the bot's nick is passed here too. Otherwise
  // its own lines would be learned on this side and skipped on the other.
  const LogImporter::Result direct = LogImporter(QStringLiteral("Zibbet")).importFiles(expected, paths);
  QVERIFY(direct.ok);

  ChooseImport(w);
  // Created after the start, which works because the job does not finish before the event loop
  // runs in QTRY_COMPARE.
  QSignalSpy finished(&w.W.logImport(), &LogImportJob::finished);
  QVERIFY(w.W.findChild<QProgressDialog*>(QStringLiteral("dlgImport")));
  QTRY_COMPARE(finished.size(), 1);
  QCOMPARE(finished.first().first().toBool(), true);
  QVERIFY(!w.W.logImport().running());

  const Channel& chan = *w.Table.slot(1);
  QCOMPARE(chainFileBytes(QStringLiteral("#goats"), chan.chain), chainFileBytes(QStringLiteral("#goats"), expected));
  // The chain has changed, so it has to count as unsaved.
  QVERIFY(chan.brain.dirty());
  // The bot's own line in the logs was skipped under its nick.
  if (files.size() == 1 && files[0] != QStringLiteral("plain.txt"))
    QCOMPARE(chan.chain.find(QStringLiteral("like")), 0);
  // The sought text stops at "log", so it fits one file as well as several.
  QVERIFY2(ServerText(w).contains(QStringLiteral("Imported %1 lines (%2 words) from %3 log")
                                      .arg(direct.lines)
                                      .arg(direct.words)
                                      .arg(files.size())),
           qPrintable(ServerText(w)));
  QTRY_VERIFY(!w.W.findChild<QProgressDialog*>(QStringLiteral("dlgImport")));
}

// Cancels through the progress dialog's own button. Both the chain's bytes and its saved state
// have to stay, and the job has to be usable again afterwards.
void TestImportLogs::cancelLeavesChainAsItWas() {
  WindowWorld w;
  w.Show();
  InGoats(w);
  QTemporaryDir dir;
  // Long enough that the worker is still reading when the cancel button is clicked.
  w.Files.AnswerMany = QStringList{WriteLongLog(dir, 600000)};
  const QByteArray before = chainFileBytes(QStringLiteral("#goats"), w.Table.slot(1)->chain);

  ChooseImport(w);
  QSignalSpy finished(&w.W.logImport(), &LogImportJob::finished);
  auto* dialog = w.W.findChild<QProgressDialog*>(QStringLiteral("dlgImport"));
  QVERIFY(dialog);
  // Looked up by type alone, as the first push button in the dialog.
  QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
  QTRY_COMPARE(finished.size(), 1);
  QCOMPARE(finished.first().first().toBool(), false);
  QCOMPARE(chainFileBytes(QStringLiteral("#goats"), w.Table.slot(1)->chain), before);
  QVERIFY(!w.Table.slot(1)->brain.dirty());
  QVERIFY(ServerText(w).contains(
      QStringLiteral("The import into the chain of #goats was cancelled; the chain is as it was.")));

  // A second import after the cancel runs as the first would have.
  w.Files.AnswerMany = QStringList{Fixture(QStringLiteral("irssi.log"))};
  ChooseImport(w);
  // The spy has counted both imports, so 2 means that the second has ended, and last() is its
  // result.
  QTRY_COMPARE(finished.size(), 2);
  QCOMPARE(finished.last().first().toBool(), true);
  // The chain did not hold this word before, so finding it proves that the second import was
  // learned.
  QVERIFY(w.Table.slot(1)->chain.find(QStringLiteral("$n")) > 0);
}

// Measures the longest time the window's thread goes without serving a timer during an import, and
// checks that server traffic is answered in the meantime.
void TestImportLogs::windowKeepsRunningDuringImport() {
  WindowWorld w;
  w.Show();
  InGoats(w);
  QTemporaryDir dir;
  w.Files.AnswerMany = QStringList{WriteLongLog(dir, 300000)};

  // A heartbeat on the window's thread, and a PING from the server while
  // the worker reads.
  QElapsedTimer clock;
  // Written by the timer's lambda through references. The timer is declared after them and so is
  // destroyed first.
  qint64 last = 0, longest = 0;
  QTimer beat;
  beat.setInterval(5);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = qMax(longest, now - last);
    last = now;
  });
  QSignalSpy progress(&w.W.logImport(), &LogImportJob::progress);
  QSignalSpy finished(&w.W.logImport(), &LogImportJob::finished);
  // Started before the import is chosen, so time spent on opening the menu and starting the job
  // counts as a gap too.
  clock.start();
  beat.start();
  ChooseImport(w);
  QVERIFY(w.W.logImport().running());
  w.Receive("PING :during-import\r\n");
  // Checked without waiting, while the import has only just begun: the answer must not be held
  // back until the end.
  QVERIFY(w.Sent().contains(QStringLiteral("PONG during-import\r\n")));
  // Far more time than QTRY_COMPARE's usual five seconds, since 300000 lines have to be read and
  // merged.
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
  beat.stop();
  QCOMPARE(finished.first().first().toBool(), true);
  QVERIFY(progress.size() >= 1);
  // The word of the last line, counted from 0, so the file was taken in to its end.
  QCOMPARE(w.Table.slot(1)->chain.find(QStringLiteral("word299999")) > 0, true);
  qInfo("longest gap of the window's heartbeat: %lld ms over %lld ms", longest, clock.elapsed());
  // A beat is due every 5 ms, so a gap of 100 ms means about 20 beats were lost in a row.
  QVERIFY2(longest < 100, qPrintable(QString::number(longest)));
}

// An import is all or nothing here: the first file is readable, the second does not exist, and the
// words of the first must not be learned either.
void TestImportLogs::failedImportSaysWhy() {
  WindowWorld w;
  w.Show();
  InGoats(w);
  QTemporaryDir dir;
  const QString gone = dir.filePath(QStringLiteral("gone.log"));
  w.Files.AnswerMany = QStringList{Fixture(QStringLiteral("irssi.log")), gone};
  const QByteArray before = chainFileBytes(QStringLiteral("#goats"), w.Table.slot(1)->chain);
  ChooseImport(w);
  QSignalSpy finished(&w.W.logImport(), &LogImportJob::finished);
  QTRY_COMPARE(finished.size(), 1);
  QCOMPARE(finished.first().first().toBool(), false);
  QCOMPARE(chainFileBytes(QStringLiteral("#goats"), w.Table.slot(1)->chain), before);
  QVERIFY2(ServerText(w).contains(
               QStringLiteral("Nothing was imported into the chain of #goats: %1: no such file").arg(gone)),
           qPrintable(ServerText(w)));

  // Cancelling the file dialog starts nothing.
  w.Files.AnswerMany.reset();
  // With no answer set, the file dialog counts as cancelled.
  ChooseImport(w);
  QVERIFY(!w.W.logImport().running());
  QVERIFY(!w.W.findChild<QProgressDialog*>(QStringLiteral("dlgImport")));
}

// The chain window's own Import button and the console's /import (which a
// program without a window has too) start the same import as the menu.
void TestImportLogs::fromTheInspectorAndTheCommandLine() {
  // One spy serves all three imports, so its count goes 1, 2, 3 and last() is the latest result.
  WindowWorld w;
  w.Show();
  InGoats(w);
  QSignalSpy finished(&w.W.logImport(), &LogImportJob::finished);

  w.Files.AnswerMany = QStringList{Fixture(QStringLiteral("irssi.log"))};
  // Takes the slot number, 1, where the menu in ChooseImport goes by row, 0.
  ChainWindow* inspector = w.W.openInspector(1);
  QVERIFY(inspector);
  QTest::mouseClick(inspector->findChild<QPushButton*>(QStringLiteral("cmdImport")), Qt::LeftButton);
  QTRY_COMPARE(finished.size(), 1);
  QCOMPARE(finished.last().first().toBool(), true);

  // A path with a blank in it, quoted; the chain learns what the file holds.
  QTemporaryDir dir;
  const QString spaced = dir.filePath(QStringLiteral("old logs/plain.txt"));
  // QFile::copy does not create folders, so "old logs" has to exist first.
  QVERIFY(QDir().mkpath(QFileInfo(spaced).path()));
  QVERIFY(QFile::copy(Fixture(QStringLiteral("plain.txt")), spaced));
  Chain expected = w.Table.slot(1)->chain;
  // The copy was taken after the inspector's import, so it already holds the irssi words and lacks
  // only those of the spaced file.
  QVERIFY(LogImporter(QStringLiteral("Zibbet")).importFiles(expected, {spaced}).ok);
  w.Z.console().runCommand(QStringLiteral("/import \"%1\"").arg(spaced));
  QTRY_COMPARE(finished.size(), 2);
  QCOMPARE(finished.last().first().toBool(), true);
  QCOMPARE(chainFileBytes(QStringLiteral("#goats"), w.Table.slot(1)->chain),
           chainFileBytes(QStringLiteral("#goats"), expected));

  // Without a file it says how; a file that cannot be read fails the import
  // and says so.
  w.Z.console().runCommand(QStringLiteral("/import"));
  QVERIFY(ServerText(w).contains(QStringLiteral("Usage: /import FILE...")));
  w.Z.console().runCommand(QStringLiteral("/import ") + dir.filePath(QStringLiteral("missing.log")));
  // The count is 3 and not 4, so the bare /import before it started no job.
  QTRY_COMPARE(finished.size(), 3);
  QCOMPARE(finished.last().first().toBool(), false);
}

// The line over the limit is left out as a whole, while the rest of the same file is learned as if
// the line were not there.
void TestImportLogs::longLinesAreSkippedSayingSo() {
  WindowWorld w;
  w.Show();
  InGoats(w);
  QSignalSpy finished(&w.W.logImport(), &LogImportJob::finished);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.log"));
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // 15 bytes of time and nick plus 20000 times 5 make 100015 bytes, well above the limit of 65536.
  f.write("13:00 < alice> " + QByteArray("spam ").repeated(20000) + "\n");
  QFile fixture(Fixture(QStringLiteral("irssi.log")));
  QVERIFY(fixture.open(QIODevice::ReadOnly));
  f.write(fixture.readAll());
  // Flushes the buffered text to disk before the import opens the file by its path.
  f.close();
  Chain expected = w.Table.slot(1)->chain;
  // Learns the fixture alone. Equal bytes later on show that not even the first part of the long
  // line got into the chain.
  QVERIFY(LogImporter(QStringLiteral("Zibbet")).importFiles(expected, {Fixture(QStringLiteral("irssi.log"))}).ok);

  w.Z.console().runCommand(QStringLiteral("/import ") + path);
  QTRY_COMPARE(finished.size(), 1);
  QCOMPARE(finished.first().first().toBool(), true);
  QCOMPARE(chainFileBytes(QStringLiteral("#goats"), w.Table.slot(1)->chain),
           chainFileBytes(QStringLiteral("#goats"), expected));
  const QString text = ServerText(w);
  const qsizetype note = text.indexOf(path + QStringLiteral(": 1 line longer than 65536 bytes was skipped."));
  QVERIFY2(note >= 0, qPrintable(text));
  // Searched from the note onwards, so the summary has to follow it. Its 4 lines are those of the
  // fixture; the skipped one is not counted.
  QVERIFY(text.indexOf(QStringLiteral("Imported 4 lines"), note) > note);
}

// The two moments end differently: a failure while reading leaves the chain untouched, one while
// merging leaves it partly filled.
void TestImportLogs::memoryRunningOutIsARefusal_data() {
  QTest::addColumn<bool>("whileJoining");
  QTest::newRow("while the worker reads") << false;
  QTest::newRow("while the chain takes in what it read") << true;
}

// Swaps the allocation function of the chain's tables for one that returns null, as realloc does
// when memory runs out, and expects a message instead of a crash.
void TestImportLogs::memoryRunningOutIsARefusal() {
  QFETCH(bool, whileJoining);
  WindowWorld w;
  w.Show();
  InGoats(w);
  LogImportJob& job = w.W.logImport();
  QSignalSpy finished(&job, &LogImportJob::finished);
  const QByteArray before = chainFileBytes(QStringLiteral("#goats"), w.Table.slot(1)->chain);
  // The chain's tables cannot grow, as on a full heap: from the start, or
  // once every log is read.
  const auto full = [](void*, std::size_t) -> void* { return nullptr; };
  // Set before the import starts, so the worker's first attempt to grow a table fails.
  if (!whileJoining) chainTableRealloc = full;
  const QMetaObject::Connection joining =
      connect(&job, &LogImportJob::merging, this, [&] { chainTableRealloc = full; });
  w.Z.console().runCommand(QStringLiteral("/import ") + Fixture(QStringLiteral("irssi.log")));
  QTRY_COMPARE(finished.size(), 1);
  // Put back before the checks below, since a failed check returns at once and would leave later
  // tests without working tables.
  chainTableRealloc = &std::realloc;
  // The next import emits merging as well and would run out of memory again if this stayed
  // connected.
  disconnect(joining);
  QCOMPARE(finished.first().first().toBool(), false);
  const QString text = ServerText(w);
  if (whileJoining) {
    QVERIFY2(text.contains(QStringLiteral("The import into the chain of #goats stopped: there was not enough memory; "
                                          "the chain holds what was added so far.")),
             qPrintable(text));
    const Chain& chain = w.Table.slot(1)->chain;
    // What was added so far is not fixed, so the bytes cannot be compared. Instead every link has
    // to point to a word that exists; words are numbered from 1.
    for (qint32 p = 1; p <= chain.wordCount(); ++p)
      for (const qint32 l : chain.links(p)) QVERIFY(l >= 1 && l <= chain.wordCount());
  } else {
    QVERIFY2(text.contains(QStringLiteral("Nothing was imported into the chain of #goats: %1: there was not enough "
                                          "memory")
                               .arg(Fixture(QStringLiteral("irssi.log")))),
             qPrintable(text));
    // The worker had not handed anything over yet, so the chain is the same to the byte.
    QCOMPARE(chainFileBytes(QStringLiteral("#goats"), w.Table.slot(1)->chain), before);
  }
  // The program goes on, and imports once there is room.
  w.Z.console().runCommand(QStringLiteral("/import ") + Fixture(QStringLiteral("irssi.log")));
  QTRY_COMPARE(finished.size(), 2);
  QCOMPARE(finished.last().first().toBool(), true);
}

// Supplies main() with the QApplication that the windows and the job's signals need.
QTEST_MAIN(TestImportLogs)
#include "tst_importlogs.moc"
