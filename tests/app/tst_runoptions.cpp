/*
 * Checks how a command line becomes a RunOptions and how that is then laid over stored Settings.
 * The table-driven tests hand argument lists to parseRunOptions through Parse and compare the
 * result, flattened to one text by Describe, or the error line. The later tests pass the parsed
 * options on to applyRunOptions, over a FakeSettingsStore or a real ini file, and read the outcome
 * back through Settings. Parsing comes first and reports through an error string, which is empty
 * when the line was accepted. Each test builds its own store and temporary folder, so no test
 * relies on another having run.
 */
#include "app/RunOptions.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name without that ending. That one then runs once per row, so the two names
// must be changed together.
class TestRunOptions : public QObject {
  Q_OBJECT

 private slots:
  void goodLines_data();
  void goodLines();
  void badLines_data();
  void badLines();
  void pathsBecomeAbsolute();
  void writtenToTheSettings();
  void onlyWhatWasGivenChanges();
  void certificatesAndMechanismWritten();
  void aloneWhenTheSettingsCannotBeRead();
};

namespace {

// The options as one comparable text.
QString Describe(const RunOptions& o) {
  // The parts come in this fixed order, whatever the order on the command line, so the wanted
  // texts in the tables must follow it. The file and folder paths are left out here; tests of
  // their own look at those.
  QStringList parts;
  if (o.headless) parts << "headless";
  if (o.help) parts << "help";
  if (o.version) parts << "version";
  // The test is whether a value was given, not whether it is empty: an option given as empty still
  // shows up, as "server=" would.
  if (o.server) parts << "server=" + *o.server;
  if (o.port) parts << "port=" + QString::number(*o.port);
  if (o.tls) parts << "tls";
  if (o.nick) parts << "nick=" + *o.nick;
  // Joined with a bar and not a comma, so that a list the parser failed to split shows: "#a,#b"
  // kept whole reads differently from "#a|#b".
  if (!o.join.isEmpty()) parts << "join=" + o.join.join('|');
  if (!o.listen.isEmpty()) parts << "listen=" + o.listen.join('|');
  if (!o.participate.isEmpty()) parts << "participate=" + o.participate.join('|');
  if (o.percent) parts << "percent=" + QString::number(*o.percent);
  if (o.saslUser) parts << "sasl-user=" + *o.saslUser;
  if (o.tlsFingerprint) parts << "tls-fingerprint=" + *o.tlsFingerprint;
  if (o.saslMechanism) parts << "sasl-mechanism=" + *o.saslMechanism;
  if (o.windowSystemOptions) parts << "qt";
  return parts.join(' ');
}

// The parser expects the program's name as the first entry, as in argv, so one is put before the
// arguments under test.
RunOptions Parse(const QStringList& args, QString* error) {
  return parseRunOptions(QStringList{"zibbet"} + args, error);
}

}  // namespace

