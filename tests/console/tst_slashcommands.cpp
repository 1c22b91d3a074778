/*
 * Drives the console's slash commands against a faked world and checks what goes out on the
 * connection, what the server pane shows and what lands in a slot's log. Each test builds a fresh
 * World, lets SetUp lay out the slot table, types a line through runCommand or enter, and reads
 * back what the fakes recorded. The checks address slots by number, so they depend on the order in
 * which SetUp creates them. For /say, chains are laid out by hand and the generator's draws are
 * scripted, which makes a random walk come out as one known sentence.
 */
#include "ChainDump.h"
#include "ai/Chain.h"
#include "ai/Learn.h"
#include "support/Fakes.h"

#include <QTest>

#include <algorithm>

// Where a row's current channel lives: a slot of its own, or none at all.
enum class Here { Slot, NoSlot };
// QTest keeps the values of a data column by meta-type, so an own type needs this declaration
// before addColumn and QFETCH can carry it. The same holds for Chain, which the rows of say() hand
// over whole.
Q_DECLARE_METATYPE(Here)
Q_DECLARE_METATYPE(Chain)

class TestSlashCommands : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs the private slots in turn. A slot whose name ends in _data is not a test itself: it
  // fills the table for the slot of the same name, which then runs once per row.
  void commands_data();
  void commands();
  void helpListsEveryCommand_data();
  void helpListsEveryCommand();
  void meLogsWhereTheNameIsFound();
  void contextSaysWhereAndWhoHears_data();
  void contextSaysWhereAndWhoHears();
  void reseedsOncePerCarriedOutCommand();
  void queries();

  void say_data();
  void say();
  void sayDrawsTheStartWordOverAllPositions_data();
  void sayDrawsTheStartWordOverAllPositions();
  void sayUsesTheChainNamedByAi();
  void forget_data();
  void forget();
  void forgetWithoutASlot();
  void sayWithoutAChain_data();
  void sayWithoutAChain();
  void inspect_data();
  void inspect();
};

namespace {

// The one answer of /say for each case where it cannot make a sentence: the word is unknown, it
// has no successor, or there is no chain to take words from.
const QString Sorry = QStringLiteral("Sorry, word not in AI database.\r\n");

// A chain laid out word by word: each entry is the word and the positions of
// its successors.
Chain MakeChain(const std::vector<std::pair<QString, std::vector<qint32>>>& words) {
  // Positions count from 1 in the order of the entries. {{"hello", {2}}, {"$n", {}}} makes "hello"
  // position 1 with "$n" at position 2 as its successor, and "$n" a word where a walk ends.
  Chain chain;
  for (const auto& [word, links] : words) {
    const qint32 pos = chain.append(word);
    // A link may name a position not yet appended: "hello" gets its link to 2 before the second
    // word exists. It may also name the word itself, as {"a", {1}} does.
    for (qint32 link : links) chain.addLink(pos, link);
  }
  return chain;
}

// The table as a disconnect leaves it while slot n was shown: no slot at all,
// and n still the current number.
void EmptyTableShowing(World& w, int n) {
  // Slots are numbered from 1, while select() counts from 0, hence n - 1 for slot n. The selection
  // has to come before clear(), while slot n still exists.
  for (int i = 1; i <= n; ++i) w.Table.createSlot(QString());
  w.Table.select(n - 1);
  w.Table.clear();
}

// Slot 1 is some other channel, slot 2 the current one, so a log line that
// lands in the wrong slot shows.
void SetUp(World& w, Here here, const QString& current, bool connected) {
  // The nick appears in the expected log lines, as in "<Zibbet> hi" or "* Zibbet waves".
  w.Session.setNick("Zibbet");
  // This has to run before "#other" is created, since it clears the table. With 2 as the number
  // left over, "#other" then becomes slot 1 and is not taken for the current channel.
  if (here == Here::NoSlot) EmptyTableShowing(w, 2);
  w.Table.slot(w.Table.createSlot("#other"))->name = "#other";
  if (here == Here::Slot) {
    // The name may be empty: the slot then exists and is selected but stands for no channel, which
    // the rows about an emptied slot use.
    const int slot = w.Table.createSlot(current);
    w.Table.slot(slot)->name = current;
    // The slot names itself as the source of its words, so /say uses the slot's own chain unless a
    // test points aiSource elsewhere.
    w.Table.slot(slot)->aiSource = w.Table.entryOf(slot);
    w.Table.select(slot - 1);
  }
  // Set last and directly on the fake, so no connecting takes place and nothing is sent before the
  // line under test.
  w.Tcp.CurrentState = connected ? Connection::StateConnected : Connection::StateClosed;
}

}  // namespace

