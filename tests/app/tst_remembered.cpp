/*
 * Runs the program against fake connections and checks what a later run gets back from the
 * settings and password files of an earlier one. Program builds an App on a given folder, so two
 * of them made in turn on the same folder act as two runs, while World from the fakes keeps its
 * settings in a store held in memory. Server lines go in through a fake connection and are drained
 * through the session. The results are then read from the lines sent, the channel table, the
 * recorded panes and the files on disk. Channel names are matched without regard to case
 * throughout, and the data-driven tests take their rows from the method with the same name ending
 * in _data.
 */
#include "app/App.h"
#include "app/PasswordStore.h"
#include "app/SettingsStore.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// What the program remembers between runs, as a program sees it: the connect
// fields, the channels joined with their panel settings by channel name, and
// the SASL password kept away from the settings file and the panes.
class TestRemembered : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the first test function, so the folder is switched before any
  // App is built.
  void initTestCase() { UseTemporaryDataFolder(); }
  void restartKeepsServerChannelsAndOptions();
  void channelOptionsByName_data();
  void channelOptionsByName();
  void panelChangesAreWrittenByName();
  void setChangesComeBackOnTheNextJoin();
  void timeStampsAreRemembered();
  void alternativeNicksAreTriedFirst();
  void loadedChainKeepsItsChannelsOptions();
  void ownPartForgetsAKickKeeps();
  void rememberedChannelsFitJoinLines();
  void channelKeysComeBackOnTheNextRun_data();
  void channelKeysComeBackOnTheNextRun();
  void loginRefusals_data();
  void loginRefusals();
  void passwordStaysOutOfSettingsAndPanes();
  void passwordFileIsMadePrivate();
  void namedPasswordFileIsReadAtEachConnect();
  void reloadAppliesChannelOptions();
  void settingsProblemsAreSaidBeforeConnecting();
  void settingsThatCannotBeReadAreNeverWritten_data();
  void settingsThatCannotBeReadAreNeverWritten();
  void pingIsAnsweredWhileManyChannelsWaitToBeJoined();
};

namespace {

// A program on the settings file and data folder under dir, as a new run of
// the program would be.
struct Program {
  // Z is built from the folder and the three fakes, and the initialisers run in the order the
  // members are declared, not the order written here.
  explicit Program(const QString& dir) : Folders(DataFolders::under(dir)), Z(Tcp, Rng, Files, Folders) {}

  // Connect pressed, the link up and the welcome in.
  void Registered(const ConnectFields& f) {
    // connectToServer returns a refusal text or nothing, so an empty result means the Connect was
    // accepted. A failing QVERIFY returns from this helper only, and the calling test goes on.
    QVERIFY(!Z.connectToServer(f));
    Tcp.RaiseConnected();
    Receive({":srv 001 " + f.nick + " :Welcome"});
  }
  // All lines are joined with CRLF and raised as one block of data, as if they came in a single
  // read. Draining the session afterwards lets the caller look at the results right away.
  void Receive(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) data += line.toUtf8() + "\r\n";
    Tcp.RaiseData(data);
    DrainAll(Z.session());
  }
  // Holds everything sent since the Program was built, including the login lines, so callers
  // filter it for the command they want.
  QStringList Sent() const {
    QStringList out;
    for (const QByteArray& b : Tcp.Sends) out.append(QString::fromUtf8(b));
    return out;
  }
  // The name must be in the table, since the slot is dereferenced unchecked. find and slot count
  // from 1, whereas select and chooseAi count list entries from 0, hence the "- 1" wherever a
  // found number is passed to those two.
  Channel& Slot(const QString& name) { return *Z.channels().slot(Z.channels().find(name)); }
  // The panel shows name's slot.
  void Select(const QString& name) { Z.channels().select(Z.channels().find(name) - 1); }

  // The order of these members matters: App is given the folder and fakes above it and the
  // recorder is given the App. Members are destroyed in reverse, so Ui goes before Z, and Z before
  // the things it was built on.
  DataFolders Folders;
  FakeConnection Tcp;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  App Z;
  PaneRecorder Ui{Z};
};

// The alternative nicks mix a space and a comma on purpose. Both separate, so "Kid Billy,Nanny" is
// three nicks and not two, which the restart test checks.
ConnectFields Fields() {
  ConnectFields f{"127.0.0.1", "6668", "Goat", "Billy Goat", "billy", "meadow", false};
  f.altNicks = "Kid Billy,Nanny";
  return f;
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file. A
// check that some text is absent therefore needs a separate check that the file exists.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The checks return from this void helper only, so a failed write is recorded but does not stop
// the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(f.write(bytes), bytes.size());
}

// The channels that the JOIN lines among lines name, in order.
QStringList JoinedIn(const QStringList& lines) {
  // mid skips the five characters of "JOIN " and leaves off the CRLF, which makes seven in all.
  // From "JOIN #a,#b key-a" with its line end, section then keeps "#a,#b" before the first space,
  // dropping the keys, and split gives #a and #b.
  QStringList joined;
  for (const QString& line : lines)
    if (line.startsWith("JOIN ")) joined += line.mid(5, line.size() - 7).section(' ', 0, 0).split(',');
  return joined;
}

// The mode 0600: no execute bit, and nothing for group or others.
QFileDevice::Permissions OwnerOnly() { return QFileDevice::ReadOwner | QFileDevice::WriteOwner; }

// Permissions without the "user" duplicates Qt adds.
QFileDevice::Permissions ModeOf(const QString& path) {
  // Group and other bits are left in, so comparing with OwnerOnly also fails for a file that
  // anyone else may read.
  return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

}  // namespace

