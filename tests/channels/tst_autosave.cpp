/*
 * Runs the whole program on fake connection, random source and file chooser, and checks what
 * reaches the disk. A case builds a Bot over the temporary folder init() made, feeds it server
 * lines or console commands, waits for the file worker's jobs, then compares files, slots and
 * server pane lines. Files must not be looked at before waitForJobs(), because writing and loading
 * happen on that worker; Receive() and ReceiveBytes() already wait. A second Bot over the same
 * folder stands for a restart, since the folder is then all the two share. The file name cases
 * need no Bot and call the static functions of ChainFiles directly.
 */
#include "ai/ChainFormat.h"
#include "channels/ChainFiles.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Every channel's chain is kept in <data>/chains/<network>/<channel>.zbt
// without a manual save, and continues from there when the channel is joined
// again; recovery copies are what is left when that fails, and are offered
// back at start. Our nick is Zibbot, the network irc.test.
class TestAutosave : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void safeFileName_data();
  void safeFileName();
  void autosavePathStaysInItsFolder_data();
  void autosavePathStaysInItsFolder();
  void longNamesStayApart();
  void channelFileName_data();
  void channelFileName();
  void channelFileNamesApart_data();
  void channelFileNamesApart();
  void twoChannelsKeepTwoFiles_data();
  void twoChannelsKeepTwoFiles();
  void triggersKeepTheChain_data();
  void triggersKeepTheChain();
  void timerKeepsOnlyDirtyChainsQuietly();
  void reusedSlotNumberKeepsItsChannel();
  void rejoinAtOnceContinuesTheChain();
  void rejoinContinuesTheChain();
  void restartContinuesTheChain();
  void otherNetworkStartsEmpty();
  void refusedFileIsLeftAlone_data();
  void refusedFileIsLeftAlone();
  void failedAutosaveFallsBackToRecoveryCopy();
  void timerDoesNotPileUpCopiesWhileFailing();
  void loadedFileSlotGetsRecoveryCopy();
  void manualSaveRefreshesTheAutosaveFile();
  void offerRecoveryCopies();
  void recoveryCopyLoadKeepDelete();
  void loadedRecoveryCopyStaysUntilSaved_data();
  void loadedRecoveryCopyStaysUntilSaved();
  void recoveryCommand();
  void saveCommand();
  void loadCommand_data();
  void loadCommand();
  void loadCommandRefusedFileKeepsChain();

 private:
  // Replaced before every case and every data row, so no row finds files of another. Bots are
  // locals of the cases and are gone before their folder is.
  std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The program on fakes, keeping everything under one folder.
struct Bot {
  // Table is a reference into Z, taken once here, so it is valid as long as Z is and needs no new
  // lookup after slots come and go.
  explicit Bot(const QString& dir) : Z(Tcp, Rng, Files, DataFolders::under(dir)), Table(Z.channels()) {
    // Each case's few lines go in one step: on a busy machine the step's
    // time could run out after a JOIN and leave the chat line unread.
    Z.session().setStep(IrcSession::StepLines, qint64(1) << 40);
  }

  // connectToServer() is expected to return false here, and the session is up only once the fake
  // raises its connected signal. The server name becomes the network's folder, as in
  // chains/irc.test. A failing QVERIFY leaves just this helper, and the case goes on behind it.
  void Connect(const QString& server = "irc.test") {
    QVERIFY(!Z.connectToServer({server, "6667", "Zibbot", "Zibbet Chainy", "ploven", "localhost", false}));
    Tcp.RaiseConnected();
  }
  void Receive(const QStringList& lines) {
    QList<QByteArray> bytes;
    for (const QString& line : lines) bytes.append(line.toUtf8());
    ReceiveBytes(bytes);
  }
  // Lines as the server sent them, bytes that are not UTF-8 included.
  void ReceiveBytes(const QList<QByteArray>& lines) {
    // All lines go in as one block, each ended with CR LF, so a case can have a PART and the next
    // JOIN arrive together with no wait between them.
    QByteArray data;
    for (const QByteArray& line : lines) data += line + "\r\n";
    Tcp.RaiseData(data);
    // The lines have to be handled before the wait below, since handling them is what sets the
    // jobs going.
    DrainAll(Z.session());
    // The files these lines set going (a rejoin's reload, a PART's copy)
    // are written on the worker; the cases look at them once they are.
    Z.chainFiles().waitForJobs();
  }
  // The underscore keeps it apart from Files, the fake file chooser.
  ChainFiles& Files_() { return Z.chainFiles(); }
  // The chain of the slot named chan as its file would hold it.
  QByteArray ChainOf(const QString& chan) {
    // Slot numbers start at 1, so 0 means that no slot has this name. The text given back then is
    // no chain file, which makes a comparison fail with a readable reason. The first line of the
    // bytes is chan as the caller spelled it, not the name in the slot.
    const int n = Table.find(chan);
    return n ? chainFileBytes(chan, Table.slot(n)->chain) : QByteArray("<no slot>");
  }
  // Pane lines end with CR LF, so a plain split would give an empty entry after the last one and
  // spoil comparisons of whole lists.
  QStringList PaneLines() const { return Ui.ServerText.split("\r\n", Qt::SkipEmptyParts); }

  TemporaryFolders Folders;
  // The three fakes are handed to Z by the constructor, so they have to be declared before it:
  // members are made in this order and destroyed in the reverse one, and Z must not outlive them.
  FakeConnection Tcp;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  App Z;
  // Attached to Z, hence declared after it. ServerText keeps growing, so cases clear it before the
  // step whose lines they compare as a whole.
  PaneRecorder Ui{Z};
  ChannelTable& Table;
};

// Server lines without their line ends, which ReceiveBytes() adds. Join and Part carry our own
// nick as the sender, which makes them the bot's own coming and going; Say comes from somebody
// else, so it is text to learn.
QString Join(const QString& chan) { return ":Zibbot!u@h JOIN :" + chan; }
QString Part(const QString& chan) { return ":Zibbot!u@h PART " + chan; }
QString Say(const QString& chan, const QString& text) { return ":bob!b@h PRIVMSG " + chan + " :" + text; }

// An unreadable file gives a marker instead of empty bytes, so a missing file is not taken for an
// empty one.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return f.readAll();
}

// Makes the parent folders too, as many cases put files in place before any Bot has made a folder.
// The file is closed when f goes out of scope, so the bytes are there for the program on return.
// It has to return void, because QVERIFY and QCOMPARE leave with a bare return.
void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

// The chain files in folder (each has its pair file beside it).
QStringList FilesIn(const QString& folder) { return QDir(folder).entryList({"*.zbt"}, QDir::Files, QDir::Name); }

// For lines whose end the case cannot know, such as the system's error text or the time in a
// recovery copy's name.
bool AnyLineStarts(const QStringList& lines, const QString& start) {
  for (const QString& l : lines)
    if (l.startsWith(start)) return true;
  return false;
}

}  // namespace

// Qt Test calls this before each data row. The new folder is made first, then the assignment
// destroys the old one, which deletes its files.
void TestAutosave::init() { m_dir = std::make_unique<QTemporaryDir>(); }

