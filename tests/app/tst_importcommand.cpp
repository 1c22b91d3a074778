// "--import FILE... --into CHAIN.zbt": what it writes, what it says, and that
// a run that fails leaves the chain file as it was. The same runs are made
// through the built program without a display when it is there.
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/LogImport.h"
#include "ai/Placeholders.h"
#include "app/ImportCommand.h"

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Builds the path from an environment variable that whoever starts the tests must set. Unset, it
// gives an empty string and the path begins at /tests, where Read would most likely find nothing.
QString Fixture(const QString& name) {
  return qEnvironmentVariable("ZIBBET_TEST_SOURCE_DIR") + QStringLiteral("/tests/ai/logs/") + name;
}

// A file that cannot be opened reads as empty bytes, just as an empty file does. Comparing with
// expected bytes that are not empty therefore also catches a file that was never written.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. A short write ends the whole test program through qFatal, since
// a run on half-made input would prove nothing.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// What a FILE* received, for a run of runImport in the test's own process.
struct Captured {
  FILE* File = std::tmpfile();
  ~Captured() { std::fclose(File); }
  // The code under test has just written to this stream, so its buffer is flushed and the position
  // taken back to the start before reading. The loop takes up to 4096 bytes at a time and ends
  // when fread gives 0.
  QString text() const {
    std::fflush(File);
    std::rewind(File);
    QByteArray out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, File)) > 0;) out.append(buf, qsizetype(n));
    return QString::fromLocal8Bit(out);
  }
};

struct Run {
  // Stays -1 when a program did not start, did not finish in time or crashed. The rows expect 0, 1
  // or 2, so such a run cannot pass for an expected one.
  int Status = -1;
  QString Out;
  QString Err;
};

// Hands runImport two temporary files where a program would give its own output streams. The texts
// are taken only after it has returned.
Run RunHere(const QStringList& args) {
  Captured out, err;
  Run r;
  r.Status = runImport(args, out.File, err.File);
  r.Out = out.text();
  r.Err = err.text();
  return r;
}

// The built programs to run, by row name: the program of this build, and
// where the build has the windows, the one a build without them would make.
QList<std::pair<QByteArray, QString>> Programs() {
  // Both entries depend on macros set by the build. With neither defined the list is empty, and
  // the tests that loop over it keep their in-process rows alone.
  QList<std::pair<QByteArray, QString>> out;
#ifdef ZIBBET_PROGRAM
  out.append({"the program", QStringLiteral(ZIBBET_PROGRAM)});
#endif
#ifdef ZIBBET_HEADLESS_ONLY_PROGRAM
  out.append({"the program built without windows", QStringLiteral(ZIBBET_HEADLESS_ONLY_PROGRAM)});
#endif
  return out;
}

// The built program, with no display named at all.
Run RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child inherits the rest of the environment. These three go because a display or a platform
  // plugin named there would hide a program that needs one.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
  p.setProcessEnvironment(env);
  p.start(program, args);
  Run r;
  // False after 30 seconds, and also when the program could not be started. Either way the caller
  // gets status -1 and empty texts.
  if (!p.waitForFinished(30000)) return r;
  // An exit code means something only after a normal exit, so a crash is turned into -1 here.
  r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.Err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// In process for an empty program, else through that program.
Run RunIn(const QString& program, const QStringList& args) {
  return program.isEmpty() ? RunHere(args) : RunProgram(program, args);
}

// The chain the channel would have learned from these messages with these
// members, as a chain file names it.
QByteArray Expected(const QString& name, const QByteArray& seed, const QStringList& messages,
                    const QStringList& nicks) {
  // Rebuilds the wanted file with the program's own learning functions rather than keeping bytes
  // in the test. A seed has to be a valid chain file, as the parse result is used without a check.
  // Nicks are put in lower case to match the messages, which get a trailing space and are lowered
  // before the nicks in them are replaced.
  Chain chain;
  if (!seed.isEmpty()) chain = parseChainFile(seed)->chain;
  NickRuns runs;
  for (const QString& n : nicks) runs.insert(n.toLower());
  for (const QString& m : messages) learnText(chain, replaceNicks((m + QLatin1Char(' ')).toLower(), runs));
  return chainFileBytes(name, chain);
}

// The four messages that an import of one fixture log should learn. Importing both logs learns the
// list twice, which makes the 8 lines reported.
const QStringList Said{QStringLiteral("hello bob, the goats are out"), QStringLiteral("alice: Mode is fine today."),
                       QStringLiteral("Topic of the day is hay"), QStringLiteral("carol left early")};