// The first Program lives in its own block, so it is fully destroyed before the next one is built
// on the same folder. All that passes between them is what is on disk.
void TestRemembered::restartKeepsServerChannelsAndOptions() {
  QTemporaryDir dir;
  {
    Program first(dir.path());
    first.Registered(Fields());
    first.Receive({":Goat!b@h JOIN :#Goats", ":Goat!b@h JOIN :#kids", ":Goat!b@h JOIN :#gone"});
    first.Select("#Goats");
    ChannelTable& t = first.Z.channels();
    // These three changes go to the channel that is selected, #Goats. Its answering chain is given
    // as a list entry, so the number found for #kids is lowered by one.
    t.setParticipating(true);
    t.applyPercent("25");
    t.chooseAi(t.find("#kids") - 1);
    first.Select("#kids");
    t.setListening(false);
    // Left on purpose: forgotten. Kicked: joined again next time.
    first.Receive({":Goat!b@h PART #gone :bye", ":op!o@h KICK #kids Goat :out"});
  }

  Program next(dir.path());
  const ConnectFields shown = next.Z.rememberedFields();
  const ConnectFields typed = Fields();
  QCOMPARE(shown.server, typed.server);
  QCOMPARE(shown.port, typed.port);
  QCOMPARE(shown.nick, typed.nick);
  QCOMPARE(shown.realName, typed.realName);
  QCOMPARE(shown.userName, typed.userName);
  QCOMPARE(shown.hostName, typed.hostName);
  // What was typed comes back tidied: one list, split at the space and at the comma, shown again
  // with ", " between the nicks.
  QCOMPARE(shown.altNicks, QString("Kid, Billy, Nanny"));
  QCOMPARE(next.Z.settings().server().altNicks, QStringList({"Kid", "Billy", "Nanny"}));

  next.Registered(shown);
  // Both channels go out in one JOIN line, in the order they were first joined and spelled as the
  // server spelled them. #gone is missing because its own PART took it off the list, while the
  // kicked #kids is still there.
  QCOMPARE(next.Sent().filter("JOIN"), QStringList{"JOIN #Goats,#kids\r\n"});
  next.Receive({":Goat!b@h JOIN :#Goats", ":Goat!b@h JOIN :#kids"});
  const Channel& goats = next.Slot("#goats");
  QVERIFY(goats.listening);
  QVERIFY(goats.participating);
  QCOMPARE(goats.percent, 25);
  // Its answering chain was joined after it and is found by name.
  QCOMPARE(next.Z.channels().aiSlot(goats), next.Z.channels().find("#kids"));
  // Only listening was changed for #kids, so it comes back off while the rest are a new channel's
  // values: not participating, 100 percent, and answering from its own chain.
  const Channel& kids = next.Slot("#kids");
  QVERIFY(!kids.listening);
  QVERIFY(!kids.participating);
  QCOMPARE(kids.percent, 100);
  QCOMPARE(next.Z.channels().aiSlot(kids), next.Z.channels().find("#kids"));
  // The panel shows the last channel joined with its remembered boxes.
  QCOMPARE(next.Ui.Listen, 0);
  // After the owner's read and write bits and Qt's matching user bits are taken out, nothing may
  // be left: no group, other or execute permission.
  QCOMPARE(QFileInfo(next.Folders.settingsFile()).permissions() & ~OwnerOnly() & ~QFileDevice::ReadUser &
               ~QFileDevice::WriteUser,
           QFileDevice::Permissions());
}

void TestRemembered::channelOptionsByName_data() {
  QTest::addColumn<QString>("stored");
  // The four values of a row are matched by position with the option names in the test, so the
  // order here and there must stay the same.
  QTest::addColumn<QStringList>("options");  // listen, participate, percent, ai
  QTest::addColumn<QString>("joined");
  QTest::addColumn<bool>("listening");
  QTest::addColumn<bool>("participating");
  QTest::addColumn<int>("percent");
  QTest::addColumn<QString>("ai");
  QTest::newRow("same case") << "#goats" << QStringList{"off", "on", "40", "#kids"} << "#goats" << false << true << 40
                             << "#kids";
  QTest::newRow("other case") << "#GoAts" << QStringList{"off", "on", "40", "#KIDS"} << "#gOATS" << false << true << 40
                              << "#kids";
  // On and off are read in any case and the number with spaces around it, so " 7 " gives 7. With
  // no chain named, the channel answers from its own.
  QTest::newRow("words in capitals") << "#goats" << QStringList{"OFF", "On", " 7 ", ""} << "#goats" << false << true
                                     << 7 << "#goats";
  // The options are stored for another channel, so the row shows the values a new channel starts
  // with: listening, not participating, 100 percent, its own chain.
  QTest::newRow("nothing stored keeps a new channel's")
      << "#other" << QStringList{"off", "on", "40", "#kids"} << "#goats" << true << false << 100 << "#goats";
  // Each value is judged by itself: the three unreadable ones leave the defaults, yet the chain
  // name beside them is still applied.
  QTest::newRow("unreadable values are passed over")
      << "#goats" << QStringList{"yes", "1", "lots", "#kids"} << "#goats" << true << false << 100 << "#kids";
  // 0 is a valid percentage and must not be taken for a missing one. A chain name that matches no
  // open slot falls back to the channel's own slot.
  QTest::newRow("a chain that is not open leaves its own")
      << "#goats" << QStringList{"on", "on", "0", "#nowhere"} << "#goats" << true << true << 0 << "#goats";
}

void TestRemembered::channelOptionsByName() {
  QFETCH(QString, stored);
  QFETCH(QStringList, options);
  QFETCH(QString, joined);
  World w;
  const QStringList names{"listen", "participate", "percent", "ai"};
  // The options are put in under the stored spelling before the channel is joined, so the join
  // itself has to look them up.
  for (int i = 0; i < names.size(); ++i) w.Z.settings().setChannelOption(stored, names[i], options[i]);
  QVERIFY(!w.Z.connectToServer(Fields()));
  w.Tcp.RaiseConnected();
  // #kids is joined first, so the chain that some rows name already has a slot when the second
  // channel's options are applied.
  w.Receive({":Goat!b@h JOIN :#kids", ":Goat!b@h JOIN :" + joined});
  const Channel& c = *w.Table.slot(w.Table.find(joined));
  // QTEST compares with the named column of the current row.
  QTEST(c.listening, "listening");
  QTEST(c.participating, "participating");
  QTEST(c.percent, "percent");
  QFETCH(QString, ai);
  // The chain is compared by slot number, so a row whose ai column names the channel itself
  // expects the channel's own slot.
  QCOMPARE(w.Table.aiSlot(c), w.Table.find(ai));
  // The panel shows them.
  QCOMPARE(w.Ui.Participate, c.participating ? 1 : 0);
  QCOMPARE(w.Ui.PercentText.trimmed(), QString::number(c.percent));
}

