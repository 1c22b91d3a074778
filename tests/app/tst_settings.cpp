/*
 * Checks that Settings keeps servers, channels and their options correctly, and that
 * IniSettingsStore carries them to and from an ini file that QSettings can share. Settings works
 * on a store handed to it: tests of pure logic use FakeSettingsStore and look into its Values,
 * while those about the file use a temporary folder. Many tests write inside a block and read
 * after it, because a store has to be gone before a second one can show what really reached the
 * disk. Others start from a file written by hand or by QSettings and check both the values taken
 * and the notes that Settings::problems gives. A path that holds no usable settings must stay
 * untouched while the run goes on in memory.
 */
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "channels/ChannelOptions.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// As in any Qt Test class, a slot ending in _data supplies rows to its namesake. Tests share no
// members, and a process-wide value such as the umask is put back by the test that changes it.
class TestSettings : public QObject {
  Q_OBJECT

 private slots:
  void serverRoundTripsThroughTheFile();
  void freshFileGivesTheDefaults();
  void unusablePortFallsBack_data();
  void unusablePortFallsBack();
  void channelsByFoldedName_data();
  void channelsByFoldedName();
  void joinListKeepsOrderWithoutRepeats();
  void keysOfLowerCasedNamesStillRead();
  void fileAndItsFoldersAreTheOwners();
  void readsWhatQtWrites_data();
  void readsWhatQtWrites();
  void qtReadsWhatIsWritten();
  void anotherHandsChangesAreTakenIn();
  void noAlternativeNicksWriteNoMarker();
  void pathThatHoldsNoSettingsIsLeftAlone_data();
  void pathThatHoldsNoSettingsIsLeftAlone();
  void linkToAFileIsWrittenThrough();
  void strayLinesAreNamed();
  void writeTroubleIsToldOnce();
  void badValuesAreNamedAndIgnored_data();
  void badValuesAreNamedAndIgnored();
  void goodValuesSayNothing();
  void singleServerFileIsOneNetwork();
  void networksKeepTheirOwnValues();
  void badValuesOfAnotherNetworkAreNamed();
};

namespace {

QByteArray FileBytes(const QString& path) {
  // A file that cannot be opened gives the same empty bytes as an empty file; where that matters,
  // KindOf tells whether it is there.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // A failed check in here returns from this helper alone. The test is marked as failed, but its
  // next lines still run.
  QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(f.write(bytes), bytes.size());
}

// The permission bits, as ls shows them in octal.
int ModeOf(const QString& path) {
  // lstat does not follow links, so for a link pass the target's path to get the target's bits.
  // The mask drops the file type and keeps 0600 or 0755; a missing path gives -1, which no real
  // mode can equal.
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// What a path is, without following a link: "file", "folder", "fifo",
// "link to TARGET" or "missing".
QString KindOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "missing";
  // Links come first, and symLinkTarget gives an absolute path: a link made as
  // "dotfiles/zibbet.ini" is reported with its folder in front.
  if (S_ISLNK(st.st_mode)) return "link to " + QFileInfo(path).symLinkTarget();
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  return S_ISREG(st.st_mode) ? "file" : "other";
}

// Values as QSettings gives them back from a file: numbers and switches as
// text, and a list of one as that one.
QVariant AsRead(const QVariant& v) {
  // Both sides of a comparison go through this, so the number 6697 equals the text "6697", the
  // list {"Kid"} equals "Kid", and an empty list equals an empty text.
  if (v.typeId() == QMetaType::QStringList) {
    const QStringList l = v.toStringList();
    if (l.isEmpty()) return QString();
    if (l.size() == 1) return l.first();
    return l;
  }
  return v.toString();
}

// Values whose writing needs quotes, escapes or "%" in keys.
QMap<QString, QVariant> AwkwardValues() {
  // Each entry strains one rule of the ini format. The character 0x01 is followed by digits, which
  // its escape must not swallow; the literal is split for the same reason, as C++ would read
  // "\x0123" as one escape. A leading @ starts a typed value such as @Invalid() and so has to be
  // told apart from plain text. "top" has no group, while "General/x" has a group with the name
  // the format uses for keys without one.
  return {
      {"server/host", "irc.example.net"},
      {"server/port", 6697},
      {"server/tls", true},
      {"server/alt-nicks", QStringList{"Kid", "Billy"}},
      {"server/real-name", QString(" Billy, \"the\" Goat; =x\t\n\x01 \u00e4\u20ac\U0001F410 ")},
      {"server/sasl-user", "@home"},
      {"server/sasl-password-file", "/run/secrets/a;b"},
      {"server/client-cert", "C:\\certs\\goat.pem"},
      {"server/empty", QString()},
      {"server/digits-after-escape", QString("\x01"
                                             "23") +
                                         QChar(0) + "7"},
      {"server/nul-in-a-list", QStringList{QString("x") + QChar(0), "@Invalid()"}},
      {"join/channels", QStringList{"#a", "#b c", " #lead", "#com,ma", "#q\"uote", "#back\\slash", "@at", ""}},
      {"join/keys/%23Goats", "k1"},
      {"channels/%23100%25%20g%2F%C3%A4/percent", "25"},
      {"channels/%23goats/ignore", "spam!*@* eggs!*@*"},
      {"display/timestamps", false},
      {"top", "level"},
      {"General/x", "g"},
      {"\u00e4\u20ac/k", "v"},
      {"a/b/c/d", "deep"},
  };
}

}  // namespace

