// Folders made 0700 and files written 0600 whatever the umask, a folder that
// was there keeping its mode, and a file written whole or not at all.
#include "ai/PrivateFiles.h"
#include "support/FileModes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class TestPrivateFiles : public QObject {
  Q_OBJECT

 private slots:
  void foldersAreMadePrivate_data();
  void foldersAreMadePrivate();
  void somethingInTheWayOfAFolder_data();
  void somethingInTheWayOfAFolder();
  void filesAreWrittenPrivately_data();
  void filesAreWrittenPrivately();
  void unfinishedWriteLeavesTheOldFile_data();
  void unfinishedWriteLeavesTheOldFile();
  void refusedTargets_data();
  void refusedTargets();
  void nothingIsOpenToOthersWhileWriting();
};

namespace {

// A mode no default gives, for what the user had.
constexpr mode_t UsersOwn = 0751;

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString& path, const QByteArray& bytes, mode_t mode) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
  f.close();
  QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Every entry of folder with its mode, in name order.
QStringList Listing(const QString& folder) {
  QStringList out;
  for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    out.append(ModeOf(folder, folder + "/" + name));
  return out;
}

// Run as "--write-named folder" in a mount namespace where /proc/self/fd is an
// empty folder, so that a file without a name could never get one: prints the
// folder's entries while the text is written, then after the commit.
int WriteNamed(const QString& folder) {
  ::umask(0);
  PrivateSaveFile file(folder + "/saved.zbt");
  if (!file.open(QIODevice::WriteOnly) || file.write("chatter\n") != 8 || !file.flush()) return 2;
  QStringList during = Listing(folder);
  // The temporary name is random; its form is what counts.
  for (QString& entry : during) entry.replace(QRegularExpression("^saved\\.zbt\\.[A-Za-z0-9]{8} "), "saved.zbt.* ");
  std::printf("%s\n", qPrintable(during.join(", ")));
  if (!file.commit()) return 3;
  std::printf("%s\n", qPrintable(Listing(folder).join(", ")));
  return 0;
}

}  // namespace

void TestPrivateFiles::foldersAreMadePrivate_data() {
  QTest::addColumn<int>("bits");
  // Made (UsersOwn) before, as the user had them.
  QTest::addColumn<QStringList>("existing");
  QTest::addColumn<QStringList>("modes");

  const QStringList madeHere{"a 700", "a/b 700", "a/b/c 700"};
  QTest::newRow("umask 000") << 0 << QStringList() << madeHere;
  QTest::newRow("umask 022") << 022 << QStringList() << madeHere;
  QTest::newRow("umask 277, that would shut the owner out") << 0277 << QStringList() << madeHere;
  QTest::newRow("the outer folder was there") << 0 << QStringList{"a"} << QStringList{"a 751", "a/b 700", "a/b/c 700"};
  QTest::newRow("every folder was there")
      << 0 << QStringList{"a", "a/b", "a/b/c"} << QStringList{"a 751", "a/b 751", "a/b/c 751"};
}

void TestPrivateFiles::foldersAreMadePrivate() {
  QFETCH(int, bits);
  QFETCH(QStringList, existing);
  QFETCH(QStringList, modes);
  QTemporaryDir dir;
  for (const QString& folder : existing) {
    QVERIFY(QDir().mkpath(dir.filePath(folder)));
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath(folder)).constData(), UsersOwn), 0);
  }
  {
    const ScopedUmask mask{mode_t(bits)};
    QString why;
    QVERIFY2(makePrivateFolder(dir.filePath("a/b/c"), &why), qPrintable(why));
  }
  QCOMPARE(QStringList({ModeOf(dir.path(), dir.filePath("a")), ModeOf(dir.path(), dir.filePath("a/b")),
                        ModeOf(dir.path(), dir.filePath("a/b/c"))}),
           modes);
  // The folder the test runs in is the user's too.
  QCOMPARE(ModeOf(dir.path(), dir.path()), QStringLiteral(". 700"));
}

