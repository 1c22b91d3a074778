/*
 * Tests how IRC commands become bytes. The IrcCommand functions build OutgoingMessage values;
 * wireLine() gives such a message as one line without its line end, and wireFields() gives the
 * same bytes cut into pieces. The connection adds CR LF when it sends, and puts a list of messages
 * out in a single send. Further tables check that text in a field cannot break the line, and which
 * words can stand as a parameter without a leading colon.
 */
#include "irc/Connection.h"
#include "irc/IrcCommand.h"
#include "support/Fakes.h"

#include <QTest>

// The test table stores its cells by meta type, so a message can be a column only after this
// declaration, which must stand at global scope before the first use.
Q_DECLARE_METATYPE(OutgoingMessage)

class TestIrcCommand : public QObject {
  Q_OBJECT

 private slots:
  void wireLines_data();
  void wireLines();
  void lineBreaksInAFieldStartNoLine_data();
  void lineBreaksInAFieldStartNoLine();
  void connectionSendsTheWireLine();
  void plainWords_data();
  void plainWords();
};

void TestIrcCommand::wireLines_data() {
  QTest::addColumn<OutgoingMessage>("message");
  QTest::addColumn<QByteArray>("wire");
  // Each send of the line as the console's /join puts it out: cut before
  // every parameter after the first.
  QTest::addColumn<QList<QByteArray>>("fields");
  using namespace IrcCommand;
  // A later piece begins with the blank that parts it from the one before: "PRIVMSG #c" and " :hi
  // there" join to the whole line with nothing added.
  QTest::newRow("privmsg") << privmsg("#c", "hi there") << QByteArray("PRIVMSG #c :hi there")
                           << QList<QByteArray>{"PRIVMSG #c", " :hi there"};
  // The colon stays even when the text is empty, so the receiver still sees a second parameter, an
  // empty one.
  QTest::newRow("privmsg without text") << privmsg("bob", "") << QByteArray("PRIVMSG bob :")
                                        << QList<QByteArray>{"PRIVMSG bob", " :"};
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows: in
  // "\x01ACTION" the A and the C would become part of the number.
  QTest::newRow("action") << action("#c", "waves")
                          << QByteArray(
                                 "PRIVMSG #c :\x01"
                                 "ACTION waves\x01")
                          << QList<QByteArray>{"PRIVMSG #c",
                                               " :\x01"
                                               "ACTION waves\x01"};
  QTest::newRow("notice") << notice("bob", "psst") << QByteArray("NOTICE bob :psst")
                          << QList<QByteArray>{"NOTICE bob", " :psst"};
  QTest::newRow("join") << join("#a,#b") << QByteArray("JOIN #a,#b") << QList<QByteArray>{"JOIN #a,#b"};
  // The key goes out without a colon although it contains a blank, so the server reads k1 and k2
  // as two words. It is still one field and thus one piece.
  QTest::newRow("join with a key") << join("#a", "k1 k2") << QByteArray("JOIN #a k1 k2")
                                   << QList<QByteArray>{"JOIN #a", " k1 k2"};
  // The argument is passed on untouched. Its own leading blank follows the one after JOIN, hence
  // the two blanks.
  QTest::newRow("join as typed, blanks kept")
      << join(" #a,#b key ") << QByteArray("JOIN  #a,#b key ") << QList<QByteArray>{"JOIN  #a,#b key "};
  // The blank after JOIN appears even when there is nothing to follow it.
  QTest::newRow("join of nothing") << join("") << QByteArray("JOIN ") << QList<QByteArray>{"JOIN "};
  QTest::newRow("part") << part("#a") << QByteArray("PART #a") << QList<QByteArray>{"PART #a"};
  QTest::newRow("nick") << nick("newbie") << QByteArray("NICK newbie") << QList<QByteArray>{"NICK newbie"};
  // Only the real name may contain blanks, so it comes last and is the one field with a colon.
  QTest::newRow("user") << user("ploven", "localhost", "irc.example.net", "Zibbet Chainy")
                        << QByteArray("USER ploven localhost irc.example.net :Zibbet Chainy")
                        << QList<QByteArray>{"USER ploven", " localhost", " irc.example.net", " :Zibbet Chainy"};
  // Without an argument there is no colon either: "QUIT" and "QUIT :" would be different lines.
  QTest::newRow("quit alone") << quit() << QByteArray("QUIT") << QList<QByteArray>{"QUIT"};
  QTest::newRow("quit with a text") << quit("bye now") << QByteArray("QUIT :bye now")
                                    << QList<QByteArray>{"QUIT", " :bye now"};
  QTest::newRow("pong") << pong("irc.example.net") << QByteArray("PONG irc.example.net")
                        << QList<QByteArray>{"PONG irc.example.net"};
  // An empty text clears the topic, while the line without a colon, in the next row, asks for it.
  // That is why the two have separate functions.
  QTest::newRow("topic") << topic("#c", "") << QByteArray("TOPIC #c :") << QList<QByteArray>{"TOPIC #c", " :"};
  QTest::newRow("topic asked for") << topicQuery("#c") << QByteArray("TOPIC #c") << QList<QByteArray>{"TOPIC #c"};
  QTest::newRow("invite") << invite("bob", "#c") << QByteArray("INVITE bob #c")
                          << QList<QByteArray>{"INVITE bob", " #c"};
  // This gives the same line as the next row but a different cut: text passed as one argument
  // stays one piece, while a separate channel and mode make two.
  QTest::newRow("mode as typed") << mode("#c +o bob") << QByteArray("MODE #c +o bob")
                                 << QList<QByteArray>{"MODE #c +o bob"};
  QTest::newRow("mode of a channel") << mode("#c", "+o bob") << QByteArray("MODE #c +o bob")
                                     << QList<QByteArray>{"MODE #c", " +o bob"};
  QTest::newRow("kick without reason") << kick("#c", "bob") << QByteArray("KICK #c bob")
                                       << QList<QByteArray>{"KICK #c", " bob"};
  QTest::newRow("kick with a reason") << kick("#c", "bob", "behave") << QByteArray("KICK #c bob :behave")
                                      << QList<QByteArray>{"KICK #c", " bob", " :behave"};
  QTest::newRow("away alone") << away() << QByteArray("AWAY") << QList<QByteArray>{"AWAY"};
  QTest::newRow("away with a text") << away("lunch") << QByteArray("AWAY :lunch")
                                    << QList<QByteArray>{"AWAY", " :lunch"};
  // A raw line is neither cut nor tidied; the double blank and the one at the end are kept.
  QTest::newRow("raw") << raw("PRIVMSG #x :raw  text ") << QByteArray("PRIVMSG #x :raw  text ")
                       << QList<QByteArray>{"PRIVMSG #x :raw  text "};
  QTest::newRow("ctcp, its command in capitals") << ctcp("bob", "version") << QByteArray("PRIVMSG bob :\x01VERSION\x01")
                                                 << QList<QByteArray>{"PRIVMSG bob", " :\x01VERSION\x01"};
  // The byte \x01 ends a CTCP request, so it is taken out of the arguments: "1\x01\x01VERSION"
  // becomes "1VERSION", and only the opening and closing marks are left.
  QTest::newRow("ctcp whose arguments would end it early")
      << ctcp("bob", "PING", "1\x01\x01VERSION") << QByteArray("PRIVMSG bob :\x01PING 1VERSION\x01")
      << QList<QByteArray>{"PRIVMSG bob", " :\x01PING 1VERSION\x01"};
  // Every entry of the list becomes a parameter of its own, in the order given.
  QTest::newRow("whois") << whois({"srv", "bob"}) << QByteArray("WHOIS srv bob")
                         << QList<QByteArray>{"WHOIS srv", " bob"};
  QTest::newRow("list alone") << list() << QByteArray("LIST") << QList<QByteArray>{"LIST"};
  QTest::newRow("names") << names("#c") << QByteArray("NAMES #c") << QList<QByteArray>{"NAMES #c"};
  QTest::newRow("non-latin text is UTF-8") << privmsg("#c", "grüß") << QByteArray("PRIVMSG #c :gr\xc3\xbc\xc3\x9f")
                                           << QList<QByteArray>{"PRIVMSG #c", " :gr\xc3\xbc\xc3\x9f"};
}