void TestRemembered::panelChangesAreWrittenByName() {
  World w;
  QVERIFY(!w.Z.connectToServer(Fields()));
  w.Tcp.RaiseConnected();
  w.Receive({":Goat!b@h JOIN :#Goats", ":Goat!b@h JOIN :#kids"});
  // The channel joined last is the one shown, so #Goats, the first entry, has to be selected
  // before its boxes are changed.
  w.Table.select(0);
  w.Table.setListening(false);
  w.Table.setParticipating(true);
  w.Table.applyPercent("12");
  // Entry 1 is the second in the list, #kids. It is remembered by name and not by position, since
  // positions depend on the order of joining.
  w.Table.chooseAi(1);
  const Settings& s = w.Z.settings();
  // The channel was joined as #Goats and is looked up here as #GOATS and #goats: one set of
  // options serves all spellings.
  QCOMPARE(s.channelOption("#GOATS", "listen"), QString("off"));
  QCOMPARE(s.channelOption("#goats", "participate"), QString("on"));
  QCOMPARE(s.channelOption("#goats", "percent"), QString("12"));
  QCOMPARE(s.channelOption("#goats", "ai"), QString("#kids"));
  // A percentage the panel ignores changes nothing remembered either.
  w.Table.applyPercent("99999");
  QCOMPARE(s.channelOption("#goats", "percent"), QString("12"));
  // The other channel was never touched.
  QVERIFY(s.channelOptionNames("#kids").isEmpty());
}

// What /set (and the settings dialog, through the same table) changes is
// remembered by channel name and given back when a later program joins.
void TestRemembered::setChangesComeBackOnTheNextJoin() {
  // Carries the values from one World to the next. Copying them out of the first and into the
  // second stands for the restart.
  FakeSettingsStore store;
  {
    World w;
    w.Store.Values = store.Values;
    QVERIFY(!w.Z.connectToServer(Fields()));
    w.Tcp.RaiseConnected();
    w.Receive({":srv 001 Goat :Welcome", ":Goat!b@h JOIN :#Goats"});
    // The commands name no channel, so they apply to the one just joined and shown.
    for (const char* line : {"/set cooldown 40", "/set named on", "/set ignore +spam*!*@*", "/set per-sender 2",
                             "/set filter-urls off", "/set log off", "/set rejoin on"})
      w.Z.console().enter(QString::fromLatin1(line));
    QCOMPARE(w.Z.settings().channelOption("#goats", "cooldown"), QString("40"));
    // Must be copied before the block ends, because the World takes its own store with it.
    store.Values = w.Store.Values;
  }
  World w;
  // The App in this World already exists when the values arrive. The channel options still reach
  // the slot because they are looked up when the channel is joined.
  w.Store.Values = store.Values;
  QVERIFY(!w.Z.connectToServer(Fields()));
  w.Tcp.RaiseConnected();
  w.Receive({":srv 001 Goat :Welcome", ":Goat!b@h JOIN :#goats"});
  const int slot = w.Table.find("#goats");
  // Checked first because the slot number is used below to reach the slot itself.
  QVERIFY(slot >= 1);
  QCOMPARE(w.Table.option(slot, "cooldown"), QString("40"));
  QCOMPARE(w.Table.option(slot, "named"), QString("on"));
  QCOMPARE(w.Table.option(slot, "per-sender"), QString("2"));
  QCOMPARE(w.Table.option(slot, "filter-urls"), QString("off"));
  // Only the mask is looked for, without the leading plus of the command, so the check holds
  // however the rest of the list is written.
  QVERIFY(w.Table.option(slot, "ignore").contains("spam*!*@*"));
  QVERIFY(!w.Table.slot(slot)->options.log);
  QVERIFY(w.Table.slot(slot)->options.rejoin);
}

void TestRemembered::timeStampsAreRemembered() {
  FakeSettingsStore store;
  {
    World w;
    // Time stamps are shown unless the setting says otherwise, so turning them off is the change
    // that proves something was remembered.
    QVERIFY(w.Z.showTimestamps());
    w.Z.setShowTimestamps(false);
    store.Values = w.Store.Values;
  }
  World w;
  w.Store.Values = store.Values;
  // The world's App read its store before the values were put in; a fresh
  // one on the same store sees them.
  FakeConnection tcp;
  // These fakes are declared before the second App, which is built on them, and so are destroyed
  // after it.
  ScriptedRandom rng;
  FakeFileChooser files;
  App again(tcp, rng, files, DataFolders::standard(), &w.Store);
  QVERIFY(!again.showTimestamps());
}

// The dialog's alternative nicks come before the built-in nick_, nick__ ...
void TestRemembered::alternativeNicksAreTriedFirst() {
  World w;
  ConnectFields f = Fields();
  f.altNicks = "Goatling, Kid";
  QVERIFY(!w.Z.connectToServer(f));
  QCOMPARE(w.Z.settings().server().altNicks, (QStringList{"Goatling", "Kid"}));
  w.Tcp.RaiseConnected();
  // The login lines are cleared away, and again before each refusal, so that each comparison sees
  // just the one NICK sent in answer.
  w.ClearRecords();
  // No welcome has come yet, so the server addresses the client as "*". Each 433 must bring the
  // next nick in the list, in the order typed.
  w.Receive({":srv 433 * " + f.nick + " :Nickname is already in use"});
  QCOMPARE(w.SendTexts(), QStringList{"NICK Goatling\r\n"});
  w.ClearRecords();
  w.Receive({":srv 433 * Goatling :Nickname is already in use"});
  QCOMPARE(w.SendTexts(), QStringList{"NICK Kid\r\n"});
  w.ClearRecords();
  w.Receive({":srv 433 * Kid :Nickname is already in use"});
  // With the list used up, the underscore is added to the nick first asked for, giving Goat_ and
  // not Kid_.
  QCOMPARE(w.SendTexts(), QStringList{"NICK " + f.nick + "_\r\n"});
}