void TestSettings::serverRoundTripsThroughTheFile() {
  QTemporaryDir dir;
  // The folder "config" does not exist yet, so the store has to make it before it can write.
  const QString path = dir.filePath("config/zibbet.ini");
  ServerPrefs p;
  p.host = "irc.example.net";
  p.port = 6697;
  p.tls = true;
  p.nick = "Goat";
  p.altNicks = QStringList{"Goat_", "Kid"};
  p.saslMechanism = "PLAIN";
  p.saslUser = "goatherd";
  p.saslPasswordFile = "/run/secrets/goat";
  p.saslKeyFile = "/run/secrets/goat.key";
  p.saslRequired = true;
  {
    // Ending the block destroys this store, so the one made below has nothing but the file to go
    // by.
    IniSettingsStore store(path);
    Settings s(store);
    s.setServer(p);
    // Written under one letter case and read below under another, which takes the name's folding
    // through the file as well.
    s.setChannelOption("#Goats", "percent", "25");
  }
  // A fresh process reads what the last one wrote.
  IniSettingsStore store(path);
  Settings s(store);
  QVERIFY(s.server() == p);
  QCOMPARE(s.channelOption("#goats", "percent"), QString("25"));
  // It names servers and accounts: the user's alone.
  QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
           QFileDevice::Permissions());
}

void TestSettings::freshFileGivesTheDefaults() {
  FakeSettingsStore store;
  Settings s(store);
  QVERIFY(s.server() == ServerPrefs());
  // Spelled out, because the comparison above would still pass if the defaults in ServerPrefs were
  // changed; this one notices.
  QCOMPARE(s.server().host, QString("irc.libera.chat"));
  QCOMPARE(s.server().port, 6667);
  QVERIFY(s.channels().isEmpty());
  // An option not set reads as an empty text, which leaves the choice of a default to the caller.
  QCOMPARE(s.channelOption("#x", "listen"), QString());
}

void TestSettings::unusablePortFallsBack_data() {
  QTest::addColumn<QVariant>("stored");
  QTest::addColumn<int>("port");
  QTest::newRow("in range") << QVariant("7000") << 7000;
  QTest::newRow("zero") << QVariant(0) << 6667;
  // Cut down to 16 bits, 70000 would become 4464, a port that looks usable; it must be refused as
  // a whole instead.
  QTest::newRow("too big") << QVariant(70000) << 6667;
  QTest::newRow("not a number") << QVariant("six") << 6667;
}

void TestSettings::unusablePortFallsBack() {
  QFETCH(QVariant, stored);
  FakeSettingsStore store;
  // Put straight into the store, past setServer, as a file edited by hand would bring it. The rows
  // mix numbers and texts because a store may hold either.
  store.Values["server/port"] = stored;
  store.Values["server/sasl-mechanism"] = "rot13";
  Settings s(store);
  QTEST(s.server().port, "port");
  // An unknown mechanism becomes none, not "auto", so a mistyped name does not switch on a login
  // by itself.
  QCOMPARE(s.server().saslMechanism, QString());
}

void TestSettings::channelsByFoldedName_data() {
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("read");
  QTest::newRow("case folded") << "#Goats"
                               << "#GOATS";
  // A slash separates groups in a key, so the one in the name has to be encoded before the name
  // becomes part of a key.
  QTest::newRow("slash stays in the name") << "#a/b"
                                           << "#A/b";
  QTest::newRow("percent and blanks") << "#100% goat"
                                      << "#100% goat";
  // The folding covers letters outside ASCII too: the small and the capital umlaut lead to one
  // channel.
  QTest::newRow("non-ASCII") << "#Ziegen\u00e4"
                             << "#ZIEGEN\u00c4";
}

void TestSettings::channelsByFoldedName() {
  QFETCH(QString, written);
  QFETCH(QString, read);
  QTemporaryDir dir;
  {
    IniSettingsStore store(dir.filePath("zibbet.ini"));
    Settings s(store);
    s.setChannelOption(written, "participate", "on");
    // A second channel with the opposite value: it shows that the two are kept apart, and it makes
    // the right number of groups below exactly two.
    s.setChannelOption("#other", "participate", "off");
  }
  IniSettingsStore store(dir.filePath("zibbet.ini"));
  Settings s(store);
  QCOMPARE(s.channelOption(read, "participate"), QString("on"));
  QCOMPARE(s.channelOptionNames(read), QStringList{"participate"});
  // A "/" in the name makes no group of its own.
  QCOMPARE(store.childGroups("channels").size(), 2);
}

void TestSettings::joinListKeepsOrderWithoutRepeats() {
  FakeSettingsStore store;
  Settings s(store);
  s.addChannel("#b");
  s.addChannel("#a");
  // Folds to the #b already listed, so neither the order nor the first spelling changes. Removing
  // "#A" below finds "#a" in the same way.
  s.addChannel("#B");
  QCOMPARE(s.channels(), (QStringList{"#b", "#a"}));
  s.removeChannel("#A");
  QCOMPARE(s.channels(), QStringList{"#b"});
  // The two channels added and the one removed each have to be synced at once; adding "#B" changes
  // nothing and need not count, hence "at least".
  QVERIFY(store.Syncs >= 3);
}

// Files written while channel names folded by letter case alone keep their
// keys readable under the spelling they were written with; what is written
// now goes under the server's fold, where "#[Goats]" and "#{goats}" are one.
void TestSettings::keysOfLowerCasedNamesStillRead() {
  // The keys are put in as an older file has them: %5B and %5D are the brackets, kept as they are,
  // with the letters in lower case.
  FakeSettingsStore store;
  store.Values.insert("channels/%23%5Bgoats%5D/listen", "off");
  store.Values.insert("join/keys/%23%5Bgoats%5D", "hay");
  store.Values.insert("join/channels", QStringList{"#[Goats]"});
  Settings s(store);
  // Under the server's fold the key would hold braces, and nothing is stored there yet. The value
  // is found by also trying the name with its letters merely lowered.
  QCOMPARE(s.channelOption("#[GOATS]", "listen"), QString("off"));
  QCOMPARE(s.channelOptionNames("#[GOATS]"), QStringList{"listen"});
  QCOMPARE(s.joinKey("#[goats]"), QString("hay"));
  // The same channel as the one in the list under the server's fold, so it is not added again, and
  // the list keeps its old spelling.
  s.addChannel("#{goats}");
  QCOMPARE(s.channels(), QStringList{"#[Goats]"});
  // What is written now counts over the older key, under either spelling.
  s.setChannelOption("#{goats}", "listen", "on");
  QCOMPARE(s.channelOption("#[GOATS]", "listen"), QString("on"));
  QCOMPARE(s.channelOption("#{goats}", "listen"), QString("on"));
  // Both the old and the new key now hold "listen"; the name must still be listed once.
  QCOMPARE(s.channelOptionNames("#[goats]"), QStringList{"listen"});
  // A key forgotten is gone under both keys.
  s.setJoinKey("#[Goats]", "straw");
  QCOMPARE(s.joinKey("#{GOATS}"), QString("straw"));
  // An empty key means "forget it". Clearing just the new entry would let the old "hay" come back.
  s.setJoinKey("#[Goats]", {});
  QCOMPARE(s.joinKey("#[Goats]"), QString());
  // Under ascii the brackets are no letters: the two are apart again.
  s.setCaseMapping(CaseMapping::Ascii);
  // The write above went to the key with braces and left the old one alone, so once the fold tells
  // the names apart each gives its own value: on for the braces, off for the brackets.
  QCOMPARE(s.channelOption("#{goats}", "listen"), QString("on"));
  QCOMPARE(s.channelOption("#[goats]", "listen"), QString("off"));
}