// A dot is escaped where it comes first, so ".." becomes "%2e." and no longer names the parent
// folder, while "#a.b" stays as it is. The percent sign is escaped as well: a typed "#a%2fb"
// becomes "#a%252fb" and so does not meet "#a/b", whose file is "#a%2fb".
void TestAutosave::safeFileName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("file");
  QTest::newRow("plain") << "#zibbet"
                         << "#zibbet";
  QTest::newRow("case folded") << "#ZiBBet"
                               << "#zibbet";
  QTest::newRow("non-ASCII case") << "#ÄÖü"
                                  << "#äöü";
  QTest::newRow("climbs up") << "../x"
                             << "%2e.%2fx";
  QTest::newRow("dot dot") << ".."
                           << "%2e.";
  QTest::newRow("dot") << "."
                       << "%2e";
  QTest::newRow("dot inside") << "#a.b"
                              << "#a.b";
  QTest::newRow("slash") << "#a/b"
                         << "#a%2fb";
  QTest::newRow("backslash") << "#a\\b"
                             << "#a%5cb";
  QTest::newRow("percent") << "#a%2fb"
                           << "#a%252fb";
  QTest::newRow("absolute") << "/etc/passwd"
                            << "%2fetc%2fpasswd";
  // The literal is split after \x01 because a hex escape takes all the hex digits that follow: in
  // one piece, "\x01b" would be the single character 0x1b.
  QTest::newRow("control characters") << QString(
                                             "#a\x01"
                                             "b\tc\x7f\r\nd")
                                      << "#a%01b%09c%7f%0d%0ad";
  // Put together from parts, since a literal holding the NUL would be read as ending there.
  QTest::newRow("NUL") << QString("#a") + QChar(0) + "b"
                       << "#a%00b";
  // One character, but three bytes in UTF-8, and each byte gets its own escape: e2, 80, ae.
  QTest::newRow("bidi override") << QString("#a") + QChar(0x202e) + "b"
                                 << "#a%e2%80%aeb";
  // Half a pair has no UTF-8 form. The name gets an escaped question mark (0x3f) for it, whereas
  // the whole pair in the next row is kept.
  QTest::newRow("lone surrogate") << QString("#a") + QChar(0xd800) + "b"
                                  << "#a%3fb";
  QTest::newRow("pair kept") << QString::fromUtf8("#\xF0\x9F\x90\x90") << QString::fromUtf8("#\xF0\x9F\x90\x90");
  QTest::newRow("blank kept") << "#a b"
                              << "#a b";
  QTest::newRow("empty") << ""
                         << "_";
  QTest::newRow("host") << "IRC.Libera.Chat"
                        << "irc.libera.chat";
}

void TestAutosave::safeFileName() {
  QFETCH(QString, name);
  QTEST(ChainFiles::safeFileName(name), "file");
}

// The long rows differ in bytes per character: 400 letters of one byte, 300 of three bytes (901
// bytes with the #) and 120 pairs of four (481 bytes). A limit counted in characters would let the
// second through, and a cut at a fixed byte could split a character in the last two.
void TestAutosave::autosavePathStaysInItsFolder_data() {
  QTest::addColumn<QString>("network");
  QTest::addColumn<QString>("channel");
  QTest::newRow("plain") << "irc.test"
                         << "#a";
  QTest::newRow("hostile channel") << "irc.test"
                                   << "../../../x";
  QTest::newRow("hostile network") << "../.."
                                   << "#a";
  QTest::newRow("long ASCII") << "irc.test"
                              << "#" + QString(400, 'a');
  QTest::newRow("long multi-byte") << "irc.test"
                                   << "#" + QString(300, QChar(0x4e2d));
  QTest::newRow("long with pairs") << "irc.test"
                                   << "#" + QString::fromUtf8("\xF0\x9F\x90\x90").repeated(120);
}

void TestAutosave::autosavePathStaysInItsFolder() {
  QFETCH(QString, network);
  QFETCH(QString, channel);
  Bot b(m_dir->path());
  // Set by hand, as no connection is made here that would give the network its name.
  b.Files_().setNetwork(network);
  const QString path = b.Files_().autosavePath(channel);
  const QFileInfo info(path);
  // Exactly two levels under the chains folder, each a name the file
  // system takes.
  QCOMPARE(info.dir().absolutePath(),
           QDir(b.Files_().folders().chainsFolder() + "/" + ChainFiles::safeFileName(network)).absolutePath());
  // 255 bytes is the usual limit for one name in a folder. The names checked in the cases below
  // stay within 200 bytes, so ".zbt" brings them to 204 at most.
  QVERIFY(info.fileName().toUtf8().size() <= 255);
  QVERIFY(info.fileName().endsWith(".zbt"));
  QVERIFY(!info.fileName().contains('/'));
  // The first slot made gets number 1, which is the number used from here on. The chain is given a
  // word directly, so that there is something to write.
  b.Table.slot(b.Table.createSlot(channel))->name = channel;
  b.Table.slot(1)->chain.append("words");
  // Saving under the name is the real proof that the file system takes it, so the folder is made
  // first and a failure can then be laid to the name.
  QVERIFY(QDir().mkpath(info.path()));
  QVERIFY(b.Z.chainFiles().saveChain(1, path));
  QVERIFY(QFileInfo::exists(path));
  // The text survives as it was written (no half surrogate pair).
  QVERIFY(info.fileName().isValidUtf16());
}

// The two names have 302 characters and differ in the last alone, so cutting them to length would
// give both channels one file. Something drawn from the whole name has to be in the short form.
void TestAutosave::longNamesStayApart() {
  const QString stem = "#" + QString(300, 'a');
  const QString one = ChainFiles::safeFileName(stem + "1");
  const QString two = ChainFiles::safeFileName(stem + "2");
  QVERIFY(one != two);
  QVERIFY(one.toUtf8().size() <= 200 && two.toUtf8().size() <= 200);
  QVERIFY(one.startsWith("#aaaa"));
  // Letter case still folds.
  QCOMPARE(ChainFiles::safeFileName(stem.toUpper() + "1"), one);
}