void TestIrcCommand::wireLines() {
  QFETCH(OutgoingMessage, message);
  QTEST(message.wireLine(), "wire");
  QTEST(message.wireFields(), "fields");
}

// Outside text (a channel name from the server, a pasted line, a generated
// sentence) can never end the line and start one of its own.
void TestIrcCommand::lineBreaksInAFieldStartNoLine_data() {
  QTest::addColumn<OutgoingMessage>("message");
  QTest::addColumn<QByteArray>("wire");
  // A NUL inside a string literal would end the text when it is converted, so it is joined in as a
  // separate string.
  const QString nul(QChar(0));
  // The two characters are dropped and nothing takes their place, so "hi" and "QUIT" run together
  // as plain text of the message.
  QTest::newRow("CR LF in a text") << IrcCommand::privmsg("#c", "hi\r\nQUIT :bye")
                                   << QByteArray("PRIVMSG #c :hiQUIT :bye");
  // Only the line break goes; the blank in the target stays. The result may be an odd command, but
  // it is one line.
  QTest::newRow("lone LF in a target") << IrcCommand::privmsg("#c\nJOIN #x", "hi")
                                       << QByteArray("PRIVMSG #cJOIN #x :hi");
  QTest::newRow("lone CR in a key") << IrcCommand::join("#a", "k\rPART #a") << QByteArray("JOIN #a kPART #a");
  QTest::newRow("NUL in a nick") << IrcCommand::nick("a" + nul + "b") << QByteArray("NICK ab");
  // Raw text gets no exception: one message is one line, so several raw lines need several
  // messages.
  QTest::newRow("CR LF in a raw line") << IrcCommand::raw("NICK a\r\nQUIT") << QByteArray("NICK aQUIT");
  QTest::newRow("every field of USER") << IrcCommand::user("u\r\n", "h\n", "s\r", "real\r\nname")
                                       << QByteArray("USER u h s :realname");
}

