// Chain files in the program: the files that are refused, the Save and Load
// buttons, and the recovery copies of unsaved chains. The format itself is
// tested in tst_chainformat.
#include "ChainDump.h"
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/PairFormat.h"
#include "ai/Sentence.h"
#include "channels/ChainFiles.h"
#include "support/Fakes.h"
#include "support/ListeningSlot.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

// This binary's operator new can be told to fail, as a full heap would.
// Clang's address sanitizer brings its own, which cannot be replaced.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NO_FAILING_NEW 1
#endif
#endif

#ifndef NO_FAILING_NEW
namespace {

// While not 0, every request of at least this many bytes fails.
std::atomic<std::size_t> FailNewFrom{0};

}  // namespace

// Any thread may allocate, hence the atomic; relaxed order is enough because no other data is
// handed over through it. The threshold lets small requests pass, so the program can still build
// its refusal text while a big table fails. A size of 0 becomes 1, since malloc(0) may return null
// and operator new may not.
void* operator new(std::size_t size) {
  const std::size_t from = FailNewFrom.load(std::memory_order_relaxed);
  if (from && size >= from) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete, with and without
// a size, must give it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The chain's tables grow by realloc, which fails alike.
void* FailingRealloc(void* p, std::size_t size) {
  // Returning null without touching p keeps realloc's own contract: the old block stays valid and
  // still belongs to the caller, who must free it.
  const std::size_t from = FailNewFrom.load(std::memory_order_relaxed);
  if (from && size >= from) return nullptr;
  return std::realloc(p, size);
}
#endif

namespace {

// The memory a chain read from a file may take, for as long as it lives.
struct MemoryLimit {
  // The limit is set for the whole program, so it is tied to a scope: QVERIFY and QCOMPARE return
  // from the test when they fail, and the destructor still runs then. The number is captured by
  // value and does not depend on the argument living on.
  explicit MemoryLimit(qint64 bytes) {
    setChainMemoryLimit([bytes] { return bytes; });
  }
  ~MemoryLimit() { setChainMemoryLimit({}); }
};

// A listening slot, listed under its name.
int Join(World& w, const QString& name) { return NewListeningSlot(w, name, name); }

// The marker text keeps a file that cannot be opened from passing for an empty one in a
// comparison.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return f.readAll();
}

// Opening for writing alone cuts an existing file to nothing first. The file is closed, and its
// buffer written out, when f goes out of scope, so the bytes are on disk before a caller loads the
// path.
bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The name line, then a line for each word: the word and the numbers of the words that follow it,
// counted from 1, each field closed by a comma. So hello leads twice to world and once to again,
// world leads nowhere, and again leads to hello. Repeated numbers are kept, as they carry the
// weight of a link.
const QByteArray Example = "#test\nhello,2,2,3,\nworld,\nagain,1,\n";

}  // namespace

// Drives the chain files object of a World, whose window, file chooser and slot table can be read
// back afterwards. Most tests write a file or fill a slot, save or load it, and then check three
// things together: the result, the slots and list entries, and the one text shown to the user.
// saveChain and loadChain give their result at once, whereas the button methods start jobs and
// need waitForJobs before anything is checked. A refused load must leave no slot and no list entry
// behind. Files go to temporary folders, and tests that change program-wide state put it back.
class TestChainFiles : public QObject {
  Q_OBJECT

 private slots:
  void todaysChainFileLoadsWithoutPairsAndAnswers();
  void pairFileGoesWithTheChain_data();
  void pairFileGoesWithTheChain();
  void refusesBrokenFiles_data();
  void refusesBrokenFiles();
  void saveThenLoadGivesSameChain();
  void saveOverLongerFileLeavesNoTrace();
  void failedSaveKeepsOldFileAndSaysSo();
  void failedSaveInReadOnlyFolderKeepsOldFile();
  void saveButton();
  void loadButton();
  void loadRefreshesPanelOnlyForExistingSlot();
  void ownJoinAdoptsLoadedSlot();
  void loadIntoReusedSlotNumberStartsFresh();
  void recoveryCopies();

  void refusesChainsBeyondMemory_data();
  void refusesChainsBeyondMemory();
  void refusesWhatIsNotARegularFile_data();
  void refusesWhatIsNotARegularFile();
  void failedAllocationIsARefusal();
};