void TestSettings::fileAndItsFoldersAreTheOwners() {
  QTemporaryDir dir;
  // Set to 0755 by hand, since a temporary folder starts out closed to others; the check below
  // could not tell otherwise whether the store had tightened a folder it did not make.
  QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther));
  const QString path = dir.filePath("config/zibbet/zibbet.ini");
  // A umask that takes nothing away: what is made is the owner's all the same.
  const mode_t before = ::umask(0);
  {
    // Covers both the making of two nested folders and the first write of the file.
    IniSettingsStore store(path);
    Settings s(store);
    s.setJoinKey("#keyed", "sekrit");
    s.addChannel("#keyed");
  }
  {
    // Written again: still a new file put in place, nothing left beside it.
    IniSettingsStore store(path);
    // One change by a short-lived Settings: it loads the file, adds a channel and writes the whole
    // file anew.
    Settings(store).addChannel("#more");
  }
  ::umask(before);
  // The umask is already back by now: it holds for the whole process, and a failed check would
  // return before a later line could restore it.
  QCOMPARE(ModeOf(dir.filePath("config")), 0700);
  QCOMPARE(ModeOf(dir.filePath("config/zibbet")), 0700);
  QCOMPARE(ModeOf(path), 0600);
  // A folder that was there is left as it was.
  QCOMPARE(ModeOf(dir.path()), 0755);
  // Hidden entries are listed as well, so a temporary file left over from writing would show up
  // whatever its name.
  QCOMPARE(QDir(dir.filePath("config/zibbet")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"zibbet.ini"});
  IniSettingsStore store(path);
  QCOMPARE(Settings(store).channels(), (QStringList{"#keyed", "#more"}));
}

void TestSettings::readsWhatQtWrites_data() {
  QTest::addColumn<QString>("key");
  const QMap<QString, QVariant> values = AwkwardValues();
  // One row per key, named after it, so a failure tells which value was misread. Just the key is
  // passed on; the test fetches the value itself.
  for (auto it = values.cbegin(); it != values.cend(); ++it) QTest::newRow(qPrintable(it.key())) << it.key();
}

// A settings file an earlier version wrote through QSettings reads the same.
void TestSettings::readsWhatQtWrites() {
  QFETCH(QString, key);
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  const QMap<QString, QVariant> values = AwkwardValues();
  {
    // QSettings writes at the latest when it is destroyed, so the block must end before the store
    // opens the file. All values go into it, and a row fails if a neighbour upsets the one it
    // looks at.
    QSettings qt(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) qt.setValue(it.key(), it.value());
  }
  IniSettingsStore store(path);
  QCOMPARE(AsRead(store.value(key)), AsRead(values.value(key)));
  // Reading the values right is not enough: no line that QSettings wrote may be reported as
  // strange either.
  QCOMPARE(store.takeNotes(), QStringList());
}

void TestSettings::qtReadsWhatIsWritten() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  const QMap<QString, QVariant> values = AwkwardValues();
  {
    // No sync is called, so the values have to be in the file once the block ends without being
    // asked for.
    IniSettingsStore store(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it) store.setValue(it.key(), it.value());
  }
  QSettings qt(path, QSettings::IniFormat);
  QCOMPARE(qt.status(), QSettings::NoError);
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    QVERIFY2(AsRead(qt.value(it.key())) == AsRead(it.value()), qPrintable(it.key()));
  // The values compared above could be right with extra keys beside them. An equal count rules out
  // a key written twice under different escapes.
  QCOMPARE(qt.allKeys().size(), values.size());
  // And so does the program's next run.
  IniSettingsStore again(path);
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    QVERIFY2(AsRead(again.value(it.key())) == AsRead(it.value()), qPrintable(it.key()));
  // The names come sorted, with capitals first and non-ASCII last. "General" is listed because of
  // General/x, and "top" is missing because it is a key and not a group.
  QCOMPARE(again.childGroups(""),
           (QStringList{"General", "a", "channels", "display", "join", "server", "\u00e4\u20ac"}));
  QCOMPARE(again.childKeys(""), QStringList{"top"});
  // The store undoes the file's own escapes but leaves the names as its caller gave them: turning
  // "%23goats" into "#goats" is up to Settings.
  QCOMPARE(again.childGroups("channels"), (QStringList{"%23100%25%20g%2F%C3%A4", "%23goats"}));
}