// Names here are the bytes the server sent, so that two channels which look alike once decoded can
// still be told apart. A name that folding, decoding or cutting would make ambiguous ends in "%~"
// and 16 hex digits. An ordinary name cannot hold that mark, because its own percent signs become
// "%25"; a tilde alone, as in "#a~b", is harmless and stays.
void TestAutosave::channelFileName_data() {
  QTest::addColumn<QByteArray>("wire");
  QTest::addColumn<QString>("file");
  // Each name that says which channel it is keeps the file it had: these
  // are the names chains were kept under before.
  QTest::newRow("plain") << QByteArray("#zibbet") << "#zibbet";
  QTest::newRow("A to Z folded") << QByteArray("#ZiBBet") << "#zibbet";
  QTest::newRow("UTF-8") << QByteArray("#caf\xc3\xa9") << QString::fromUtf8("#caf\xc3\xa9");
  QTest::newRow("UTF-8 capitals A to Z") << QByteArray("#CAF\xc3\xa9") << QString::fromUtf8("#caf\xc3\xa9");
  QTest::newRow("pair kept") << QByteArray("#\xF0\x9F\x90\x90") << QString::fromUtf8("#\xF0\x9F\x90\x90");
  QTest::newRow("climbs up") << QByteArray("../x") << "%2e.%2fx";
  QTest::newRow("dot") << QByteArray(".") << "%2e";
  QTest::newRow("slash") << QByteArray("#a/b") << "#a%2fb";
  QTest::newRow("backslash") << QByteArray("#a\\b") << "#a%5cb";
  QTest::newRow("percent") << QByteArray("#a%2fb") << "#a%252fb";
  QTest::newRow("tilde") << QByteArray("#a~b") << "#a~b";
  // Split for the same reason as in the safeFileName rows: "b" is a hex digit and would become
  // part of the escape before it.
  QTest::newRow("control characters") << QByteArray(
                                             "#a\x01"
                                             "b\tc\x7f")
                                      << "#a%01b%09c%7f";
  // The length is given because the constructor would otherwise stop at the NUL and take "#a"
  // alone.
  QTest::newRow("NUL") << QByteArray("#a\0b", 4) << "#a%00b";
  QTest::newRow("bidi override") << QByteArray(
                                        "#a\xe2\x80\xae"
                                        "b")
                                 << "#a%e2%80%aeb";
  QTest::newRow("blank kept") << QByteArray("#a b") << "#a b";
  // 1 + 199 bytes is exactly the 200 that channelFileName() allows, so nothing is cut and no hash
  // is needed. One letter more would make it a cut name.
  QTest::newRow("longest kept whole") << "#" + QByteArray(199, 'a') << "#" + QString(199, 'a');
  // The rest get a hash of their bytes, kept here as it is so that their
  // files are found again by later versions too.
  QTest::newRow("Latin-1") << QByteArray("#caf\xe9") << QString::fromUtf8("#caf\xc3\xa9") + "%~839fb18bf3b651c0";
  // The same hash as the row above, though the bytes differ: A to Z are folded before hashing, as
  // the server takes both spellings for one channel.
  QTest::newRow("Latin-1 capitals A to Z")
      << QByteArray("#CAF\xe9") << QString::fromUtf8("#caf\xc3\xa9") + "%~839fb18bf3b651c0";
  // The capital beyond A to Z is lowered in the readable part, but the server keeps such channels
  // apart. The hash has to carry the difference, or this would be the file of the UTF-8 row above.
  QTest::newRow("other capitals") << QByteArray("#CAF\xc3\x89")
                                  << QString::fromUtf8("#caf\xc3\xa9") + "%~01e4a659e42b9781";
  // The sign is lowered to a plain k, so the readable part is that of "#kat" and the hash alone
  // tells them apart.
  QTest::newRow("Kelvin sign") << QByteArray(
                                      "#\xe2\x84\xaa"
                                      "at")
                               << "#kat%~10e555f83e5fe017";
  // 18 bytes are set aside for the mark and hash, which leaves 182 for the readable part: the #
  // and 181 letters. Together that is 200 again.
  QTest::newRow("cut") << "#" + QByteArray(300, 'a') << "#" + QString(181, 'a') + "%~8f258d651caf4c4a";
  // The # and 180 letters take 181 of the 182 bytes, and the slash would need three more as "%2f".
  // An escape is kept whole or dropped, so the readable part ends before it and the name has 199
  // bytes.
  QTest::newRow("cut before an escape") << "#" + QByteArray(180, 'a') + "/b" + QByteArray(100, 'a')
                                        << "#" + QString(180, 'a') + "%~53bfee113a282f6a";
  QTest::newRow("empty") << QByteArray() << "%~e3b0c44298fc1c14";
}

void TestAutosave::channelFileName() {
  QFETCH(QByteArray, wire);
  const QString file = ChainFiles::channelFileName(wire);
  QTEST(file, "file");
  QVERIFY(file.toUtf8().size() <= 200);
}

// Both directions matter. Two channels in one file would mix or overwrite their chains, and one
// channel with two files would lose its chain when it is joined in another letter case.
void TestAutosave::channelFileNamesApart_data() {
  QTest::addColumn<QByteArray>("one");
  QTest::addColumn<QByteArray>("other");
  // The server's view: one channel, or two.
  QTest::addColumn<bool>("same");
  const QByteArray lots(250, 'a');
  const QByteArray latin1Name("#caf\xe9");
  QTest::newRow("A to Z case") << QByteArray("#Goats") << QByteArray("#gOATS") << true;
  QTest::newRow("Latin-1, A to Z case") << QByteArray("#CAF\xe9") << latin1Name << true;
  QTest::newRow("UTF-8 and Latin-1") << QByteArray("#caf\xc3\xa9") << latin1Name << false;
  QTest::newRow("Latin-1 letters' case") << QByteArray("#caf\xc9") << latin1Name << false;
  QTest::newRow("UTF-8 letters' case") << QByteArray("#caf\xc3\x89") << QByteArray("#caf\xc3\xa9") << false;
  QTest::newRow("Kelvin sign and k") << QByteArray(
                                            "#\xe2\x84\xaa"
                                            "at")
                                     << QByteArray("#kat") << false;
  // 251 bytes, so both spellings are cut and hashed; they meet only if folding comes before the
  // hash.
  QTest::newRow("long, A to Z case") << "#" + lots << "#" + lots.toUpper() << true;
  QTest::newRow("long, apart at the end") << "#" + lots + "1"
                                          << "#" + lots + "2" << false;
  QTest::newRow("long, UTF-8 and Latin-1") << "#" + lots + "\xc3\xa9"
                                           << "#" + lots + "\xe9" << false;
  QTest::newRow("long, letters' case") << "#" + lots + "\xc3\xa9"
                                       << "#" + lots + "\xc3\x89" << false;
  // A channel may be called what another's file is called.
  QTest::newRow("long and its cut spelling") << "#" + lots << ChainFiles::channelFileName("#" + lots).toUtf8() << false;
  // The other channel's name is what safeFileName() makes of the long one, so the two functions
  // must not lead both channels to one file.
  QTest::newRow("long and the old cut spelling")
      << "#" + lots << ChainFiles::safeFileName("#" + QString::fromLatin1(lots)).toUtf8() << false;
  // The second channel is called "#café%~" and the hash, in valid UTF-8. Its percent sign is
  // escaped, giving "#café%25~" and so on, which is why it cannot land on the first one's file.
  QTest::newRow("Latin-1 and its file's spelling")
      << latin1Name << ChainFiles::channelFileName(latin1Name).toUtf8() << false;
}

void TestAutosave::channelFileNamesApart() {
  QFETCH(QByteArray, one);
  QFETCH(QByteArray, other);
  QFETCH(bool, same);
  // Compares sameness only; what the names look like is for the channelFileName rows.
  QCOMPARE(ChainFiles::channelFileName(one) == ChainFiles::channelFileName(other), same);
}

void TestAutosave::twoChannelsKeepTwoFiles_data() {
  QTest::addColumn<QByteArray>("one");
  QTest::addColumn<QByteArray>("other");
  const QByteArray lots = "#" + QByteArray(250, 'a');
  QTest::newRow("UTF-8 and Latin-1") << QByteArray("#caf\xc3\xa9") << QByteArray("#caf\xe9");
  QTest::newRow("letters' case beyond A to Z") << QByteArray("#CAF\xc3\x89") << QByteArray("#caf\xc3\xa9");
  QTest::newRow("long and its old cut spelling")
      << lots << ChainFiles::safeFileName(QString::fromLatin1(lots)).toUtf8();
}