// A row gives the line typed and the situation, then the three effects expected: the separate
// sends in order, the whole text of the server pane, and all log lines of slot 2. Values are
// streamed by position, so they must keep the order of the columns below.
void TestSlashCommands::commands_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<Here>("here");
  QTest::addColumn<QString>("current");
  QTest::addColumn<bool>("connected");
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<QString>("server");
  QTest::addColumn<QStringList>("log");

  // Taken from the console itself, so these rows follow a change of its wording. The other answers
  // are written out and pin the text, down to the number of line ends.
  const QString nic = Console::notInChannelText() + "\r\n";
  const QString invalid = "The channel list you entered was invalid.\r\n\r\n";
  const QString unknown = "Unknown /command\r\n";
  const Here s = Here::Slot;
  const Here none = Here::NoSlot;
  // The return type is spelled out because a deduced one would drop the reference and ask for a
  // copy of the row, which QTestData does not allow.
  auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

  // Only the single blank after the command word is taken away. The double blank inside the text
  // and the one at its end reach the server unchanged.
  row("quote sends the rest as it stands") << "/quote PRIVMSG #x :raw  text " << s << "#c" << true
                                           << QStringList{"PRIVMSG #x :raw  text \r\n"} << "" << QStringList{};
  row("quote alone sends an empty line") << "/quote" << s << "#c" << true << QStringList{"\r\n"} << "" << QStringList{};
  // The first blank ends the command word, the second already belongs to the rest. The word itself
  // matches in any letter case.
  row("quote keeps a leading blank of the rest")
      << "/QuOtE  two" << s << "#c" << true << QStringList{" two\r\n"} << "" << QStringList{};

  // To a nick, what we said shows in its query (see queries()); to a
  // channel we are not in, in the server pane.
  row("msg sends the text") << "/msg bob hello there" << s << "#c" << true
                            << QStringList{"PRIVMSG bob :hello there\r\n"} << "" << QStringList{};
  // A missing text is no error here: the message goes out with an empty trailing parameter.
  row("msg without text") << "/msg bob" << s << "#c" << true << QStringList{"PRIVMSG bob :\r\n"} << "" << QStringList{};
  row("msg needs no channel") << "/msg bob hi" << none << "" << true << QStringList{"PRIVMSG bob :hi\r\n"} << ""
                              << QStringList{};
  // The server gets the full line, while the pane keeps the first word and puts "(hidden)" for all
  // that follows, the account name included.
  row("msg with a password shows only its command word")
      << "/msg #far identify acct hunter2" << s << "#c" << true
      << QStringList{"PRIVMSG #far :identify acct hunter2\r\n"} << "[To #far] identify (hidden)\r\n\r\n"
      << QStringList{};
  row("msg to a channel we are not in shows in the pane")
      << "/msg #far hi" << s << "#c" << true << QStringList{"PRIVMSG #far :hi\r\n"} << "[To #far] hi\r\n\r\n"
      << QStringList{};
  // "#C" finds the slot "#c", so channel names compare without letter case. What is sent keeps the
  // spelling typed.
  row("msg to the current channel shows in its log")
      << "/msg #C hi" << s << "#c" << true << QStringList{"PRIVMSG #C :hi\r\n"} << "" << QStringList{"<Zibbet> hi"};

  // The sends are compared one by one, not as joined text. Putting "JOIN #a" and its line end into
  // one send would fail this row though the server would read the same bytes.
  row("command word is lower-cased; join goes out in two sends")
      << "/JOIN #a" << s << "#c" << true << QStringList{"JOIN #a", "\r\n"} << "" << QStringList{};
  row("join with a key goes out in three sends")
      << "/join #a secret" << s << "#c" << true << QStringList{"JOIN #a", " secret", "\r\n"} << "" << QStringList{};
  // The channel ends at the first blank, and everything after it is the key, further blanks
  // included. The key's send begins with the blank that separates it.
  row("join key takes the rest") << "/join #a k1 k2" << s << "#c" << true << QStringList{"JOIN #a", " k1 k2", "\r\n"}
                                 << "" << QStringList{};
  // With nothing after the blank there is no key and no send for one; the blank stays attached to
  // the channel.
  row("join keeps a blank typed at the end")
      << "/join #a " << s << "#c" << true << QStringList{"JOIN #a ", "\r\n"} << "" << QStringList{};
  row("join needs no channel") << "/join #a" << none << "" << true << QStringList{"JOIN #a", "\r\n"} << ""
                               << QStringList{};

  row("part with a channel list") << "/part #a,#b" << s << "#c" << true << QStringList{"PART #a,#b\r\n"} << ""
                                  << QStringList{};
  // A channel list has no blanks, so "#a bye" is refused as a whole. It is not split into a
  // channel and a parting message.
  row("part with a blank is refused") << "/part #a bye" << s << "#c" << true << QStringList{} << invalid
                                      << QStringList{};
  row("part alone never falls back to the current channel")
      << "/part" << s << "#c" << true << QStringList{"PART \r\n"} << "" << QStringList{};

  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the A and C of ACTION are such digits. "\x01VERSION" needs no split, as V is none.
  row("me sends an action and logs it")
      << "/me waves" << s << "#c" << true << QStringList{"PRIVMSG #c :\x01" "ACTION waves\x01\r\n"} << ""
      << QStringList{"* Zibbet waves"};
  row("me without a channel is refused") << "/me waves" << none << "" << true << QStringList{} << nic << QStringList{};

  row("nick") << "/nick newbie" << s << "#c" << true << QStringList{"NICK newbie\r\n"} << "" << QStringList{};
  // Refused in silence: nothing is sent and the pane stays empty, unlike the refusals that explain
  // themselves.
  row("nick with two words does nothing")
      << "/nick two words" << s << "#c" << true << QStringList{} << "" << QStringList{};
  row("nick alone") << "/nick" << s << "#c" << true << QStringList{"NICK \r\n"} << "" << QStringList{};

  row("quit alone") << "/quit" << s << "#c" << true << QStringList{"QUIT\r\n"} << "" << QStringList{};
  // The colon makes the message a trailing parameter, which may hold blanks. Without it the server
  // would read "see" and "you" as two parameters.
  row("quit with a message") << "/quit see you" << s << "#c" << true << QStringList{"QUIT :see you\r\n"} << ""
                             << QStringList{};
  row("away alone") << "/away" << s << "#c" << true << QStringList{"AWAY\r\n"} << "" << QStringList{};
  row("away with a message") << "/away gone for lunch" << s << "#c" << true << QStringList{"AWAY :gone for lunch\r\n"}
                             << "" << QStringList{};

  // In IRC, "TOPIC #c" asks for the topic and "TOPIC #c :" with an empty trailing parameter clears
  // it. The next rows pin that difference, so that a bare /topic cannot wipe a topic.
  row("topic alone asks for the current channel's topic")
      << "/topic" << s << "#c" << true << QStringList{"TOPIC #c\r\n"} << "" << QStringList{};
  row("topic with blanks only asks too") << "/topic  " << s << "#c" << true << QStringList{"TOPIC #c\r\n"} << ""
                                         << QStringList{};
  row("topic -delete clears the current channel's topic")
      << "/topic -delete" << s << "#c" << true << QStringList{"TOPIC #c :\r\n"} << "" << QStringList{};
  row("topic of a named channel alone asks for it")
      << "/topic #d" << none << "" << true << QStringList{"TOPIC #d\r\n"} << "" << QStringList{};
  row("topic of a named channel -delete clears it")
      << "/topic #d -delete" << s << "#c" << true << QStringList{"TOPIC #d :\r\n"} << "" << QStringList{};
  // -delete counts only when it is the whole text. "-deleted scenes" merely begins with it and is
  // set as the topic.
  row("a word that only starts with -delete is a topic")
      << "/topic -deleted scenes" << s << "#c" << true << QStringList{"TOPIC #c :-deleted scenes\r\n"} << ""
      << QStringList{};
  row("topic alone without a current channel is refused")
      << "/topic" << none << "" << true << QStringList{} << nic << QStringList{};
  row("topic of a named channel") << "/topic #d new" << s << "#c" << true << QStringList{"TOPIC #d :new\r\n"} << ""
                                  << QStringList{};
  // A first word beginning with & names a channel just as one with # does. Without such a
  // beginning, as in "new words", the whole rest is text for the current channel.
  row("topic of a local channel") << "/topic &d new one" << s << "#c" << true << QStringList{"TOPIC &d :new one\r\n"}
                                  << "" << QStringList{};
  row("topic text for the current channel")
      << "/topic new words" << s << "#c" << true << QStringList{"TOPIC #c :new words\r\n"} << "" << QStringList{};
  row("topic of a named channel needs no current one")
      << "/topic #d new" << none << "" << true << QStringList{"TOPIC #d :new\r\n"} << "" << QStringList{};
  row("topic for the current channel without one is refused")
      << "/topic new" << none << "" << true << QStringList{} << nic << QStringList{};

  row("invite to the current channel") << "/invite bob" << s << "#c" << true << QStringList{"INVITE bob #c\r\n"} << ""
                                       << QStringList{};
  row("invite to a named channel") << "/invite bob #d" << s << "#c" << true << QStringList{"INVITE bob #d\r\n"} << ""
                                   << QStringList{};
  row("invite without a current channel is refused")
      << "/invite bob" << none << "" << true << QStringList{} << nic << QStringList{};

  // A first word starting with + or - is a change, and the current channel is put in front of it.
  // Other words are passed on as typed, with their own target, and therefore need no channel.
  row("mode change on the current channel")
      << "/mode +o bob" << s << "#c" << true << QStringList{"MODE #c +o bob\r\n"} << "" << QStringList{};
  row("mode removal on the current channel")
      << "/mode -t" << s << "#c" << true << QStringList{"MODE #c -t\r\n"} << "" << QStringList{};
  row("mode with a target") << "/mode bob +i" << s << "#c" << true << QStringList{"MODE bob +i\r\n"} << ""
                            << QStringList{};
  // Without arguments the current channel is not filled in, unlike /topic and /names.
  row("mode alone") << "/mode" << s << "#c" << true << QStringList{"MODE \r\n"} << "" << QStringList{};
  row("mode with a target needs no channel")
      << "/mode bob +i" << none << "" << true << QStringList{"MODE bob +i\r\n"} << "" << QStringList{};
  row("mode change without a current channel is refused")
      << "/mode +o bob" << none << "" << true << QStringList{} << nic << QStringList{};

  row("kick from the current channel") << "/kick bob" << s << "#c" << true << QStringList{"KICK #c bob\r\n"} << ""
                                       << QStringList{};
  // A channel name in front moves the parts along by one: "#x" is the channel, "bob" the nick,
  // "flood" the reason. In "/kick bob go away" the nick comes first and all the rest is the
  // reason.
  row("kick from a named channel with a reason")
      << "/kick #x bob flood" << s << "#c" << true << QStringList{"KICK #x bob :flood\r\n"} << "" << QStringList{};
  row("kick from a named channel without a reason")
      << "/kick #x bob" << s << "#c" << true << QStringList{"KICK #x bob\r\n"} << "" << QStringList{};
  row("kick reason takes the rest") << "/kick bob go away" << s << "#c" << true
                                    << QStringList{"KICK #c bob :go away\r\n"} << "" << QStringList{};
  row("kick from a named channel needs no current one")
      << "/kick #x bob" << none << "" << true << QStringList{"KICK #x bob\r\n"} << "" << QStringList{};
  row("kick from the current channel without one is refused")
      << "/kick bob" << none << "" << true << QStringList{} << nic << QStringList{};

  row("whois") << "/whois bob" << s << "#c" << true << QStringList{"WHOIS bob\r\n"} << "" << QStringList{};
  // Two blanks were typed and one is sent, so the words are taken apart and joined again. That
  // differs from /quote and /me, which keep blanks as they are.
  row("whois asking the nick's own server")
      << "/whois bob  bob" << none << "" << true << QStringList{"WHOIS bob bob\r\n"} << "" << QStringList{};
  row("whois without a nick") << "/whois" << s << "#c" << true << QStringList{} << "Usage: /whois nick\r\n"
                              << QStringList{};
  row("whowas") << "/whowas old" << s << "#c" << true << QStringList{"WHOWAS old\r\n"} << "" << QStringList{};
  row("list of every channel") << "/list" << none << "" << true << QStringList{"LIST\r\n"} << "" << QStringList{};
  row("list of some") << "/list #a,#b" << s << "#c" << true << QStringList{"LIST #a,#b\r\n"} << "" << QStringList{};
  row("names of the current channel") << "/names" << s << "#c" << true << QStringList{"NAMES #c\r\n"} << ""
                                      << QStringList{};
  row("names of a named channel") << "/names #d" << none << "" << true << QStringList{"NAMES #d\r\n"} << ""
                                  << QStringList{};
  row("names without a channel is refused") << "/names" << none << "" << true << QStringList{} << nic << QStringList{};
  // A notice to a nick opens no query as /msg does; it shows in the server pane, closed by one
  // line end where /msg uses two.
  row("notice to a nick") << "/notice bob hi there" << s << "#c" << true << QStringList{"NOTICE bob :hi there\r\n"}
                          << "[Notice to bob] hi there\r\n"
                          << QStringList{};
  row("notice to the current channel is logged there")
      << "/notice #c hi" << s << "#c" << true << QStringList{"NOTICE #c :hi\r\n"} << "" << QStringList{"-Zibbet- hi"};
  // The query word is sent and shown in capitals, whatever was typed. Arguments such as the 42 of
  // the next row follow after a blank.
  row("ctcp") << "/ctcp bob version" << s << "#c" << true << QStringList{"PRIVMSG bob :\x01VERSION\x01\r\n"}
              << "[CTCP VERSION to bob]\r\n"
              << QStringList{};
  row("ctcp with arguments") << "/ctcp bob ping 42" << s << "#c" << true
                             << QStringList{"PRIVMSG bob :\x01PING 42\x01\r\n"} << "[CTCP PING 42 to bob]\r\n"
                             << QStringList{};
  row("ctcp without a command") << "/ctcp bob" << s << "#c" << true << QStringList{}
                                << "Usage: /ctcp nick COMMAND [arguments]\r\n"
                                << QStringList{};

  // What the operator types cannot turn into another parameter, target or
  // client query.
  const auto noTarget = [](const QString& t) { return "\"" + t + "\" is no nick or channel; nothing was sent.\r\n"; };
  // In IRC a parameter that begins with a colon runs to the end of the line. "PRIVMSG :bob :hi"
  // would carry the single parameter "bob :hi" and no text, so the target is refused before
  // anything is sent.
  row("msg to a target read as the trailing text")
      << "/msg :bob hi" << s << "#c" << true << QStringList{} << noTarget(":bob") << QStringList{};
  // After the blank that ends the command word, the target runs up to the next blank, which
  // follows at once. It is therefore empty, and "bob" is not taken in its place.
  row("msg to an empty target") << "/msg  bob hi" << s << "#c" << true << QStringList{}
                                << "Name a nick or channel first.\r\n"
                                << QStringList{};
  row("notice to a target with a control character")
      << "/notice b\x07ob hi" << s << "#c" << true << QStringList{} << noTarget("b\x07ob") << QStringList{};
  // \x01 marks both ends of a CTCP query, so one inside the arguments would close it and could
  // start another. Both are dropped from what is sent, giving "aVERSION", while the pane shows the
  // arguments as typed.
  row("ctcp arguments cannot end the query early")
      << "/ctcp bob action a\x01\x01VERSION" << s << "#c" << true
      << QStringList{"PRIVMSG bob :\x01" "ACTION aVERSION\x01\r\n"} << "[CTCP ACTION a\x01\x01VERSION to bob]\r\n"
      << QStringList{};
  // Here the second word is at fault: ":x" would be read as a trailing parameter. The answer names
  // the word that stopped the line.
  row("whois word read as the trailing text") << "/whois bob :x" << s << "#c" << true << QStringList{}
                                              << "\":x\" cannot be sent as it is; nothing was sent.\r\n"
                                              << QStringList{};
  row("close of the current channel parts it")
      << "/close" << s << "#c" << true << QStringList{"PART #c\r\n"} << "" << QStringList{};
  // The PART carries the name the slot holds, "#other", and not the capitals typed. /msg does it
  // the other way round.
  row("close of a named channel") << "/close #OTHER" << s << "#c" << true << QStringList{"PART #other\r\n"} << ""
                                  << QStringList{};
  row("close of nothing") << "/close" << none << "" << true << QStringList{} << "Nothing to close here.\r\n"
                          << QStringList{};

  // The slot is still there and selected, but its name is empty. Commands that need a channel must
  // look at the name and not only at whether a slot exists.
  row("an emptied current slot is no channel")
      << "/topic hi" << s << "" << true << QStringList{} << nic << QStringList{};
  row("me in an emptied current slot is refused and not logged")
      << "/me waves" << s << "" << true << QStringList{} << nic << QStringList{};

  row("unknown command") << "/foo" << s << "#c" << true << QStringList{} << unknown << QStringList{};
  row("slash alone") << "/" << s << "#c" << true << QStringList{} << unknown << QStringList{};
  // The blank follows the slash directly, so the command word is empty, as with a slash alone, and
  // "msg" is not looked at.
  row("blank after the slash") << "/ msg bob" << s << "#c" << true << QStringList{} << unknown << QStringList{};
  row("a longer word is not its prefix") << "/msgs bob hi" << s << "#c" << true << QStringList{} << unknown
                                         << QStringList{};
  row("unknown command without a channel") << "/foo" << none << "" << true << QStringList{} << unknown << QStringList{};

  // While not connected these lines vanish without an answer. The rows below show that this check
  // comes before the others: an unknown word, a malformed /part and a missing channel give no
  // message either.
  row("join while not connected is dropped")
      << "/join #a" << s << "#c" << false << QStringList{} << "" << QStringList{};
  row("me while not connected is dropped") << "/me waves" << s << "#c" << false << QStringList{} << "" << QStringList{};
  row("unknown command while not connected is dropped")
      << "/foo" << s << "#c" << false << QStringList{} << "" << QStringList{};
  row("refused part while not connected is dropped")
      << "/part #a bye" << s << "#c" << false << QStringList{} << "" << QStringList{};
  row("say while not connected is dropped")
      << "/say hello" << s << "#c" << false << QStringList{} << "" << QStringList{};
  row("command needing a channel while not connected and without one is dropped")
      << "/me waves" << none << "" << false << QStringList{} << "" << QStringList{};
}