// Every nick the import should know of, not only those named in the messages: alicia stands in
// none of them, and zibbet is the one passed with --nick.
const QStringList Nicks{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("alicia"),
                        QStringLiteral("carol"), QStringLiteral("zibbet")};

}  // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot it is named after, which then runs once for each row.
class TestImportCommand : public QObject {
  Q_OBJECT

 private slots:
  void importsIntoChainFile_data();
  void importsIntoChainFile();
  void failsWithOneLineAndKeepsFile_data();
  void failsWithOneLineAndKeepsFile();
  void progressWithoutTerminalIsAFewLines();
  void progressOnTerminalIsOneRedrawnLine();
  void skipsLongLinesSayingSo_data();
  void skipsLongLinesSayingSo();
  void memoryRunningOutIsARefusal();
};

void TestImportCommand::importsIntoChainFile_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<bool>("existing");
  // An empty program path is what makes RunIn call runImport directly.
  QTest::newRow("in process, new chain file") << QString() << false;
  QTest::newRow("in process, existing chain file") << QString() << true;
  for (const auto& [name, path] : Programs()) {
    QTest::newRow(QByteArray(name).append(", new chain file")) << path << false;
    QTest::newRow(QByteArray(name).append(", existing chain file")) << path << true;
  }
}

void TestImportCommand::importsIntoChainFile() {
  QFETCH(QString, program);
  QFETCH(bool, existing);
  QTemporaryDir dir;
  const QString into = dir.filePath(QStringLiteral("goats.zbt"));
  // The seed is called #old although its file is goats.zbt. The name found afterwards thus shows
  // whether an existing file kept its own name or was given a new one.
  const QByteArray seed = Expected(QStringLiteral("#old"), {}, {QStringLiteral("goats eat hay")}, {});
  if (existing) Write(into, seed);

  const Run r = RunIn(program, {QStringLiteral("--import"), Fixture(QStringLiteral("irssi.log")),
                                Fixture(QStringLiteral("irc.example.#goats.weechatlog")), QStringLiteral("--into"),
                                into, QStringLiteral("--nick"), QStringLiteral("zibbet")});
  QVERIFY2(r.Status == 0, qPrintable(r.Err));
  QVERIFY2(r.Out.startsWith(QStringLiteral("Imported 8 lines ")), qPrintable(r.Out));
  // Each log once: the irssi log, then the WeeChat log with its own nicks.
  const QByteArray want = Expected(existing ? QStringLiteral("#old") : QStringLiteral("#goats"),
                                   existing ? seed : QByteArray(), Said + Said, Nicks);
  // Compares whole files byte for byte, so the name, the seed's words and the newly learned ones
  // must all agree. With the seed, "goats eat hay" is learned before the eight messages.
  QCOMPARE(Read(into), want);
  // Written in place of the file with its pairs, no temporary left beside.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
           (QStringList{QStringLiteral("goats.zbt"), QStringLiteral("goats.zbt.pairs")}));
  QVERIFY(Read(into + QStringLiteral(".pairs")).startsWith("zibbet pairs 1\n"));
}

void TestImportCommand::failsWithOneLineAndKeepsFile_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("firstLine");
  // The temporary folder does not exist yet while rows are made, so @DIR@ holds its place in the
  // arguments and in the expected text until the test replaces it.
  const QString into = QStringLiteral("@DIR@/goats.zbt");
  const QString irssi = Fixture(QStringLiteral("irssi.log"));
  QList<std::pair<QByteArray, QString>> runs{{"in process", QString()}};
  runs += Programs();
  for (const auto& [name, program] : std::as_const(runs)) {
    const QByteArray where = name + ": ";
    // The first log is readable and only the second is missing. The row shows that one bad log
    // fails the whole run, with nothing of the good one kept in the chain file.
    QTest::newRow(QByteArray(where).append("a log that is not there"))
        << program << QStringList{"--import", irssi, "@DIR@/gone.log", "--into", into} << 1
        << "zibbet: cannot read @DIR@/gone.log: no such file";
    QTest::newRow(QByteArray(where).append("a folder as a log"))
        << program << QStringList{"--import", "@DIR@", "--into", into} << 1
        << "zibbet: cannot read @DIR@: not a regular file";
    // Ends at the colon because only the start of the line is compared; the reason that follows is
    // left open.
    QTest::newRow(QByteArray(where).append("a chain file that is no chain file"))
        << program << QStringList{"--import", irssi, "--into", "@DIR@/bad.zbt"} << 1
        << "zibbet: cannot read the chain file @DIR@/bad.zbt: ";
    // Status 2 stands for a command line that is wrong in itself, and 1 for a proper command that
    // could not be carried out.
    QTest::newRow(QByteArray(where).append("no --into"))
        << program << QStringList{"--import", irssi} << 2 << "zibbet: no --into chain file";
    QTest::newRow(QByteArray(where).append("no log"))
        << program << QStringList{"--import", "--into", into} << 2 << "zibbet: no log to import";
    QTest::newRow(QByteArray(where).append("--nick without its value"))
        << program << QStringList{"--import", irssi, "--into", into, "--nick"} << 2 << "zibbet: --nick needs a value";
  }
}