// A change made by another program meanwhile is kept; ours are laid over it.
void TestSettings::anotherHandsChangesAreTakenIn() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  // This store stays alive through the edit below, so what it has in memory is older than the file
  // by the time it syncs again.
  IniSettingsStore ours(path);
  ours.setValue("server/nick", "Goat");
  ours.setValue("gone/a", "1");
  ours.sync();
  // Stands for the other program: it keeps all that is there and appends a section that our store
  // has not seen.
  WriteFile(path, FileBytes(path) + "\n[other]\nhand=edited\n");
  ours.setValue("server/port", 7000);
  ours.remove("gone");
  // Has to read the file again, put the new port in and take the group out. Writing just the
  // store's own memory would lose the "other" section.
  ours.sync();
  IniSettingsStore next(path);
  QCOMPARE(next.value("other/hand").toString(), QString("edited"));
  QCOMPARE(next.value("server/port").toString(), QString("7000"));
  QCOMPARE(next.value("server/nick").toString(), QString("Goat"));
  // The file still held gone/a when the sync read it again, so a removal has to be carried over
  // just like a new value, or the key would return.
  QVERIFY(!next.value("gone/a").isValid());
}

void TestSettings::noAlternativeNicksWriteNoMarker() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  {
    IniSettingsStore store(path);
    // A default ServerPrefs has no alternative nicks, so an empty list goes to the store.
    Settings(store).setServer(ServerPrefs());
  }
  const QByteArray written = FileBytes(path);
  // The line breaks around the text make sure that the whole line is matched, with nothing after
  // the equals sign.
  QVERIFY2(written.contains("\nalt-nicks=\n"), written.constData());
  QVERIFY2(!written.contains("@Invalid()"), written.constData());
  // What QSettings wrote for none reads as none too, and neither is a problem.
  for (const QByteArray& line :
       {QByteArray("alt-nicks=@Invalid()"), QByteArray("alt-nicks="), QByteArray("alt-nicks=\"\"")}) {
    WriteFile(path, "[server]\n" + line + "\n");
    IniSettingsStore store(path);
    Settings s(store);
    // Each of the three spellings has to give an empty list, not a list holding one empty nick,
    // which would then be reported as no nickname.
    QCOMPARE(s.server().altNicks, QStringList());
    QCOMPARE(s.problems(), QStringList());
  }
}

void TestSettings::pathThatHoldsNoSettingsIsLeftAlone_data() {
  // "kind" picks what the test sets up at the path. "says" is the start of the note, with %1 for
  // the path and %2 for a link's target; the folder row gives the ending in full.
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("says");
  QTest::newRow("a folder") << "folder"
                            << "The settings path %1 is a folder, not a file; it is left as it is, and this run goes "
                               "on the command line's options alone, keeping its settings in memory only.";
  QTest::newRow("a named pipe") << "fifo"
                                << "The settings file %1 is a named pipe, not a regular file; it is left as it is";
  // The path itself is a link here, so the kind of the target has to be looked at as well before
  // anything is opened.
  QTest::newRow("a link to a named pipe")
      << "link to fifo"
      << "The settings file %1 is a link to %2 (a named pipe), not to a regular file; it is left as it is";
  QTest::newRow("a link to nothing") << "link to nothing"
                                     << "The settings file %1 is a link to nothing; it is left as it is";
  QTest::newRow("unreadable") << "mode 000"
                              << "Could not read the settings file %1 (Permission denied); it is left as it is";
  QTest::newRow("random bytes") << "random"
                                << "The settings file %1 is not text, so it holds no settings; it is left as it is";
  QTest::newRow("text without settings")
      << "prose"
      << "The settings file %1 holds no settings (no line of the form name=value); it is left as it is";
}

// Whatever the path holds, starting neither hangs nor changes it, and the
// settings stay in memory: what the command line gives is used, nothing of
// the file is lost, and the end of the run writes nothing either.
void TestSettings::pathThatHoldsNoSettingsIsLeftAlone() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  const QString other = dir.filePath("elsewhere");
  QByteArray bytes;
  if (kind == "folder") {
    // Something inside the folder, so that it could not simply be removed and replaced by a file.
    QVERIFY(QDir().mkpath(path + "/inside"));
  } else if (kind == "fifo") {
    // Opening a pipe for reading waits until someone opens it for writing. Nobody does here, so a
    // store that opened the path before looking at its kind would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  } else if (kind == "link to fifo") {
    QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    QVERIFY(QFile::link(other, path));
  } else if (kind == "link to nothing") {
    // The target is not made, and must not be made later: writing through the link would create
    // it.
    QVERIFY(QFile::link(other, path));
  } else if (kind == "mode 000") {
    // The rights do not bind root, who would read the file without trouble, so the case cannot be
    // set up.
    if (::geteuid() == 0) QSKIP("root reads a file of mode 000");
    bytes = "[server]\nhost=irc.mine.example\n";
    WriteFile(path, bytes);
    QVERIFY(QFile::setPermissions(path, {}));
  } else if (kind == "random") {
    // 1 << 20 bytes are 1048576, filled as 262144 numbers of four bytes. The fixed seed gives the
    // same bytes on each run, so a failure can be repeated.
    bytes.resize(1 << 20);
    QRandomGenerator rng(18);
    rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    WriteFile(path, bytes);
  } else {
    // Proper text, but no line has an equals sign, so a different reason must be given than for
    // the random bytes.
    bytes = "Dear goats,\nthe grass is greener here.\n";
    WriteFile(path, bytes);
  }
  const QString before = KindOf(path);
  // The bits of a link tell nothing about its target, so the target is asked. For the link to
  // nothing that gives -1 both before and after.
  const int mode = ModeOf(kind.startsWith("link") ? other : path);
  {
    IniSettingsStore store(path);
    // Known right after the store is made, before a change is tried, so a caller can ask whether
    // settings will last.
    QVERIFY(!store.writesFile());
    Settings s(store);
    QFETCH(QString, says);
    const QStringList problems = s.problems();
    // One note in all: refusing the path must not also bring a complaint about each setting that
    // was not found.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().startsWith(QString(says).replace("%1", path).replace("%2", other)),
             qPrintable(problems.first()));
    // For the unreadable file this also shows that its host was not picked up in some other way.
    QVERIFY(s.server() == ServerPrefs());
    ServerPrefs p;
    p.host = "irc.given.example";
    // From here on the settings are changed and read back in memory; the checks after the block
    // show that neither these calls nor the end of the store touched the path.
    s.setServer(p);
    s.addChannel("#given");
    QCOMPARE(s.server().host, QString("irc.given.example"));
    QCOMPARE(s.channels(), QStringList{"#given"});
    // The refusal was told once and covers the run; the changes above must not add a note about a
    // failed write.
    QCOMPARE(store.takeNotes(), QStringList());
  }
  QCOMPARE(KindOf(path), before);
  QCOMPARE(ModeOf(kind.startsWith("link") ? other : path), mode);
  if (kind == "link to fifo") QCOMPARE(KindOf(other), QString("fifo"));
  if (kind == "link to nothing") QCOMPARE(KindOf(other), QString("missing"));
  if (!bytes.isEmpty()) {
    // Gives the unreadable file its rights back so that its bytes can be compared. This has to
    // come after the mode was checked above.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(FileBytes(path), bytes);
  }
  // Pipes and broken links are listed only when QDir::System is asked for. The link to a pipe has
  // two entries, itself and its target; the other kinds have one, as a missing target adds none.
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
           kind == "link to fifo" ? 2 : 1);
}