// Runs one row: the line is typed once, then every place where it could have left a trace is
// compared, including those that must stay empty.
void TestSlashCommands::commands() {
  QFETCH(QString, line);
  QFETCH(Here, here);
  QFETCH(QString, current);
  QFETCH(bool, connected);
  World w;
  SetUp(w, here, current, connected);

  w.Z.console().runCommand(line);

  // QTEST compares with the value of the named column in the current row, so these three columns
  // need no QFETCH.
  QTEST(w.SendTexts(), "sends");
  QTEST(w.Ui.ServerText, "server");
  // In a NoSlot row slot 2 does not exist and must not be touched, so an empty list stands in for
  // its log.
  const QStringList log = here == Here::Slot ? w.Table.slot(2)->log.allLines() : QStringList{};
  QTEST(log, "log");
  // No row logs to "#other", so a line there means the command chose the wrong slot.
  QCOMPARE(w.Table.slot(1)->log.lineCount(), 0);
  // Each recorded send must be of the normal kind, the JOIN's partial ones included.
  for (SendKind k : w.Tcp.Kinds) QCOMPARE(k, SendKind::Normal);
}

void TestSlashCommands::helpListsEveryCommand_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("connected");
  QTest::newRow("connected") << "/help" << true;
  QTest::newRow("before connecting") << "/help" << false;
  QTest::newRow("in capitals, with a word after it") << "/HELP join" << true;
}

