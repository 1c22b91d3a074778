/*
 * Checks ParseLine(), which turns one raw IRC line into an IrcMsg, with rows of lines and expected
 * fields. Its rules are not those that tst_ircmessage.cpp expects of parseLine(): a server line
 * leaves Command empty and is told by Numeric alone, and a colon inside a word already opens the
 * trailing text. The word after the numeric goes to Target and not to Params, which fields() does
 * not compare and addressedNickIsTheTarget() does.
 */
#include "irc/IrcMsg.h"

#include <QTest>

class TestParseLine : public QObject {
  Q_OBJECT

 private slots:
  void fields_data();
  void fields();
  void emptyRecords_data();
  void emptyRecords();
  void keepsEveryParameter();
  void addressedNickIsTheTarget_data();
  void addressedNickIsTheTarget();
};

// Columns: line, FromServer, SrcNick, SrcUser, SrcHost, Numeric, Command, Params.
void TestParseLine::fields_data() {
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
  // On a server line the second word ends up in Numeric alone, so Command is empty, and bot is
  // missing from the parameters because it is the addressed nick.
  QTest::newRow("numeric reply drops our nick") << ":srv 372 bot :- Welcome" << true << ""
                                                << ""
                                                << "" << 372 << "" << QStringList{"- Welcome"};
  QTest::newRow("ping without prefix") << "PING :srv" << false << ""
                                       << ""
                                       << "" << 0 << "PING" << QStringList{"srv"};
  // The blank after carol must survive: the trailing text is taken as it stands, without trimming.
  QTest::newRow("names reply ending in a blank") << ":srv 353 bot = #chat :@alice carol " << true << ""
                                                 << ""
                                                 << "" << 353 << "" << QStringList{"=", "#chat", "@alice carol "};
  // The colon goes and what follows it, blank included, is joined to the word already begun: a and
  // "b c" make "ab c", one parameter and not two.
  QTest::newRow("colon inside a middle parameter") << "PRIVMSG #x a:b c" << false << ""
                                                   << ""
                                                   << "" << 0 << "PRIVMSG" << QStringList{"#x", "ab c"};
  // Each blank ends a parameter, so the second one ends an empty parameter between #x and y.
  QTest::newRow("two blanks give an empty parameter") << "PRIVMSG #x  y" << false << ""
                                                      << ""
                                                      << "" << 0 << "PRIVMSG" << QStringList{"#x", "", "y"};
  // A colon that is the last character does not open an empty trailing text; it is kept as the
  // parameter.
  QTest::newRow("last character stays in the last word") << "PING :" << false << ""
                                                         << ""
                                                         << "" << 0 << "PING" << QStringList{":"};
  // No colon stands before the '!', so all in front of it is read as the nick, blank included, and
  // Command stays empty.
  QTest::newRow("bang without colon reads as a prefix") << "PING a!b" << false << "PING a"
                                                        << ""
                                                        << "" << 0 << "" << QStringList{"b"};
  QTest::newRow("user line without parameters") << ":alice!al@home QUIT" << false << "alice"
                                                << "al"
                                                << "home" << 0 << "QUIT" << QStringList{};
  // NOTICE is no number, so Numeric is 0, and as Command is empty too, neither field tells what
  // kind of line it was.
  QTest::newRow("server line with a word for numeric") << ":srv NOTICE bot :hello" << true << ""
                                                       << ""
                                                       << "" << 0 << "" << QStringList{"hello"};
  // The numeric is looked for right after the first blank and found empty, giving 0; 372 then
  // takes the place of the addressed nick, and bot is kept as a parameter.
  QTest::newRow("two blanks after a server prefix") << ":srv  372 bot :x" << true << ""
                                                    << ""
                                                    << "" << 0 << "" << QStringList{"bot", "x"};
  QTest::newRow("several leading colons are skipped") << "::alice!al@home PRIVMSG #x :y" << false << "alice"
                                                      << "al"
                                                      << "home" << 0 << "PRIVMSG" << QStringList{"#x", "y"};
  QTest::newRow("blanks and colons stay in the trailing text") << "PRIVMSG #x :a : b" << false << ""
                                                               << ""
                                                               << "" << 0 << "PRIVMSG" << QStringList{"#x", "a : b"};
  QTest::newRow("colon before the bang makes a command line") << "PRIVMSG #x :wow!" << false << ""
                                                              << ""
                                                              << "" << 0 << "PRIVMSG" << QStringList{"#x", "wow!"};
  // The word is a number but does not fit in 16 bits, whose highest value is 65535.
  QTest::newRow("numeric out of 16-bit range is 0") << ":srv 99999 bot :x" << true << ""
                                                    << ""
                                                    << "" << 0 << "" << QStringList{"x"};
  // Reading stops at the first letter, so the digits in front still count and give 42.
  QTest::newRow("numeric followed by letters") << ":srv 42abc bot x" << true << ""
                                               << ""
                                               << "" << 42 << "" << QStringList{"x"};
  // Even for PING the word after the command is taken as the addressed nick, which leaves no
  // parameter.
  QTest::newRow("ping with a server prefix is a server line") << ":srv PING :srv" << true << ""
                                                              << ""
                                                              << "" << 0 << "" << QStringList{};
  // With no blank to end a prefix this is not a server line; the colon is skipped and srv is read
  // as the command.
  QTest::newRow("prefix without blank") << ":srv" << false << ""
                                        << ""
                                        << "" << 0 << "srv" << QStringList{};
  QTest::newRow("non-latin text") << ":zoë!z@h PRIVMSG #c :привет мир" << false << "zoë"
                                  << "z"
                                  << "h" << 0 << "PRIVMSG" << QStringList{"#c", "привет мир"};
}

