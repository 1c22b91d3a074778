#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "support/Fakes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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
};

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

// Files written while channel names folded by letter case alone keep their
// keys readable under the spelling they were written with; what is written
// now goes under the server's fold, where "#[Goats]" and "#{goats}" are one.
void TestSettings::keysOfLowerCasedNamesStillRead() {
  FakeSettingsStore store;
  store.Values.insert("channels/%23%5Bgoats%5D/listen", "off");
  store.Values.insert("join/keys/%23%5Bgoats%5D", "hay");
  store.Values.insert("join/channels", QStringList{"#[Goats]"});
  Settings s(store);
  QCOMPARE(s.channelOption("#[GOATS]", "listen"), QString("off"));
  QCOMPARE(s.channelOptionNames("#[GOATS]"), QStringList{"listen"});
  QCOMPARE(s.joinKey("#[goats]"), QString("hay"));
  s.addChannel("#{goats}");
  QCOMPARE(s.channels(), QStringList{"#[Goats]"});
  // What is written now counts over the older key, under either spelling.
  s.setChannelOption("#{goats}", "listen", "on");
  QCOMPARE(s.channelOption("#[GOATS]", "listen"), QString("on"));
  QCOMPARE(s.channelOption("#{goats}", "listen"), QString("on"));
  QCOMPARE(s.channelOptionNames("#[goats]"), QStringList{"listen"});
  // A key forgotten is gone under both keys.
  s.setJoinKey("#[Goats]", "straw");
  QCOMPARE(s.joinKey("#{GOATS}"), QString("straw"));
  s.setJoinKey("#[Goats]", {});
  QCOMPARE(s.joinKey("#[Goats]"), QString());
  // Under ascii the brackets are no letters: the two are apart again.
  s.setCaseMapping(CaseMapping::Ascii);
  QCOMPARE(s.channelOption("#{goats}", "listen"), QString("on"));
  QCOMPARE(s.channelOption("#[goats]", "listen"), QString("off"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