void TestChainFiles::refusesBrokenFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("reason");

  QTest::newRow("link is a word") << QByteArray("#a\nx,one,\n")
                                  << "line 2 holds the link \"one\", which is not a number";
  QTest::newRow("empty link field") << QByteArray("#a\nx,1,,\n") << "line 2 holds the link \"\", which is not a number";
  QTest::newRow("signed link") << QByteArray("#a\nx,+1,\n") << "line 2 holds the link \"+1\", which is not a number";
  QTest::newRow("negative link") << QByteArray("#a\nx,-1,\n") << "line 2 holds the link \"-1\", which is not a number";
  QTest::newRow("link with a blank") << QByteArray("#a\nx, 1,\n")
                                     << "line 2 holds the link \" 1\", which is not a number";
  // Words count from 1, so 0 is a proper number but out of range, and gets the range message
  // rather than the one for a field that is no number.
  QTest::newRow("link zero") << QByteArray("#a\nx,0,\n") << "line 2 links to word 0, but the file holds 1 words";
  QTest::newRow("link past the last word")
      << QByteArray("#a\nx,1,\ny,3,\n") << "line 3 links to word 3, but the file holds 2 words";
  QTest::newRow("link beyond 32 bits") << QByteArray("#a\nx,99999999999,\n")
                                       << "line 2 links to a word number beyond any file";
  // The last line has no line end and does not count as a word. That leaves one word, and the link
  // to 2, which would be fine in the complete file, points past it.
  QTest::newRow("link to a line that has no line end")
      << QByteArray("#a\nx,2,\ny,1,") << "line 2 links to word 2, but the file holds 1 words";
  QTest::newRow("cr lf file with a bad link")
      << QByteArray("#a\r\nx,1,\r\ny,7,\r\n") << "line 3 links to word 7, but the file holds 2 words";
}

void TestChainFiles::refusesBrokenFiles() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  QString why;
  QVERIFY(!parseChainFile(bytes, &why));
  QCOMPARE(why, reason);

  // Through LoadChain: nothing changes but the line that says why.
  QTemporaryDir dir;
  const QString path = dir.filePath("broken.zbt");
  QVERIFY(WriteAll(path, bytes));
  World w;
  Join(w, "#live");
  w.ClearRecords();
  QVERIFY(!w.Z.chainFiles().loadChain(path));
  QCOMPARE(w.Table.count(), 1);
  // The held count would show a slot that was made for the file and then left behind, even if the
  // visible count did not.
  QCOMPARE(w.Table.heldCount(), 1);
  QCOMPARE(w.Ui.Channels, QStringList{"#live"});
  QCOMPARE(w.Ui.Ai, QStringList{"#live"});
  QCOMPARE(w.Ui.ServerText, "Could not load the chain file " + path + ": " + reason + "\r\n");
}

void TestChainFiles::saveThenLoadGivesSameChain() {
  QTemporaryDir dir;
  const QString path = dir.filePath("talk.zbt");
  World w;
  const int slot = Join(w, "#Talk");
  Chain& chain = w.Table.slot(slot)->chain;
  // The lines cover what a text format could spoil: a name placeholder, a doubled dollar sign,
  // letters beyond ASCII, and a word with repeated links (a leads to b twice and to c once).
  for (const char* m : {"hello $n, how are you? ", "i am fine. ", "costs $$5 ", "grüße aus köln ", "a b a b a c "}) {
    learnText(chain, QString::fromUtf8(m));
  }
  // learnText wrote to the chain without going through the brain, so the brain is told here.
  // Otherwise the check that saving clears the dirty state would not show that the save did it.
  w.Table.slot(slot)->brain.changed();
  QVERIFY(w.Z.chainFiles().saveChain(slot, path));
  QVERIFY(!w.Table.slot(slot)->brain.dirty());

  QVERIFY(w.Z.chainFiles().loadChain(path));
  QCOMPARE(w.Table.count(), 2);
  const Channel& loaded = *w.Table.slot(2);
  QCOMPARE(loaded.name, QStringLiteral("#Talk"));
  QCOMPARE(LinkDump(loaded.chain), LinkDump(w.Table.slot(slot)->chain));
  // The file holds only a name and a chain. Whatever else a slot has starts switched off or empty,
  // so a loaded chain neither learns nor talks until the user says so.
  QCOMPARE(loaded.listening, false);
  QCOMPARE(loaded.participating, false);
  QCOMPARE(loaded.percent, 0);
  QCOMPARE(w.Table.aiSlot(loaded), 2);
  QCOMPARE(loaded.people().size(), 0);
  QCOMPARE(loaded.log.lineCount(), 0);
  QVERIFY(!loaded.brain.dirty());
  QCOMPARE(w.Ui.Channels, (QStringList{"#Talk", "#Talk (file)"}));
  QCOMPARE(w.Ui.Ai, (QStringList{"#Talk", "#Talk (file)"}));
  // The loaded chain walks like the one it came from.
  QCOMPARE(w.Table.find("#talk"), 1);
  ScriptedRandom rng;
  QCOMPARE(makeSentence(loaded.chain, "hello", "Bob", true, rng).value_or(QString()),
           QStringLiteral("Hello Bob how are you."));
  // Saved again, the file is the same byte for byte.
  const QString again = dir.filePath("again.zbt");
  QVERIFY(w.Z.chainFiles().saveChain(2, again));
  QCOMPARE(ReadAll(again), ReadAll(path));
  QCOMPARE(w.Ui.ServerText, QString());
}