void TestSettings::linkToAFileIsWrittenThrough() {
  QTemporaryDir dir;
  QVERIFY(QDir().mkpath(dir.filePath("dotfiles")));
  const QString target = dir.filePath("dotfiles/zibbet.ini");
  const QString path = dir.filePath("zibbet.ini");
  WriteFile(target, "[server]\nnick=Goat\n");
  // The link is relative, so it has to be resolved from the folder it stands in and not from the
  // working folder.
  QVERIFY(QFile::link("dotfiles/zibbet.ini", path));
  {
    IniSettingsStore store(path);
    QVERIFY(store.writesFile());
    Settings s(store);
    QCOMPARE(s.server().nick, QString("Goat"));
    s.addChannel("#goats");
  }
  // The file is written as a new one put in place of the old. That must happen at the target: done
  // at the link's own path, it would turn the link into a plain file and leave the target stale.
  QCOMPARE(KindOf(path), "link to " + target);
  // Made by WriteFile with whatever rights the umask allowed; the store's write narrows them to
  // the owner.
  QCOMPARE(ModeOf(target), 0600);
  QVERIFY(FileBytes(target).contains("channels=#goats"));
  QVERIFY(FileBytes(target).contains("nick=Goat"));
  // The passing file is made beside the target, so this is the folder where a leftover would lie.
  QCOMPARE(QDir(dir.filePath("dotfiles")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"zibbet.ini"});
}

void TestSettings::strayLinesAreNamed() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  WriteFile(path, "; a comment\n# another\n[server]\nnick=Goat\nnot a setting\n\n[join]\nchannels=#a\n");
  IniSettingsStore store(path);
  // One stray line does not spoil the file: there are settings in it, so it is still read and may
  // be written.
  QVERIFY(store.writesFile());
  Settings s(store);
  QCOMPARE(s.problems(),
           QStringList{"Ignored line 5 of " + path + ": it is no setting (name=value), section ([name]) or comment."});
  QCOMPARE(s.server().nick, QString("Goat"));
  QCOMPARE(s.channels(), QStringList{"#a"});
}

