// The channels' logs on disk: where each channel's lines go and how they
// read there, the day a line belongs to, what a log that cannot be written
// does, and the writer that falls behind.
#include "channels/DiskLog.h"
#include "support/FileModes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <map>
#include <mutex>

// Checks how channel lines reach their daily files and what is said when they cannot. DiskLog
// takes lines through append(), a writer on another thread passes them in batches to a LogFiles,
// and flush() brings the files up to date before a test reads them. Path and text rules are
// checked directly through pathFor() and fileText(). Most writing tests swap the disk for
// ScriptedFiles, which can fail or hang on demand; two use real folders, where blocked paths and
// file modes matter. Trouble comes back through the failed signal, which the tests count as well
// as read.
class TestDiskLog : public QObject {
  Q_OBJECT

 private slots:
  void pathStaysInItsFolder_data();
  void pathStaysInItsFolder();
  void channelsTheServerTellsApartKeepFoldersApart();
  void fileText_data();
  void fileText();
  void dayRollsOverAtLocalMidnight();
  void failureIsSaidOnceUntilLogsWorkAgain();
  void folderInTheWayOnDisk();
  void filesArePrivateAndAppendedTo();
  void linesGoOutWithoutBeingAsked();
  void writerThatFallsBehindDropsAndSaysSo();
};

namespace {

const QString Net = QStringLiteral("irc.example.net");

// Days and stamps in the logs follow local time, so building the times as local gives the same
// file names and stamps in whatever zone the test runs.
QDateTime Local(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Keeps what is written in memory; fails every write while Failing holds a
// reason; with Gate shut, a write waits until it opens.
class ScriptedFiles : public LogFiles {
 public:
  // Runs on the writer's thread while the test's thread looks on, hence the lock. The call is
  // counted and announced before the wait at the gate, so waitForCall() can return while this
  // write is still held up. Waiting releases the mutex, which is what lets setShut() open the gate
  // again.
  bool append(const QString& path, const QByteArray& bytes, QString* why) override {
    std::unique_lock<std::mutex> lock(Mutex);
    ++Calls;
    Opened.notify_all();
    // One condition variable serves both the gate and waitForCall(), so a wake-up may be meant for
    // the other side; the predicate keeps the write here until the gate is really open.
    Opened.wait(lock, [this] { return !Shut; });
    if (!Failing.isEmpty()) {
      *why = path + QStringLiteral(": ") + Failing;
      return false;
    }
    // Adds to what is there, as a file opened for appending would, so batches for one path join
    // up.
    Written[path] += bytes;
    return true;
  }
  void setFailing(const QString& why) {
    std::lock_guard<std::mutex> lock(Mutex);
    Failing = why;
  }
  void setShut(bool shut) {
    std::lock_guard<std::mutex> lock(Mutex);
    Shut = shut;
    Opened.notify_all();
  }
  // Returns once any write has begun since the object was made. Calls is not reset, so this cannot
  // be used to wait for a second write.
  void waitForCall() {
    std::unique_lock<std::mutex> lock(Mutex);
    Opened.wait(lock, [this] { return Calls > 0; });
  }
  // Hands out a copy made under the lock, so the test can compare it while the writer goes on.
  std::map<QString, QByteArray> written() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Written;
  }

 private:
  std::mutex Mutex;
  std::condition_variable Opened;
  QString Failing;
  bool Shut = false;
  int Calls = 0;
  std::map<QString, QByteArray> Written;
};

// The log owns the ScriptedFiles; the plain pointer lets the test steer it and is good for as long
// as Log lives. Files has to be declared before Log, because members are initialised in that order
// and Log's initialiser reads Files.
struct Scripted {
  Scripted() : Files(new ScriptedFiles), Log(QStringLiteral("/logs"), std::unique_ptr<LogFiles>(Files)) {}
  ScriptedFiles* Files;
  DiskLog Log;
};

// A file that cannot be opened gives a text no log would hold, so it is not mistaken for an empty
// file.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

}  // namespace