void TestChainFiles::todaysChainFileLoadsWithoutPairsAndAnswers() {
  QTemporaryDir dir;
  const QString path = dir.filePath("goats.zbt");
  // As the program wrote it before pairs were kept: no pair file beside it.
  const QByteArray today("#goats\n.,2,5,\ngoats,3,\neat,4,\ngrass,1,\nsheep,3,\n");
  WriteAll(path, today);
  World w;
  QVERIFY(w.Z.chainFiles().loadChain(path));
  QCOMPARE(w.Ui.ServerText, QString());
  Channel& loaded = *w.Table.slot(1);
  QCOMPARE(loaded.pairs.pairCount(), 0);
  // It answers from a sentence start by the words before alone.
  ScriptedRandom rng;
  // The sentence mark leads to words 2 and 5, goats and sheep, and 0.9 picks the second. From
  // there each word has one link: sheep to 3 (eat), eat to 4 (grass), grass to 1, which ends the
  // sentence.
  rng.Script({0.9, 0.0});
  QCOMPARE(makePairSentence(loaded.chain, loaded.pairs, 0, "bob", rng).value_or("none"),
           QStringLiteral("Sheep eat grass."));
  // And learns its pairs from now on, saved beside it.
  loaded.brain.learn("goats eat hay. ");
  // The new line has four links but three pairs, as a pair needs two words before the one it leads
  // to: mark and goats lead to eat, goats and eat to hay, eat and hay to the mark. The sentences
  // already in the file add none, since their pairs cannot be told from links alone.
  QCOMPARE(loaded.pairs.pairCount(), 3);
  const QString again = dir.filePath("again.zbt");
  QVERIFY(w.Z.chainFiles().saveChain(1, again));
  QVERIFY(QFileInfo::exists(pairFilePath(again)));
  QVERIFY(w.Z.chainFiles().loadChain(again));
  const Channel& reloaded = *w.Table.slot(2);
  QCOMPARE(reloaded.pairs.pairCount(), 3);
  const qint32 eat = reloaded.chain.find(u"eat");
  // By its links alone eat may lead to grass or hay. The only pair known for goats and eat leads
  // to hay, so the draw has one possible outcome and needs no scripted number.
  QCOMPARE(reloaded.pairs.drawAfter(reloaded.chain, reloaded.chain.find(u"goats"), eat, rng),
           reloaded.chain.find(u"hay"));
  // The chain file itself is as an older program writes it.
  QCOMPARE(ReadAll(again), QByteArray("#goats\n.,2,5,2,\ngoats,3,3,\neat,4,6,\ngrass,1,\nsheep,3,\nhay,1,\n"));
}

void TestChainFiles::pairFileGoesWithTheChain_data() {
  QTest::addColumn<QByteArray>("pairFile");  // written over the saved one; empty: left as saved
  QTest::addColumn<int>("pairs");            // known once loaded
  QTest::addColumn<QString>("said");
  QTest::newRow("saved and loaded with it") << QByteArray() << 3 << "";
  QTest::newRow("another version") << QByteArray("zibbet pairs 9\n") << 0 << "its first line is not \"zibbet pairs 1\"";
  // The second line begins with the words and links of the chain it belongs to, 2 and 1. The chain
  // saved here has 4 words, the sentence mark among them, and 4 links, so the pairs would point at
  // the wrong places and are refused.
  QTest::newRow("of another chain") << QByteArray("zibbet pairs 1\n2 1 0\n0,\n\nend\n") << 0
                                    << "it was written for another chain (2 words and 1 links, not 4 and 4)";
}