void TestImportCommand::failsWithOneLineAndKeepsFile() {
  QFETCH(QString, program);
  QFETCH(QStringList, args);
  QFETCH(int, status);
  QFETCH(QString, firstLine);
  QTemporaryDir dir;
  for (QString& a : args) a.replace(QStringLiteral("@DIR@"), dir.path());
  firstLine.replace(QStringLiteral("@DIR@"), dir.path());
  const QByteArray kept = Expected(QStringLiteral("#old"), {}, {QStringLiteral("goats eat hay")}, {});
  // Both files exist in every row, also where the arguments name neither, so that each row can
  // check that both are left as they were.
  Write(dir.filePath(QStringLiteral("goats.zbt")), kept);
  Write(dir.filePath(QStringLiteral("bad.zbt")), "#bad\nword,7,\n");

  const Run r = RunIn(program, args);
  QCOMPARE(r.Status, status);
  // A failed run must write to the error stream alone, so that its standard output is never taken
  // for a result.
  QCOMPARE(r.Out, QString());
  // Skipping empty parts drops the piece after the final line end, which would otherwise count as
  // one more line.
  const QStringList lines = r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QVERIFY2(!lines.isEmpty() && lines[0].startsWith(firstLine), qPrintable(r.Err));
  // The reason is the one line; a usage line may follow a wrong command.
  QCOMPARE(lines.size(), status == 2 ? 2 : 1);
  QCOMPARE(Read(dir.filePath(QStringLiteral("goats.zbt"))), kept);
  QCOMPARE(Read(dir.filePath(QStringLiteral("bad.zbt"))), QByteArray("#bad\nword,7,\n"));
}

void TestImportCommand::progressWithoutTerminalIsAFewLines() {
  QTemporaryDir dir;
  QByteArray log = "--- Log opened Tue Dec 22 13:00:00 2026\n";
  // Each line is 32 bytes, so the log comes to about 3.2 million bytes, spoken by nine nicks from
  // nick0 to nick8. That is large enough for progress to be reported between start and end.
  for (int i = 0; i < 100000; ++i) log += "13:00 < nick" + QByteArray::number(i % 9) + "> some words again\n";
  Write(dir.filePath(QStringLiteral("big.log")), log);
  const Run r = RunHere({QStringLiteral("--import"), dir.filePath(QStringLiteral("big.log")), QStringLiteral("--into"),
                         dir.filePath(QStringLiteral("big.zbt"))});
  QCOMPARE(r.Status, 0);
  const QStringList lines = r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The error stream is a plain file here. The 0% and 100% lines must be there, with at most three
  // more between them, however many lines the log has.
  QVERIFY2(lines.size() >= 2 && lines.size() <= 5, qPrintable(r.Err));
  QVERIFY(!r.Err.contains(QLatin1Char('\r')));
  QCOMPARE(lines.first(), QStringLiteral("Importing: 0%"));
  QCOMPARE(lines.last(), QStringLiteral("Importing: 100%"));
  // The new chain is named without a leading #, unlike the imports that involve a log with #goats
  // in its name.
  QCOMPARE(parseChainFile(Read(dir.filePath(QStringLiteral("big.zbt"))))->name, QStringLiteral("big"));
}