// Takes pairs of channels whose names are easily confused through a full round: learn, save,
// restart, join. Wrong sharing would show as one file, as mixed words, or as a channel that
// continues with the other's chain.
void TestAutosave::twoChannelsKeepTwoFiles() {
  QFETCH(QByteArray, one);
  QFETCH(QByteArray, other);
  const QString folder = m_dir->path() + "/chains/irc.test";
  {
    // The block ends this Bot before the files are read and before the next one starts on the same
    // folder.
    Bot b(m_dir->path());
    b.Connect();
    b.ReceiveBytes({":Zibbot!u@h JOIN :" + one, ":bob!b@h PRIVMSG " + one + " :goats eat grass",
                    ":Zibbot!u@h JOIN :" + other, ":bob!b@h PRIVMSG " + other + " :sheep chew hay"});
    // Two slots first: had the table taken both names for one channel, the file names would not
    // have been put to the test.
    QCOMPARE(b.Table.count(), 2);
    b.Files_().autosaveAll();
  }
  const QStringList files = FilesIn(folder);
  QCOMPARE(files.size(), 2);
  // What each file holds of the two channels' words.
  QStringList held;
  for (const QString& file : files) {
    const QByteArray bytes = ReadAll(folder + "/" + file);
    // A file with both channels' words gives "goatssheep" and one with neither gives an empty
    // text, so the comparison below catches both. The list is sorted because the file names do not
    // say in which order the two come.
    held.append(QString(bytes.contains("goats") ? "goats" : "") + (bytes.contains("sheep") ? "sheep" : ""));
  }
  held.sort();
  QCOMPARE(held, QStringList({"goats", "sheep"}));

  // After a restart each channel continues from its own file.
  for (const QByteArray& channel : {other, one}) {
    // A new Bot for each channel, joined in the opposite order to before, so nothing hangs on
    // which channel came first. The slot is taken by its number, being the only one.
    Bot b(m_dir->path());
    b.Connect();
    b.ReceiveBytes({":Zibbot!u@h JOIN :" + channel});
    const Channel& slot = *b.Table.slot(1);
    const QByteArray chain = chainFileBytes(slot.name, slot.chain);
    QCOMPARE(chain.contains("sheep"), channel == other);
    QCOMPARE(chain.contains("goats"), channel == one);
  }
}

void TestAutosave::triggersKeepTheChain_data() {
  QTest::addColumn<QString>("trigger");
  QTest::newRow("part") << "part";
  QTest::newRow("kick") << "kick";
  QTest::newRow("disconnect") << "disconnect";
  QTest::newRow("server drop") << "drop";
  QTest::newRow("quit") << "quit";
  QTest::newRow("timer") << "timer";
}

// Runs one learned chain through each way a chain can need keeping. They must all leave the same
// bytes in the same file, and no recovery copy beside it.
void TestAutosave::triggersKeepTheChain() {
  QFETCH(QString, trigger);
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#Goats"), Say("#Goats", "goats eat grass")});
  const QByteArray learned = b.ChainOf("#Goats");
  // The first line is the channel, then comes a line per word, and its numbers are the words that
  // followed it, counted from 1. Word 1 is "." and leads to 2, goats; goats leads to 3, eat; eat
  // to 4, grass; grass leads nowhere. The "." counts as a word, hence "4 words" in the messages.
  QCOMPARE(learned, QByteArray("#Goats\n.,2,\ngoats,3,\neat,4,\ngrass,\n"));
  const QString path = m_dir->path() + "/chains/irc.test/#goats.zbt";
  // Nothing is written by learning alone, so the file found later is the trigger's doing.
  QVERIFY(!QFileInfo::exists(path));

  if (trigger == "part") {
    b.Receive({Part("#Goats")});
  } else if (trigger == "kick") {
    // The channel is spelled in another letter case than the slot's name, and the kick must still
    // find it.
    b.Receive({":Op!o@h KICK #goats Zibbot :out"});
  } else if (trigger == "disconnect") {
    // Leaving has two halves, our request and the server's closing of the connection. Jobs are
    // waited for after both, as either may set some going.
    b.Z.disconnectFromServer();
    b.Z.chainFiles().waitForJobs();
    b.Tcp.RaiseClosed();
    b.Z.chainFiles().waitForJobs();
  } else if (trigger == "drop") {
    b.Tcp.RaiseClosed();
    b.Z.chainFiles().waitForJobs();
  } else if (trigger == "quit") {
    // While connected, a quit is not done at once, so requestQuit() returns false. The program
    // ends when the server closes the connection, which Ended shows.
    QVERIFY(!b.Z.requestQuit());
    b.Tcp.RaiseClosed();
    b.Z.chainFiles().waitForJobs();
    QVERIFY(b.Ui.Ended);
  } else {
    // An interval of 1 ms lets the real timer fire within the test. QTRY_VERIFY runs the event
    // loop while it waits, and without that loop the timer would not fire.
    b.Files_().autosaveTimer().setInterval(1);
    b.Files_().autosaveTimer().start();
    QTRY_VERIFY(QFileInfo::exists(path));
    QVERIFY(!b.Table.slot(1)->brain.dirty());
  }
  b.Files_().waitForJobs();
  QCOMPARE(ReadAll(path), learned);
  // Nothing needed keeping elsewhere.
  QVERIFY(FilesIn(m_dir->path() + "/recovery").isEmpty());
  // The timer's rounds are left out because they say nothing when they succeed.
  if (trigger != "timer")
    QVERIFY2(b.Ui.ServerText.contains("The chain of #Goats (4 words) was saved to " + path + "\r\n"),
             qPrintable(b.Ui.ServerText));
}

// Both channels are joined but only #a has learned, so #b has nothing unsaved and gets no file.
// The normal interval is checked before it is shortened, as is that the timer runs without the
// case having started it.
void TestAutosave::timerKeepsOnlyDirtyChainsQuietly() {
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Join("#b"), Say("#a", "first words")});
  b.Ui.ServerText.clear();
  ChainFiles& f = b.Files_();
  QCOMPARE(f.autosaveTimer().interval(), ChainFiles::AutosaveIntervalMs);
  QVERIFY(f.autosaveTimer().isActive());
  f.autosaveTimer().setInterval(1);
  const QString a = m_dir->path() + "/chains/irc.test/#a.zbt";
  QTRY_VERIFY(QFileInfo::exists(a));
  QVERIFY(!QFileInfo::exists(m_dir->path() + "/chains/irc.test/#b.zbt"));
  QVERIFY(b.Ui.ServerText.isEmpty());

  // Learning again makes it dirty again, and the next round writes it anew.
  b.Receive({Say("#a", "more words")});
  // The file is there from the first round already, so its existence would prove nothing. The
  // cleared mark shows that the new words were taken up.
  QTRY_VERIFY(!b.Table.slot(1)->brain.dirty());
  QCOMPARE(ReadAll(a), b.ChainOf("#a"));
}

void TestAutosave::reusedSlotNumberKeepsItsChannel() {
  // A slot emptied without its chain kept (the table emptied it directly)
  // is kept before its number is given out again.
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Join("#b"), Say("#b", "middle words")});
  const QByteArray chain = b.ChainOf("#b");
  // Called on the table itself, so no PART line announces that the slot is going. #b was joined
  // second and has number 2.
  b.Table.ownPart(2);
  b.Files_().waitForJobs();
  QCOMPARE(ReadAll(m_dir->path() + "/chains/irc.test/#b.zbt"), chain);
  b.Receive({Join("#c")});
  // #a still has number 1, so #c gets the number #b had. The file was checked before this, when
  // the number was not yet given out again.
  QCOMPARE(b.Table.find("#c"), 2);
  QVERIFY(FilesIn(m_dir->path() + "/recovery").isEmpty());
}

