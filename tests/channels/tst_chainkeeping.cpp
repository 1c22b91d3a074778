#include "ai/Chain.h"
#include "channels/ChainFiles.h"
#include "support/Fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

// Chains with unsaved words are never dropped without a recovery copy, and a
// failed save says why in words the operator can act on. Our nick is Zibbot.
class TestChainKeeping : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void leavingTheLastSlotThenJoiningKeepsItsChain();
  void kickThenRejoinKeepsTheOldChain();
  void leavingACleanChannelWritesNothing();
  void reusedSlotNumberKeepsAChainEmptiedElsewhere();
  void writeFailureText_data();
  void writeFailureText();
  void saveOnAFullDiskSaysSo();
};

namespace {

QString RecoveryFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery");
}

// The chain files of the recovery folder (each has its pair file beside it).
QStringList Copies() { return QDir(RecoveryFolder()).entryList({"*.zbt"}, QDir::Files, QDir::Name); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return f.readAll();
}

// Every file in the recovery folder with its text.
QMap<QString, QString> CopyTexts() {
  QMap<QString, QString> out;
  for (const QString& f : Copies()) out.insert(f, QString::fromUtf8(ReadAll(RecoveryFolder() + "/" + f)));
  return out;
}

void Connected(World& w) {
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Session.setNick("Zibbot");
}

QString Join(const QString& chan, const QString& nick = "Zibbot") { return ":" + nick + "!u@h JOIN :" + chan; }
QString Part(const QString& chan) { return ":Zibbot!u@h PART " + chan; }
QString Say(const QString& chan, const QString& text) { return ":bob!b@h PRIVMSG " + chan + " :" + text; }

// The server pane lines that name a recovery copy.
QStringList KeptLines(const World& w) {
  QStringList out;
  for (const QString& line : w.Ui.ServerText.split("\r\n"))
    if (line.startsWith("The unsaved chain of ")) out.append(line);
  return out;
}

}  // namespace

void TestChainKeeping::init() {
  // The World points the data folder at one temporary folder per run; every
  // case starts with no copies in it.
  World w;
  QDir(RecoveryFolder()).removeRecursively();
}

void TestChainKeeping::leavingTheLastSlotThenJoiningKeepsItsChain() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Join("#b"), Say("#b", "goats eat grass"), Part("#b"), Join("#c")});
  QCOMPARE(w.Table.find("#c"), 2);  // #b's number, given out again
  w.Z.chainFiles().waitForJobs();

  const QStringList files = Copies();
  QCOMPARE(files.size(), 1);
  QVERIFY2(QRegularExpression("^b-\\d{8}-\\d{6}\\.zbt$").match(files[0]).hasMatch(), qPrintable(files[0]));
  const QString path = RecoveryFolder() + "/" + files[0];
  QCOMPARE(ReadAll(path), QByteArray("#b\n.,2,\ngoats,3,\neat,4,\ngrass,\n"));
  QCOMPARE(KeptLines(w), QStringList{"The unsaved chain of #b was kept in " + path});

  // The copy was its save: a disconnect does not copy it a second time.
  w.ClearRecords();
  w.Z.chainFiles().saveRecoveryCopies();
  QCOMPARE(Copies().size(), 1);
  QVERIFY(KeptLines(w).isEmpty());
}

void TestChainKeeping::kickThenRejoinKeepsTheOldChain() {
  World w;
  Connected(w);
  w.Receive(
      {Join("#c"), Say("#c", "before the kick"), ":Op!o@h KICK #c Zibbot :behave", Join("#c"), Say("#c", "after it")});
  QCOMPARE(w.Table.find("#c"), 1);
  w.Z.chainFiles().waitForJobs();
  const QStringList kept = KeptLines(w);
  QCOMPARE(kept.size(), 1);
  QVERIFY2(w.Ui.ServerText.startsWith("You were kicked from #c by Op: behave\r\n" + kept[0] + "\r\n"),
           qPrintable(w.Ui.ServerText));

  // The connection goes: the chain learned since the rejoin gets its own copy,
  // the one from before the kick is still there.
  w.Tcp.RaiseClosed();
  w.Z.chainFiles().waitForJobs();
  const QMap<QString, QString> texts = CopyTexts();
  QCOMPARE(texts.size(), 2);
  QStringList chains = texts.values();
  chains.sort();
  QCOMPARE(chains, (QStringList{"#c\n.,2,\nafter,3,\nit,\n", "#c\n.,2,\nbefore,3,\nthe,4,\nkick,\n"}));
  QCOMPARE(KeptLines(w).size(), 2);
}

void TestChainKeeping::leavingACleanChannelWritesNothing() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Join("#b")});
  w.Table.slot(2)->listening = false;  // hears, learns nothing
  w.Receive({Say("#b", "words"), Part("#b"), ":Op!o@h KICK #a Zibbot", Join("#c")});
  QVERIFY(Copies().isEmpty());
  QVERIFY(KeptLines(w).isEmpty());
}