void TestSettings::writeTroubleIsToldOnce() {
  QTemporaryDir dir;
  // A name that leaves no room for the new file's beside it.
  const QString path = dir.filePath(QString(250, 'z') + ".ini");
  // 250 letters and ".ini" make 254 characters. File systems commonly stop at 255, so the name
  // itself is allowed, but a longer one for the temporary file is not.
  IniSettingsStore store(path);
  Settings s(store);
  // Trouble that comes up during the run is told by this signal, whereas what was wrong with the
  // file at the start is asked for through problems().
  QSignalSpy noted(&s, &Settings::noted);
  s.addChannel("#a");
  s.addChannel("#b");
  // Both channels led to a write that failed, but the second failure says nothing new and stays
  // quiet.
  QCOMPARE(noted.size(), 1);
  QCOMPARE(noted.first().first().toString(),
           "Could not write the settings file " + path +
               " (File name too long); the settings are kept in memory, and the next change tries again.");
  QCOMPARE(s.channels(), (QStringList{"#a", "#b"}));
  QCOMPARE(KindOf(path), QString("missing"));
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestSettings::badValuesAreNamedAndIgnored_data() {
  // Each row is one line of a hand-edited file, in its section; "used" is
  // what the program takes instead (see Used()), "says" the note, with %1
  // for the file.
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("used");
  QTest::addColumn<QString>("says");
  // Most rows differ just in these five texts, so the helper keeps each of them short. The
  // backslashes are doubled for C++: "\\x7" is \x7 in the file.
  const auto row = [](const char* name, const char* section, const char* line, const char* used, const char* says) {
    QTest::newRow(name) << section << line << used << says;
  };
  const char* server = "server";
  row("host with a blank", server, "host=irc.example.net 6697", "irc.libera.chat",
      "server/host=irc.example.net 6697 in %1: not a host name; using irc.libera.chat.");
  row("port below 1", server, "port=-1", "6667", "server/port=-1 in %1: not a port (1-65535); using 6667.");
  // The first number past the range; -1 above tries the other side.
  row("port past 65535", server, "port=65536", "6667", "server/port=65536 in %1: not a port (1-65535); using 6667.");
  row("tls maybe", server, "tls=maybe", "false", "server/tls=maybe in %1: not true or false; using false.");
  row("nick with a digit first", server, "nick=9lives", "Zibbet",
      "server/nick=9lives in %1: not a nickname; using Zibbet.");
  // One bad nick costs just itself: the list keeps Kid and Billy and does not fall back as a
  // whole.
  row("an alternative nick that is none", server, "alt-nicks=Kid, #goats, Billy", "Kid Billy",
      "server/alt-nicks=Kid, #goats, Billy in %1: #goats is not a nickname; using Kid, Billy.");
  // The file's \x7 is read as the character 7, and the note quotes it as \x07, with two digits, so
  // that the note itself holds no control character.
  row("real name with a control character", server, "real-name=Billy\\x7", "Zibbet Chainy",
      "server/real-name=Billy\\x07 in %1: not a name on one line (it is empty or holds a control character); "
      "using Zibbet Chainy.");
  // Empty is an error for the user name, which must be there, while an empty list of alternative
  // nicks is fine.
  row("empty user name", server, "user-name=", "ploven", "server/user-name= in %1: not a user name; using ploven.");
  // The quotes belong to the file's format: they keep the blank in the value and are gone in the
  // note.
  row("host name with a blank", server, "host-name=\"my host\"", "localhost",
      "server/host-name=my host in %1: not a host name; using localhost.");
  row("unknown SASL mechanism", server, "sasl-mechanism=rot13", "",
      "server/sasl-mechanism=rot13 in %1: not auto, PLAIN, EXTERNAL, SCRAM-SHA-256, ECDSA-NIST256P-CHALLENGE or "
      "empty; using none.");
  row("SASL user on two lines", server, "sasl-user=goat\\nherd", "",
      "server/sasl-user=goat\\x0aherd in %1: it holds a control character; using none.");
  row("password file on two lines", server, "sasl-password-file=/run/a\\r", "",
      "server/sasl-password-file=/run/a\\x0d in %1: it holds a control character; using none.");
  // The NUL has to come through as part of the value. Taken for the end of the text, it would
  // leave "/c", which looks like a good path.
  row("certificate with a NUL", server, "client-cert=/c\\0", "",
      "server/client-cert=/c\\x00 in %1: it holds a control character; using none.");
  row("key file with a tab", server, "client-key=/k\\t", "",
      "server/client-key=/k\\x09 in %1: it holds a control character; using none.");
  row("sasl-required 2", server, "sasl-required=2", "false",
      "server/sasl-required=2 in %1: not true or false; using false.");
  row("fingerprint of SHA-1 length", server, "tls-fingerprint=0123456789abcdef0123456789abcdef01234567", "",
      "server/tls-fingerprint=0123456789abcdef0123456789abcdef01234567 in %1: not a SHA-256 fingerprint (64 hex "
      "digits, colons optional); using none.");
  // A blank ends a parameter in an IRC line, so a server would see the channel "#two" followed by
  // a key. The good channels on either side are still joined.
  QTest::newRow("a channel no JOIN can carry")
      << "join"
      << "channels=#a, \"#two words\", #b"
      << "#a #b"
      << "Ignored the channel #two words in join/channels of %1: a JOIN line cannot carry it.";
  // The key is a secret: the note names the channel only.
  QTest::newRow("a key no JOIN can carry")
      << "join"
      << "keys\\%2523a=\"sekrit key\""
      << ""
      << "Ignored the key of #a in join/keys of %1: a JOIN line cannot carry it; joining without one.";
  // The file escapes a name twice: "#goats" becomes "%23goats" as part of a key, and its percent
  // sign becomes "%25" in the file, hence "%2523goats". The backslash stands for the slash between
  // groups. The "used" column is empty in these rows because a refused value reads as not set.
  const char* goats = "channels";
  row("listen 2", goats, "%2523goats\\listen=2", "", "listen=2 of #goats in %1: listen takes on or off; using on.");
  row("participate yes", goats, "%2523goats\\participate=yes", "",
      "participate=yes of #goats in %1: participate takes on or off; using off.");
  row("percent -5", goats, "%2523goats\\percent=-5", "",
      "percent=-5 of #goats in %1: percent takes a whole number from 0 to 100; using 100.");
  row("named maybe", goats, "%2523goats\\named=maybe", "",
      "named=maybe of #goats in %1: named takes on or off; using off.");
  row("named-percent 101", goats, "%2523goats\\named-percent=101", "",
      "named-percent=101 of #goats in %1: named-percent takes a whole number from 0 to 100; using 100.");
  row("ontopic 2", goats, "%2523goats\\ontopic=2", "",
      "ontopic=2 of #goats in %1: ontopic takes on or off; using off.");
  row("filter-urls sometimes", goats, "%2523goats\\filter-urls=sometimes", "",
      "filter-urls=sometimes of #goats in %1: filter-urls takes on or off; using on.");
  row("filter-commands x", goats, "%2523goats\\filter-commands=x", "",
      "filter-commands=x of #goats in %1: filter-commands takes on or off; using on.");
  // The option is there but empty, which counts as a bad value and not as an option that was left
  // out.
  row("filter-ctcp empty", goats, "%2523goats\\filter-ctcp=\"\"", "",
      "filter-ctcp= of #goats in %1: filter-ctcp takes on or off; using on.");
  // The leading minus takes a mask off the list. "spam" is first widened to spam!*@*, and as that
  // is not on the list there is nothing to take away.
  row("ignore taking one away", goats, "%2523goats\\ignore=-spam", "",
      "ignore=-spam of #goats in %1: ignore spam!*@* is not on the ignore list; using none.");
  // What a refusal quotes stays on one line too.
  row("ignore taking away a mask with a line end", goats, "%2523goats\\ignore=-spam\\neggs", "",
      "ignore=-spam\\x0aeggs of #goats in %1: ignore spam\\x0aeggs!*@* is not on the ignore list; using none.");
  // A number for a parser of decimals, but not the plain whole number asked for, so it must not
  // end up as some huge or cut-off count.
  row("cooldown 1e99", goats, "%2523goats\\cooldown=1e99", "",
      "cooldown=1e99 of #goats in %1: cooldown takes a whole number from 0 to 3600; using 3.");
  row("per-sender abc", goats, "%2523goats\\per-sender=abc", "",
      "per-sender=abc of #goats in %1: per-sender takes a whole number from 0 to 100; using 6.");
  // The value is fine and the name is not, so the note has no "using" part: no setting exists that
  // could fall back.
  row("a channel setting of no name", goats, "%2523goats\\lsiten=on", "",
      "lsiten=on of #goats in %1: no channel setting has that name.");
  row("time stamps maybe", "display", "timestamps=maybe", "true",
      "display/timestamps=maybe in %1: not true or false; using true.");
  row("warn size 0", "chains", "warn-bytes=0", "",
      "chains/warn-bytes=0 in %1: not a size in bytes (a whole number above 0); using the built-in size.");
}

namespace {

// What the program takes for the setting on line of section.
QString Used(Settings& s, const QString& section, const QString& line) {
  // Cuts the line at the first equals sign: "%2523goats\listen=2" gives "%2523goats\listen", and
  // the part after the backslash, "listen", is what the channel is asked for.
  const QString name = line.section('=', 0, 0);
  const ServerPrefs p = s.server();
  if (section == "server") {
    const QMap<QString, QString> fields{{"host", p.host},
                                        {"port", QString::number(p.port)},
                                        {"tls", p.tls ? "true" : "false"},
                                        {"nick", p.nick},
                                        {"alt-nicks", p.altNicks.join(' ')},
                                        {"real-name", p.realName},
                                        {"user-name", p.userName},
                                        {"host-name", p.hostName},
                                        {"sasl-mechanism", p.saslMechanism},
                                        {"sasl-user", p.saslUser},
                                        {"sasl-password-file", p.saslPasswordFile},
                                        {"client-cert", p.clientCertFile},
                                        {"client-key", p.clientKeyFile},
                                        {"sasl-key", p.saslKeyFile},
                                        {"sasl-required", p.saslRequired ? "true" : "false"},
                                        {"tls-fingerprint", p.tlsFingerprint}};
    // A field missing from the map gives "?", which no row wants, so a new row without its field
    // here fails; an empty text could pass for "none".
    return fields.value(name, "?");
  }
  // The one other name used in the join section is the key of #a.
  if (section == "join") return name == "channels" ? s.channels().join(' ') : s.joinKey("#a");
  // Empty: the channel keeps its own.
  if (section == "channels") return s.channelOption("#goats", name.section('\\', 1));
  if (section == "display") return s.showTimestamps() ? "true" : "false";
  // No stored size gives an empty text, which is how the row tells "built-in size" from a number
  // that was taken.
  const std::optional<qint64> bytes = s.chainWarnBytes();
  return bytes ? QString::number(*bytes) : QString();
}

}  // namespace

void TestSettings::badValuesAreNamedAndIgnored() {
  QFETCH(QString, section);
  QFETCH(QString, line);
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  // The whole file is this one line in its section, so whatever is reported below must come from
  // it.
  WriteFile(path, ("[" + section + "]\n" + line + "\n").toUtf8());
  IniSettingsStore store(path);
  Settings s(store);
  QFETCH(QString, says);
  // Rows whose text begins with "Ignored" hold the full note; the others leave out the common
  // opening, which is put in front here.
  QString note = QString(says).replace("%1", path);
  if (!note.startsWith("Ignored")) note = "Ignored the setting " + note;
  // Exactly one note, word for word: a bad value must not be reported twice, nor bring along a
  // complaint about another setting.
  QCOMPARE(s.problems(), QStringList{note});
  QTEST(Used(s, section, line), "used");
  // The note equals the reported problem by now, so this keeps the join key out of the message as
  // well as out of the table.
  QVERIFY(!note.contains("sekrit"));
}

// A file as the program writes it, every setting in it, draws no note.
void TestSettings::goodValuesSayNothing() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  {
    IniSettingsStore store(path);
    Settings s(store);
    ServerPrefs p;
    p.tls = true;
    p.altNicks = QStringList{"Kid", "Billy"};
    p.saslMechanism = "auto";
    p.saslUser = "goatherd";
    p.saslPasswordFile = "/run/secrets/goat";
    p.clientCertFile = "/etc/goat.pem";
    p.clientKeyFile = "/etc/goat.key";
    p.saslKeyFile = "/etc/goat.sasl.key";
    p.saslRequired = true;
    // A pair followed by 31 more with colons, 32 bytes in all, which is the form the command
    // line's fingerprints are stored in.
    p.tlsFingerprint = "AB" + QString(":CD").repeated(31);
    s.setServer(p);
    s.addChannel("#goats");
    s.setJoinKey("#goats", "sekrit");
    for (const char* name : {"listen", "participate"}) s.setChannelOption("#goats", name, "off");
    s.setChannelOption("#goats", "percent", "0");
    s.setChannelOption("#goats", "ai", "#kids");
    const ChannelOptions options;
    // Goes through every option name there is, so an option added later is covered at once: its
    // default has to pass the check made on reading. A value set above under the same name is
    // overwritten.
    for (const QString& name : ChannelOptions::names()) s.setChannelOption("#goats", name, options.get(name));
    // Comes after the loop, which sets each option to its default and would otherwise replace this
    // list.
    s.setChannelOption("#goats", "ignore", "spam!*@* eggs!*@*");
    s.setShowTimestamps(false);
    // Set by its key, as the file would name it, and read back below through chainWarnBytes.
    s.setValue("chains/warn-bytes", 5000);
  }
  IniSettingsStore store(path);
  Settings s(store);
  QCOMPARE(s.problems(), QStringList());
  QCOMPARE(s.channelOption("#goats", "ignore"), QString("spam!*@* eggs!*@*"));
  QCOMPARE(s.joinKey("#goats"), QString("sekrit"));
  QCOMPARE(s.chainWarnBytes(), std::optional<qint64>(5000));
  QVERIFY(!s.showTimestamps());
}

