/*
 * Tests parseLine(), which takes one received IRC line without its line end and splits it into
 * tags, source, command, target and parameters. Its central rule is that a prefix without a "!"
 * marks a server line, whose first parameter is moved out of params into target; on other lines it
 * stays in params. The tables give a line and the fields expected from it, and fields() parses
 * each of its rows a second time with tags in front to show that they change nothing else. The
 * last table is read from a text file below the folder named in ZIBBET_TEST_SOURCE_DIR, so that
 * variable must be set.
 */
#include "irc/IrcMessage.h"

#include <QFile>
#include <QTest>

class TestIrcMessage : public QObject {
  Q_OBJECT

 private slots:
  void fields_data();
  void fields();
  void emptyRecords_data();
  void emptyRecords();
  void keepsEveryParameter();
  void tags_data();
  void tags();
  void addressedNickIsTheTarget_data();
  void addressedNickIsTheTarget();
  void receivedLines_data();
  void receivedLines();
};

// Columns: line, FromServer, SrcNick, SrcUser, SrcHost, Numeric, Command, Params.
void TestIrcMessage::fields_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("fromServer");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("numeric");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QStringList>("params");

  QTest::newRow("channel message") << ":alice!al@home PRIVMSG #chat :hi there" << false << "alice"
                                   << "al"
                                   << "home" << 0 << "PRIVMSG" << QStringList{"#chat", "hi there"};
  // The word "bot" names the receiver and is not counted as a parameter, so params starts with the
  // text.
  QTest::newRow("numeric reply drops our nick") << ":srv 372 bot :- Welcome" << true << ""
                                                << ""
                                                << "" << 372 << "372" << QStringList{"- Welcome"};
  // With no prefix there is no sender to judge by, so fromServer is false even though only a
  // server sends this line.
  QTest::newRow("ping without prefix") << "PING :srv" << false << ""
                                       << ""
                                       << "" << 0 << "PING" << QStringList{"srv"};
  // The blank at the end belongs to the trailing text. Code that splits the names has to expect an
  // empty last piece.
  QTest::newRow("names reply ending in a blank") << ":srv 353 bot = #chat :@alice carol " << true << ""
                                                 << ""
                                                 << "" << 353 << "353" << QStringList{"=", "#chat", "@alice carol "};
  // A colon starts the trailing text only at the beginning of a word, so "a:b" is an ordinary
  // parameter and "c" is still read after it.
  QTest::newRow("colon inside a middle parameter is data") << "PRIVMSG #x a:b c" << false << ""
                                                           << ""
                                                           << "" << 0 << "PRIVMSG" << QStringList{"#x", "a:b", "c"};
  // The prefix ends at the first blank and not at a colon, which keeps the address whole; the
  // colon in "hi:" is likewise just text.
  QTest::newRow("IPv6 host") << ":bob!b@2001:db8::1 PRIVMSG #c :hi: there" << false << "bob"
                             << "b"
                             << "2001:db8::1" << 0 << "PRIVMSG" << QStringList{"#c", "hi: there"};
  // The numeric is the number 5, while command keeps the three digits as received.
  QTest::newRow("server tokens with colons")
      << ":srv 005 bot CHANLIMIT=#:20 PREFIX=(ov)@+ :are supported" << true << ""
      << ""
      << "" << 5 << "005" << QStringList{"CHANLIMIT=#:20", "PREFIX=(ov)@+", "are supported"};
  QTest::newRow("mode parameter with a colon") << ":op!o@h MODE #c +jo 3:5 bob" << false << "op"
                                               << "o"
                                               << "h" << 0 << "MODE" << QStringList{"#c", "+jo", "3:5", "bob"};
  QTest::newRow("several blanks part two words") << "PRIVMSG #x  y" << false << ""
                                                 << ""
                                                 << "" << 0 << "PRIVMSG" << QStringList{"#x", "y"};
  // The list holds one empty string, which is not the same as an empty list: the sender did give a
  // parameter.
  QTest::newRow("a colon alone is an empty last parameter") << "PING :" << false << ""
                                                            << ""
                                                            << "" << 0 << "PING" << QStringList{""};
  // Only a leading colon introduces a prefix; without it "a!b" is a parameter like any other.
  QTest::newRow("a bang without the leading colon is no prefix") << "PING a!b" << false << ""
                                                                 << ""
                                                                 << "" << 0 << "PING" << QStringList{"a!b"};
  QTest::newRow("user line without parameters") << ":alice!al@home QUIT" << false << "alice"
                                                << "al"
                                                << "home" << 0 << "QUIT" << QStringList{};
  // The receiver is taken out for words as well as for numerics; what decides is the server
  // prefix, not the kind of command.
  QTest::newRow("server line with a word for numeric") << ":srv NOTICE bot :hello" << true << ""
                                                       << ""
                                                       << "" << 0 << "NOTICE" << QStringList{"hello"};
  QTest::newRow("two blanks after a server prefix") << ":srv  372 bot :x" << true << ""
                                                    << ""
                                                    << "" << 372 << "372" << QStringList{"x"};
  // All the colons at the start are skipped, so the nick is "alice" and not ":alice".
  QTest::newRow("several leading colons are skipped") << "::alice!al@home PRIVMSG #x :y" << false << "alice"
                                                      << "al"
                                                      << "home" << 0 << "PRIVMSG" << QStringList{"#x", "y"};
  QTest::newRow("blanks and colons stay in the trailing text") << "PRIVMSG #x :a : b" << false << ""
                                                               << ""
                                                               << "" << 0 << "PRIVMSG" << QStringList{"#x", "a : b"};
  // The "!" is in the message text. A search for it across the whole line would wrongly take
  // "PRIVMSG #x :wow" for a nick.
  QTest::newRow("colon before the bang makes a command line") << "PRIVMSG #x :wow!" << false << ""
                                                              << ""
                                                              << "" << 0 << "PRIVMSG" << QStringList{"#x", "wow!"};
  // 99999 does not fit in 16 bits, so the number becomes 0, as for a command word; command still
  // shows what was received.
  QTest::newRow("numeric out of 16-bit range is 0") << ":srv 99999 bot :x" << true << ""
                                                    << ""
                                                    << "" << 0 << "99999" << QStringList{"x"};
  // The number is read from the leading digits, so "42abc" gives 42. Code that needs an exact
  // match has to look at command.
  QTest::newRow("numeric followed by letters") << ":srv 42abc bot x" << true << ""
                                               << ""
                                               << "" << 42 << "42abc" << QStringList{"x"};
  // The server prefix makes the only parameter the target, so params is empty here, while the same
  // PING without a prefix keeps "srv" in params.
  QTest::newRow("ping with a server prefix is a server line") << ":srv PING :srv" << true << ""
                                                              << ""
                                                              << "" << 0 << "PING" << QStringList{};
  // A line that stops after its prefix is no error: command is empty and the source is still
  // known.
  QTest::newRow("prefix without command") << ":srv" << true << ""
                                          << ""
                                          << "" << 0 << "" << QStringList{};
  // The "*" stands where the nick would be and becomes the target, so the subcommand ACK is the
  // first parameter.
  QTest::newRow("capability reply keeps its command") << ":srv CAP * ACK :sasl" << true << ""
                                                      << ""
                                                      << "" << 0 << "CAP" << QStringList{"ACK", "sasl"};
  QTest::newRow("welcome keeps its numeric as the command") << ":srv 001 Zib :Welcome" << true << ""
                                                            << ""
                                                            << "" << 1 << "001" << QStringList{"Welcome"};
  QTest::newRow("authenticate without prefix") << "AUTHENTICATE +" << false << ""
                                               << ""
                                               << "" << 0 << "AUTHENTICATE" << QStringList{"+"};
  QTest::newRow("non-latin text") << ":zoë!z@h PRIVMSG #c :привет мир" << false << "zoë"
                                  << "z"
                                  << "h" << 0 << "PRIVMSG" << QStringList{"#c", "привет мир"};
}