void TestSlashCommands::helpListsEveryCommand() {
  QFETCH(QString, line);
  QFETCH(bool, connected);
  World w;
  SetUp(w, Here::Slot, "#c", connected);
  // Goes through enter(), the way for typed lines that may be plain text or a command. The help
  // has to appear without a connection too, where most other commands are dropped.
  w.Z.console().enter(line);
  QVERIFY(w.SendTexts().isEmpty());
  QVERIFY(w.Table.slot(2)->log.lineCount() == 0);
  const QStringList listed = w.Ui.ServerText.split("\r\n", Qt::SkipEmptyParts);
  QCOMPARE(listed.first(), QString("Commands:"));
  // Looks only for these names and ignores further lines in the help, so a new command is checked
  // only once its name is added here.
  for (const char* name :
       {"join",  "part", "msg",  "me",    "say",   "nick",   "topic", "mode",  "kick",  "invite", "away",
        "quote", "quit", "help", "query", "close", "notice", "ctcp",  "whois", "names", "list"}) {
    // The blank at the end belongs to the search: without it, the line of a longer command
    // beginning with the same letters would pass for this one.
    const QString word = QStringLiteral("  /") + QLatin1String(name) + QLatin1Char(' ');
    QVERIFY2(std::any_of(listed.begin(), listed.end(), [&](const QString& l) { return l.startsWith(word); }), name);
  }
  // Alone, /topic shows the topic; it clears it only when told to.
  QVERIFY(listed.contains("  /topic [#channel] [text | -delete]  show a channel's topic, set it, or clear it"));
  // A longer word is some other command.
  w.ClearRecords();
  w.Z.console().enter("/helpme");
  // /helpme falls under the rule for unknown commands: answered when connected, dropped in silence
  // when not. An answer while offline would mean it had been taken for /help.
  QCOMPARE(w.Ui.ServerText, connected ? QString("Unknown /command\r\n") : QString());
}

