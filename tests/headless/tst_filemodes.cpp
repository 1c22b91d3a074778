// Whatever the umask, what the program writes is its owner's alone: every
// folder it makes is 0700 and every file it writes 0600, and a folder that
// was there already keeps its mode. Our nick is Zibbot, the network irc.test.
#include "ai/Chain.h"
#include "ai/ChainFormat.h"
#include "app/ImportCommand.h"
#include "app/PasswordStore.h"
#include "app/RunOptions.h"
#include "channels/ChainFiles.h"
#include "headless/HeadlessProgram.h"
#include "support/Fakes.h"
#include "support/FileModes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Each row runs one way of writing under a fresh temporary folder and then reads back the modes of
// the paths it names. A new way of writing needs a row and, unless its action starts like one
// already handled, a branch in writtenPrivately.
class TestFileModes : public QObject {
  Q_OBJECT

 private slots:
  void writtenPrivately_data();
  void writtenPrivately();
};

namespace {

// The program on fakes, keeping its chains under one folder. The settings
// stay in memory: their file is not what these cases are about.
struct Bot {
  explicit Bot(const QString& dir) : Z(Tcp, Rng, Files, DataFolders::under(dir), &Store), Table(Z.channels()) {}

  // Joined to #keyed, with a line learned.
  void JoinAndLearn() {
    // A successful connect returns a value that tests false, hence the negation.
    QVERIFY(!Z.connectToServer({"irc.test", "6667", "Zibbot", "Zibbet Chainy", "ploven", "localhost", false}));
    Tcp.RaiseConnected();
    // The JOIN carries our own nick, so it opens the channel, and bob's line after it is the text
    // to learn. Both messages come in one block of data.
    Tcp.RaiseData(":Zibbot!u@h JOIN :#keyed\r\n:bob!b@h PRIVMSG #keyed :the goats are out\r\n");
    Z.session().drainLines();
    // Pending chain jobs are finished here, before a row places or saves a chain file.
    Z.chainFiles().waitForJobs();
    QVERIFY(Table.find("#keyed"));
  }
  // Slot numbers start above zero: JoinAndLearn takes a zero from find as a channel that is not
  // there.
  int Slot() const { return Table.find("#keyed"); }

  TemporaryFolders Folders;
  FakeConnection Tcp;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  FakeSettingsStore Store;
  // Must stay below the fakes it is built from and above Ui and Table, which are built from it.
  // Members are made in the order they are declared and destroyed in reverse, so the fakes outlive
  // the program.
  App Z;
  PaneRecorder Ui{Z};
  ChannelTable& Table;
};

// Writes a well-formed file holding an empty chain, so that code that reads the file before
// replacing it finds the right format. It makes no folders: the one in the path must exist.
void WriteChain(const QString& path, mode_t mode) {
  QFile f(path);
  const QByteArray bytes = chainFileBytes("#old", Chain());
  QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
  f.close();
  // chmod is not subject to the umask, so the file gets exactly the mode asked for.
  QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Runs the import as the command line would and returns its exit status. Its messages go to
// temporary files, which vanish when closed. The log is found through ZIBBET_TEST_SOURCE_DIR,
// which must name the source tree.
int Import(const QString& into) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const QString log = qEnvironmentVariable("ZIBBET_TEST_SOURCE_DIR") + "/tests/ai/logs/plain.txt";
  const int status = runImport({"--import", log, "--into", into}, out, err);
  std::fclose(out);
  std::fclose(err);
  return status;
}

// A mode no default gives, for the folders the user had.
constexpr mode_t UsersOwn = 0751;

}  // namespace

void TestFileModes::writtenPrivately_data() {
  QTest::addColumn<QString>("action");
  // Folders made (UsersOwn) before the action, as the user had them.
  QTest::addColumn<QStringList>("existing");
  // What each path's mode must be after: "@autosave" and "@recovery" stand
  // for the file the program chose.
  QTest::addColumn<QVariantMap>("modes");

  const QVariantMap autosave{
      {"data", 0700}, {"data/chains", 0700}, {"data/chains/irc.test", 0700}, {"@autosave", 0600}};
  QTest::newRow("autosave makes the data, chains and network folders") << "autosave" << QStringList() << autosave;
  // Only the folder the user had keeps 0751; the two made beneath it are still 0700.
  QTest::newRow("autosave into a data folder the user had")
      << "autosave" << QStringList{"data"}
      << QVariantMap{{"data", UsersOwn}, {"data/chains", 0700}, {"data/chains/irc.test", 0700}, {"@autosave", 0600}};
  QTest::newRow("autosave into chain folders the user had")
      << "autosave" << QStringList{"data", "data/chains", "data/chains/irc.test"}
      << QVariantMap{
             {"data", UsersOwn}, {"data/chains", UsersOwn}, {"data/chains/irc.test", UsersOwn}, {"@autosave", 0600}};
  // The network folder has to be there beforehand, because the 0644 file is put into it before the
  // program saves.
  QTest::newRow("autosave over a chain file that was readable to all")
      << "autosave over 0644" << QStringList{"data", "data/chains", "data/chains/irc.test"}
      << QVariantMap{{"data/chains/irc.test", UsersOwn}, {"@autosave", 0600}};
  QTest::newRow("recovery copy") << "recovery" << QStringList()
                                 << QVariantMap{{"data", 0700}, {"data/recovery", 0700}, {"@recovery", 0600}};
  QTest::newRow("save to a file of one's choice")
      << "save" << QStringList{"out"} << QVariantMap{{"out", UsersOwn}, {"out/saved.zbt", 0600}};
  QTest::newRow("save over a chain file that was readable to all")
      << "save over 0644" << QStringList{"out"} << QVariantMap{{"out", UsersOwn}, {"out/saved.zbt", 0600}};
  QTest::newRow("import into a new chain file")
      << "import" << QStringList{"out"} << QVariantMap{{"out", UsersOwn}, {"out/imported.zbt", 0600}};
  QTest::newRow("import into a chain file that was readable to all")
      << "import over 0644" << QStringList{"out"} << QVariantMap{{"out", UsersOwn}, {"out/imported.zbt", 0600}};
  // Two levels are missing here, and both must come out 0700, not just the last one.
  QTest::newRow("headless data folder") << "data-dir" << QStringList() << QVariantMap{{"bot", 0700}, {"bot/one", 0700}};
  QTest::newRow("headless data folder in one the user had")
      << "data-dir" << QStringList{"bot"} << QVariantMap{{"bot", UsersOwn}, {"bot/one", 0700}};
  QTest::newRow("password file without a keyring")
      << "password" << QStringList() << QVariantMap{{"data", 0700}, {"data/sasl-password", 0600}};
}