void TestRemembered::loadedChainKeepsItsChannelsOptions() {
  QTemporaryDir dir;
  World w;
  QVERIFY(!w.Z.connectToServer(Fields()));
  w.Tcp.RaiseConnected();
  // A line of talk gives the channel's chain something to save before it is written to the file.
  w.Receive({":Goat!b@h JOIN :#goats", ":bob!b@h PRIVMSG #goats :grass is green"});
  w.Table.select(0);
  w.Table.applyPercent("20");
  const QString path = dir.filePath("goats.zbt");
  // saveChain takes the slot number, counted from 1. Loading the file back adds a second entry and
  // does not replace the channel's slot.
  QVERIFY(w.Z.chainFiles().saveChain(1, path));
  QVERIFY(w.Z.chainFiles().loadChain(path));
  QCOMPARE(w.Table.listEntries(), QStringList({"#goats", "#goats (file)"}));
  // The file's own slot, though it carries the channel's name, is not the
  // channel: its boxes are not the channel's to remember.
  w.Table.select(1);
  // Changed on the file's slot. If these were stored under the name it carries, they would
  // overwrite the 20 percent that #goats has.
  w.Table.setParticipating(true);
  w.Table.applyPercent("90");
  const Settings& s = w.Z.settings();
  QCOMPARE(s.channelOption("#goats", "percent"), QString("20"));
  QCOMPARE(s.channelOption("#goats", "participate"), QString("off"));
  // Chosen to answer in the channel, it is remembered by its entry.
  w.Table.select(0);
  // Entry 1 is the loaded file. Its list entry with " (file)" is stored, because the bare name
  // would mean the channel's own chain.
  w.Table.chooseAi(1);
  QCOMPARE(s.channelOption("#goats", "ai"), QString("#goats (file)"));
  // A reload finds it again while it is loaded.
  w.Table.chooseAi(0);
  // Written straight into the settings, behind the table's back, so only the reload below can
  // bring it into effect.
  w.Z.settings().setChannelOption("#goats", "ai", "#goats (file)");
  w.Z.reloadSettings();
  QCOMPARE(w.Table.aiSlot(1), 2);
  // The reload gives the channel its chain back without touching the file slot's own 90 percent.
  QCOMPARE(w.Table.slot(2)->percent, 90);
}

void TestRemembered::ownPartForgetsAKickKeeps() {
  World w;
  QVERIFY(!w.Z.connectToServer(Fields()));
  w.Tcp.RaiseConnected();
  w.Receive({":Goat!b@h JOIN :#a", ":Goat!b@h JOIN :#b", ":Goat!b@h JOIN :#c"});
  QCOMPARE(w.Z.settings().channels(), QStringList({"#a", "#b", "#c"}));
  // Somebody else leaving and joining does not change the list. Only the program's own nick
  // counts.
  w.Receive({":bob!b@h PART #a", ":bob!b@h JOIN #a"});
  QCOMPARE(w.Z.settings().channels(), QStringList({"#a", "#b", "#c"}));
  // Three cases at once: our own PART, spelled #A, removes #a; our being kicked keeps #b; and bob
  // being kicked leaves #c alone.
  w.Receive({":Goat!b@h PART #A :bye", ":op!o@h KICK #b Goat :out", ":op!o@h KICK #c bob :out"});
  QCOMPARE(w.Z.settings().channels(), QStringList({"#b", "#c"}));
  // A disconnect keeps them all.
  w.Tcp.RaiseClosed();
  QCOMPARE(w.Z.settings().channels(), QStringList({"#b", "#c"}));
}

void TestRemembered::rememberedChannelsFitJoinLines() {
  World w;
  QStringList wanted;
  // Each name has 21 characters, so sixty of them with 59 commas come to 1319 bytes. At most 23
  // fit in one line of 512, so at least three JOIN lines are needed.
  for (int i = 0; i < 60; ++i) {
    wanted.append(QString("#channel-of-goats-%1").arg(i, 3, 10, QChar('0')));
    w.Z.settings().addChannel(wanted.last());
  }
  // Names no JOIN can carry as one parameter are passed over.
  for (const char* bad : {"#two words", "#a,b", ":lead"})
    w.Store.Values["join/channels"] = w.Store.Values["join/channels"].toStringList() << bad;
  QVERIFY(!w.Z.connectToServer(Fields()));
  w.Tcp.RaiseConnected();
  w.ClearRecords();
  w.Receive({":srv 001 Goat :Welcome"});
  const QStringList lines = w.SendTexts();
  QVERIFY(lines.size() > 1);
  QStringList joined;
  for (const QString& line : lines) {
    // 512 bytes is the longest line IRC allows, with the CRLF counted in.
    QVERIFY2(line.toUtf8().size() <= 512, qPrintable(line));
    QVERIFY(line.startsWith("JOIN ") && line.endsWith("\r\n"));
    // None of these channels has a key, so what is left between "JOIN " and the line end is just
    // the names.
    joined += line.mid(5, line.size() - 7).split(',');
  }
  // Nothing is lost, doubled or reordered where the lines are split, and the three unusable names
  // are absent.
  QCOMPARE(joined, wanted);
}