void TestPrivateFiles::somethingInTheWayOfAFolder_data() {
  QTest::addColumn<QString>("blocker");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("named");

  QTest::newRow("a file where an outer folder goes") << "a"
                                                     << "a/b/c"
                                                     << "a";
  QTest::newRow("a file where the folder goes") << "a/b/c"
                                                << "a/b/c"
                                                << "a/b/c";
  QTest::newRow("a link to nowhere where the folder goes") << "link"
                                                           << "a/b/c"
                                                           << "a/b/c";
}

void TestPrivateFiles::somethingInTheWayOfAFolder() {
  QFETCH(QString, blocker);
  QFETCH(QString, folder);
  QFETCH(QString, named);
  QTemporaryDir dir;
  if (blocker == "link") {
    QVERIFY(QDir().mkpath(dir.filePath("a/b")));
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("a/b/c")));
  } else {
    QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(blocker)).path()));
    WriteFile(dir.filePath(blocker), "mine", 0644);
  }
  QString why;
  QVERIFY(!makePrivateFolder(dir.filePath(folder), &why));
  QVERIFY2(why.startsWith(dir.filePath(named) + ": "), qPrintable(why));
  QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
  if (blocker != "link") QCOMPARE(ReadAll(dir.filePath(blocker)), "mine");
}

void TestPrivateFiles::filesAreWrittenPrivately_data() {
  QTest::addColumn<int>("bits");
  // What was at the path before: nothing, a file of that mode, or a link to one.
  QTest::addColumn<QString>("before");

  for (const int mask : {0, 022, 0277}) {
    const QByteArray row = "umask " + QByteArray::number(mask, 8).rightJustified(3, '0');
    QTest::newRow(row + ", a new file") << mask << "nothing";
    QTest::newRow(row + ", over a file readable to all") << mask << "0644";
    QTest::newRow(row + ", over a file open to all") << mask << "0666";
    QTest::newRow(row + ", through a link to a file readable to all") << mask << "link";
  }
}

void TestPrivateFiles::filesAreWrittenPrivately() {
  QFETCH(int, bits);
  QFETCH(QString, before);
  QTemporaryDir dir;
  const QString path = dir.filePath("chain.zbt");
  const QString target = dir.filePath("elsewhere.zbt");
  if (before == "link") {
    WriteFile(target, "old", 0644);
    QVERIFY(QFile::link(target, path));
  } else if (before != "nothing") {
    WriteFile(path, "old", mode_t(before.toInt(nullptr, 8)));
  }
  {
    const ScopedUmask mask{mode_t(bits)};
    PrivateSaveFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write("chatter\n"), 8);
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
  }
  QCOMPARE(ReadAll(path), "chatter\n");
  // The link stays a link (lstat gives links 777), and nothing else is left.
  QCOMPARE(Listing(dir.path()),
           before == "link" ? QStringList({"chain.zbt 777", "elsewhere.zbt 600"}) : QStringList{"chain.zbt 600"});
  if (before == "link") QVERIFY(QFileInfo(path).isSymLink());
}

void TestPrivateFiles::unfinishedWriteLeavesTheOldFile_data() {
  QTest::addColumn<QString>("end");
  QTest::newRow("cancelled") << "cancel";
  QTest::newRow("dropped without a commit") << "drop";
  QTest::newRow("closed as a device") << "close";
  QTest::newRow("committed after a failed write") << "failed write";
}