// A file as the program wrote it while it knew a single server.
void TestSettings::singleServerFileIsOneNetwork() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  // There is no "networks" section. The keys carry the double escape: "%2523a" is the channel #a.
  WriteFile(path,
            "[channels]\n%2523b\\listen=on\n%2523c\\participate=on\n%2523c\\percent=40\n\n"
            "[join]\nchannels=#a, #b, #c\nkeys\\%2523a=sesame\n\n"
            "[server]\nalt-nicks=A_, A__\nclient-cert=\nclient-key=\nhost=127.0.0.1\nhost-name=localhost\nnick=A\n"
            "port=6668\nreal-name=Zibbet Chainy\nsasl-mechanism=PLAIN\nsasl-password-file=/tmp/pw\n"
            "sasl-required=true\nsasl-user=acct\ntls=true\nuser-name=ploven\n");
  IniSettingsStore store(path);
  Settings s(store);
  // The plain "server" section counts as the first network and takes its host as its name.
  QCOMPARE(s.networks(), QStringList{"127.0.0.1"});
  Settings* net = s.network("127.0.0.1");
  QVERIFY(net);
  // An unknown name gives a null pointer; asking for a network does not create it, not even for
  // the default host.
  QVERIFY(!s.network("irc.libera.chat"));
  const ServerPrefs p = net->server();
  QCOMPARE(p.host, QString("127.0.0.1"));
  QCOMPARE(p.port, 6668);
  QVERIFY(p.tls);
  QCOMPARE(p.nick, QString("A"));
  QCOMPARE(p.altNicks, (QStringList{"A_", "A__"}));
  QCOMPARE(p.realName, QString("Zibbet Chainy"));
  QCOMPARE(p.userName, QString("ploven"));
  QCOMPARE(p.hostName, QString("localhost"));
  QCOMPARE(p.saslMechanism, QString("PLAIN"));
  QCOMPARE(p.saslUser, QString("acct"));
  QCOMPARE(p.saslPasswordFile, QString("/tmp/pw"));
  QVERIFY(p.saslRequired);
  // The network's own channels, keys and options come from the plain sections too, so nothing has
  // to be moved within the file.
  QCOMPARE(net->channels(), (QStringList{"#a", "#b", "#c"}));
  QCOMPARE(net->joinKey("#a"), QString("sesame"));
  QCOMPARE(net->channelOption("#b", "listen"), QString("on"));
  QCOMPARE(net->channelOption("#c", "participate"), QString("on"));
  QCOMPARE(net->channelOption("#c", "percent"), QString("40"));
  QVERIFY(s.problems().isEmpty());
}