// /query, /msg and /close on queries: where what we say shows, and which
// slot is current.
void TestSlashCommands::queries() {
  // One story told in steps, each building on the slots, the selection and the logs the earlier
  // ones left behind. Moving a step changes what the later ones find.
  World w;
  SetUp(w, Here::Slot, "#c", true);
  w.Z.console().runCommand("/msg bob first");
  const int q = w.Table.findQuery("bob");
  // Slots 1 and 2 come from SetUp, so the query is appended as slot 3.
  QCOMPARE(q, 3);
  QCOMPARE(w.Table.kindOf(q), SlotKind::Query);
  // A message sent opens the query without taking the operator there.
  QCOMPARE(w.Table.currentSlot(), 2);
  // "BOB" finds the query opened as "bob", and /query selects it, which /msg did not.
  w.Z.console().runCommand("/query BOB second");
  QCOMPARE(w.Table.currentSlot(), q);
  QCOMPARE(w.Table.slot(q)->log.allLines(), (QStringList{"<Zibbet> first", "<Zibbet> second"}));
  // Plain text in a query goes to its nick.
  w.Z.console().enter("third");
  // The second line goes to "BOB" as typed, while the third takes its target from the slot, which
  // keeps the name it was opened with.
  QCOMPARE(w.SendTexts(), (QStringList{"PRIVMSG bob :first\r\n", "PRIVMSG BOB :second\r\n", "PRIVMSG bob :third\r\n"}));
  QCOMPARE(w.Ui.ServerText, QString());
  w.Z.console().runCommand("/query #c");
  QCOMPARE(w.Ui.ServerText, QString("\"#c\" is no nick to talk with.\r\n"));
  // Closing a query sends nothing; it takes no more lines.
  w.ClearRecords();
  // The records were just emptied, so the check below sees only what /close itself sends. A
  // channel would be parted at this point; a query has nothing to part.
  w.Z.console().runCommand("/close");
  QVERIFY(w.SendTexts().isEmpty());
  QCOMPARE(w.Table.findQuery("bob"), 0);
  w.Z.console().enter("gone");
  // With the query closed, the current slot is no place to talk in, so plain text is refused in
  // the same words as a command that needs a channel.
  QCOMPARE(w.Ui.ServerText, Console::notInChannelText() + "\r\n");
  // Opened again, it is the same entry with its log.
  w.Z.console().runCommand("/query bob");
  QCOMPARE(w.Table.findQuery("bob"), q);
  QCOMPARE(w.Table.listEntries(), (QStringList{"#other", "#c", "bob"}));
  // The three lines are first, second and third. "gone" was refused and never logged.
  QCOMPARE(w.Table.slot(q)->log.lineCount(), 3);
  // A password to services is not kept in the query's log.
  w.Z.console().runCommand("/msg NickServ IDENTIFY hunter2");
  // Three ways in are tried: /msg, /query with a text, and plain text in the query that /query has
  // just selected. Each keeps the command word in the spelling typed and hides the whole rest.
  w.Z.console().runCommand("/query NickServ register hunter2 me@example.org");
  w.Z.console().enter("ghost Zibbet hunter2");
  QCOMPARE(w.Table.slot(w.Table.findQuery("NickServ"))->log.allLines(),
           (QStringList{"<Zibbet> IDENTIFY (hidden)", "<Zibbet> register (hidden)", "<Zibbet> ghost (hidden)"}));
}

void TestSlashCommands::meLogsWhereTheNameIsFound() {
  World w;
  SetUp(w, Here::Slot, "#c", true);
  // The log pane shows the current slot, so the action shows there at once.
  w.Ui.LogText.clear();
  w.Z.console().runCommand("/me  waves twice");
  // One of the two blanks ends the command word, the other is part of the action. It therefore
  // shows in the message, in the log and in the pane alike.
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #c :\x01"
                                      "ACTION  waves twice\x01\r\n"});
  QCOMPARE(w.Table.slot(2)->log.allLines(), QStringList{"* Zibbet  waves twice"});
  QCOMPARE(w.Ui.LogText, QString("* Zibbet  waves twice\r\n"));
}