// Each row pairs a command line with the text Describe must give for it. An option missing from
// that text must have stayed unset, so a row also proves that nothing else was switched on.
void TestRunOptions::goodLines_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("want");

  QTest::newRow("nothing") << QStringList{} << "";
  QTest::newRow("headless alone") << QStringList{"--headless"} << "headless";
  // A plain switch may be repeated, here under both its spellings, while a second --nick is
  // refused in badLines.
  QTest::newRow("help, long and short") << QStringList{"--help", "-h"} << "help";
  QTest::newRow("version") << QStringList{"--version"} << "version";
  QTest::newRow("the server fields") << QStringList{"--server", "irc.example.org", "--port", "6697",
                                                    "--tls",    "--nick",          "Bot_1"}
                                     << "server=irc.example.org port=6697 tls nick=Bot_1";
  // Port 1 is the lowest one accepted; the next row takes the highest, and badLines has 0 and
  // 65536 just outside.
  QTest::newRow("values after =") << QStringList{"--server=127.0.0.1", "--port=1"} << "server=127.0.0.1 port=1";
  QTest::newRow("highest port") << QStringList{"--port", "65535"} << "port=65535";
  // Order is kept within each list, and #a may stand in two of them: repeats are not dropped here
  // but when the options are applied.
  QTest::newRow("channel lists split at commas")
      << QStringList{"--join", "#a,#b", "--listen", "&c", "--participate", "#d,#a"}
      << "join=#a|#b listen=&c participate=#d|#a";
  // Zero is a real value and must not be taken for "no percent given", hence a row for it beside
  // the one for 100.
  QTest::newRow("percent with participate, both ends")
      << QStringList{"--participate", "#a", "--percent", "0"} << "participate=#a percent=0";
  QTest::newRow("percent 100") << QStringList{"--participate", "#a", "--percent", "100"}
                               << "participate=#a percent=100";
  QTest::newRow("sasl user") << QStringList{"--sasl-user", "zib"} << "sasl-user=zib";
  // The 64 digits make 32 bytes: the first pair is 0F, the other 31 are aa. The wanted form is
  // upper case with colons between pairs, so 0F followed by 31 times ":AA".
  const QString hex = QString(64, 'a').replace(0, 2, "0F");
  QTest::newRow("fingerprint without colons, kept as openssl prints it")
      << QStringList{"--tls-fingerprint", hex} << "tls-fingerprint=0F" + QString(":AA").repeated(31);
  // Empty differs from absent: the option counts as given, with an empty value, which shows as
  // "tls-fingerprint=" with nothing after it.
  QTest::newRow("empty fingerprint forgets the pin") << QStringList{"--tls-fingerprint="} << "tls-fingerprint=";
  // Names are brought to one spelling while parsing: the mechanisms to upper case, but auto to
  // lower case, as the next row shows.
  QTest::newRow("sasl mechanism in any letter case")
      << QStringList{"--sasl-mechanism", "scram-sha-256"} << "sasl-mechanism=SCRAM-SHA-256";
  QTest::newRow("sasl mechanism auto") << QStringList{"--sasl-mechanism=AUTO"} << "sasl-mechanism=auto";
  // -platform and -style bring a value each and -reverse has none. The parser has to know which is
  // which, or "offscreen" and "fusion" would be refused as stray arguments.
  QTest::newRow("Qt's window options are let through")
      << QStringList{"-platform", "offscreen", "-style", "fusion", "-reverse", "--nick", "Z"} << "nick=Z qt";
  QTest::newRow("one dash works as two") << QStringList{"-headless", "-nick", "Z"} << "headless nick=Z";
}

void TestRunOptions::goodLines() {
  QFETCH(QStringList, args);
  QFETCH(QString, want);
  // Starts out filled, so the first check fails if parseRunOptions leaves the text alone on
  // success: it has to clear it.
  QString error = "untouched";
  const RunOptions o = Parse(args, &error);
  QCOMPARE(error, QString());
  QCOMPARE(Describe(o), want);
}