void TestAutosave::rejoinAtOnceContinuesTheChain() {
  // Left and joined again in one go, before the file the leaving writes is
  // on disk: the rejoin still continues from it.
  Bot b(m_dir->path());
  b.Connect();
  // One call, so no wait for jobs comes between the PART and the JOIN. The last line is learned
  // into the chain after it has continued.
  b.Receive({Join("#a"), Say("#a", "goats eat grass"), Part("#a"), Join("#a"), Say("#a", "sheep eat hay")});
  const QByteArray chain = b.ChainOf("#a");
  // With the line break before it the search finds the word's own line. Both words have to be
  // there: goats from the file, sheep from after the rejoin.
  QVERIFY2(chain.contains("\ngoats,"), chain.constData());
  QVERIFY2(chain.contains("\nsheep,"), chain.constData());
  QVERIFY(b.Table.slot(1)->brain.dirty());
}

void TestAutosave::rejoinContinuesTheChain() {
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Say("#a", "goats eat grass"), Part("#a")});
  b.Ui.ServerText.clear();
  // Another letter case of the same channel shares its file.
  b.Receive({Join("#A")});
  const QString path = m_dir->path() + "/chains/irc.test/#a.zbt";
  // The name in the first line is the slot's new spelling, while the words come from the file that
  // was written for "#a".
  QCOMPARE(b.ChainOf("#A"), QByteArray("#A\n.,2,\ngoats,3,\neat,4,\ngrass,\n"));
  // What was just loaded is on disk already, so it does not count as unsaved.
  QVERIFY(!b.Table.slot(1)->brain.dirty());
  QCOMPARE(b.PaneLines(), QStringList{"The chain of #A continues from " + path + " (4 words)."});

  b.Receive({Say("#A", "goats sleep")});
  b.Receive({Part("#A")});
  b.Receive({Join("#a")});
  // "goats sleep" gives "." a second link to 2 and goats a link to the new word 5, so links that
  // repeat are kept, not merged. Getting both lines' words shows that the second leaving wrote the
  // continued chain and not just the newer words.
  QCOMPARE(b.ChainOf("#a"), QByteArray("#a\n.,2,2,\ngoats,3,5,\neat,4,\ngrass,\nsleep,\n"));
}

// The second Bot shares only the folder with the first, so an equal chain can have come from
// nowhere but the file.
void TestAutosave::restartContinuesTheChain() {
  QByteArray learned;
  {
    Bot first(m_dir->path());
    first.Connect();
    first.Receive({Join("#a"), Say("#a", "goats eat grass")});
    learned = first.ChainOf("#a");
    QVERIFY(!first.Z.requestQuit());
    first.Tcp.RaiseClosed();
    first.Z.chainFiles().waitForJobs();
  }
  Bot second(m_dir->path());
  second.Connect("IRC.TEST");  // host names ignore letter case as well
  second.Receive({Join("#a")});
  QCOMPARE(second.ChainOf("#a"), learned);
}

void TestAutosave::otherNetworkStartsEmpty() {
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Say("#a", "goats eat grass"), Part("#a")});
  b.Z.disconnectFromServer();
  b.Z.chainFiles().waitForJobs();
  b.Tcp.RaiseClosed();
  b.Z.chainFiles().waitForJobs();
  b.Connect("irc.other");
  b.Receive({Join("#a")});
  // 0, not 1: a chain that has learned nothing does not hold the "." either.
  QCOMPARE(b.Table.slot(1)->chain.wordCount(), 0);
}

void TestAutosave::refusedFileIsLeftAlone_data() {
  QTest::addColumn<QByteArray>("broken");
  QTest::addColumn<qint64>("memoryLimit");                                      // 0: the system's
  QTest::newRow("corrupt") << QByteArray("#a\n.,2,\nword,99,\n") << qint64(0);  // a link to no word
  // This file is well formed; the limit of 16 bytes makes it too big. The two rows thus reach the
  // refusal in different ways.
  QTest::newRow("too big") << QByteArray("#a\n.,2,\ngoats,3,\neat,\n") << qint64(16);
}

void TestAutosave::refusedFileIsLeftAlone() {
  QFETCH(QByteArray, broken);
  QFETCH(qint64, memoryLimit);
  const QString path = m_dir->path() + "/chains/irc.test/#a.zbt";
  Write(path, broken);
  Bot b(m_dir->path());
  b.Connect();
  b.Ui.ServerText.clear();
  // The limit is a setting of the whole process, not of this Bot, so it is in force for the join
  // alone and given back right after. Nothing between the two calls can leave the case early.
  if (memoryLimit) setChainMemoryLimit([memoryLimit] { return memoryLimit; });
  b.Receive({Join("#a")});
  setChainMemoryLimit({});
  QCOMPARE(b.Table.slot(1)->chain.wordCount(), 0);
  // One line, matched at both ends, as the reason in the brackets differs between the rows.
  QCOMPARE(b.PaneLines().size(), 1);
  QVERIFY2(b.PaneLines()[0].startsWith("The chain file " + path + " of #a was refused ("), qPrintable(b.Ui.ServerText));
  QVERIFY(b.PaneLines()[0].endsWith("); it is left as it is and #a starts with an empty chain."));

  // What it learns now is not written over the refused file, but kept as a
  // recovery copy.
  b.Receive({Say("#a", "fresh words"), Part("#a")});
  // Compared byte for byte: a damaged file may still be worth something to its owner, so even the
  // leaving of the channel must not touch it.
  QCOMPARE(ReadAll(path), broken);
  const QStringList copies = FilesIn(m_dir->path() + "/recovery");
  QCOMPARE(copies.size(), 1);
  QCOMPARE(ReadAll(m_dir->path() + "/recovery/" + copies[0]), QByteArray("#a\n.,2,\nfresh,3,\nwords,\n"));
}

// Words that cannot go where they belong must still end up on disk. The folder's failure is
// reported, and so is the place where the chain went instead.
void TestAutosave::failedAutosaveFallsBackToRecoveryCopy() {
  // A file where the network's folder should be: no folder can be made
  // there, whoever runs the test.
  Write(m_dir->path() + "/chains/irc.test", "in the way");
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Say("#a", "goats eat grass")});
  const QByteArray learned = b.ChainOf("#a");
  b.Receive({Part("#a")});
  const QStringList lines = b.PaneLines();
  QVERIFY2(lines.contains("Could not make the folder " + m_dir->path() + "/chains/irc.test for the chains."),
           qPrintable(b.Ui.ServerText));
  QVERIFY(AnyLineStarts(lines, "The unsaved chain of #a was kept in " + m_dir->path() + "/recovery/"));
  const QStringList copies = FilesIn(m_dir->path() + "/recovery");
  QCOMPARE(copies.size(), 1);
  QCOMPARE(ReadAll(m_dir->path() + "/recovery/" + copies[0]), learned);
}