void TestIrcCommand::lineBreaksInAFieldStartNoLine() {
  QFETCH(OutgoingMessage, message);
  QTEST(message.wireLine(), "wire");
  // The pieces must be filtered as well, or a line sent piece by piece would bring the line break
  // back.
  QCOMPARE(message.wireFields().join(), message.wireLine());
}

void TestIrcCommand::plainWords_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<bool>("param");  // isPlainParam
  QTest::addColumn<bool>("plain");  // isPlainWord
  QTest::newRow("a nick") << "bob" << true << true;
  QTest::newRow("a channel of any script") << "#grüße" << true << true;
  // The comma is where the two checks differ: a list is one parameter to the server, but it is not
  // one name.
  QTest::newRow("a list") << "#a,#b" << true << false;
  QTest::newRow("empty") << "" << false << false;
  // A colon matters only at the start, where it would turn the rest of the line into the trailing
  // text; the row below has one inside and passes.
  QTest::newRow("read as the trailing text") << ":bob" << false << false;
  QTest::newRow("a colon inside") << "a:b" << true << true;
  QTest::newRow("a blank") << "bob QUIT" << false << false;
  QTest::newRow("a control character") << QString("b") + QChar(1) + "ob" << false << false;
  QTest::newRow("a line end") << "bob\r\nQUIT" << false << false;
  // DEL is 0x7f, above the printable ASCII characters, so a check for codes below the blank would
  // miss it.
  QTest::newRow("DEL") << QString("b") + QChar(0x7f) << false << false;
}

void TestIrcCommand::plainWords() {
  QFETCH(QString, word);
  QTEST(isPlainParam(word), "param");
  QTEST(isPlainWord(word), "plain");
}

void TestIrcCommand::connectionSendsTheWireLine() {
  FakeConnection c;
  // The kind travels inside the message, and sendMessage hands it on to Send.
  c.sendMessage(IrcCommand::privmsg("#c", "answer", SendKind::Reply));
  c.sendMessages({IrcCommand::user("u", "h", "s", "r"), IrcCommand::nick("n")});
  // An empty list must cause no send at all. The three calls therefore leave two records, and the
  // list of two messages is one of them, with a CR LF after each line.
  c.sendMessages({});
  QCOMPARE(c.Sends, (QList<QByteArray>{"PRIVMSG #c :answer\r\n", "USER u h s :r\r\nNICK n\r\n"}));
  QCOMPARE(c.Kinds, (QList<SendKind>{SendKind::Reply, SendKind::Normal}));
}

QTEST_GUILESS_MAIN(TestIrcCommand)
#include "tst_irccommand.moc"