// Both columns are looked for as parts of the error line, so the rest of the wording may change
// without touching the table.
void TestRunOptions::badLines_data() {
  QTest::addColumn<QStringList>("args");
  // The option the one line must name, and a word of why.
  QTest::addColumn<QString>("names");
  QTest::addColumn<QString>("why");

  // Accepted in goodLines, refused here: with --headless there is no window that the option could
  // act on.
  QTest::newRow("Qt's window option without a window") << QStringList{"--headless", "-platform", "xcb"} << "-platform"
                                                       << "--headless opens none";
  QTest::newRow("unknown option") << QStringList{"--colour"} << "colour"
                                  << "Unknown";
  // The line end is quoted as the four characters \x0a, which keeps the message on one line even
  // though the argument was not.
  QTest::newRow("unknown option with a line end") << QStringList{"--a\nb"} << "a\\x0ab"
                                                  << "Unknown";
  QTest::newRow("value missing") << QStringList{"--server"} << "server"
                                 << "value";
  QTest::newRow("stray argument") << QStringList{"irc.example.org"} << "irc.example.org"
                                  << "unexpected";
  QTest::newRow("port zero") << QStringList{"--port", "0"} << "--port"
                             << "1 to 65535";
  QTest::newRow("port too high") << QStringList{"--port", "65536"} << "--port"
                                 << "1 to 65535";
  QTest::newRow("port not a number") << QStringList{"--port", "66x"} << "--port"
                                     << "1 to 65535";
  // The = ties -1 to --port, so it is judged as a port number and not as an option of its own.
  QTest::newRow("port negative") << QStringList{"--port=-1"} << "--port"
                                 << "1 to 65535";
  QTest::newRow("server with a blank") << QStringList{"--server", "irc.x.org QUIT"} << "--server"
                                       << "host";
  QTest::newRow("server empty") << QStringList{"--server", ""} << "--server"
                                << "host";
  // In IRC a line end finishes a command, so whatever follows it would reach the server as a
  // command of its own. The rows with a line end in a nick or a channel guard the same rule.
  QTest::newRow("server with a line end") << QStringList{"--server", "a\r\nQUIT"} << "--server"
                                          << "host";
  QTest::newRow("nick with a blank") << QStringList{"--nick", "a b"} << "--nick"
                                     << "nickname";
  // Digits may stand later in a nickname, as in the Bot_1 of goodLines, but not first.
  QTest::newRow("nick starting with a digit") << QStringList{"--nick", "1bot"} << "--nick"
                                              << "nickname";
  QTest::newRow("nick like a channel") << QStringList{"--nick", "#bot"} << "--nick"
                                       << "nickname";
  QTest::newRow("nick with a line end") << QStringList{"--nick", "bot\nQUIT"} << "--nick"
                                        << "nickname";
  QTest::newRow("channel without a mark") << QStringList{"--join", "goats"} << "--join"
                                          << "channel name";
  QTest::newRow("mark alone") << QStringList{"--join", "#"} << "--join"
                              << "channel name";
  // Splitting at the commas gives "#a", "" and "#b"; the empty entry makes the whole option fail
  // and is not skipped.
  QTest::newRow("empty entry in a list") << QStringList{"--listen", "#a,,#b"} << "--listen"
                                         << "channel name";
  QTest::newRow("channel with a blank") << QStringList{"--participate", "#a b"} << "--participate"
                                        << "channel name";
  QTest::newRow("channel with a line end") << QStringList{"--join", "#a\r\nQUIT"} << "--join"
                                           << "channel name";
  QTest::newRow("percent above 100") << QStringList{"--participate", "#a", "--percent", "101"} << "--percent"
                                     << "0 to 100";
  QTest::newRow("percent not whole") << QStringList{"--participate", "#a", "--percent", "5.5"} << "--percent"
                                     << "0 to 100";
  // The percent is stored with the channels named by --participate, so without them there is
  // nothing it could apply to.
  QTest::newRow("percent without participate") << QStringList{"--percent", "50"} << "--percent"
                                               << "--participate";
  QTest::newRow("option given twice") << QStringList{"--nick", "a", "--nick", "b"} << "--nick"
                                      << "more than once";
  QTest::newRow("password file missing") << QStringList{"--sasl-password-file", "/nonexistent/zibbet-pw"}
                                         << "--sasl-password-file"
                                         << "readable file";
  // The path exists, but it is a folder: being there is not enough, it has to be a file.
  QTest::newRow("password file a folder") << QStringList{"--sasl-password-file", "/"} << "--sasl-password-file"
                                          << "readable file";
  // This row and the two on open keys further down need a regular file at /etc/hostname on the
  // machine running the tests.
  QTest::newRow("data dir a file") << QStringList{"--data-dir", "/etc/hostname"} << "--data-dir"
                                   << "not a folder";
  QTest::newRow("sasl user with a blank") << QStringList{"--sasl-user", "a b"} << "--sasl-user"
                                          << "account";
  // SHA-1 has 20 bytes, thus 40 hex digits, where SHA-256 has 32 bytes and 64 digits. The next row
  // has the right length but a letter that is no hex digit, so each rule is tried alone.
  QTest::newRow("fingerprint of SHA-1 length")
      << QStringList{"--tls-fingerprint", QString(40, 'a')} << "--tls-fingerprint"
      << "no SHA-256 fingerprint";
  QTest::newRow("fingerprint not hex") << QStringList{"--tls-fingerprint", QString(64, 'g')} << "--tls-fingerprint"
                                       << "no SHA-256 fingerprint";
  // The message lists every mechanism that is taken, so adding one changes this text and the
  // matching note in the settings tests.
  QTest::newRow("unknown sasl mechanism") << QStringList{"--sasl-mechanism", "rot13"} << "--sasl-mechanism"
                                          << "not auto, PLAIN, EXTERNAL, SCRAM-SHA-256, ECDSA-NIST256P-CHALLENGE";
  // An empty mechanism is refused here, unlike an empty fingerprint, and unlike the settings file,
  // where empty stands for none.
  QTest::newRow("sasl mechanism empty") << QStringList{"--sasl-mechanism", ""} << "--sasl-mechanism"
                                        << "not auto";
  QTest::newRow("certificate missing") << QStringList{"--tls-cert", "/nonexistent/zibbet.pem"} << "--tls-cert"
                                       << "readable file";
  // /etc/hostname is readable by all, as no private key may be.
  QTest::newRow("tls key open to others") << QStringList{"--tls-key", "/etc/hostname"} << "--tls-key"
                                          << "the private key file /etc/hostname is open to others";
  QTest::newRow("sasl key open to others") << QStringList{"--sasl-key", "/etc/hostname"} << "--sasl-key"
                                           << "chmod 600";
}