void TestAutosave::timerDoesNotPileUpCopiesWhileFailing() {
  Write(m_dir->path() + "/chains/irc.test", "in the way");
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Join("#b"), Say("#a", "goats eat grass"), Say("#b", "sheep too")});
  b.Ui.ServerText.clear();
  b.Files_().autosaveAll(true);
  b.Z.chainFiles().waitForJobs();
  // New words between the rounds, so the second round has work for both chains and not just
  // leftovers.
  b.Receive({Say("#a", "more words"), Say("#b", "and more")});
  b.Files_().autosaveAll(true);
  b.Z.chainFiles().waitForJobs();
  // Said once while it keeps failing; the chains stay unsaved for the moment
  // they go, which then gets their copies.
  const QString failed = "Could not make the folder " + m_dir->path() + "/chains/irc.test for the chains.";
  // Two rounds with two chains each make four failures, yet there are two lines.
  QCOMPARE(b.PaneLines(), (QStringList{failed, failed}));
  QVERIFY(FilesIn(m_dir->path() + "/recovery").isEmpty());
  QVERIFY(b.Table.slot(1)->brain.dirty() && b.Table.slot(2)->brain.dirty());
  // Now the chains are about to go, so this is the last chance to keep them: one copy for each.
  b.Tcp.RaiseClosed();
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(FilesIn(m_dir->path() + "/recovery").size(), 2);
}

void TestAutosave::loadedFileSlotGetsRecoveryCopy() {
  const QString file = m_dir->path() + "/mine.zbt";
  Write(file, "#a\n.,2,\nold,\n");
  Bot b(m_dir->path());
  b.Connect();
  // The fake chooser gives this path as the user's choice, with no window.
  b.Files.Answer = file;
  b.Files_().loadChainFile();
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(b.Ui.Channels, QStringList{"#a (file)"});
  // A loaded file's slot hears no channel, so the word is put in by hand. changed() goes with it,
  // since it is what tells the program that the chain has unsaved words.
  b.Table.slot(1)->chain.append("new");
  b.Table.slot(1)->brain.changed();
  b.Tcp.RaiseClosed();
  b.Z.chainFiles().waitForJobs();
  // The slot is named #a after the file's first line but is not the channel #a. Writing it to the
  // channel's autosave file would replace a chain that is not its own.
  QVERIFY(!QFileInfo::exists(m_dir->path() + "/chains/irc.test/#a.zbt"));
  QCOMPARE(FilesIn(m_dir->path() + "/recovery").size(), 1);
  // The user's file is not written over unasked either.
  QCOMPARE(ReadAll(file), QByteArray("#a\n.,2,\nold,\n"));
}

void TestAutosave::manualSaveRefreshesTheAutosaveFile() {
  // The Save button clears the unsaved mark, so the autosave file must hold
  // the words too, or a rejoin would continue an older chain.
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Say("#a", "goats eat grass")});
  const QString mine = m_dir->path() + "/mine.zbt";
  b.Files.Answer = mine;
  b.Files_().saveCurrentChain();
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(ReadAll(mine), b.ChainOf("#a"));
  // The PART has no unsaved words to write, so the rejoin depends on what the button's save left
  // in the autosave file.
  b.Receive({Part("#a"), Join("#a")});
  QCOMPARE(b.ChainOf("#a"), ReadAll(mine));
}

void TestAutosave::offerRecoveryCopies() {
  const QString rec = m_dir->path() + "/recovery/";
  Write(rec + "a-20260101-000000.zbt", "#a\n.,2,\nalpha,\n");
  Write(rec + "b-20260101-000000.zbt", "#b\n.,2,\nbeta,\n");
  // Not a .zbt file, so it must be neither counted nor listed.
  Write(rec + "notes.txt", "not a chain");
  Bot b(m_dir->path());
  QSignalSpy found(&b.Files_(), &ChainFiles::recoveryCopiesFound);
  b.Files_().offerRecoveryCopies();
  QCOMPARE(found.size(), 1);
  // Full paths in the order of their names, as /recovery numbers them.
  QCOMPARE(found[0][0].toStringList(), (QStringList{rec + "a-20260101-000000.zbt", rec + "b-20260101-000000.zbt"}));
  QCOMPARE(b.PaneLines(), QStringList{"2 recovery copies of unsaved chains are waiting; /recovery lists them."});
  // Once only.
  b.Files_().offerRecoveryCopies();
  QCOMPARE(found.size(), 1);

  // Nothing waiting: neither a line nor a signal.
  QDir(rec).removeRecursively();
  // A new Bot, because the first has made its offer and would stay quiet whatever the folder
  // holds.
  Bot clean(m_dir->path());
  QSignalSpy none(&clean.Files_(), &ChainFiles::recoveryCopiesFound);
  clean.Files_().offerRecoveryCopies();
  QCOMPARE(none.size(), 0);
  QVERIFY(clean.Ui.ServerText.isEmpty());
}

// Follows three copies through one run: one loaded, one left alone, one deleted. The next start
// must offer the first two again.
void TestAutosave::recoveryCopyLoadKeepDelete() {
  const QString rec = m_dir->path() + "/recovery/";
  const QString a = rec + "a-20260101-000000.zbt";
  const QString c = rec + "c-20260101-000000.zbt";
  Write(a, "#a\n.,2,\nalpha,\n");
  Write(rec + "b-20260101-000000.zbt", "#b\n.,2,\nbeta,\n");
  Write(c, "#c\n.,2,\ngamma,\n");
  {
    Bot b(m_dir->path());
    b.Files_().offerRecoveryCopies();
    QVERIFY(b.Files_().loadRecoveryCopy(a));
    b.Z.chainFiles().waitForJobs();
    QCOMPARE(b.Ui.Channels, QStringList{"#a (file)"});
    QCOMPARE(b.ChainOf("#a"), QByteArray("#a\n.,2,\nalpha,\n"));
    QVERIFY(b.Ui.ServerText.contains("The recovery copy " + a +
                                     " was loaded (2 words); it is kept until the chain is saved."));
    // Its copy stays until the chain is saved somewhere: the chain is on
    // disk, and loading it twice would make two slots of one copy.
    QVERIFY(QFileInfo::exists(a));
    QVERIFY(!b.Table.slot(1)->brain.dirty());
    // Refused by its path, although the first load left the chain unchanged and the copy still in
    // place.
    QVERIFY(!b.Files_().loadRecoveryCopy(a));
    b.Z.chainFiles().waitForJobs();
    QCOMPARE(b.Table.count(), 1);
    QVERIFY(b.Ui.ServerText.contains("The recovery copy " + a + " is loaded already, as #a."));
    QVERIFY(b.Files_().deleteRecoveryCopy(c));
    QVERIFY(!QFileInfo::exists(c));
    QVERIFY(b.Ui.ServerText.contains("The recovery copy " + c + " was deleted."));
    // Never connected, so the program is ended without waiting for a server to close.
    b.Z.endWithoutServer();
  }
  // The one kept is offered again, and the loaded chain's own copy, once.
  Bot next(m_dir->path());
  const QStringList copies = next.Files_().recoveryCopies();
  // The loaded chain was not changed, so ending made no second copy of it. The list would
  // otherwise have a third entry.
  QCOMPARE(copies, (QStringList{a, rec + "b-20260101-000000.zbt"}));
  // The file went in the first run. Deleting it again returns false and says why, rather than
  // passing as done.
  QVERIFY(!next.Files_().deleteRecoveryCopy(c));
  QVERIFY(AnyLineStarts(next.PaneLines(), "Could not delete the recovery copy " + c + ": "));
}