// Characters that could change the path are written as a percent sign and two hex digits. Of
// leading dots just the first is escaped, which is enough: a folder called %2e. no longer means
// the one above.
void TestDiskLog::pathStaysInItsFolder_data() {
  QTest::addColumn<QString>("network");
  QTest::addColumn<QString>("channel");
  QTest::addColumn<QString>("path");  // under the logs folder

  QTest::newRow("a channel") << Net << "#goats"
                             << "irc.example.net/#goats/2027-01-03.log";
  QTest::newRow("capitals A to Z are folded") << "IRC.Example.NET"
                                              << "#GoAts"
                                              << "irc.example.net/#goats/2027-01-03.log";
  QTest::newRow("a query by nick") << Net << "bob"
                                   << "irc.example.net/bob/2027-01-03.log";
  QTest::newRow("the folder above") << Net << "../x"
                                    << "irc.example.net/%2e.%2fx/2027-01-03.log";
  QTest::newRow("a dot alone") << Net << "."
                               << "irc.example.net/%2e/2027-01-03.log";
  QTest::newRow("two dots alone") << Net << ".."
                                  << "irc.example.net/%2e./2027-01-03.log";
  QTest::newRow("a slash inside") << Net << "#a/b"
                                  << "irc.example.net/#a%2fb/2027-01-03.log";
  QTest::newRow("a rooted path") << Net << "/etc/passwd"
                                 << "irc.example.net/%2fetc%2fpasswd/2027-01-03.log";
  QTest::newRow("a backslash") << Net << "#a\\b"
                               << "irc.example.net/#a%5cb/2027-01-03.log";
  // The percent sign has to be escaped itself, or a channel really named #a%2fb would share a
  // folder with #a/b.
  QTest::newRow("a percent sign") << Net << "#100%"
                                  << "irc.example.net/#100%25/2027-01-03.log";
  // The z ends the hex escape in this literal; a letter from a to f would be read as part of it.
  QTest::newRow("a control character") << Net << "#a\x01z"
                                       << "irc.example.net/#a%01z/2027-01-03.log";
  // The network name comes from outside as well and gets the same treatment as the channel's.
  QTest::newRow("a network that climbs") << "../../etc"
                                         << "#goats"
                                         << "%2e.%2f..%2fetc/#goats/2027-01-03.log";
}

void TestDiskLog::pathStaysInItsFolder() {
  QFETCH(QString, network);
  QFETCH(QString, channel);
  QFETCH(QString, path);
  const DiskLog log(QStringLiteral("/data/logs"));
  const QString got = log.pathFor(network, channel, false, Local(2027, 1, 3, 12, 0, 0));
  QCOMPARE(got, "/data/logs/" + path);
  // Whatever the name, a network folder, a channel folder and the day's file.
  QCOMPARE(QDir::cleanPath(got), got);
  // Exactly three parts: a slash that got through would add one, and a climb out of the folder
  // would show as extra dots.
  QCOMPARE(QDir("/data/logs").relativeFilePath(got).split('/').size(), 3);
}

void TestDiskLog::channelsTheServerTellsApartKeepFoldersApart() {
  const DiskLog log(QStringLiteral("/logs"));
  const QDateTime at = Local(2027, 1, 3, 12, 0, 0);
  // The bool says whether the name came in ISO-8859-1. It is part of what tells channels apart, so
  // equal text with another flag gives another folder.
  const auto folder = [&](const QString& channel, bool latin1) {
    return QFileInfo(log.pathFor(Net, channel, latin1, at)).path();
  };
  // Capitals beyond A to Z are another channel to the server, and so is a
  // name that came in ISO-8859-1 rather than UTF-8.
  const QStringList folders{folder("#café", false), folder("#CAFÉ", false), folder("#café", true),
                            folder("#cafe", false)};
  // A set drops repeats, so a size of four means that no two of the names share a folder.
  QCOMPARE(QSet<QString>(folders.begin(), folders.end()).size(), 4);
  for (const QString& f : folders) QVERIFY2(f.startsWith("/logs/irc.example.net/#caf"), qPrintable(f));
  // A name too long for a file name is cut, and stays one folder.
  const QString longName = folder("#" + QString(5000, 'g'), false);
  // Measured in UTF-8 bytes, the unit in which common Unix file systems limit a name, not in
  // characters.
  QVERIFY(longName.toUtf8().size() < 300);
  // A plain cut would make these two names equal. The shortened folder name must still depend on
  // the whole channel name.
  QVERIFY(longName != folder("#" + QString(4999, 'g'), false));
}

// A tab takes the place of the blank after the nick in brackets or after the star, which splits
// speaker from text. Lines of another shape pass through as they are.
void TestDiskLog::fileText_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("text");
  QTest::newRow("said") << "<bob> hello there"
                        << "<bob>\thello there";
  // The first closing bracket ends the nick; later ones belong to what was said.
  QTest::newRow("said with a bracket in it") << "<bob> a <b> c > d"
                                             << "<bob>\ta <b> c > d";
  QTest::newRow("said nothing") << "<bob> "
                                << "<bob>\t";
  QTest::newRow("an event") << "* bob has joined #goats"
                            << "*\tbob has joined #goats";
  QTest::newRow("an action") << "* bob waves"
                             << "*\tbob waves";
  QTest::newRow("a notice") << "-bob/#goats- hay is here"
                            << "-bob/#goats- hay is here";
  QTest::newRow("no nick in the brackets") << "<> x"
                                           << "<> x";
}