void TestRunOptions::badLines() {
  QFETCH(QStringList, args);
  QFETCH(QString, names);
  QFETCH(QString, why);
  // Left empty at the start: a line wrongly accepted then fails at the first check, since no name
  // can be found in an empty error.
  QString error;
  const RunOptions o = Parse(args, &error);
  QVERIFY2(error.contains(names), qPrintable(error));
  QVERIFY2(error.contains(why), qPrintable(error));
  QVERIFY2(!error.contains('\n'), qPrintable(error));
  // Nothing of a refused line is carried out.
  QCOMPARE(Describe(o), QString());
}

void TestRunOptions::pathsBecomeAbsolute() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QFile pw(dir.filePath("pw"));
  QVERIFY(pw.open(QIODevice::WriteOnly));
  pw.write("secret\n");
  pw.close();
  // The working folder belongs to the whole process. It is put back right after parsing and before
  // the checks, because a failed check returns from the test at once.
  const QString before = QDir::currentPath();
  QVERIFY(QDir::setCurrent(dir.path()));
  QString error;
  // The "./" and the trailing slash must be gone as well: "bots/./one/" becomes the folder's path
  // plus "bots/one".
  const RunOptions o = Parse({"--sasl-password-file", "pw", "--data-dir", "bots/./one/"}, &error);
  QDir::setCurrent(before);
  QCOMPARE(error, QString());
  QCOMPARE(o.saslPasswordFile.value_or(QString()), QDir(dir.path()).absoluteFilePath("pw"));
  // A folder not there yet is fine: the program makes it.
  QCOMPARE(o.dataDir, QDir(dir.path()).absoluteFilePath("bots/one"));
}

void TestRunOptions::writtenToTheSettings() {
  QTemporaryDir dir;
  QFile pw(dir.filePath("pw"));
  QVERIFY(pw.open(QIODevice::WriteOnly));
  // The text to search for at the end of the test, where no stored value may contain it.
  pw.write("hunter2\n");
  pw.close();
  QString error;
  const RunOptions o = Parse({"--server",
                              "127.0.0.1",
                              "--port",
                              "6670",
                              "--tls",
                              "--nick",
                              "Bot",
                              "--join",
                              "#a,#b",
                              "--listen",
                              "#l",
                              "--participate",
                              "#p,#A",
                              "--percent",
                              "40",
                              "--sasl-user",
                              "acc",
                              "--sasl-password-file",
                              dir.filePath("pw"),
                              "--tls-fingerprint",
                              QString(64, 'b')},
                             &error);
  QCOMPARE(error, QString());
  FakeSettingsStore store;
  Settings s(store);
  // Remembered before the options are applied, to show that --join adds to the list and does not
  // replace it.
  s.addChannel("#old");
  applyRunOptions(o, s);

  const ServerPrefs p = s.server();
  QCOMPARE(p.host, "127.0.0.1");
  QCOMPARE(p.port, 6670);
  QVERIFY(p.tls);
  QCOMPARE(p.nick, "Bot");
  QCOMPARE(p.saslUser, "acc");
  // A login without a mechanism is left to what the server offers.
  QCOMPARE(p.saslMechanism, "auto");
  QCOMPARE(p.saslPasswordFile, dir.filePath("pw"));
  QCOMPARE(p.tlsFingerprint, "BB" + QString(":BB").repeated(31));
  // Joined as well as remembered ones, each once, letter case folded.
  QCOMPARE(s.channels(), (QStringList{"#old", "#a", "#b", "#l", "#p"}));
  // Each list option leaves its own mark: #l came with --listen, so listen is on, while
  // participate stays unset and reads as empty.
  QCOMPARE(s.channelOption("#l", "listen"), "on");
  QCOMPARE(s.channelOption("#l", "participate"), "");
  QCOMPARE(s.channelOption("#p", "participate"), "on");
  QCOMPARE(s.channelOption("#p", "percent"), "40");
  // --participate named #A, which folds to the #a of --join: no second channel appears, and #a
  // gets the switch and the 40 percent. #b was merely joined and gets neither.
  QCOMPARE(s.channelOption("#a", "participate"), "on");
  QCOMPARE(s.channelOption("#a", "percent"), "40");
  QCOMPARE(s.channelOption("#b", "participate"), "");
  // The path is remembered, never what the file holds.
  for (const QVariant& v : std::as_const(store.Values)) QVERIFY(!v.toString().contains("hunter2"));
}