void TestChainKeeping::reusedSlotNumberKeepsAChainEmptiedElsewhere() {
  // A slot emptied without its copy (say the copy could not be written then)
  // still gets one before a new slot takes its number.
  World w;
  Connected(w);
  w.Receive({Join("#a"), Join("#b"), Join("#c"), Say("#b", "middle words"), Say("#c", "last words")});
  w.Table.emptySlot(3);
  w.Table.emptySlot(2);
  QCOMPARE(w.Table.count(), 1);
  QVERIFY(Copies().isEmpty());
  w.ClearRecords();

  w.Table.ownJoin("#d");
  QCOMPARE(w.Table.find("#d"), 2);
  w.Z.chainFiles().waitForJobs();
  QStringList chains = CopyTexts().values();
  chains.sort();
  QCOMPARE(chains, (QStringList{"\n.,2,\nlast,3,\nwords,\n", "\n.,2,\nmiddle,3,\nwords,\n"}));
  QCOMPARE(KeptLines(w).size(), 2);
  QVERIFY(KeptLines(w)[0].startsWith("The unsaved chain of a channel that was left was kept in "));
}

void TestChainKeeping::writeFailureText_data() {
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("deviceText");
  QTest::addColumn<int>("savedErrno");
  QTest::addColumn<QString>("text");
  const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
  const QString unknown = QFile().errorString();  // what a device says when it lost its text
  QTest::newRow("full disk, text lost, errno gone") << int(QFileDevice::ResourceError) << unknown << 0 << full;
  QTest::newRow("full disk, no text") << int(QFileDevice::ResourceError) << "" << ENOSPC << full;
  QTest::newRow("text lost, errno says full") << int(QFileDevice::WriteError) << unknown << ENOSPC << full;
  QTest::newRow("device text wins") << int(QFileDevice::OpenError) << "Permission denied" << EIO << "Permission denied";
  QTest::newRow("nothing known") << int(QFileDevice::WriteError) << unknown << 0 << "the file could not be written";
}

void TestChainKeeping::writeFailureText() {
  QFETCH(int, error);
  QFETCH(QString, deviceText);
  QFETCH(int, savedErrno);
  QTEST(::writeFailureText(QFileDevice::FileError(error), deviceText, savedErrno), "text");
}

// Run as "--save-into path": saves a small learned chain to path and prints
// what the server pane then shows. The full-disk case runs that on a tiny
// filesystem of its own.
int SaveInto(const QString& path) {
  World w;
  w.Table.slot(w.Table.createSlot(QString()))->name = "#full";
  Channel& chan = *w.Table.slot(1);
  chan.chain.append("words");
  w.Z.chainFiles().saveChain(1, path);
  std::fputs(w.Ui.ServerText.toUtf8().constData(), stdout);
  if (QFileInfo::exists(path)) std::fputs("a file was left behind\n", stdout);
  return 0;
}

void TestChainKeeping::saveOnAFullDiskSaysSo() {
  // A filesystem that is full needs a mount of its own: a private mount
  // namespace, open to root alone, keeps it from anyone else's view.
  const QString unshare = QStandardPaths::findExecutable("unshare");
  if (geteuid() != 0 || unshare.isEmpty() || QProcess::execute(unshare, {"-m", "true"}) != 0) {
    // QSKIP with its one argument trips clang's pedantic warnings.
    QTest::qSkip("a private tmpfs needs root and a mount namespace", __FILE__, __LINE__);
    return;
  }
  QTemporaryDir dir;
  // The chain itself is a few bytes: it goes to the save's buffer, and the
  // disk refuses it only when the save is committed.
  const QString script = QStringLiteral(
      "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 77; "
      "dd if=/dev/zero of=\"$1/fill\" bs=1k 2>/dev/null; "
      "\"$0\" --save-into \"$1/full.zbt\"");
  QProcess p;
  p.start(unshare, {"-m", "sh", "-c", script, QCoreApplication::applicationFilePath(), dir.path()});
  QVERIFY(p.waitForFinished(20000));
  if (p.exitCode() == 77) {
    QTest::qSkip("no tmpfs could be mounted here", __FILE__, __LINE__);
    return;
  }
  QCOMPARE(p.exitCode(), 0);
  QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), "Could not save the chain to " + dir.path() + "/full.zbt: " +
                                                             QString::fromLocal8Bit(std::strerror(ENOSPC)) + "\r\n");
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--save-into") return SaveInto(QString::fromLocal8Bit(argv[2]));
  TestChainKeeping tests;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tests, argc, argv);
}
#include "tst_chainkeeping.moc"
