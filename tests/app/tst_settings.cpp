#include "app/Settings.h"
#include "app/SettingsStore.h"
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
};

namespace {

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(f.write(bytes), bytes.size());
}

// The permission bits, as ls shows them in octal.
int ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// What a path is, without following a link: "file", "folder", "fifo",
// "link to TARGET" or "missing".
QString KindOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link to " + QFileInfo(path).symLinkTarget();
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  return S_ISREG(st.st_mode) ? "file" : "other";
}

// Values as QSettings gives them back from a file: numbers and switches as
// text, and a list of one as that one.
QVariant AsRead(const QVariant& v) {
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
  p.saslRequired = true;
  {
    IniSettingsStore store(path);
    Settings s(store);
    s.setServer(p);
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
  QCOMPARE(s.server().host, QString("irc.libera.chat"));
  QCOMPARE(s.server().port, 6667);
  QVERIFY(s.channels().isEmpty());
  QCOMPARE(s.channelOption("#x", "listen"), QString());
}

void TestSettings::unusablePortFallsBack_data() {
  QTest::addColumn<QVariant>("stored");
  QTest::addColumn<int>("port");
  QTest::newRow("in range") << QVariant("7000") << 7000;
  QTest::newRow("zero") << QVariant(0) << 6667;
  QTest::newRow("too big") << QVariant(70000) << 6667;
  QTest::newRow("not a number") << QVariant("six") << 6667;
}

void TestSettings::unusablePortFallsBack() {
  QFETCH(QVariant, stored);
  FakeSettingsStore store;
  store.Values["server/port"] = stored;
  store.Values["server/sasl-mechanism"] = "rot13";
  Settings s(store);
  QTEST(s.server().port, "port");
  QCOMPARE(s.server().saslMechanism, QString());
}

void TestSettings::channelsByFoldedName_data() {
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("read");
  QTest::newRow("case folded") << "#Goats"
                               << "#GOATS";
  QTest::newRow("slash stays in the name") << "#a/b"
                                           << "#A/b";
  QTest::newRow("percent and blanks") << "#100% goat"
                                      << "#100% goat";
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
  s.addChannel("#B");
  QCOMPARE(s.channels(), (QStringList{"#b", "#a"}));
  s.removeChannel("#A");
  QCOMPARE(s.channels(), QStringList{"#b"});
  QVERIFY(store.Syncs >= 3);
}

void TestSettings::fileAndItsFoldersAreTheOwners() {
  QTemporaryDir dir;
  QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther));
  const QString path = dir.filePath("config/zibbet/zibbet.ini");
  // A umask that takes nothing away: what is made is the owner's all the same.
  const mode_t before = ::umask(0);
  {
    IniSettingsStore store(path);
    Settings s(store);
    s.setJoinKey("#keyed", "sekrit");
    s.addChannel("#keyed");
  }
  {
    // Written again: still a new file put in place, nothing left beside it.
    IniSettingsStore store(path);
    Settings(store).addChannel("#more");
  }
  ::umask(before);
  QCOMPARE(ModeOf(dir.filePath("config")), 0700);
  QCOMPARE(ModeOf(dir.filePath("config/zibbet")), 0700);
  QCOMPARE(ModeOf(path), 0600);
  // A folder that was there is left as it was.
  QCOMPARE(ModeOf(dir.path()), 0755);
  QCOMPARE(QDir(dir.filePath("config/zibbet")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"zibbet.ini"});
  IniSettingsStore store(path);
  QCOMPARE(Settings(store).channels(), (QStringList{"#keyed", "#more"}));
}

void TestSettings::readsWhatQtWrites_data() {
  QTest::addColumn<QString>("key");
  const QMap<QString, QVariant> values = AwkwardValues();
  for (auto it = values.cbegin(); it != values.cend(); ++it) QTest::newRow(qPrintable(it.key())) << it.key();
}

// A settings file an earlier version wrote through QSettings reads the same.
void TestSettings::readsWhatQtWrites() {
  QFETCH(QString, key);
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  const QMap<QString, QVariant> values = AwkwardValues();
  {
    QSettings qt(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) qt.setValue(it.key(), it.value());
  }
  IniSettingsStore store(path);
  QCOMPARE(AsRead(store.value(key)), AsRead(values.value(key)));
  QCOMPARE(store.takeNotes(), QStringList());
}

void TestSettings::qtReadsWhatIsWritten() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  const QMap<QString, QVariant> values = AwkwardValues();
  {
    IniSettingsStore store(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it) store.setValue(it.key(), it.value());
  }
  QSettings qt(path, QSettings::IniFormat);
  QCOMPARE(qt.status(), QSettings::NoError);
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    QVERIFY2(AsRead(qt.value(it.key())) == AsRead(it.value()), qPrintable(it.key()));
  QCOMPARE(qt.allKeys().size(), values.size());
  // And so does the program's next run.
  IniSettingsStore again(path);
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    QVERIFY2(AsRead(again.value(it.key())) == AsRead(it.value()), qPrintable(it.key()));
  QCOMPARE(again.childGroups(""),
           (QStringList{"General", "a", "channels", "display", "join", "server", "\u00e4\u20ac"}));
  QCOMPARE(again.childKeys(""), QStringList{"top"});
  QCOMPARE(again.childGroups("channels"), (QStringList{"%23100%25%20g%2F%C3%A4", "%23goats"}));
}