// The rule behind the rows: when the program ends, the chain must be on disk somewhere. Unchanged,
// the old copy serves; changed, a new one joins it; saved, no copy is needed; and with its copy
// deleted, a new one is made even though the chain is as it was loaded.
void TestAutosave::loadedRecoveryCopyStaysUntilSaved_data() {
  QTest::addColumn<QString>("then");
  // The recovery folder once the program is over; "new" is a copy made at
  // the end.
  QTest::addColumn<QStringList>("left");
  QTest::newRow("window closed") << "close" << QStringList{"a-1.zbt"};
  QTest::newRow("ended without a server") << "end" << QStringList{"a-1.zbt"};
  QTest::newRow("changed, then window closed") << "forget" << QStringList{"a-1.zbt", "new"};
  QTest::newRow("saved with the Save button") << "button" << QStringList{};
  QTest::newRow("saved with /save FILE") << "/save" << QStringList{};
  QTest::newRow("its copy deleted") << "delete" << QStringList{"new"};
}

void TestAutosave::loadedRecoveryCopyStaysUntilSaved() {
  QFETCH(QString, then);
  QFETCH(QStringList, left);
  const QString rec = m_dir->path() + "/recovery/";
  const QString a = rec + "a-1.zbt";
  Write(a, "#a\n.,2,\nalpha,3,\nbeta,\n");
  const QString mine = m_dir->path() + "/mine.zbt";
  QByteArray last;
  {
    Bot b(m_dir->path());
    QVERIFY(b.Files_().loadRecoveryCopy(a));
    b.Files_().waitForJobs();
    QCOMPARE(b.Table.currentSlot(), 1);
    b.Ui.ServerText.clear();
    if (then == "forget") {
      // Changes the chain, so the copy on disk no longer matches it.
      b.Z.console().enter("/forget alpha");
    } else if (then == "button") {
      b.Files.Answer = mine;
      b.Files_().saveCurrentChain();
    } else if (then == "/save") {
      b.Z.console().enter("/save " + mine);
    } else if (then == "delete") {
      QVERIFY(b.Files_().deleteRecoveryCopy(a));
    }
    b.Files_().waitForJobs();
    if (then == "button" || then == "/save") {
      QCOMPARE(ReadAll(mine), b.ChainOf("#a"));
      QVERIFY2(b.Ui.ServerText.contains("The recovery copy " + a + " was removed: the chain is saved in " + mine + "."),
               qPrintable(b.Ui.ServerText));
    }
    // Taken before the end, since the chain is gone with the Bot. A copy made at the end has to
    // hold exactly this.
    last = b.ChainOf("#a");
    // Before connecting: the window's close, or a quit signal to the
    // program without one.
    if (then == "end")
      b.Z.endWithoutServer();
    else
      QVERIFY(b.Z.requestQuit());
  }
  QStringList files = FilesIn(rec);
  QCOMPARE(files.size(), left.size());
  // Files and expectations are compared by position. Copies come sorted by name, and "a-1" sorts
  // before the new one, whose date begins with 2, so "new" comes last in its row.
  for (int i = 0; i < left.size(); ++i) {
    if (left[i] != "new") {
      QCOMPARE(files[i], left[i]);
      continue;
    }
    // The channel's name without its #, then eight digits of date and six of time. The time is not
    // known beforehand, so the form is matched and the content compared.
    QVERIFY2(QRegularExpression("^a-\\d{8}-\\d{6}\\.zbt$").match(files[i]).hasMatch(), qPrintable(files[i]));
    QCOMPARE(ReadAll(rec + files[i]), last);
  }
  if (left.contains("a-1.zbt")) QCOMPARE(ReadAll(a), QByteArray("#a\n.,2,\nalpha,3,\nbeta,\n"));
  QVERIFY(!QDir(m_dir->path() + "/chains").exists() || FilesIn(m_dir->path() + "/chains").isEmpty());
}

void TestAutosave::recoveryCommand() {
  const QString rec = m_dir->path() + "/recovery/";
  Write(rec + "a-1.zbt", "#a\n.,2,\nalpha,\n");
  Write(rec + "b-1.zbt", "#b\n.,2,\nbeta,\n");
  Write(rec + "c-1.zbt", "#c\n.,2,\ngamma,\n");
  // Not connected: the commands work on files alone.
  Bot b(m_dir->path());
  b.Z.console().enter("/recovery");
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(b.PaneLines(), (QStringList{"Recovery copies of unsaved chains:", "  1. " + rec + "a-1.zbt",
                                       "  2. " + rec + "b-1.zbt", "  3. " + rec + "c-1.zbt",
                                       "/recovery load N|all, /recovery delete N|all; kept ones are offered again at "
                                       "the next start."}));
  b.Ui.ServerText.clear();
  b.Z.console().enter("/recovery load 2");
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(b.Ui.Channels, QStringList{"#b (file)"});
  // Loaded, the copy stays until the chain is saved.
  QCOMPARE(FilesIn(rec), (QStringList{"a-1.zbt", "b-1.zbt", "c-1.zbt"}));
  // A number past the end, a word that is no number and an unknown subcommand: each gets its
  // answer, and the count below shows that none of them deleted anything.
  b.Z.console().enter("/recovery delete 9");
  b.Z.chainFiles().waitForJobs();
  b.Z.console().enter("/recovery delete x");
  b.Z.chainFiles().waitForJobs();
  b.Z.console().enter("/recovery frobnicate");
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(FilesIn(rec).size(), 3);
  QVERIFY(b.Ui.ServerText.contains("There is no recovery copy \"9\"; /recovery lists them."));
  QVERIFY(b.Ui.ServerText.contains("There is no recovery copy \"x\"; /recovery lists them."));
  QVERIFY(b.Ui.ServerText.contains("Use /recovery, /recovery load N|all or /recovery delete N|all."));
  // Takes in the copy whose chain is still loaded; being loaded does not protect it.
  b.Z.console().enter("/recovery delete all");
  b.Z.chainFiles().waitForJobs();
  QVERIFY(FilesIn(rec).isEmpty());
  b.Ui.ServerText.clear();
  // Commands ignore letter case.
  b.Z.console().enter("/RECOVERY");
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(b.PaneLines(), QStringList{"There are no recovery copies."});
}