void TestSettings::networksKeepTheirOwnValues() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  ServerPrefs first;
  first.host = "irc.one.example";
  ServerPrefs second;
  second.host = "irc.two.example";
  second.port = 7000;
  second.nick = "Kid";
  {
    IniSettingsStore store(path);
    Settings s(store);
    s.setServer(first);
    s.addChannel("#goats");
    s.setJoinKey("#goats", "one-key");
    s.setChannelOption("#goats", "percent", "10");
    // Starts listening after the first network was set up, so a signal seen below must come from
    // adding the second.
    QSignalSpy changed(&s, &Settings::changed);
    Settings& two = s.addNetwork("Two", second);
    QVERIFY(!changed.isEmpty());
    // Names are compared without regard to letter case, so this returns the network already there.
    // The default prefs passed along must not replace its own, which the comparison with "second"
    // after reading back confirms.
    QCOMPARE(&s.addNetwork("two", ServerPrefs()), &two);
    // The first network is the Settings object itself and is found by its host, so adding that
    // name gives back s and not a copy.
    QCOMPARE(&s.addNetwork("irc.one.example", ServerPrefs()), &s);
    // The same channel name as in the first network, with another key and percent, so values that
    // leaked from one to the other would show below.
    two.addChannel("#goats");
    two.addChannel("#kids");
    two.setJoinKey("#goats", "two-key");
    two.setChannelOption("#goats", "percent", "90");
    s.addNetwork("Three", ServerPrefs()).addChannel("#three");
  }
  IniSettingsStore store(path);
  Settings s(store);
  // The first network leads, then the others in the order they were added and with the spelling
  // they were given.
  QCOMPARE(s.networks(), (QStringList{"irc.one.example", "Two", "Three"}));
  QVERIFY(s.server() == first);
  QCOMPARE(s.channels(), QStringList{"#goats"});
  QCOMPARE(s.joinKey("#goats"), QString("one-key"));
  QCOMPARE(s.channelOption("#goats", "percent"), QString("10"));
  Settings* two = s.network("TWO");
  QVERIFY(two);
  QVERIFY(two->server() == second);
  QCOMPARE(two->channels(), (QStringList{"#goats", "#kids"}));
  QCOMPARE(two->joinKey("#goats"), QString("two-key"));
  QCOMPARE(two->channelOption("#goats", "percent"), QString("90"));
  // The first network cannot be removed: it is the object that holds the others.
  QVERIFY(!s.removeNetwork("irc.one.example"));
  QVERIFY(s.removeNetwork("two"));
  // False for a network that is already gone, so the result tells whether something was removed.
  QVERIFY(!s.removeNetwork("two"));
  QCOMPARE(s.networks(), (QStringList{"irc.one.example", "Three"}));
  QVERIFY(!s.network("Two"));
  // Added again, it starts afresh: nothing of the old one is left behind.
  QVERIFY(s.addNetwork("Two", second).channels().isEmpty());
  // Taking "Two" away and adding it again must leave its neighbours alone, the first network's
  // #goats included, which "Two" had as well.
  QCOMPARE(s.network("Three")->channels(), QStringList{"#three"});
  QCOMPARE(s.channels(), QStringList{"#goats"});
}

void TestSettings::badValuesOfAnotherNetworkAreNamed() {
  FakeSettingsStore store;
  // The list keeps the name as it was given, while the keys of that network stand under its folded
  // form, "network/two/", followed by the same names the first network uses.
  store.Values["networks/names"] = QStringList{"Two"};
  store.Values["network/two/server/port"] = "-1";
  Settings s(store);
  const QStringList notes = s.problems();
  QCOMPARE(notes.size(), 1);
  // The note gives the full key, so a reader can tell which network's port is meant.
  QVERIFY2(notes.first().contains("network/two/server/port=-1"), qPrintable(notes.first()));
  // The fallback works for each network on its own and gives the default port, just as in the
  // plain section.
  QCOMPARE(s.network("Two")->server().port, 6667);
}

// Needs no display, since the tests touch files and signals but no windows. The moc output is
// included below because the class is declared in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