void TestRunOptions::certificatesAndMechanismWritten() {
  QTemporaryDir dir;
  for (const char* name : {"c.pem", "c.key", "e.key"}) {
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Owner-only access, because a key file open to others is refused. The files are empty and
    // still accepted, so parsing does not look at what they hold.
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  }
  QString error;
  const RunOptions o = Parse({"--tls-cert", dir.filePath("c.pem"), "--tls-key", dir.filePath("c.key"), "--sasl-key",
                              dir.filePath("e.key"), "--sasl-mechanism", "ecdsa-nist256p-challenge"},
                             &error);
  QCOMPARE(error, QString());
  FakeSettingsStore store;
  Settings s(store);
  applyRunOptions(o, s);
  ServerPrefs p = s.server();
  QCOMPARE(p.clientCertFile, dir.filePath("c.pem"));
  QCOMPARE(p.clientKeyFile, dir.filePath("c.key"));
  QCOMPARE(p.saslKeyFile, dir.filePath("e.key"));
  QCOMPARE(p.saslMechanism, "ECDSA-NIST256P-CHALLENGE");
  // A mechanism chosen before stays when only the account changes.
  applyRunOptions(Parse({"--sasl-user", "acc"}, &error), s);
  // Compare writtenToTheSettings, where the same option with no mechanism stored before gives
  // "auto".
  QCOMPARE(s.server().saslMechanism, "ECDSA-NIST256P-CHALLENGE");
  QCOMPARE(s.server().saslUser, "acc");
}

void TestRunOptions::onlyWhatWasGivenChanges() {
  FakeSettingsStore store;
  Settings s(store);
  ServerPrefs p;
  p.host = "irc.example.org";
  p.port = 6697;
  p.tls = true;
  p.nick = "Kept";
  p.saslMechanism = "EXTERNAL";
  s.setServer(p);
  // setServer has just written the starting values; forgetting those writes leaves the list to
  // what applyRunOptions does.
  store.Writes.clear();

  QString error;
  applyRunOptions(Parse({"--headless"}, &error), s);
  // --headless concerns this run and is no setting, so the store is not written at all, not even
  // with unchanged values.
  QCOMPARE(store.Writes, QStringList{});

  // No --tls is no "TLS off"; a mechanism chosen before stays.
  applyRunOptions(Parse({"--port", "7000", "--sasl-user", "acc"}, &error), s);
  // A copy of the old values with the two given fields changed; comparing the whole struct catches
  // any other field that moved.
  ServerPrefs want = p;
  want.port = 7000;
  want.saslUser = "acc";
  QCOMPARE(s.server(), want);
}

// A settings file that cannot be read leaves the command line's options and
// the defaults: nothing of the file is taken, and nothing is written over it.
void TestRunOptions::aloneWhenTheSettingsCannotBeRead() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zibbet.ini");
  // The first lines are good settings that would be taken if the file were read leniently. The
  // broken bytes after them must spoil the file as a whole.
  QByteArray bytes = "[server]\nhost=irc.mine.example\nnick=Mine\n[join]\nchannels=#mine\n";
  // Half a UTF-8 sequence at each place: no text, so no settings.
  for (int i = 0; i < 1000; ++i) bytes += "\xc3=";
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  QString error;
  const RunOptions o =
      Parse({"--nick", "Given", "--join", "#given", "--percent", "20", "--participate", "#given"}, &error);
  QCOMPARE(error, QString());
  {
    // The store goes out of scope before the file is read again, so a write made as it is
    // destroyed would be noticed too.
    IniSettingsStore store(path);
    Settings s(store);
    applyRunOptions(o, s);
    const ServerPrefs p = s.server();
    QCOMPARE(p.nick, "Given");
    // Compared with a fresh ServerPrefs: the host was not on the command line, so it must be the
    // default and not the one in the file.
    QCOMPARE(p.host, ServerPrefs().host);
    QCOMPARE(s.channels(), QStringList{"#given"});
    QCOMPARE(s.channelOption("#given", "percent"), "20");
  }
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), bytes);
}

// Runs on a core application without a display. Including the moc output below is needed because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestRunOptions)
#include "tst_runoptions.moc"