void TestRemembered::channelKeysComeBackOnTheNextRun_data() {
  // Each step is a command line ("/..."), the Add box's text ("add:..."),
  // or a line from the server. Every key here starts with "key-".
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<QStringList>("joins");  // sent by the next run
  QTest::addColumn<QString>("said");       // in the server pane, or empty

  QTest::newRow("/join with keys, paired in order")
      << QStringList{"/join #a,#b key-a,key-b", ":Goat!b@h JOIN :#a", ":Goat!b@h JOIN :#b"}
      << QStringList{"JOIN #a,#b key-a,key-b\r\n"} << QString();
  // In a JOIN line the first key belongs to the first channel, the second key to the second. A
  // channel without a key must therefore come after those with one, even if it was joined earlier.
  QTest::newRow("keyed channels lead the list")
      << QStringList{":Goat!b@h JOIN :#open", "/join #shut key-s", ":Goat!b@h JOIN :#shut"}
      << QStringList{"JOIN #shut,#open key-s\r\n"} << QString();
  QTest::newRow("a key for the first of two channels")
      << QStringList{"/join #a,#b key-a", ":Goat!b@h JOIN :#a", ":Goat!b@h JOIN :#b"}
      << QStringList{"JOIN #a,#b key-a\r\n"} << QString();
  // The empty place before the comma belongs to #a, so key-b goes with #b and #b moves to the
  // front of the next JOIN.
  QTest::newRow("an empty key in the list keys none")
      << QStringList{"/join #a,#b ,key-b", ":Goat!b@h JOIN :#b", ":Goat!b@h JOIN :#a"}
      << QStringList{"JOIN #b,#a key-b\r\n"} << QString();
  // The next run uses the server's spelling #A, and the key typed for #a still belongs to it.
  QTest::newRow("the Add box takes a key after the channel")
      << QStringList{"add:#a key-a", ":Goat!b@h JOIN :#A"} << QStringList{"JOIN #A key-a\r\n"} << QString();
  // A key is remembered once the server lets us in. Numeric 475 comes instead of a JOIN, so
  // neither the channel nor the key is kept, and the pane explains the refusal without showing the
  // key.
  QTest::newRow("a refused key is not remembered")
      << QStringList{"/join #a key-bad", ":srv 475 Goat #a :Cannot join channel (+k)"} << QStringList{}
      << "Cannot join #a: the channel key is wrong or missing (join with /join #a KEY).";
  // key-a goes with our PART, key-old is taken at the second JOIN, and key-bad is refused while
  // key-old is stored. The refusal must drop only the key being tried.
  QTest::newRow("a refused key leaves the remembered one") << QStringList{"/join #a key-a",
                                                                          ":Goat!b@h JOIN :#a",
                                                                          ":Goat!b@h PART #a",
                                                                          "/join #a key-old",
                                                                          ":Goat!b@h JOIN :#a",
                                                                          "/join #a key-bad",
                                                                          ":srv 475 Goat #a :Cannot join channel (+k)"}
                                                           << QStringList{"JOIN #a key-old\r\n"} << "Cannot join #a:";
  QTest::newRow("+k by an operator is the new key")
      << QStringList{"/join #a key-a", ":Goat!b@h JOIN :#a", ":op!o@h MODE #a +k key-new"}
      << QStringList{"JOIN #a key-new\r\n"} << QString();
  QTest::newRow("+k from a server line") << QStringList{":Goat!b@h JOIN :#a", ":srv MODE #a +k key-srv"}
                                         << QStringList{"JOIN #a key-srv\r\n"} << QString();
  // The parameter of -k need not be the real key: "*" removes it just the same.
  QTest::newRow("-k forgets the key") << QStringList{"/join #a key-a", ":Goat!b@h JOIN :#a", ":op!o@h MODE #a -k *"}
                                      << QStringList{"JOIN #a\r\n"} << QString();
  // Parameters are dealt out in order: +b takes *!*@x, -k takes "*", and +k takes key-b. If -k
  // were read as having no parameter, "*" would become the new key.
  QTest::newRow("-k in a mode list keeps the others paired")
      << QStringList{"/join #a key-a", ":Goat!b@h JOIN :#a", ":op!o@h MODE #a +b-k+k *!*@x * key-b"}
      << QStringList{"JOIN #a key-b\r\n"} << QString();
  // A space would end the key inside a JOIN line, so "key-x y" cannot be stored. The old key-a
  // goes too, since it is no longer the channel's key, and the next JOIN carries none.
  QTest::newRow("a key the JOIN line cannot carry is none")
      << QStringList{"/join #a key-a", ":Goat!b@h JOIN :#a", ":op!o@h MODE #a +k :key-x y"}
      << QStringList{"JOIN #a\r\n"} << QString();
  QTest::newRow("+k on a channel we are not in")
      << QStringList{":Goat!b@h JOIN :#a", ":op!o@h MODE #b +k key-b"} << QStringList{"JOIN #a\r\n"} << QString();
  // Joining again after the PART does not bring key-a back: the channel returns to the list
  // without it.
  QTest::newRow("our PART forgets the key")
      << QStringList{"/join #a key-a", ":Goat!b@h JOIN :#a", ":Goat!b@h PART #a", ":Goat!b@h JOIN :#a"}
      << QStringList{"JOIN #a\r\n"} << QString();
  QTest::newRow("a KICK keeps it") << QStringList{"/join #a key-a", ":Goat!b@h JOIN :#a", ":op!o@h KICK #a Goat :out"}
                                   << QStringList{"JOIN #a key-a\r\n"} << QString();
}