void TestSlashCommands::reseedsOncePerCarriedOutCommand() {
  World w;
  SetUp(w, Here::Slot, "#c", false);
  // Not connected, so the command is dropped and the generator is left alone: the count stays 0.
  w.Z.console().runCommand("/quit");
  QCOMPARE(w.Rng.Reseeds, 0);
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Z.console().runCommand("/quit");
  // An unknown command counts as carried out too, as long as there is a connection. One for /quit
  // and one for /foo make the 2 expected below.
  w.Z.console().runCommand("/foo");
  QCOMPARE(w.Rng.Reseeds, 2);
}

// The chain of the current slot, the line typed, the draws the generator
// hands out, and what goes out or shows.
void TestSlashCommands::say_data() {
  QTest::addColumn<Chain>("chain");
  QTest::addColumn<QString>("line");
  QTest::addColumn<QList<double>>("draws");
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<QString>("server");

  // The walk goes from "hello" to "$n" and ends there for lack of a successor. The first letter is
  // raised, "$n" is replaced, and a full stop is added though the chain holds none.
  const Chain hello = MakeChain({{"hello", {2}}, {"$n", {}}});
  QTest::newRow("placeholder becomes vorbo")
      << hello << "/say hello" << QList<double>{} << QStringList{"PRIVMSG #c :Hello vorbo.\r\n"} << "";
  QTest::newRow("capitals are not found") << hello << "/say Hello" << QList<double>{} << QStringList{} << Sorry;
  QTest::newRow("word without successor") << hello << "/say $n" << QList<double>{} << QStringList{} << Sorry;
  QTest::newRow("word not in the chain") << hello << "/say bye" << QList<double>{} << QStringList{} << Sorry;
  // The blank at the end is part of the word looked up, and the chain has "hello" but not "hello
  // ".
  QTest::newRow("start word keeps its blanks") << hello << "/say hello " << QList<double>{} << QStringList{} << Sorry;

  const Chain loop = MakeChain({{"a", {1}}});
  QStringList fifty;
  // The limit counts the words walked to, not the start word: the message is one "A" and fifty
  // "a", 51 words in all.
  for (int i = 0; i < 50; ++i) fifty << "a";
  QTest::newRow("walk on a self-loop stops after 50 words")
      << loop << "/say a" << QList<double>{} << QStringList{"PRIVMSG #c :A " + fifty.join(' ') + ".\r\n"} << "";

  // Positions 1 to 6 are hello, $n, there, how, are and the full stop. The only choice is after
  // "hello", between $n and "there"; a walk that reaches the full stop ends its sentence.
  const Chain talk =
      MakeChain({{"hello", {2, 3}}, {"$n", {4}}, {"there", {6}}, {"how", {5}}, {"are", {6}}, {".", {1}}});
  // With two successors each has half of the range: 0.7 falls in the second half and gives
  // "there", while 0.2 in the next row gives "$n".
  QTest::newRow("successors are drawn from the generator")
      << talk << "/say hello" << QList<double>{0.7} << QStringList{"PRIVMSG #c :Hello there.\r\n"} << "";
  QTest::newRow("walk goes on from the placeholder")
      << talk << "/say hello" << QList<double>{0.2} << QStringList{"PRIVMSG #c :Hello vorbo how are.\r\n"} << "";
  // Only words reached by the walk have placeholders replaced. A start word is sent as the
  // operator typed it.
  QTest::newRow("start word is not expanded")
      << talk << "/say $n" << QList<double>{} << QStringList{"PRIVMSG #c :$n how are.\r\n"} << "";
  // The marker is a way into a sentence and is not written out: the walk moves on to "hello",
  // which becomes the first word and gets the capital.
  QTest::newRow("sentence marker as start word")
      << talk << "/say ." << QList<double>{0.0} << QStringList{"PRIVMSG #c :Hello vorbo how are.\r\n"} << "";

  // A doubled dollar sign stands for a plain one, which keeps "$5" in learned text from being read
  // as a placeholder.
  const Chain money = MakeChain({{"costs", {2}}, {"$$5", {3}}, {".", {}}});
  QTest::newRow("escaped dollar is sent as one")
      << money << "/say costs" << QList<double>{} << QStringList{"PRIVMSG #c :Costs $5.\r\n"} << "";
  QTest::newRow("non-ASCII first letter is upper-cased")
      << MakeChain({{"ärger", {2}}, {"x", {}}}) << "/say ärger" << QList<double>{}
      << QStringList{"PRIVMSG #c :Ärger x.\r\n"} << "";
}

void TestSlashCommands::say() {
  QFETCH(Chain, chain);
  QFETCH(QString, line);
  QFETCH(QList<double>, draws);
  World w;
  SetUp(w, Here::Slot, "#c", true);
  // SetUp made the slot its own source of words, so the chain placed here is the one /say reads.
  w.Table.current()->chain = chain;
  w.Rng.Draws.assign(draws.begin(), draws.end());
  w.Ui.LogText.clear();

  w.Z.console().runCommand(line);

  QTEST(w.SendTexts(), "sends");
  QTEST(w.Ui.ServerText, "server");
  // The operator does not see what was said.
  QCOMPARE(w.Table.current()->log.lineCount(), 0);
  // Both are checked, as the log and the pane that shows it are recorded separately.
  QCOMPARE(w.Ui.LogText, QString());
  for (SendKind k : w.Tcp.Kinds) QCOMPARE(k, SendKind::Normal);
}

void TestSlashCommands::sayDrawsTheStartWordOverAllPositions_data() {
  QTest::addColumn<double>("draw");
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<QString>("server");
  // Four positions, a quarter of the range each.
  QTest::newRow("first position, which has no successor") << 0.0 << QStringList{} << Sorry;
  // 0.3 of four positions is 1.2, which lands in the second quarter and starts at "good", followed
  // by "day". Likewise 0.6 gives 2.4 and starts at "day".
  QTest::newRow("second position") << 0.3 << QStringList{"PRIVMSG #c :Good day.\r\n"} << "";
  QTest::newRow("third position") << 0.6 << QStringList{"PRIVMSG #c :Day.\r\n"} << "";
  QTest::newRow("sentence marker at the last position, no successor") << 0.99 << QStringList{} << Sorry;
}