void TestIrcMessage::fields() {
  QFETCH(QString, line);
  const IrcMessage m = parseLine(line);
  QTEST(m.fromServer, "fromServer");
  QTEST(m.srcNick, "nick");
  QTEST(m.srcUser, "user");
  QTEST(m.srcHost, "host");
  QTEST(m.numeric, "numeric");
  QTEST(m.command, "command");
  QTEST(m.params, "params");
  QFETCH(QStringList, params);
  QCOMPARE(m.paramCount(), params.size());
  // None of the rows has tags of its own, so the second parse below must find just the two added
  // there.
  QVERIFY(m.tags.isEmpty());

  // Tags in front change nothing of the rest.
  const IrcMessage tagged = parseLine("@time=12:00;x " + line);
  // The two are "time", whose value has a colon that must not start the trailing text, and "x",
  // which has no value.
  QCOMPARE(tagged.tags.size(), 2);
  QCOMPARE(tagged.fromServer, m.fromServer);
  QCOMPARE(tagged.srcNick, m.srcNick);
  QCOMPARE(tagged.srcUser, m.srcUser);
  QCOMPARE(tagged.srcHost, m.srcHost);
  QCOMPARE(tagged.numeric, m.numeric);
  QCOMPARE(tagged.command, m.command);
  // The table has no column for the target, so here it is only compared between the two parses;
  // its value is checked in addressedNickIsTheTarget().
  QCOMPARE(tagged.target, m.target);
  QCOMPARE(tagged.params, m.params);
}