void TestDiskLog::fileText() {
  QFETCH(QString, line);
  // QTEST compares the result with the text column of the current row.
  QTEST(DiskLog::fileText(line), "text");
}

void TestDiskLog::dayRollsOverAtLocalMidnight() {
  Scripted s;
  s.Log.append(Net, "#goats", false, "<bob> late", Local(2027, 1, 3, 23, 59, 59));
  // One call can carry several lines. Each gets its own stamp in the file, and the line break
  // between them is not written as part of either.
  s.Log.append(Net, "#goats", false, "<bob> early\r\n<bob> and twice", Local(2027, 1, 4, 0, 0, 0));
  s.Log.append(Net, "#goats", false, "* bob waves", Local(2027, 1, 4, 0, 0, 1));
  // Each line has its own time (a server's, say, for lines from before we
  // came): one of an earlier day goes to that day's file.
  s.Log.append(Net, "#goats", false, "<amy> from yesterday", Local(2027, 1, 2, 8, 5, 0));
  // Lines wait in a queue until the writer takes them, so reading the files before this could find
  // them missing.
  s.Log.flush();
  const QString folder = "/logs/irc.example.net/#goats/";
  // The heading takes the time of the first line in that file, not the clock's. It writes the day
  // without padding, Jan 2, while the line stamps pad it, Jan 02.
  const std::map<QString, QByteArray> want{
      {folder + "2027-01-02.log",
       "**** BEGIN LOGGING AT Sat Jan 2 08:05:00 2027\n"
       "Jan 02 08:05:00 <amy>\tfrom yesterday\n"},
      {folder + "2027-01-03.log",
       "**** BEGIN LOGGING AT Sun Jan 3 23:59:59 2027\n"
       "Jan 03 23:59:59 <bob>\tlate\n"},
      {folder + "2027-01-04.log",
       "**** BEGIN LOGGING AT Mon Jan 4 00:00:00 2027\n"
       "Jan 04 00:00:00 <bob>\tearly\n"
       "Jan 04 00:00:00 <bob>\tand twice\n"
       "Jan 04 00:00:01 *\tbob waves\n"},
  };
  // Compares the whole map, so an extra file or a stray line fails as surely as a missing one.
  QCOMPARE(s.Files->written(), want);
}

void TestDiskLog::failureIsSaidOnceUntilLogsWorkAgain() {
  Scripted s;
  QSignalSpy said(&s.Log, &DiskLog::failed);
  const QDateTime at = Local(2027, 1, 3, 12, 0, 0);
  s.Files->setFailing("No space left on device");
  // Two logs fail in each of three rounds, and all of that must add up to a single message, which
  // names the log that failed first.
  for (int batch = 0; batch < 3; ++batch) {
    s.Log.append(Net, "#goats", false, "<bob> one", at);
    s.Log.append(Net, "#kids", false, "<amy> two", at);
    s.Log.flush();
  }
  QCOMPARE(said.size(), 1);
  QCOMPARE(said[0][0].toString(),
           QString("Could not write a log: /logs/irc.example.net/#goats/2027-01-03.log: No space left on device. Lines "
                   "of logs that cannot be written are dropped; this is not said again until they can be written."));
  QVERIFY(s.Files->written().empty());

  // Room again: the lines of now are written, those of before are gone.
  s.Files->setFailing(QString());
  s.Log.append(Net, "#goats", false, "<bob> back", at);
  s.Log.append(Net, "#kids", false, "<amy> back", at);
  s.Log.flush();
  QCOMPARE(s.Files->written().size(), size_t(2));
  QVERIFY(s.Files->written()["/logs/irc.example.net/#goats/2027-01-03.log"].endsWith("<bob>\tback\n"));
  // A line that failed is dropped for good: it must not be kept and slipped in once the disk has
  // room.
  QVERIFY(!s.Files->written()["/logs/irc.example.net/#goats/2027-01-03.log"].contains("one"));
  // A failure after that is said again.
  s.Files->setFailing("Input/output error");
  s.Log.append(Net, "#goats", false, "<bob> three", at);
  s.Log.flush();
  QCOMPARE(said.size(), 2);
  QVERIFY(said[1][0].toString().contains("Input/output error"));
}

void TestDiskLog::folderInTheWayOnDisk() {
  QTemporaryDir dir;
  const QString logs = dir.filePath("logs");
  QVERIFY(QDir().mkpath(logs));
  // A file stands where the network's folder would be made.
  QFile blocker(logs + "/irc.example.net");
  // Opening for writing creates the empty file, so the folder of that name cannot be made.
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  DiskLog log(logs);
  QSignalSpy said(&log, &DiskLog::failed);
  const QDateTime at = Local(2027, 1, 3, 12, 0, 0);
  // Each round has one network that fails and one that is written. The success of the second must
  // not count as recovery, or the failure of the first would be said again every round.
  for (int i = 0; i < 3; ++i) {
    log.append(Net, "#goats", false, "<bob> hello", at);
    log.append("irc.other.net", "#goats", false, "<bob> hello", at);
    log.flush();
  }
  QCOMPARE(said.size(), 1);
  QVERIFY2(said[0][0].toString().contains(logs + "/irc.example.net"), qPrintable(said[0][0].toString()));
  // The other network's log is written all the same.
  QCOMPARE(ReadAll(log.pathFor("irc.other.net", "#goats", false, at)).count("<bob>\thello\n"), 3);
}