void TestFileModes::writtenPrivately() {
  QFETCH(QString, action);
  QFETCH(QStringList, existing);
  QFETCH(QVariantMap, modes);
  QTemporaryDir dir;
  const QString root = dir.path();
  for (const QString& folder : existing) {
    QVERIFY(QDir().mkpath(root + "/" + folder));
    // The mode mkpath gives depends on the umask, so it is set outright. The rows list each level
    // by itself, since a parent that mkpath made on the way would not get UsersOwn.
    QCOMPARE(::chmod(QFile::encodeName(root + "/" + folder).constData(), UsersOwn), 0);
  }
  // Nothing the umask takes away: what is private is so by the program's own
  // choice.
  const ScopedUmask mask(0);
  QString autosavePath, recoveryPath;
  if (action.startsWith("autosave") || action == "recovery") {
    // The Bot lives only in this branch, so the program is gone before the modes are read; the
    // paths it chose are kept in the strings above.
    Bot b(root + "/data");
    b.JoinAndLearn();
    // Asked before anything is saved, so that the 0644 file can be put just where keepSlot will
    // write.
    autosavePath = b.Z.chainFiles().autosavePath("#keyed");
    if (action == "autosave over 0644") WriteChain(autosavePath, 0644);
    if (action == "recovery") {
      QVERIFY(b.Z.chainFiles().saveRecoveryCopy(b.Slot()));
      // With no recovery copy this is an empty string, which the check in the loop below reports.
      recoveryPath = b.Z.chainFiles().recoveryCopies().value(0);
    } else {
      QVERIFY(b.Z.chainFiles().keepSlot(b.Slot()));
    }
  } else if (action.startsWith("save")) {
    const QString path = root + "/out/saved.zbt";
    if (action == "save over 0644") WriteChain(path, 0644);
    Bot b(root + "/data");
    b.JoinAndLearn();
    QVERIFY(b.Z.chainFiles().saveChain(b.Slot(), path));
  } else if (action.startsWith("import")) {
    const QString path = root + "/out/imported.zbt";
    if (action == "import over 0644") WriteChain(path, 0644);
    QCOMPARE(Import(path), 0);
  } else if (action == "data-dir") {
    // argv needs writable characters, so the byte arrays own them and must live until the call is
    // over.
    QByteArray name("zibbet"), flag("--data-dir"), folder = QFile::encodeName(root + "/bot/one");
    char* argv[] = {name.data(), flag.data(), folder.data(), nullptr};
    RunOptions options;
    // No exit status means that the program would go on to run. It is not started here, so the
    // folders must come from reading the command line.
    QCOMPARE(handleCommandLine(3, argv, &options), std::nullopt);
  } else if (action == "password") {
    QString why;
    // The data folder does not exist yet, so the write has to make it as well as the file.
    QVERIFY2(FilePasswordStore(FilePasswordStore::pathIn(DataFolders::under(root + "/data"))).write("sekrit", &why),
             qPrintable(why));
  }
  QStringList actual, expected;
  // One pass fills both lists, so they agree in order whatever way the map sorts its keys.
  for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
    QString path = root + "/" + it.key();
    if (it.key() == "@autosave") path = autosavePath;
    if (it.key() == "@recovery") path = recoveryPath;
    QVERIFY2(!path.isEmpty(), qPrintable(it.key()));
    actual.append(ModeOf(root, path));
    expected.append(ModeText(root, path, it.value().toInt()));
  }
  // Compared as one text, so a failure prints the modes of the whole row and not only the first
  // that differs.
  QCOMPARE(actual.join(", "), expected.join(", "));
}

QTEST_GUILESS_MAIN(TestFileModes)
#include "tst_filemodes.moc"