void TestImportCommand::progressOnTerminalIsOneRedrawnLine() {
  // A pseudo-terminal as stderr; the fixture is small, so what the bar
  // writes fits the terminal's buffer without a reader.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  QVERIFY(master >= 0);
  // The other end cannot be opened until both calls have succeeded. O_NOCTTY on the opens keeps
  // this terminal from becoming the controlling one of the test process.
  QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  QVERIFY(slave >= 0);
  // The stream takes over the descriptor, so closing the stream later closes it too.
  FILE* err = fdopen(slave, "w");
  QVERIFY(err);
  Captured out;
  QTemporaryDir dir;
  const int status = runImport({QStringLiteral("--import"), Fixture(QStringLiteral("irssi.log")),
                                QStringLiteral("--into"), dir.filePath(QStringLiteral("t.zbt"))},
                               out.File, err);
  // Closing flushes what the stream still holds into the terminal, so it has to come before the
  // other end is read.
  std::fclose(err);
  QByteArray shown;
  // Without this the last read could wait for more output forever. Now it returns -1 once the
  // terminal is drained, which ends the loop because ssize_t is signed.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, qsizetype(n));
  ::close(master);
  QCOMPARE(status, 0);
  QVERIFY2(shown.startsWith("\rImporting ["), shown.constData());
  QVERIFY2(shown.contains("] 100%"), shown.constData());
  // Redrawn in place: one line end, after the bar is full.
  QCOMPARE(shown.count('\n'), 1);
  // A terminal by default turns a line feed into a carriage return and a line feed on output,
  // hence the \r before the one line end.
  QVERIFY(shown.endsWith("100%\r\n"));
  // The colon belongs to the form used without a terminal; the bar has a bracket in its place, and
  // the two must not be mixed.
  QVERIFY(!shown.contains("Importing: "));
}

void TestImportCommand::skipsLongLinesSayingSo_data() {
  QTest::addColumn<QString>("program");
  QTest::newRow("in process") << QString();
  for (const auto& [name, path] : Programs()) QTest::newRow(name.constData()) << path;
}

void TestImportCommand::skipsLongLinesSayingSo() {
  QFETCH(QString, program);
  QTemporaryDir dir;
  // The irssi fixture with a line of 70,000 bytes after its first said line,
  // and one that runs to the end of the file.
  const QByteArray irssi = Read(Fixture(QStringLiteral("irssi.log")));
  const qsizetype cut = irssi.indexOf("13:00 <@bob>");
  // 15 bytes of time and nick and 14000 times 5 bytes of text make 70,015, above the limit of
  // 65536.
  const QByteArray longLine = "13:00 < alice> " + QByteArray("spam ").repeated(14000);
  const QString log = dir.filePath(QStringLiteral("#goats.log"));
  // The first long line has a line end and the second has none, so both ways for a line to stop
  // are tried. The fixture has to end with a line end itself, or the last long line would join its
  // final message.
  Write(log, irssi.left(cut) + longLine + "\n" + irssi.mid(cut) + longLine);
  const QString into = dir.filePath(QStringLiteral("goats.zbt"));

  const Run r = RunIn(program, {QStringLiteral("--import"), log, QStringLiteral("--into"), into,
                                QStringLiteral("--nick"), QStringLiteral("zibbet")});
  QVERIFY2(r.Status == 0, qPrintable(r.Err));
  QVERIFY2(r.Err.contains(QStringLiteral("zibbet: %1: 2 lines longer than 65536 bytes were skipped.\n").arg(log)),
           qPrintable(r.Err));
  QVERIFY2(r.Out.startsWith(QStringLiteral("Imported 4 lines ")), qPrintable(r.Out));
  // Equal to an import of the fixture by itself, so no part of a long line was learned, not even
  // its beginning.
  QCOMPARE(Read(into), Expected(QStringLiteral("#goats"), {}, Said, Nicks));
}

void TestImportCommand::memoryRunningOutIsARefusal() {
  QTemporaryDir dir;
  const QString into = dir.filePath(QStringLiteral("goats.zbt"));
  const QString log = Fixture(QStringLiteral("irssi.log"));
  // The chain's tables cannot grow at all, as on a full heap.
  chainTableRealloc = [](void*, std::size_t) -> void* { return nullptr; };
  // Runs in this process because the replaced function pointer has no effect on a separate
  // program.
  const Run r = RunHere({QStringLiteral("--import"), log, QStringLiteral("--into"), into});
  // Put back before the first check: a failing check returns from the test at once and would leave
  // the failing function in place.
  chainTableRealloc = &std::realloc;
  QCOMPARE(r.Status, 1);
  QCOMPARE(r.Out, QString());
  // Only the end is compared, as progress may have been written to the same stream before the
  // refusal.
  QVERIFY2(r.Err.endsWith(QStringLiteral("zibbet: nothing imported, %1 is unchanged: %2: there was not enough memory\n")
                              .arg(into, log)),
           qPrintable(r.Err));
  QVERIFY(!QFileInfo::exists(into));
  // With room again the same run works.
  QCOMPARE(RunHere({QStringLiteral("--import"), log, QStringLiteral("--into"), into}).Status, 0);
}

QTEST_GUILESS_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