void TestPrivateFiles::unfinishedWriteLeavesTheOldFile() {
  QFETCH(QString, end);
  QTemporaryDir dir;
  const QString path = dir.filePath("chain.zbt");
  WriteFile(path, "old", 0640);
  auto file = std::make_unique<PrivateSaveFile>(path);
  QVERIFY(file->open(QIODevice::WriteOnly));
  QCOMPARE(file->write("new text"), 8);
  if (end == "cancel") {
    file->cancelWriting();
    QVERIFY(!file->commit());
  } else if (end == "drop") {
    file.reset();
  } else if (end == "close") {
    static_cast<QIODevice&>(*file).close();
    QVERIFY(!file->commit());
  } else {
    // A write that fails (its descriptor closed under it) is never committed.
    QVERIFY(file->flush());
    QCOMPARE(::close(file->handle()), 0);
    QCOMPARE(file->write("more"), 4);
    QVERIFY(!file->commit());
    QCOMPARE(file->error(), QFileDevice::WriteError);
  }
  QCOMPARE(ReadAll(path), "old");
  QCOMPARE(Listing(dir.path()), QStringList{"chain.zbt 640"});
}

void TestPrivateFiles::refusedTargets_data() {
  QTest::addColumn<QString>("what");
  QTest::addColumn<QString>("why");
  QTest::newRow("a folder") << "folder"
                            << "it is a folder";
  QTest::newRow("a FIFO") << "fifo"
                          << "it is not a regular file";
  QTest::newRow("in a folder that is not there") << "missing" << QString::fromLocal8Bit(std::strerror(ENOENT));
  QTest::newRow("opened for reading") << "read" << QString::fromLocal8Bit(std::strerror(EINVAL));
}

void TestPrivateFiles::refusedTargets() {
  QFETCH(QString, what);
  QFETCH(QString, why);
  QTemporaryDir dir;
  QString path = dir.filePath("chain.zbt");
  if (what == "folder") QVERIFY(QDir().mkdir(path));
  if (what == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  if (what == "missing") path = dir.filePath("gone/chain.zbt");
  const QStringList before = Listing(dir.path());
  PrivateSaveFile file(path);
  QVERIFY(!file.open(what == "read" ? QIODevice::ReadWrite : QIODevice::WriteOnly));
  QCOMPARE(file.errorString(), why);
  QCOMPARE(file.error(), QFileDevice::OpenError);
  QVERIFY(!file.commit());
  QCOMPARE(Listing(dir.path()), before);
}

void TestPrivateFiles::nothingIsOpenToOthersWhileWriting() {
  QTemporaryDir dir;
  {
    const ScopedUmask mask(0);
    PrivateSaveFile file(dir.filePath("saved.zbt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("chatter\n"), 8);
    QVERIFY(file.flush());
    // A file with no name: there is nothing to open.
    QCOMPARE(Listing(dir.path()), QStringList());
    QVERIFY(file.commit());
  }
  QCOMPARE(Listing(dir.path()), QStringList{"saved.zbt 600"});

  // Where a file without a name could not be named at the commit it gets a
  // name at once, 0600 from the start. Hiding the program's /proc/self/fd
  // takes a mount namespace of its own, open to root; exec keeps the pid.
  const QString unshare = QStandardPaths::findExecutable("unshare");
  if (geteuid() != 0 || unshare.isEmpty() || QProcess::execute(unshare, {"-m", "true"}) != 0) {
    // QSKIP with its one argument trips clang's pedantic warnings.
    QTest::qSkip("hiding /proc/self/fd needs root and a mount namespace", __FILE__, __LINE__);
    return;
  }
  QTemporaryDir named, empty;
  QProcess p;
  p.start(unshare, {"-m", "sh", "-c", "mount --bind \"$2\" /proc/$$/fd || exit 77; exec \"$0\" --write-named \"$1\"",
                    QCoreApplication::applicationFilePath(), named.path(), empty.path()});
  QVERIFY(p.waitForFinished(20000));
  if (p.exitCode() == 77) {
    QTest::qSkip("/proc/self/fd could not be hidden here", __FILE__, __LINE__);
    return;
  }
  QCOMPARE(p.exitCode(), 0);
  QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()), "saved.zbt.* 600\nsaved.zbt 600\n");
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--write-named") return WriteNamed(QString::fromLocal8Bit(argv[2]));
  TestPrivateFiles tests;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tests, argc, argv);
}
#include "tst_privatefiles.moc"