// Plays the steps of a row in a first run, then lets a second run connect and looks at the JOIN
// lines it sends. Every key in the rows starts with "key-", so one search finds any that leaks
// into a pane or log.
void TestRemembered::channelKeysComeBackOnTheNextRun() {
  QFETCH(QStringList, steps);
  QTemporaryDir dir;
  QString shown;
  {
    Program first(dir.path());
    first.Registered(Fields());
    for (const QString& step : std::as_const(steps)) {
      // The first characters decide where a step goes: a slash to the console, "add:" to the Add
      // box with those four characters cut off, and the rest to the connection as a server line.
      if (step.startsWith('/'))
        first.Z.console().runCommand(step);
      else if (step.startsWith("add:"))
        first.Z.joinChannel(step.mid(4));
      else
        first.Receive({step});
    }
    // Copied out here because the recorder is gone after the block, and the pane's text is checked
    // below.
    shown = first.Ui.ServerText;
    // Slots are numbered from 1 to count, so the loop includes count itself.
    for (int n = 1; n <= first.Z.channels().count(); ++n) {
      const QString log = first.Z.channels().slot(n)->log.text();
      QVERIFY2(!log.contains("key-"), qPrintable(log));
    }
    // Kept where the channel list is, which only its owner may read.
    QCOMPARE(ModeOf(first.Folders.settingsFile()), OwnerOnly());
  }
  QVERIFY2(!shown.contains("key-"), qPrintable(shown));
  QFETCH(QString, said);
  QVERIFY2(shown.contains(said), qPrintable(shown));

  Program next(dir.path());
  next.Registered(Fields());
  QTEST(next.Sent().filter("JOIN"), "joins");
  QVERIFY2(!next.Ui.ServerText.contains("key-"), qPrintable(next.Ui.ServerText));
}

void TestRemembered::loginRefusals_data() {
  QTest::addColumn<QString>("mechanism");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("cert");
  QTest::addColumn<QString>("says");
  QTest::newRow("PLAIN without an account") << "PLAIN"
                                            << ""
                                            << ""
                                            << "account";
  QTest::newRow("PLAIN without a password") << "PLAIN"
                                            << "goatherd"
                                            << ""
                                            << "password";
  QTest::newRow("EXTERNAL without a certificate") << "EXTERNAL"
                                                  << ""
                                                  << ""
                                                  << "certificate";
}

// A login that lacks something its mechanism needs is refused before the network is touched, and
// the text names what is missing.
void TestRemembered::loginRefusals() {
  QFETCH(QString, mechanism);
  QFETCH(QString, user);
  QFETCH(QString, cert);
  QTemporaryDir dir;
  Program p(dir.path());
  ConnectFields f = Fields();
  f.saslMechanism = mechanism;
  f.saslUser = user;
  f.clientCertFile = cert;
  const std::optional<QString> refusal = p.Z.connectToServer(f);
  // Must come before the text is read, since the optional is dereferenced below.
  QVERIFY(refusal);
  QFETCH(QString, says);
  QVERIFY2(refusal->contains(says), qPrintable(*refusal));
  QVERIFY(p.Tcp.Connects.isEmpty());
  // Nothing of a refused Connect is remembered.
  QCOMPARE(p.Z.rememberedFields().server, QString("irc.libera.chat"));
}

void TestRemembered::passwordStaysOutOfSettingsAndPanes() {
  QTemporaryDir dir;
  const QString secret = "goat-cheese-42";
  {
    Program p(dir.path());
    ConnectFields f = Fields();
    // Typed in small letters, and expected back as PLAIN in the next run.
    f.saslMechanism = "plain";
    f.saslUser = "goatherd";
    f.saslPassword = secret;
    p.Registered(f);
    QCOMPARE(p.Z.saslPassword(), std::optional<QString>(secret));
    QCOMPARE(p.Z.passwords().kind(), PasswordStore::Kind::File);
    QVERIFY(!p.Ui.ServerText.contains(secret));
    QVERIFY(!p.Sent().join("").contains(secret));
    QVERIFY(!p.Z.passwordSource().contains(secret));
  }
  const QString ini = DataFolders::under(dir.path()).settingsFile();
  // Checked first because FileBytes gives nothing for a missing file, and then the check below
  // would pass without proving anything.
  QVERIFY(QFileInfo::exists(ini));
  QVERIFY(!FileBytes(ini).contains(secret.toUtf8()));
  // The account name is no secret and stays in the settings. Finding it also shows that this login
  // was really written there.
  QVERIFY(FileBytes(ini).contains("goatherd"));
  // The next run has it, from the file alone.
  Program next(dir.path());
  QCOMPARE(next.Z.rememberedFields().saslMechanism, QString("PLAIN"));
  // The connect fields come back with the password empty, though it is remembered. An empty field
  // therefore has to mean "keep the stored one", or pressing Connect on the remembered fields
  // would wipe it.
  QVERIFY(next.Z.rememberedFields().saslPassword.isEmpty());
  QCOMPARE(next.Z.saslPassword(), std::optional<QString>(secret));
  // Connect with the field left empty keeps it.
  ConnectFields again = next.Z.rememberedFields();
  next.Registered(again);
  QCOMPARE(next.Z.saslPassword(), std::optional<QString>(secret));
}

void TestRemembered::passwordFileIsMadePrivate() {
  QTemporaryDir dir;
  // The data folder does not exist yet, so the first write has to make it.
  const QString path = dir.filePath("data/sasl-password");
  // Even a umask that takes nothing away leaves the file the user's alone.
  const mode_t before = ::umask(0);
  // The umask belongs to the whole process. The two results are kept in variables and checked only
  // after it is put back, because a failing check returns from the test at once.
  FilePasswordStore store(path);
  QString why;
  const bool first = store.write("one", &why);
  const bool second = store.write("two words\twith tab", &why);
  ::umask(before);
  QVERIFY2(first && second, qPrintable(why));
  QCOMPARE(ModeOf(path), OwnerOnly());
  // The second write replaces the first, and the file ends in one line feed that reading takes off
  // again. Spaces and tabs inside the password are kept.
  QCOMPARE(FileBytes(path), QByteArray("two words\twith tab\n"));
  // Replaced whole: no half-written file is left beside it.
  QCOMPARE(QDir(dir.filePath("data")).entryList(QDir::Files), QStringList{"sasl-password"});
  // A new store on the same path, so the answer comes from the file and not from anything the
  // first store holds.
  QCOMPARE(FilePasswordStore(path).read(), std::optional<QString>("two words\twith tab"));
  QVERIFY(store.where().contains(path));
  store.clear();
  QVERIFY(!QFileInfo::exists(path));
  QCOMPARE(FilePasswordStore(path).read(), std::nullopt);

  // A folder that cannot be made is a failure, not a silent loss.
  QFile blocker(dir.filePath("plain"));
  // Makes a plain file where the next store needs a folder, so its write has to fail and give a
  // reason.
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  FilePasswordStore blocked(dir.filePath("plain/sasl-password"));
  QVERIFY(!blocked.write("x", &why));
  QVERIFY(!why.isEmpty());
}