using Tags = QHash<QString, QString>;

void TestIrcMessage::tags_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<Tags>("tags");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QStringList>("params");
  // In a tag value a semicolon is written as a backslash and a colon, since a bare one would end
  // the tag. The entries must be split before the escapes are resolved, or "d;e" would be cut in
  // two.
  QTest::newRow("values and an escaped semicolon")
      << "@a=b;c=d\\:e :nick!u@h PRIVMSG #c :hi" << Tags{{"a", "b"}, {"c", "d;e"}} << "PRIVMSG"
      << QStringList{"#c", "hi"};
  // The escapes \s, \\, \r and \n stand for a blank, a backslash, CR and LF. An unknown one such
  // as \x loses its backslash and keeps the letter.
  QTest::newRow("every escape") << "@k=a\\sb\\\\c\\rd\\ne\\x :srv 001 Z :w" << Tags{{"k", "a b\\c\rd\nex"}} << "001"
                                << QStringList{"w"};
  // The blank ends the tags, so this backslash has nothing after it to escape.
  QTest::newRow("lone backslash at the end is dropped")
      << "@k=abc\\ PING :x" << Tags{{"k", "abc"}} << "PING" << QStringList{"x"};
  // Four entries give two tags: the empty one and "=v", which has no key, are passed over, while
  // "flag" is kept with an empty value.
  QTest::newRow("key without value, empty entries skipped")
      << "@flag;;=v;t=1 PING :x" << Tags{{"flag", ""}, {"t", "1"}} << "PING" << QStringList{"x"};
  QTest::newRow("a key given twice keeps the last value")
      << "@k=1;k=2 PING" << Tags{{"k", "2"}} << "PING" << QStringList{};
  QTest::newRow("several blanks after the tags") << "@a=1   PING :x" << Tags{{"a", "1"}} << "PING" << QStringList{"x"};
  // Without a blank the whole line is tags, and the command stays empty.
  QTest::newRow("tags alone") << "@a=1" << Tags{{"a", "1"}} << "" << QStringList{};
  // Tags are looked for only at the very start of the line.
  QTest::newRow("at sign later in the line is no tag")
      << "PRIVMSG #c :@a=1" << Tags{} << "PRIVMSG" << QStringList{"#c", "@a=1"};
}

void TestIrcMessage::tags() {
  QFETCH(QString, line);
  const IrcMessage m = parseLine(line);
  QTEST(m.tags, "tags");
  QTEST(m.command, "command");
  QTEST(m.params, "params");
}

void TestIrcMessage::emptyRecords_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("empty line") << "";
  // Leading colons are skipped, so these lines leave nothing to parse and must read like the empty
  // line.
  QTest::newRow("one colon") << ":";
  QTest::newRow("colons only") << ":::";
}

void TestIrcMessage::emptyRecords() {
  QFETCH(QString, line);
  const IrcMessage m = parseLine(line);
  QCOMPARE(m.fromServer, false);
  // Nothing is reported as an error; a caller recognises such a line by its empty command.
  QVERIFY(m.srcNick.isEmpty() && m.srcUser.isEmpty() && m.srcHost.isEmpty() && m.command.isEmpty());
  QCOMPARE(m.numeric, 0);
  QCOMPARE(m.paramCount(), 0);
}