void TestAutosave::saveCommand() {
  QTemporaryDir home;
  // "~" in a file name stands for the home folder, so HOME is pointed at a temporary one to keep
  // the test out of the real one. The old value is put back at the end, because the environment
  // belongs to the whole process.
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Say("#a", "goats eat grass")});
  b.Ui.ServerText.clear();
  b.Z.console().enter("/save");
  b.Z.chainFiles().waitForJobs();
  const QString autosaved = m_dir->path() + "/chains/irc.test/#a.zbt";
  QCOMPARE(ReadAll(autosaved), b.ChainOf("#a"));
  QCOMPARE(b.PaneLines(), QStringList{"The chain of #a (4 words) was saved to " + autosaved});

  b.Ui.ServerText.clear();
  // The blank belongs to the file name: all that follows the command is one path, without quotes.
  b.Z.console().enter("/save ~/my chains.zbt");
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(ReadAll(home.path() + "/my chains.zbt"), b.ChainOf("#a"));
  QCOMPARE(b.PaneLines(), QStringList{"The chain of #a (4 words) was saved to " + home.path() + "/my chains.zbt"});

  b.Ui.ServerText.clear();
  // A folder cannot be opened for writing, whoever runs the test, so the save has to fail. The
  // text after the path is the system's and is not compared.
  b.Z.console().enter("/save " + home.path());  // a folder
  b.Z.chainFiles().waitForJobs();
  QVERIFY(AnyLineStarts(b.PaneLines(), "Could not save the chain to " + home.path() + ": "));

  // Disconnected, the chain is still there to save; a loaded file has no
  // autosave file.
  b.Z.disconnectFromServer();
  b.Z.chainFiles().waitForJobs();
  b.Tcp.RaiseClosed();
  b.Z.chainFiles().waitForJobs();
  b.Files.Answer = home.path() + "/my chains.zbt";
  b.Files_().loadChainFile();
  b.Z.chainFiles().waitForJobs();
  b.Ui.ServerText.clear();
  b.Z.console().enter("/save");
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(b.PaneLines(), QStringList{"#a has no autosave file; name one: /save FILE"});
  // With a name given, a loaded file's chain can be saved as well; only the plain /save needs an
  // autosave file.
  b.Z.console().enter("/save ~/copy.zbt");
  b.Z.chainFiles().waitForJobs();
  QVERIFY(QFileInfo::exists(home.path() + "/copy.zbt"));
  qputenv("HOME", oldHome);
}

void TestAutosave::loadCommand_data() {
  QTest::addColumn<QString>("before");  // what the current slot's chain went through
  QTest::addColumn<bool>("copied");     // the old chain goes to a recovery copy
  QTest::newRow("channel, unsaved words") << "learned" << true;
  // Its own file is written over with the new chain by the next autosave.
  QTest::newRow("channel, words in its own file") << "autosaved" << true;
  QTest::newRow("channel, no words") << "empty" << false;
  QTest::newRow("loaded file, unchanged") << "file" << false;
  QTest::newRow("loaded file, changed") << "file changed" << true;
}

// /load puts another file's words in the current slot, so the old chain must be kept first if it
// could be lost. Each row brings the old chain into one state, and the case then follows both
// chains: the new one through a rejoin, the old one back from its copy.
void TestAutosave::loadCommand() {
  QFETCH(QString, before);
  QFETCH(bool, copied);
  const QString other = m_dir->path() + "/other.zbt";
  // The first line names #x, but the slot keeps its own name, so the expected bytes differ from
  // this file in that line.
  Write(other, "#x\n.,2,\nsheep,3,\nbleat,\n");
  const bool file = before.startsWith("file");
  const QString name = file ? "#m" : "#a";
  Bot b(m_dir->path());
  if (file) {
    const QString mine = m_dir->path() + "/mine.zbt";
    Write(mine, "#m\n.,2,\ngoats,3,\neat,4,\ngrass,\n");
    b.Files.Answer = mine;
    b.Files_().loadChainFile();
    b.Files_().waitForJobs();
    // Makes the chain differ from mine.zbt, which then no longer serves as its copy.
    if (before == "file changed") b.Z.console().enter("/forget grass");
  } else {
    b.Connect();
    b.Receive({Join("#a")});
    if (before != "empty") b.Receive({Say("#a", "goats eat grass")});
    if (before == "autosaved") {
      b.Z.console().enter("/save");
      b.Files_().waitForJobs();
      QVERIFY(!b.Table.slot(1)->brain.dirty());
    }
  }
  QCOMPARE(b.Table.currentSlot(), 1);
  const QByteArray old = b.ChainOf(name);
  const QByteArray loaded = name.toUtf8() + "\n.,2,\nsheep,3,\nbleat,\n";
  b.Ui.ServerText.clear();
  b.Z.console().enter("/load " + other);
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(b.ChainOf(name), loaded);
  QCOMPARE(b.PaneLines().last(), "The chain of " + name + " was replaced by " + other + " (3 words).");
  // The old chain is in a copy the server pane names.
  const QStringList copies = b.Files_().recoveryCopies();
  QCOMPARE(copies.size(), copied ? 1 : 0);
  // The line about the copy comes before the one about the replacement, so the old chain is on
  // disk before the new one takes its place.
  QCOMPARE(b.PaneLines().size(), copied ? 2 : 1);
  if (copied) {
    QCOMPARE(ReadAll(copies[0]), old);
    QCOMPARE(b.PaneLines()[0], "The old chain of " + name + " was kept in " + copies[0] + " (/recovery lists it)");
  }
  if (!file) {
    // The name stays the channel's, and the new chain goes to its autosave
    // file when the channel is left.
    QCOMPARE(b.Ui.Channels, QStringList{"#a"});
    // The rejoin can find these words only in the autosave file, so the loaded chain was written
    // there on leaving.
    b.Receive({Part("#a")});
    b.Receive({Join("#a")});
    QCOMPARE(b.ChainOf("#a"), loaded);
  }
  if (copied) {
    // And the old one comes back from its copy.
    b.Z.console().enter("/recovery load 1");
    b.Z.chainFiles().waitForJobs();
    QCOMPARE(b.Ui.Channels.last(), name + " (file)");
    // The channel and the loaded copy have the same name here, so looking the slot up by name
    // could find the wrong one. The newest slot has the highest number, which is the count.
    QCOMPARE(chainFileBytes(name, b.Table.slot(b.Table.count())->chain), old);
  }

  b.Z.console().enter("/load");
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(b.PaneLines().last(), QString("Name the chain file to load: /load FILE"));
}

// The file has to be read and accepted before anything is given up, so a failed load leaves the
// chain, its unsaved mark and the disk as they were, and makes no needless copy.
void TestAutosave::loadCommandRefusedFileKeepsChain() {
  Bot b(m_dir->path());
  b.Connect();
  b.Receive({Join("#a"), Say("#a", "goats eat grass")});
  const QByteArray old = b.ChainOf("#a");
  const QString missing = m_dir->path() + "/missing.zbt";
  b.Ui.ServerText.clear();
  b.Z.console().enter("/load " + missing);
  b.Z.chainFiles().waitForJobs();
  QCOMPARE(b.ChainOf("#a"), old);
  QVERIFY(b.Table.slot(1)->brain.dirty());
  QCOMPARE(b.PaneLines().size(), 1);
  QVERIFY2(b.PaneLines()[0].startsWith("Could not load the chain file " + missing + ": "), qPrintable(b.Ui.ServerText));
  QVERIFY(b.PaneLines()[0].endsWith("; the chain of #a is left as it was."));
  // Nothing was written for it either.
  QVERIFY(!QFileInfo::exists(m_dir->path() + "/chains/irc.test/#a.zbt"));

  b.Receive({Part("#a")});
  b.Ui.ServerText.clear();
  b.Z.console().enter("/load " + missing);
  b.Z.chainFiles().waitForJobs();
  // The answer is about the missing slot and not the missing file, so the slot is looked for
  // first.
  QCOMPARE(b.PaneLines(), QStringList{"Not in a channel; there is no chain to load."});
}

QTEST_GUILESS_MAIN(TestAutosave)
#include "tst_autosave.moc"