void TestChainFiles::pairFileGoesWithTheChain() {
  QFETCH(QByteArray, pairFile);
  QTemporaryDir dir;
  const QString path = dir.filePath("talk.zbt");
  World w;
  const int slot = Join(w, "#talk");
  w.Table.slot(slot)->brain.learn("goats eat grass. ");
  QVERIFY(w.Z.chainFiles().saveChain(slot, path));
  const QString pairPath = pairFilePath(path);
  QVERIFY(QFileInfo::exists(pairPath));
  // Pairs reveal what was said in a channel, so neither the group nor others may read the file.
  QCOMPARE(QFileInfo(pairPath).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  // This has to come after the save, which writes a pair file of its own, and before the load that
  // is to refuse it.
  if (!pairFile.isEmpty()) WriteAll(pairPath, pairFile);
  w.ClearRecords();
  // Refused, the pair file costs the chain nothing: it loads all the same.
  QVERIFY(w.Z.chainFiles().loadChain(path));
  const Channel& loaded = *w.Table.slot(2);
  QCOMPARE(loaded.chain.linkCount(), 4);
  QTEST(int(loaded.pairs.pairCount()), "pairs");
  QFETCH(QString, said);
  QCOMPARE(w.Ui.ServerText, said.isEmpty() ? QString()
                                           : "The pair file " + pairPath + " was refused (" + said +
                                                 "); the chain learns its pairs anew.\r\n");
}

void TestChainFiles::saveOverLongerFileLeavesNoTrace() {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.zbt");
  // The old file is far longer than the new one. A save that wrote over it without cutting it
  // would leave a tail of x behind.
  QVERIFY(WriteAll(path, QByteArray(10000, 'x')));
  World w;
  const int slot = Join(w, "#test");
  Push(w.Table.slot(slot)->chain, "hello", {2, 2, 3});
  Push(w.Table.slot(slot)->chain, "world", {});
  Push(w.Table.slot(slot)->chain, "again", {1});
  QVERIFY(w.Z.chainFiles().saveChain(slot, path));
  QCOMPARE(ReadAll(path), Example);
  // An emptied slot writes an empty name line.
  w.Table.emptySlot(slot);
  QVERIFY(w.Z.chainFiles().saveChain(slot, path));
  QCOMPARE(ReadAll(path), "\n" + Example.mid(6));
}

void TestChainFiles::failedSaveKeepsOldFileAndSaysSo() {
  QTemporaryDir dir;
  World w;
  const int slot = Join(w, "#test");
  w.Table.slot(slot)->chain.addLink("a", "b");
  w.Table.slot(slot)->brain.changed();

  const QString missing = dir.filePath("no/such/folder/x.zbt");
  QVERIFY(!w.Z.chainFiles().saveChain(slot, missing));
  QVERIFY(w.Ui.ServerText.startsWith("Could not save the chain to " + missing + ": "));
  // A save that failed must leave the chain dirty, or the words would be taken for saved and lost
  // at the end.
  QVERIFY(w.Table.slot(slot)->brain.dirty());

  // A folder in the way cannot be replaced by the file.
  w.ClearRecords();
  const QString folder = dir.filePath("taken.zbt");
  QVERIFY(QDir().mkpath(folder + "/inside"));
  QVERIFY(!w.Z.chainFiles().saveChain(slot, folder));
  QVERIFY(QFileInfo(folder + "/inside").isDir());
  QVERIFY(w.Ui.ServerText.startsWith("Could not save the chain to " + folder + ": "));
  // No file may remain beside the folder either, such as a half-written one that could not be
  // moved into place.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestChainFiles::failedSaveInReadOnlyFolderKeepsOldFile() {
  // Root may write in spite of the permissions, so the save would succeed and the test would fail
  // for no reason.
  if (geteuid() == 0) {
    // QSKIP with its one argument trips clang's pedantic warnings.
    QTest::qSkip("a read-only folder does not stop root from writing", __FILE__, __LINE__);
    return;
  }
  QTemporaryDir dir;
  World w;
  const int slot = Join(w, "#test");
  w.Table.slot(slot)->chain.addLink("a", "b");
  const QString sub = dir.filePath("ro");
  QVERIFY(QDir().mkpath(sub));
  const QString old = sub + "/old.zbt";
  QVERIFY(WriteAll(old, Example));
  // Only the folder loses its write permission; the old file keeps its own. A save that wrote
  // straight into that file would still succeed here, so the expected failure also shows that the
  // save needs to make a new file in the folder.
  QVERIFY(QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  QVERIFY(!w.Z.chainFiles().saveChain(slot, old));
  // The permission comes back before the last checks, which may leave the test early:
  // QTemporaryDir could not clear a folder it may not write to.
  QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QCOMPARE(ReadAll(old), Example);
  QVERIFY(w.Ui.ServerText.startsWith("Could not save the chain to " + old + ": "));
}

void TestChainFiles::saveButton() {
  QTemporaryDir dir;
  const QString path = dir.filePath("button.zbt");
  World w;
  // No slot at the current number (1, as at start-up): no dialog, no file, a short line.
  w.Files.Answer = path;
  w.Z.chainFiles().saveCurrentChain();
  // Saving by button goes through a job, so looking at the file or the text before this wait could
  // miss what the job does.
  w.Z.chainFiles().waitForJobs();
  QCOMPARE(w.Files.Requests.size(), 0);
  QVERIFY(!QFileInfo::exists(path));
  QCOMPARE(w.Ui.ServerText, QStringLiteral("There is no channel whose chain could be saved.\r\n"));

  const int slot = Join(w, "#test");
  Push(w.Table.slot(slot)->chain, "hello", {2, 2, 3});
  Push(w.Table.slot(slot)->chain, "world", {});
  Push(w.Table.slot(slot)->chain, "again", {1});
  w.ClearRecords();
  // Cancelled: silent.
  w.Files.Answer.reset();
  w.Z.chainFiles().saveCurrentChain();
  w.Z.chainFiles().waitForJobs();
  QCOMPARE(w.Ui.ServerText, QString());
  QVERIFY(!QFileInfo::exists(path));

  w.Files.Answer = path;
  w.Z.chainFiles().saveCurrentChain();
  w.Z.chainFiles().waitForJobs();
  QCOMPARE(ReadAll(path), Example);
  // One request from the cancelled attempt and one from the answered one; the attempt without a
  // slot never opened the chooser.
  QCOMPARE(w.Files.Requests.size(), 2);
  for (const FakeFileChooser::Request& r : w.Files.Requests) {
    QVERIFY(r.Save);
    QCOMPARE(r.Folder, w.Z.chainFiles().chainFolder());
    QCOMPARE(r.Filter, QStringLiteral("Zibbet chains (*.zbt)|*.zbt|All files|*.*"));
  }
  QCOMPARE(w.Ui.ServerText, QString());
}

void TestChainFiles::loadButton() {
  QTemporaryDir dir;
  const QString path = dir.filePath("example.zbt");
  QVERIFY(WriteAll(path, Example));
  World w;
  Join(w, "#live");
  w.Files.Answer.reset();
  w.Z.chainFiles().loadChainFile();
  w.Z.chainFiles().waitForJobs();
  QCOMPARE(w.Table.count(), 1);

  w.Files.Answer = path;
  w.Z.chainFiles().loadChainFile();
  w.Z.chainFiles().waitForJobs();
  QCOMPARE(w.Table.count(), 2);
  QCOMPARE(w.Table.slot(2)->name, QStringLiteral("#test"));
  QCOMPARE(LinkDump(w.Table.slot(2)->chain), QStringLiteral("hello=2 2 3; world=; again=1"));
  QCOMPARE(w.Ui.Channels, (QStringList{"#live", "#test (file)"}));
  QCOMPARE(w.Files.Requests.size(), 2);
  QVERIFY(!w.Files.Requests[1].Save);
  QCOMPARE(w.Files.Requests[1].Folder, w.Z.chainFiles().chainFolder());
  // Loading by button adds a slot but does not move the user away from the channel that is shown.
  QCOMPARE(w.Table.currentSlot(), 1);

  // Loading the same file twice gives two slots; the lower one is found.
  w.Z.chainFiles().loadChainFile();
  w.Z.chainFiles().waitForJobs();
  QCOMPARE(w.Table.count(), 3);
  // The two loaded slots are 2 and 3, both named #test, and the search gives the lower.
  QCOMPARE(w.Table.find("#TEST"), 2);

  // A file that cannot be read.
  w.ClearRecords();
  w.Files.Answer = dir.filePath("missing.zbt");
  w.Z.chainFiles().loadChainFile();
  w.Z.chainFiles().waitForJobs();
  QCOMPARE(w.Table.count(), 3);
  QVERIFY(w.Ui.ServerText.startsWith("Could not load the chain file " + dir.filePath("missing.zbt") + ": "));
  w.ClearRecords();
  w.Files.Answer = dir.path();
  w.Z.chainFiles().loadChainFile();
  w.Z.chainFiles().waitForJobs();
  QCOMPARE(w.Table.count(), 3);
  QCOMPARE(w.Ui.ServerText, "Could not load the chain file " + dir.path() + ": it is a folder\r\n");
}

void TestChainFiles::loadRefreshesPanelOnlyForExistingSlot() {
  QTemporaryDir dir;
  const QString path = dir.filePath("example.zbt");
  QVERIFY(WriteAll(path, Example));
  // No slot yet and current number 1: the loaded slot becomes slot 1, and the panel
  // shows it once its list entries exist.
  World w;
  // Neither this number nor the text below is one the panel would show for a fresh slot, so
  // finding 0 and " 0" afterwards proves that the panel was filled anew.
  w.Ui.AiSelection = -7;
  w.Ui.PercentText = "stale";
  QVERIFY(w.Z.chainFiles().loadChain(path));
  QCOMPARE(w.Table.count(), 1);
  QCOMPARE(w.Table.currentSlot(), 1);
  QCOMPARE(w.Ui.Ai, QStringList{"#test (file)"});
  QCOMPARE(w.Ui.AiSelection, 0);
  QCOMPARE(w.Ui.PercentText, QStringLiteral(" 0"));

  // A live channel shown: the panel goes on showing it.
  World live;
  const int slot = Join(live, "#live");
  live.Table.select(slot - 1);
  live.Ui.AiSelection = -7;
  // The slot itself does listen. Setting only the shown value wrong means that 1 can come back
  // only if the panel is read again from the slot.
  live.Ui.Listen = 0;
  QVERIFY(live.Z.chainFiles().loadChain(path));
  QCOMPARE(live.Table.currentSlot(), 1);
  QCOMPARE(live.Ui.AiSelection, 0);
  QCOMPARE(live.Ui.Listen, 1);

  // A current number beyond the table: nothing to show, nothing shown.
  World later;
  // The current number stays when the table is cleared.
  for (int i = 0; i < 5; ++i) later.Table.createSlot(QString());
  // Row 4 is slot 5. After the clearing the loaded chain becomes slot 1 while the current number
  // is still 5, so there is no slot to show and the -7, set after the selection, must stay.
  later.Table.select(4);
  later.Table.clear();
  later.Ui.AiSelection = -7;
  QVERIFY(later.Z.chainFiles().loadChain(path));
  QCOMPARE(later.Table.currentSlot(), 5);
  QCOMPARE(later.Table.count(), 1);
  QCOMPARE(later.Ui.AiSelection, -7);
}

void TestChainFiles::ownJoinAdoptsLoadedSlot() {
  QTemporaryDir dir;
  const QString path = dir.filePath("example.zbt");
  QVERIFY(WriteAll(path, Example));
  World w;
  QVERIFY(w.Z.chainFiles().loadChain(path));
  // The join differs from the file's name in case only and must take over the loaded slot: a
  // second slot would split the channel from its chain. It must not switch anything on either.
  w.Table.ownJoin(QStringLiteral("#TEST"));
  QCOMPARE(w.Table.count(), 1);
  QCOMPARE(w.Ui.Channels, QStringList{"#test (file)"});
  const Channel& chan = *w.Table.slot(1);
  QCOMPARE(chan.listening, false);
  QCOMPARE(chan.participating, false);
  QCOMPARE(chan.percent, 0);
  QCOMPARE(chan.chain.wordCount(), 3);
  // Its traffic reaches the loaded chain, which does not learn until Listen is ticked.
  w.Z.bot().channelMessage("bob", "#test", "new words here");
  QCOMPARE(chan.chain.wordCount(), 3);
  QVERIFY(!chan.brain.dirty());
}

void TestChainFiles::loadIntoReusedSlotNumberStartsFresh() {
  QTemporaryDir dir;
  const QString path = dir.filePath("example.zbt");
  QVERIFY(WriteAll(path, Example));
  World w;
  w.Table.ownJoin("#a");
  w.Table.ownJoin("#b");
  Channel& old = *w.Table.slot(2);
  // People, log and chain are all filled so that anything carried over to the next user of slot 2
  // would show up below.
  old.addPerson("bob");
  old.log.append("<bob> hi");
  old.chain.addLink("left", "behind");
  w.Table.ownPart(2);
  QCOMPARE(w.Table.count(), 1);

  QVERIFY(w.Z.chainFiles().loadChain(path));
  QCOMPARE(w.Table.count(), 2);
  const Channel& loaded = *w.Table.slot(2);
  QCOMPARE(LinkDump(loaded.chain), QStringLiteral("hello=2 2 3; world=; again=1"));
  QCOMPARE(loaded.people().size(), 0);
  QVERIFY(loaded.nickRuns.isEmpty());
  QCOMPARE(loaded.log.lineCount(), 0);
  QCOMPARE(w.Ui.Channels, (QStringList{"#a", "#test (file)"}));
  QCOMPARE(w.Ui.Ai, (QStringList{"#a", "#test (file)"}));
}

void TestChainFiles::recoveryCopies() {
  QTemporaryDir data;
  const QByteArray before = qgetenv("XDG_DATA_HOME");
  // QStandardPaths takes the data folder from this variable, so the copies go to the temporary
  // folder and not among the user's own files. It is set before the World is made, and the check
  // on folder below confirms that it took effect.
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  World w;
  const int learned = Join(w, "#Learned Ones");
  const int clean = Join(w, "#clean");
  const int emptyDirty = Join(w, "#nothing");
  // Three cases for one file: a dirty chain with words is copied, a chain with words that is not
  // dirty is not, and neither is a dirty one without words.
  w.Table.slot(learned)->chain.addLink("a", "b");
  w.Table.slot(learned)->brain.changed();
  w.Table.slot(clean)->chain.addLink("c", "d");
  w.Table.slot(emptyDirty)->brain.changed();

  w.Z.chainFiles().saveRecoveryCopies();
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/recovery";
  QVERIFY(folder.startsWith(data.path()));
  const QStringList files = QDir(folder).entryList({"*.zbt"}, QDir::Files);
  QCOMPARE(files.size(), 1);
  // In the file name the leading # is dropped and the blank becomes an underscore; the name line
  // inside the file keeps the channel's name unchanged.
  QVERIFY2(QRegularExpression("^Learned_Ones-\\d{8}-\\d{6}\\.zbt$").match(files[0]).hasMatch(), qPrintable(files[0]));
  const QString path = folder + "/" + files[0];
  QCOMPARE(ReadAll(path), QByteArray("#Learned Ones\na,2,\nb,\n"));
  QCOMPARE(w.Ui.ServerText, "The unsaved chain of #Learned Ones was kept in " + path + "\r\n");
  QVERIFY(!w.Table.slot(learned)->brain.dirty());

  // Copies never overwrite one another, also within the same second.
  for (int i = 0; i < 2; ++i) {
    // The copy counted as a save and cleared the dirty state, so each round has to mark the chain
    // again to get another copy. With the first one that makes 3 files.
    w.Table.slot(learned)->brain.changed();
    w.Z.chainFiles().saveRecoveryCopies();
  }
  QCOMPARE(QDir(folder).entryList({"*.zbt"}, QDir::Files).size(), 3);

  // A channel we left has no name any more; its chain is kept all the same.
  w.Table.slot(clean)->brain.changed();
  w.Table.emptySlot(clean);
  w.ClearRecords();
  w.Z.chainFiles().saveRecoveryCopies();
  const QStringList left = QDir(folder).entryList({"chain-*.zbt"}, QDir::Files);
  QCOMPARE(left.size(), 1);
  QCOMPARE(ReadAll(folder + "/" + left[0]), QByteArray("\nc,2,\nd,\n"));
  QCOMPARE(w.Ui.ServerText,
           "The unsaved chain of a channel that was left was kept in " + folder + "/" + left[0] + "\r\n");
  // If the variable was unset before, it comes back empty, which QStandardPaths treats the same
  // way.
  qputenv("XDG_DATA_HOME", before);
}

// The file, the memory the program may take for it, and whether it loads.
void TestChainFiles::refusesChainsBeyondMemory_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<qint64>("limit");
  QTest::addColumn<bool>("loads");

  constexpr qint64 MB = 1 << 20;
  // A million empty words: small as a file, big as a table.
  QTest::newRow("a megabyte of line ends") << "#c\n" + QByteArray(1 << 20, '\n') << 10 * MB << false;
  // The file takes 500003 bytes and the limit is 1048576. What goes beyond it is the memory for
  // 100000 words with a link each.
  QTest::newRow("a file bigger than the limit")
      << QByteArray("#c\n") + QByteArray("a,1,\n").repeated(100000) << MB << false;
  QTest::newRow("words with links within the limit")
      << QByteArray("#c\n") + QByteArray("hello,2,\nworld,1,1,\n").repeated(1000) << 10 * MB << true;
}

void TestChainFiles::refusesChainsBeyondMemory() {
  QFETCH(QByteArray, bytes);
  QFETCH(qint64, limit);
  QFETCH(bool, loads);
  QTemporaryDir dir;
  const QString path = dir.filePath("big.zbt");
  QVERIFY(WriteAll(path, bytes));
  World w;
  Join(w, "#live");
  w.ClearRecords();
  // The guard lives to the end of the test, past the early return for files that load, and takes
  // the limit back on either way out.
  const MemoryLimit guard(limit);
  QString why;
  QCOMPARE(w.Z.chainFiles().loadChain(path, &why), loads);
  if (loads) {
    QCOMPARE(w.Table.count(), 2);
    // Two lines repeated 1000 times give 2000 words: a word that occurs again keeps its own entry,
    // since links go by line number and merging entries would shift them.
    QCOMPARE(w.Table.slot(2)->chain.wordCount(), 2000);
    return;
  }
  QVERIFY2(why.startsWith("its chain would need about "), qPrintable(why));
  // Shifting by 20 bits turns bytes into MB, so 10 MB reads as 10. The estimated need is left
  // open, as only the text around it is checked.
  QVERIFY2(why.endsWith(QString(" MB of memory, but only %1 MB can be had").arg(limit >> 20)), qPrintable(why));
  QCOMPARE(w.Ui.ServerText, "Could not load the chain file " + path + ": " + why + "\r\n");
  QCOMPARE(w.Table.count(), 1);
  QCOMPARE(w.Table.heldCount(), 1);
  QCOMPARE(w.Ui.Channels, QStringList{"#live"});
}

void TestChainFiles::refusesWhatIsNotARegularFile_data() {
  QTest::addColumn<QString>("name");
  // A device that never ends, and a FIFO nobody writes to: opening it would
  // wait for ever.
  QTest::newRow("/dev/zero") << "/dev/zero";
  QTest::newRow("fifo") << "fifo";
}

void TestChainFiles::refusesWhatIsNotARegularFile() {
  QFETCH(QString, name);
  QTemporaryDir dir;
  QString path = name;
  // A name without a leading slash is made as a FIFO in the temporary folder; a path that has one
  // is a device already there.
  if (!name.startsWith('/')) {
    path = dir.filePath(name);
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  }
  World w;
  Join(w, "#live");
  w.ClearRecords();
  // The refusal must rest on the kind of file, found out before any reading: opening the FIFO in
  // the usual way would block, and reading the device would never reach an end.
  QVERIFY(!w.Z.chainFiles().loadChain(path));
  QCOMPARE(w.Ui.ServerText, "Could not load the chain file " + path + ": it is not a regular file\r\n");
  QCOMPARE(w.Table.count(), 1);
  QCOMPARE(w.Ui.Channels, QStringList{"#live"});
}

void TestChainFiles::failedAllocationIsARefusal() {
#ifdef NO_FAILING_NEW
  QTest::qSkip("operator new cannot be replaced under this sanitizer", __FILE__, __LINE__);
#else
  QTemporaryDir dir;
  const QString path = dir.filePath("words.zbt");
  // Four thousand entries: the table of their links (some 64 kB) is one request.
  QVERIFY(WriteAll(path, QByteArray("#c\n") + QByteArray("word,1,\n").repeated(4000)));
  World w;
  Join(w, "#live");
  w.ClearRecords();
  QString why;
  // The file has 32003 bytes, just under these 32768, while the table of some 64 kB is well over.
  // It is thus the chain's memory that fails and not the reading of the file.
  FailNewFrom = 32 * 1024;
  chainTableRealloc = FailingRealloc;
  const bool loaded = w.Z.chainFiles().loadChain(path, &why);
  // Both are put back before the first check, so that neither the checks nor later tests run with
  // a heap that refuses large requests, even if a check fails.
  chainTableRealloc = std::realloc;
  FailNewFrom = 0;
  QVERIFY(!loaded);
  QCOMPARE(why, QStringLiteral("there was not enough memory for its chain"));
  QCOMPARE(w.Ui.ServerText, "Could not load the chain file " + path + ": " + why + "\r\n");
  QCOMPARE(w.Table.count(), 1);
  QCOMPARE(w.Ui.Channels, QStringList{"#live"});
  // The program goes on, and the same file loads once there is room.
  QVERIFY(w.Z.chainFiles().loadChain(path));
  QCOMPARE(w.Table.slot(2)->chain.wordCount(), 4000);
#endif
}

QTEST_GUILESS_MAIN(TestChainFiles)
#include "tst_chainfiles.moc"