void TestDiskLog::filesArePrivateAndAppendedTo() {
  QTemporaryDir dir;
  // Two levels are missing here, so the log has to make the parent folder as well, and the modes
  // are checked on both.
  const QString logs = dir.filePath("data/logs");
  const QDateTime at = Local(2027, 1, 3, 12, 0, 0);
  const QString path = DiskLog(logs).pathFor(Net, "#goats", false, at);
  {
    // Privacy is the program's own, not the umask's.
    ScopedUmask open(0);
    // There is no flush: the log goes out of scope at the end of the block, and its destruction
    // must write the waiting line.
    DiskLog log(logs);
    log.append(Net, "#goats", false, "<bob> first run", at);
  }
  for (const QString& folder : {dir.filePath("data"), logs, logs + "/irc.example.net", QFileInfo(path).path()})
    QCOMPARE(ModeOf(dir.path(), folder), ModeText(dir.path(), folder, 0700));
  QCOMPARE(ModeOf(dir.path(), path), ModeText(dir.path(), path, 0600));
  {
    // A second log on the same folder stands for the next run of the program. It must add to the
    // day's file, not start it afresh, and it writes a heading of its own even though one is
    // already there.
    DiskLog log(logs);
    log.append(Net, "#goats", false, "<bob> second run", at);
  }
  QCOMPARE(ReadAll(path), QByteArray("**** BEGIN LOGGING AT Sun Jan 3 12:00:00 2027\n"
                                     "Jan 03 12:00:00 <bob>\tfirst run\n"
                                     "**** BEGIN LOGGING AT Sun Jan 3 12:00:00 2027\n"
                                     "Jan 03 12:00:00 <bob>\tsecond run\n"));
}

void TestDiskLog::linesGoOutWithoutBeingAsked() {
  Scripted s;
  s.Log.append(Net, "#goats", false, "<bob> soon", Local(2027, 1, 3, 12, 0, 0));
  // Keeps polling for up to five flush intervals, so a slow machine does not fail the test. The
  // timer alone must bring the line out, since one line is far from a full batch.
  QTRY_COMPARE_WITH_TIMEOUT(s.Files->written().size(), size_t(1), 5 * DiskLog::FlushMs);
}

void TestDiskLog::writerThatFallsBehindDropsAndSaysSo() {
  Scripted s;
  QSignalSpy said(&s.Log, &DiskLog::failed);
  const QDateTime at = Local(2027, 1, 3, 12, 0, 0);
  // A full batch wakes the writer, which then hangs on a stuck disk.
  s.Files->setShut(true);
  for (std::size_t i = 0; i < DiskLog::BatchLines; ++i) s.Log.append(Net, "#goats", false, "<bob> x", at);
  // Waits until the writer is held inside a write. Lines added from here on can only pile up, so
  // going five past the bound is sure to lose at least five.
  s.Files->waitForCall();
  for (std::size_t i = 0; i < DiskLog::MaxPendingLines + 5; ++i) s.Log.append(Net, "#goats", false, "<bob> y", at);
  s.Files->setShut(false);
  s.Log.flush();
  s.Log.flush();
  // At least the lines past the bound are dropped (more if the writer took
  // its first batch before it was full), and said once.
  QCOMPARE(said.size(), 1);
  // The count is captured, not fixed, because it depends on when the writer took its first batch.
  const QRegularExpression form("^The disk fell behind the logs: (\\d+) lines were not written\\.$");
  const QRegularExpressionMatch m = form.match(said[0][0].toString());
  QVERIFY2(m.hasMatch(), qPrintable(said[0][0].toString()));
  const qsizetype dropped = m.captured(1).toLongLong();
  QVERIFY(dropped >= 5);
  const QByteArray written = s.Files->written()["/logs/irc.example.net/#goats/2027-01-03.log"];
  // The books must balance: lines written plus lines reported as dropped equal lines added, so
  // none is lost unsaid. The pattern occurs once in each written line and not in the heading.
  QCOMPARE(written.count(" <bob>\t"), qsizetype(DiskLog::BatchLines + DiskLog::MaxPendingLines + 5) - dropped);
}

QTEST_GUILESS_MAIN(TestDiskLog)
#include "tst_disklog.moc"