void TestRemembered::namedPasswordFileIsReadAtEachConnect() {
  QTemporaryDir dir;
  Program p(dir.path());
  const QString named = dir.filePath("secret.txt");
  auto writeNamed = [&](const QByteArray& text) {
    QFile f(named);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  // Only the first line is the password, and its CRLF is no part of it.
  writeNamed("first-secret\r\nsecond line\n");
  ServerPrefs prefs = p.Z.settings().server();
  prefs.saslMechanism = "PLAIN";
  prefs.saslUser = "goatherd";
  prefs.saslPasswordFile = named;
  p.Z.settings().setServer(prefs);

  QCOMPARE(p.Z.saslPassword(), std::optional<QString>("first-secret"));
  // The file is read again each time the password is asked for, so a change on disk counts without
  // a restart or reload. A last line without a line end is accepted too.
  writeNamed("changed-secret");
  QCOMPARE(p.Z.saslPassword(), std::optional<QString>("changed-secret"));
  QVERIFY(p.Z.passwordSource().contains(named));
  // A Connect with an empty password field takes the named file.
  ConnectFields f = p.Z.rememberedFields();
  QVERIFY(!p.Z.connectToServer(f));
  // Never copied: not into the settings, not into the program's own file.
  QVERIFY(!QFileInfo::exists(FilePasswordStore::pathIn(p.Folders)));
  // The settings do hold the path, which ends in secret.txt, so the search is for "secret" at the
  // end of a line, as the password's first line would end.
  QVERIFY(!FileBytes(p.Folders.settingsFile()).contains("secret\n"));
  QVERIFY(!FileBytes(p.Folders.settingsFile()).contains("changed-secret"));
  QCOMPARE(p.Z.settings().server().saslPasswordFile, named);

  // Without the named file there is no password at all, and the pane names the file that could not
  // be read.
  QFile::remove(named);
  QCOMPARE(p.Z.saslPassword(), std::nullopt);
  QVERIFY(p.Ui.ServerText.contains("Could not read the SASL password file " + named));
}

void TestRemembered::reloadAppliesChannelOptions() {
  QTemporaryDir dir;
  Program p(dir.path());
  p.Registered(Fields());
  p.Receive({":Goat!b@h JOIN :#a", ":Goat!b@h JOIN :#b"});
  // Kept for comparison at the end: a reload must not start another connect.
  const int connects = p.Tcp.Connects.size();
  {
    // Another hand changes the file while the program runs.
    IniSettingsStore other(p.Folders.settingsFile());
    // A second set of settings on the same file, gone at the end of the block before the program
    // reloads. The options are written as #A and as #a, and both must reach the one channel.
    Settings s(other);
    s.setChannelOption("#A", "participate", "on");
    s.setChannelOption("#a", "percent", "40");
    s.setChannelOption("#a", "ai", "#b");
    ServerPrefs prefs = s.server();
    prefs.host = "irc.elsewhere.example";
    s.setServer(prefs);
  }
  // The changed file has no effect until the reload is asked for.
  QVERIFY(!p.Slot("#a").participating);
  p.Z.reloadSettings();
  QVERIFY(p.Slot("#a").participating);
  QCOMPARE(p.Slot("#a").percent, 40);
  // 2 is the slot of #b, the second channel joined. Its own options were not in the file's
  // changes, so it stays as it was.
  QCOMPARE(p.Z.channels().aiSlot(p.Slot("#a")), 2);
  QVERIFY(!p.Slot("#b").participating);
  // The server counts from the next Connect; this link stays.
  QCOMPARE(p.Tcp.Connects.size(), connects);
  QCOMPARE(p.Z.rememberedFields().server, QString("irc.elsewhere.example"));
}

// A hand-edited file with values that are not what their settings take:
// each is named in the server pane before the first connect, and the
// default is used, so the link is not broken by them.
void TestRemembered::settingsProblemsAreSaidBeforeConnecting() {
  QTemporaryDir dir;
  // Written before the Program is built, so it finds the file at its start. The channel name is
  // encoded twice: %25 stands for a percent sign, which turns %2523goats into %23goats, and %23
  // stands for #.
  WriteFile(DataFolders::under(dir.path()).settingsFile(),
            "[server]\nhost=127.0.0.1\nport=-1\ntls=maybe\nnick=Goat\n"
            "[join]\nchannels=#goats\n"
            "[channels]\n%2523goats\\percent=-5\n%2523goats\\cooldown=1e99\n%2523goats\\per-sender=abc\n"
            "%2523goats\\listen=2\n");
  Program p(dir.path());
  QVERIFY(!p.Z.connectToServer(p.Z.rememberedFields()));
  const QString& text = p.Ui.ServerText;
  // The port -1 has been replaced by the default 6667 here. The position of this line is kept, so
  // each complaint can be checked to come before it.
  const qsizetype connecting = text.indexOf("Connecting to 127.0.0.1:6667...");
  QVERIFY2(connecting >= 0, qPrintable(text));
  for (const char* said :
       {"Ignored the setting server/port=-1 in ", "Ignored the setting server/tls=maybe in ",
        "Ignored the setting percent=-5 of #goats in ", "Ignored the setting cooldown=1e99 of #goats",
        "Ignored the setting per-sender=abc of #goats", "Ignored the setting listen=2 of #goats"}) {
    // indexOf gives -1 for a text that is absent, so both bounds are needed: found at all, and
    // found before the connecting line.
    const qsizetype at = text.indexOf(QString::fromLatin1(said));
    QVERIFY2(at >= 0 && at < connecting, said);
    // Once each.
    QCOMPARE(text.count(QString::fromLatin1(said)), 1);
  }
  QCOMPARE(p.Tcp.Connects.last().Port, quint16(6667));
  QVERIFY(!p.Tcp.Connects.last().Tls);
  p.Tcp.RaiseConnected();
  p.Receive({":srv 001 Goat :Welcome", ":Goat!b@h JOIN :#goats"});
  const Channel& goats = p.Slot("#goats");
  // Each ignored value leaves the default in its place: 100 percent, listening, a cooldown of 3
  // seconds and 6 per sender.
  QCOMPARE(goats.percent, 100);
  QVERIFY(goats.listening);
  QCOMPARE(goats.options.cooldownSeconds, 3);
  QCOMPARE(goats.options.perSender, 6);
  // Two server settings and four channel settings make six. Joining the channel reads its options
  // but must not repeat the complaints.
  QCOMPARE(p.Ui.ServerText.count("Ignored the setting"), 6);
}

void TestRemembered::settingsThatCannotBeReadAreNeverWritten_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("says");
  QTest::newRow("not text") << "binary"
                            << "is not text, so it holds no settings; it is left as it is, and this run goes on the "
                               "command line's options alone";
  QTest::newRow("a named pipe") << "fifo"
                                << "is a named pipe, not a regular file; it is left as it is";
}