void TestIrcMessage::keepsEveryParameter() {
  const IrcMessage m = parseLine(QStringLiteral("CMD 1 2 3 4 5 6 7 8 9 10 11 12 :thirteen and more"));
  // Twelve single words and the trailing text make 13, so there is no fixed limit of fewer
  // parameters.
  QCOMPARE(m.paramCount(), 13);
  // param() counts from 1, unlike an index into params: param(11) is the entry at params[10].
  QCOMPARE(m.param(11), QStringLiteral("11"));
  QCOMPARE(m.param(13), QStringLiteral("thirteen and more"));
  // A number past the end gives an empty string, so callers can ask for an optional parameter
  // without checking the count first.
  QCOMPARE(m.param(14), QString());
}

void TestIrcMessage::addressedNickIsTheTarget_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("target");
  QTest::addColumn<QStringList>("params");
  QTest::newRow("welcome") << ":srv 001 Zibbot :Welcome to the net"
                           << "Zibbot" << QStringList{"Welcome to the net"};
  // Before registration the server has no nick to address and puts "*" there. The nick that was
  // refused stays the first parameter.
  QTest::newRow("not registered yet") << ":srv 433 * Zibbet :Nickname already in use"
                                      << "*" << QStringList{"Zibbet", "Nickname already in use"};
  // The target is found even when nothing follows it; params is then empty.
  QTest::newRow("nick as the last word") << ":srv 001 Zib"
                                         << "Zib" << QStringList{};
  QTest::newRow("numeric alone") << ":srv 001"
                                 << "" << QStringList{};
  // The channel of a user's message stays in params, and target is left empty, so code that wants
  // the channel must not look in target.
  QTest::newRow("user line has none") << ":alice!al@home PRIVMSG #chat :hi"
                                      << "" << QStringList{"#chat", "hi"};
  QTest::newRow("line without prefix has none") << "PING :srv"
                                                << "" << QStringList{"srv"};
}

void TestIrcMessage::addressedNickIsTheTarget() {
  QFETCH(QString, line);
  const IrcMessage m = parseLine(line);
  QTEST(m.target, "target");
  QTEST(m.params, "params");
}

// Lines as servers and services send them (captured from the servers the
// integration tests run, plus the odd corners), with how each must read.
void TestIrcMessage::receivedLines_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("source");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("host");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("target");
  QTest::addColumn<QStringList>("params");
  QFile file(qEnvironmentVariable("ZIBBET_TEST_SOURCE_DIR") + QStringLiteral("/tests/irc/received_lines.txt"));
  // A failed check in a _data function fails the test, so a missing file cannot pass unnoticed.
  QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
  int row = 0;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    // Lines starting with "#" are notes in the file. The split also yields an empty piece after
    // the last line end, which is skipped here too.
    if (raw.isEmpty() || raw.startsWith('#')) continue;
    // The columns are parted by tabs because IRC lines contain blanks, and blanks at the end of a
    // parameter must survive.
    const QStringList cols = QString::fromUtf8(raw).split(QLatin1Char('\t'));
    // The first eight columns are required, though they may be empty. Whatever follows is one
    // parameter per column, and exactly eight columns mean no parameters.
    QVERIFY2(cols.size() >= 8, raw.constData());
    // The row is named after its number and the IRC line, so equal lines still get different
    // names. The number counts data rows, not lines of the file.
    QTest::addRow("%d: %s", ++row, raw.left(raw.indexOf('\t')).constData())
        << cols[0] << cols[1] << cols[2] << cols[3] << cols[4] << cols[5] << cols[6] << cols[7] << cols.mid(8);
  }
  // A file holding nothing but notes would otherwise give a test without a single case.
  QVERIFY(row > 0);
}

void TestIrcMessage::receivedLines() {
  QFETCH(QString, line);
  QFETCH(QString, kind);
  const IrcMessage m = parseLine(line);
  QTEST(m.source, "source");
  QTEST(m.srcNick, "nick");
  QTEST(m.srcUser, "user");
  QTEST(m.srcHost, "host");
  // The kind column holds "S" for a server and "-" for a line without a source. Any other value
  // means a source that is not a server, and both comparisons then expect false.
  QCOMPARE(m.fromServer, kind == QLatin1String("S"));
  QCOMPARE(m.source.isEmpty(), kind == QLatin1String("-"));
  QTEST(m.command, "command");
  QTEST(m.target, "target");
  QTEST(m.params, "params");
}

QTEST_GUILESS_MAIN(TestIrcMessage)
#include "tst_ircmessage.moc"