void TestSlashCommands::sayDrawsTheStartWordOverAllPositions() {
  QFETCH(double, draw);
  World w;
  SetUp(w, Here::Slot, "#c", true);
  // Words without a successor stand at both ends on purpose. They can be drawn like the rest, and
  // /say then gives up with its refusal instead of drawing again.
  w.Table.current()->chain = MakeChain({{"nothing", {}}, {"good", {3}}, {"day", {4}}, {".", {}}});
  // The expected sentences are those of the Classic style, so it is set here and not left to the
  // default.
  w.Table.current()->options.style = ChannelOptions::Style::Classic;
  w.Rng.Script({draw});

  w.Z.console().runCommand("/say");

  QTEST(w.SendTexts(), "sends");
  QTEST(w.Ui.ServerText, "server");
  // Shows that the scripted draw was really asked for. The two rows that expect a refusal could
  // otherwise pass without the generator being used.
  QVERIFY(w.Rng.Taken >= 1);
}

void TestSlashCommands::sayUsesTheChainNamedByAi() {
  World w;
  SetUp(w, Here::Slot, "#c", true);
  // Each chain has a start word the other lacks, so the outcome tells which of the two was read.
  w.Table.slot(1)->chain = MakeChain({{"elsewhere", {2}}, {"words", {}}});
  w.Table.current()->chain = MakeChain({{"here", {2}}, {"words", {}}});
  w.Table.current()->aiSource = w.Table.entryOf(1);

  w.Z.console().runCommand("/say elsewhere");
  w.Z.console().runCommand("/say here");

  // The words come from slot 1's chain, but the message goes to the current channel "#c".
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #c :Elsewhere words.\r\n"});
  // "here" stands only in the current slot's own chain, which is not consulted once aiSource names
  // another slot.
  QCOMPARE(w.Ui.ServerText, Sorry);
  QCOMPARE(w.Table.slot(1)->log.lineCount(), 0);
}

void TestSlashCommands::sayWithoutAChain_data() {
  QTest::addColumn<int>("ai");
  QTest::addColumn<bool>("words");
  QTest::newRow("chain without words") << 2 << false;
  QTest::newRow("AI names no slot") << 0 << true;
  QTest::newRow("AI beyond the table") << 9 << true;
}

void TestSlashCommands::sayWithoutAChain() {
  QFETCH(int, ai);
  QFETCH(bool, words);
  World w;
  SetUp(w, Here::Slot, "#c", true);
  // The current slot gets a usable chain of its own, so a fallback to it would send "Hello there."
  // and fail the test.
  if (words) w.Table.current()->chain = MakeChain({{"hello", {2}}, {"there", {}}});
  w.Table.current()->aiSource = w.Table.entryOf(ai);
  w.Z.console().runCommand("/say");
  w.Z.console().runCommand("/say hello");
  QCOMPARE(w.SendTexts(), QStringList{});
  // One refusal for the bare /say and one for "/say hello": both ways of choosing a start word
  // must cope with a missing chain.
  QCOMPARE(w.Ui.ServerText, Sorry + Sorry);
}

void TestSlashCommands::inspect_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<Here>("here");
  QTest::addColumn<bool>("connected");
  QTest::addColumn<bool>("window");  // something listens for the request
  QTest::addColumn<int>("asked");    // the slot asked for, or 0
  QTest::addColumn<QString>("server");
  // Without a window the chain's figures stand in for the inspector.
  const QString noWindow = "The chain of #c: 0 words, 0 links (0 per word), ";
  // This goes to the server pane as a complete line, and so the test compares it in full.
  const QString noSlot = "There is no channel whose chain could be inspected.\r\n";
  QTest::newRow("asks for the current slot") << "/inspect" << Here::Slot << true << true << 2 << "";
  QTest::newRow("offline as well") << "/Inspect" << Here::Slot << false << true << 2 << "";
  QTest::newRow("a channel named") << "/inspect #other" << Here::Slot << true << true << 1 << "";
  QTest::newRow("a channel not joined") << "/inspect #nowhere" << Here::Slot << true << true << 0
                                        << "Not in #nowhere.\r\n";
  // A word without a channel's first character is looked up in the current chain. The answer comes
  // as text even though a window is listening.
  QTest::newRow("a word is shown, not opened")
      << "/inspect goat" << Here::Slot << true << true << 0 << "\"goat\" is not in the chain of #c.\r\n";
  QTest::newRow("no slot to show") << "/inspect" << Here::NoSlot << true << true << 0 << noSlot;
  // The figures are zeros because SetUp leaves the chain of "#c" empty.
  QTest::newRow("no window: the figures") << "/inspect" << Here::Slot << true << false << 0 << noWindow;
  QTest::newRow("no window, offline") << "/inspect" << Here::Slot << false << false << 0 << noWindow;
}

void TestSlashCommands::inspect() {
  QFETCH(QString, line);
  QFETCH(Here, here);
  QFETCH(bool, connected);
  QFETCH(bool, window);
  QFETCH(int, asked);
  QFETCH(QString, server);
  World w;
  SetUp(w, here, "#c", connected);
  QList<int> requests;
  // Whether anything is connected to the signal is what separates the two kinds of rows: without a
  // listener the console answers in text.
  if (window) connect(&w.Z.console(), &Console::inspectRequested, this, [&requests](int n) { requests.append(n); });
  w.Z.console().runCommand(line);
  // A 0 in the column stands for no request at all, not for a request for slot 0. A second request
  // for the same slot would fail here too.
  QCOMPARE(requests, asked ? QList<int>{asked} : QList<int>{});
  QCOMPARE(w.SendTexts(), QStringList{});
  // The figures go on past the row's first words.
  if (server.endsWith(QLatin1String("\r\n")) || server.isEmpty())
    QCOMPARE(w.Ui.ServerText, server);
  else
    QVERIFY2(w.Ui.ServerText.startsWith(server), qPrintable(w.Ui.ServerText));
}