// The program starts (a named pipe does not hold it up), says why the file
// is left alone, and neither the run nor its end writes over it.
void TestRemembered::settingsThatCannotBeReadAreNeverWritten() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  const QString path = DataFolders::under(dir.path()).settingsFile();
  QByteArray bytes;
  if (kind == "fifo") {
    // Opening a pipe for reading normally waits until some process opens it for writing. Nothing
    // does here, so a program that simply opened the file would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  } else {
    // Starts like proper settings and goes on with bytes of 0xff, which never occur in UTF-8. A
    // program that judged by the first lines alone would take it for its own and write over it.
    bytes = "[server]\nhost=irc.mine.example\n";
    bytes += QByteArray(4096, '\xff');
    WriteFile(path, bytes);
  }
  {
    Program p(dir.path());
    QFETCH(QString, says);
    QTRY_VERIFY2(p.Ui.ServerText.contains(path + ' ' + says), qPrintable(p.Ui.ServerText));
    p.Registered(Fields());
    p.Receive({":Goat!b@h JOIN :#goats"});
    p.Select("#goats");
    p.Z.channels().setParticipating(true);
    // The run still keeps its settings in memory, so the channel list and the fields work as usual
    // although nothing reaches the disk.
    QCOMPARE(p.Z.settings().channels(), QStringList{"#goats"});
    QCOMPARE(p.Z.rememberedFields().nick, QString("Goat"));
    // The link is still up, so the request does not end the program at once. It has ended when the
    // connection closes, and by then any writing at exit has had its chance.
    QVERIFY(!p.Z.requestQuit());
    p.Tcp.RaiseClosed();
    QVERIFY(p.Z.ended());
  }
  if (kind == "fifo") {
    // lstat looks at the path without opening it, so the pipe cannot hold the test up. It must
    // still be a pipe and not a regular file put in its place.
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
  } else {
    QCOMPARE(FileBytes(path), bytes);
  }
  // QDir::System is needed for the pipe to be listed. Finding just the one name also shows that no
  // temporary or substitute file was left beside it.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{"zibbet.ini"});
}

// With a hundred thousand remembered channels the answer to a PING that
// comes with the welcome goes out at once: the JOIN lines are made a slice
// at a time, and the server's lines are taken in between.
void TestRemembered::pingIsAnsweredWhileManyChannelsWaitToBeJoined() {
  World w;
  QStringList many;
  for (int i = 0; i < 100000; ++i) many.append(QString("#goats-%1").arg(i));
  w.Store.Values["join/channels"] = many;
  // The key is stored under the channel's name with # written as %23, and belongs to the sixth
  // channel of the list.
  w.Store.Values["join/keys/%23goats-5"] = "key-5";
  QVERIFY(!w.Z.connectToServer(Fields()));
  w.Tcp.RaiseConnected();
  w.ClearRecords();
  // Both lines come in one block, so the work the welcome sets off is already waiting when the
  // PING is read.
  w.Receive({":srv 001 Goat :Welcome", "PING :lag-check"});
  // On a busy machine the PING may wait for the next step of taking lines in.
  QTRY_VERIFY(w.SendTexts().contains("PONG lag-check\r\n"));
  const QStringList first = w.SendTexts();
  // Counts the channels in the JOIN lines sent ahead of the PONG. Fewer than 1000 of the 100000
  // may go first, or the server would wait too long for its answer.
  const qsizetype before = JoinedIn(first.mid(0, first.indexOf("PONG lag-check\r\n"))).size();
  QVERIFY2(before < 1000, qPrintable(QString::number(before)));
  // The rest follow on later turns, each channel once, the keyed one first,
  // every line one the server takes.
  QTRY_COMPARE_WITH_TIMEOUT(JoinedIn(w.SendTexts()).size(), many.size(), 20000);
  const QStringList lines = w.SendTexts();
  for (const QString& line : lines) QVERIFY2(line.toUtf8().size() <= 512, qPrintable(line));
  // The PONG can stand ahead of the JOIN lines, so the first line sent need not be a JOIN and has
  // to be picked out.
  const QString firstJoin = lines.filter(QRegularExpression("^JOIN ")).first();
  QVERIFY2(firstJoin.startsWith("JOIN #goats-5,#goats-0,#goats-1,"), qPrintable(firstJoin));
  QVERIFY2(firstJoin.endsWith(" key-5\r\n"), qPrintable(firstJoin));
  QStringList expected = many;
  // Moves #goats-5 from index 5 to the front, giving 5, 0, 1, 2, 3, 4, 6 and so on. The other
  // channels keep their order.
  expected.move(5, 0);
  QCOMPARE(JoinedIn(lines), expected);
}

// Makes a main with an event loop but no GUI, which the QTRY checks need to let later work run.
// The moc output is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestRemembered)
#include "tst_remembered.moc"