// A change made by another program meanwhile is kept; ours are laid over it.
void TestSettings::anotherHandsChangesAreTakenIn() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  IniSettingsStore ours(path);
  ours.setValue("server/nick", "Goat");
  ours.setValue("gone/a", "1");
  ours.sync();
  WriteFile(path, FileBytes(path) + "\n[other]\nhand=edited\n");
  ours.setValue("server/port", 7000);
  ours.remove("gone");
  ours.sync();
  IniSettingsStore next(path);
  QCOMPARE(next.value("other/hand").toString(), QString("edited"));
  QCOMPARE(next.value("server/port").toString(), QString("7000"));
  QCOMPARE(next.value("server/nick").toString(), QString("Goat"));
  QVERIFY(!next.value("gone/a").isValid());
}

void TestSettings::noAlternativeNicksWriteNoMarker() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  {
    IniSettingsStore store(path);
    Settings(store).setServer(ServerPrefs());
  }
  const QByteArray written = FileBytes(path);
  QVERIFY2(written.contains("\nalt-nicks=\n"), written.constData());
  QVERIFY2(!written.contains("@Invalid()"), written.constData());
  // What QSettings wrote for none reads as none too, and neither is a problem.
  for (const QByteArray& line :
       {QByteArray("alt-nicks=@Invalid()"), QByteArray("alt-nicks="), QByteArray("alt-nicks=\"\"")}) {
    WriteFile(path, "[server]\n" + line + "\n");
    IniSettingsStore store(path);
    Settings s(store);
    QCOMPARE(s.server().altNicks, QStringList());
    QCOMPARE(s.problems(), QStringList());
  }
}

void TestSettings::pathThatHoldsNoSettingsIsLeftAlone_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("says");
  QTest::newRow("a folder") << "folder"
                            << "The settings path %1 is a folder, not a file; it is left as it is, and this run goes "
                               "on the command line's options alone, keeping its settings in memory only.";
  QTest::newRow("a named pipe") << "fifo"
                                << "The settings file %1 is a named pipe, not a regular file; it is left as it is";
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
    QVERIFY(QDir().mkpath(path + "/inside"));
  } else if (kind == "fifo") {
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  } else if (kind == "link to fifo") {
    QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    QVERIFY(QFile::link(other, path));
  } else if (kind == "link to nothing") {
    QVERIFY(QFile::link(other, path));
  } else if (kind == "mode 000") {
    if (::geteuid() == 0) QSKIP("root reads a file of mode 000");
    bytes = "[server]\nhost=irc.mine.example\n";
    WriteFile(path, bytes);
    QVERIFY(QFile::setPermissions(path, {}));
  } else if (kind == "random") {
    bytes.resize(1 << 20);
    QRandomGenerator rng(18);
    rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    WriteFile(path, bytes);
  } else {
    bytes = "Dear goats,\nthe grass is greener here.\n";
    WriteFile(path, bytes);
  }
  const QString before = KindOf(path);
  const int mode = ModeOf(kind.startsWith("link") ? other : path);
  {
    IniSettingsStore store(path);
    QVERIFY(!store.writesFile());
    Settings s(store);
    QFETCH(QString, says);
    const QStringList problems = s.problems();
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().startsWith(QString(says).replace("%1", path).replace("%2", other)),
             qPrintable(problems.first()));
    QVERIFY(s.server() == ServerPrefs());
    ServerPrefs p;
    p.host = "irc.given.example";
    s.setServer(p);
    s.addChannel("#given");
    QCOMPARE(s.server().host, QString("irc.given.example"));
    QCOMPARE(s.channels(), QStringList{"#given"});
    QCOMPARE(store.takeNotes(), QStringList());
  }
  QCOMPARE(KindOf(path), before);
  QCOMPARE(ModeOf(kind.startsWith("link") ? other : path), mode);
  if (kind == "link to fifo") QCOMPARE(KindOf(other), QString("fifo"));
  if (kind == "link to nothing") QCOMPARE(KindOf(other), QString("missing"));
  if (!bytes.isEmpty()) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(FileBytes(path), bytes);
  }
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
           kind == "link to fifo" ? 2 : 1);
}

void TestSettings::linkToAFileIsWrittenThrough() {
  QTemporaryDir dir;
  QVERIFY(QDir().mkpath(dir.filePath("dotfiles")));
  const QString target = dir.filePath("dotfiles/zibbet.ini");
  const QString path = dir.filePath("zibbet.ini");
  WriteFile(target, "[server]\nnick=Goat\n");
  QVERIFY(QFile::link("dotfiles/zibbet.ini", path));
  {
    IniSettingsStore store(path);
    QVERIFY(store.writesFile());
    Settings s(store);
    QCOMPARE(s.server().nick, QString("Goat"));
    s.addChannel("#goats");
  }
  QCOMPARE(KindOf(path), "link to " + target);
  QCOMPARE(ModeOf(target), 0600);
  QVERIFY(FileBytes(target).contains("channels=#goats"));
  QVERIFY(FileBytes(target).contains("nick=Goat"));
  QCOMPARE(QDir(dir.filePath("dotfiles")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"zibbet.ini"});
}

void TestSettings::strayLinesAreNamed() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  WriteFile(path, "; a comment\n# another\n[server]\nnick=Goat\nnot a setting\n\n[join]\nchannels=#a\n");
  IniSettingsStore store(path);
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
  IniSettingsStore store(path);
  Settings s(store);
  QSignalSpy noted(&s, &Settings::noted);
  s.addChannel("#a");
  s.addChannel("#b");
  QCOMPARE(noted.size(), 1);
  QCOMPARE(noted.first().first().toString(),
           "Could not write the settings file " + path +
               " (File name too long); the settings are kept in memory, and the next change tries again.");
  QCOMPARE(s.channels(), (QStringList{"#a", "#b"}));
  QCOMPARE(KindOf(path), QString("missing"));
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