void TestSlashCommands::forget_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("connected");
  QTest::addColumn<QString>("server");
  QTest::addColumn<QString>("dump");
  QTest::addColumn<bool>("dirty");

  // The dump lists each word with its successors. The text learned in forget() gives six links:
  // the full stop to cat and dog, cat to catalog and the full stop, catalog to the full stop, dog
  // to cat.
  const QString all = ".:cat,dog; cat:catalog,.; catalog:.; dog:cat";
  // The four links are the two leading into cat, from the full stop and from dog, and the two
  // leading out of it. "catalog" stays, since the whole word has to match, and dog stays with no
  // successor.
  QTest::newRow("a word, letter case ignored")
      << "/forget CaT" << true << "Forgot 1 word and 4 links from the chain of #c.\r\n"
      << ".:dog; catalog:.; dog:" << true;
  QTest::newRow("the command word in any case, while not connected")
      << "/FORGET dog" << false << "Forgot 1 word and 2 links from the chain of #c.\r\n"
      << ".:cat; cat:catalog,.; catalog:." << true;
  // Takes cat and catalog together. Of the six links only the one from the full stop to dog
  // touches neither; the link from cat to catalog is counted once, which makes 5.
  QTest::newRow("every word containing a text")
      << "/forget -containing CAT" << true << "Forgot 2 words and 5 links from the chain of #c.\r\n"
      << ".:dog; dog:" << true;
  // When nothing matches, the chain keeps its content and is not marked as changed.
  QTest::newRow("a word that is not there") << "/forget cow" << true << "No word \"cow\" in the chain of #c.\r\n"
                                            << all << false;
  QTest::newRow("containing a text no word holds")
      << "/forget -containing xyz" << true << "No word holds \"xyz\" in the chain of #c.\r\n"
      << all << false;
  // Without a blank after it the flag is no flag, and the whole text is taken as the word to
  // forget.
  QTest::newRow("the flag is a word of its own")
      << "/forget -containingcat" << true << "No word \"-containingcat\" in the chain of #c.\r\n"
      << all << false;
  const QString usage = "Usage: /forget WORD, or /forget -containing TEXT\r\n";
  QTest::newRow("nothing to forget") << "/forget" << true << usage << all << false;
  QTest::newRow("the flag without a text") << "/forget -containing" << true << usage << all << false;
}

void TestSlashCommands::forget() {
  QFETCH(QString, line);
  QFETCH(bool, connected);
  World w;
  SetUp(w, Here::Slot, "#c", connected);
  Channel& here = *w.Table.current();
  // Learned straight into the chain, so the slot's brain is not marked dirty by the preparation.
  // The rows that expect false rely on that.
  learnText(here.chain, u"cat catalog. dog cat. ");
  // Slot 1's chain is another channel's, and stays as it is.
  learnText(w.Table.slot(1)->chain, u"cat dog. ");
  // Slot 1 also knows "cat" and "dog". Its dump is taken before the command, so that any word lost
  // there shows in the comparison at the end.
  const QString other = SuccessorDump(w.Table.slot(1)->chain);

  w.Z.console().runCommand(line);

  QTEST(w.Ui.ServerText, "server");
  QTEST(SuccessorDump(here.chain), "dump");
  QTEST(here.brain.dirty(), "dirty");
  QCOMPARE(SuccessorDump(w.Table.slot(1)->chain), other);
  QCOMPARE(w.SendTexts(), QStringList{});
}

// Kept apart from forget(), which fills the chain of the current slot first and so cannot run
// without one.
void TestSlashCommands::forgetWithoutASlot() {
  World w;
  SetUp(w, Here::NoSlot, "", true);
  w.Z.console().runCommand("/forget cat");
  QCOMPARE(w.Ui.ServerText, QStringLiteral("No channel is selected; nothing was forgotten.\r\n"));
}

// The window has "#c" selected while the context names "#other", so each row shows which of the
// two a line obeys.
void TestSlashCommands::contextSaysWhereAndWhoHears_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QStringList>("sent");
  QTest::addColumn<QStringList>("otherLog");
  QTest::addColumn<QStringList>("answers");
  QTest::newRow("text goes to the context's channel")
      << "hello" << QStringList{"PRIVMSG #other :hello\r\n"} << QStringList{"<Zibbet> hello"} << QStringList{};
  QTest::newRow("an action too") << "/me waves" << QStringList{"PRIVMSG #other :\x01" "ACTION waves\x01\r\n"}
                                 << QStringList{"* Zibbet waves"} << QStringList{};
  // The answer names "#other", so the context decides which chain is searched as well as who gets
  // the answer.
  QTest::newRow("the answer goes where it was asked")
      << "/forget cow" << QStringList{} << QStringList{} << QStringList{"No word \"cow\" in the chain of #other.\r\n"};
  QTest::newRow("an unknown command is answered there too")
      << "/frobnicate" << QStringList{} << QStringList{} << QStringList{"Unknown /command\r\n"};
}

// A command runs in the context it is given: the channel and the answers'
// place are its, whatever the window has selected.
void TestSlashCommands::contextSaysWhereAndWhoHears() {
  QFETCH(QString, typed);
  World w;
  SetUp(w, Here::Slot, "#c", true);
  w.ClearRecords();
  QStringList answers;
  // The context carries the session, the table, the slot to act in and a callback for the answers.
  // The callback gets a line without its end; the line end is added here so that the rows read
  // like those of the other tables.
  const CommandContext ctx{&w.Session, &w.Table, w.Table.find("#other"),
                           [&answers](const QString& line) { answers.append(line + "\r\n"); }};
  w.Z.console().enter(typed, ctx);
  QTEST(w.SendTexts(), "sent");
  QTEST(w.Table.slot(w.Table.find("#other"))->log.allLines(), "otherLog");
  QTEST(answers, "answers");
  // Neither the selected channel nor the server pane may receive anything: with a context given,
  // the answers go to its callback alone.
  QCOMPARE(w.Table.slot(w.Table.find("#c"))->log.allLines(), QStringList{});
  QCOMPARE(w.Ui.ServerText, QString());
}

// Runs with a core application and no window system, which is enough because the fakes stand in
// for the user interface. The moc output is included below because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestSlashCommands)
#include "tst_slashcommands.moc"