void TestParseLine::fields() {
  QFETCH(QString, line);
  const IrcMsg m = ParseLine(line);
  QTEST(m.FromServer, "fromServer");
  QTEST(m.SrcNick, "nick");
  QTEST(m.SrcUser, "user");
  QTEST(m.SrcHost, "host");
  QTEST(m.Numeric, "numeric");
  QTEST(m.Command, "command");
  QTEST(m.Params, "params");
  // Fetched by hand because QTEST compares with the column without giving its value out, and the
  // size is needed below.
  QFETCH(QStringList, params);
  QCOMPARE(m.ParamCount(), params.size());
}

void TestParseLine::emptyRecords_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("empty line") << "";
  QTest::newRow("one colon") << ":";
  // Leading colons are skipped, which leaves nothing to read, so the record must equal that of the
  // empty line.
  QTest::newRow("colons only") << ":::";
}

void TestParseLine::emptyRecords() {
  QFETCH(QString, line);
  const IrcMsg m = ParseLine(line);
  QCOMPARE(m.FromServer, false);
  QVERIFY(m.SrcNick.isEmpty() && m.SrcUser.isEmpty() && m.SrcHost.isEmpty() && m.Command.isEmpty());
  QCOMPARE(m.Numeric, 0);
  QCOMPARE(m.ParamCount(), 0);
}

void TestParseLine::keepsEveryParameter() {
  // Twelve single words and the trailing text make 13 parameters; CMD is not counted, and Param()
  // starts at 1, so Param(11) is the word 11.
  const IrcMsg m = ParseLine(QStringLiteral("CMD 1 2 3 4 5 6 7 8 9 10 11 12 :thirteen and more"));
  QCOMPARE(m.ParamCount(), 13);
  QCOMPARE(m.Param(11), QStringLiteral("11"));
  QCOMPARE(m.Param(13), QStringLiteral("thirteen and more"));
  // Asking past the last parameter gives an empty string.
  QCOMPARE(m.Param(14), QString());
}

void TestParseLine::addressedNickIsTheTarget_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("target");
  QTest::addColumn<QStringList>("params");
  QTest::newRow("welcome") << ":srv 001 Zibbot :Welcome to the net"
                           << "Zibbot" << QStringList{"Welcome to the net"};
  QTest::newRow("not registered yet") << ":srv 433 * Zibbet :Nickname already in use"
                                      << "*" << QStringList{"Zibbet", "Nickname already in use"};
  // The nick is found without a blank behind it, and Params is then empty.
  QTest::newRow("nick as the last word") << ":srv 001 Zib"
                                         << "Zib" << QStringList{};
  // Nothing follows the numeric, so Target stays empty.
  QTest::newRow("numeric alone") << ":srv 001"
                                 << "" << QStringList{};
  // A line from a user keeps its first word in Params: #chat is no target in this sense.
  QTest::newRow("user line has none") << ":alice!al@home PRIVMSG #chat :hi"
                                      << "" << QStringList{"#chat", "hi"};
  QTest::newRow("line without prefix has none") << "PING :srv"
                                                << "" << QStringList{"srv"};
}

void TestParseLine::addressedNickIsTheTarget() {
  QFETCH(QString, line);
  const IrcMsg m = ParseLine(line);
  QTEST(m.Target, "target");
  QTEST(m.Params, "params");
}

QTEST_GUILESS_MAIN(TestParseLine)
#include "tst_parseline.moc"
