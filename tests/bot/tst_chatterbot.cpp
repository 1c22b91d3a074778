// A channel message through the chatter bot: nick placeholders, learning,
// the reply decision and the reply that goes out.
#include "ChainDump.h"
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "bot/ChatterBot.h"
#include "irc/SendQueue.h"
#include "support/Fakes.h"
#include "support/ListeningSlot.h"

#include <QtTest>

namespace {

// Fills a real Channel through addPerson, so the runs under test are built the same way as those
// of a live roster, operator and voice marks included.
NickRuns RunsOf(const QStringList& roster) {
  Channel chan;
  for (const QString& entry : roster) chan.addPerson(entry);
  return chan.nickRuns;
}

// A slot as our own JOIN leaves it, with a roster.
int Join(World& w, const QString& name, const QStringList& roster = {}) {
  // The slot listens but is not set to participate, so tests that expect an answer to a message
  // switch that on themselves.
  const int slot = NewListeningSlot(w, name);
  Channel& chan = *w.Table.slot(slot);
  for (const QString& entry : roster) chan.addPerson(entry);
  return slot;
}

// A chain file whose words would make a reply a CTCP request.
const QByteArray CtcpChainFile =
    "#c\n\x01"
    "DCC,2,\nSEND,3,\nevil.exe,4,\n2130706433,5,\n6667,6,\n100\x01,\n";

// A file that does not parse gives an empty chain rather than an error, so a caller has to check
// for words before relying on it.
Chain ChainOf(const QByteArray& file) {
  const std::optional<ChainFile> parsed = parseChainFile(file);
  return parsed ? parsed->chain : Chain();
}

// The bytes of text a PRIVMSG to target may carry for the send queue to pass
// it on whole, worked out afresh from the queue's own figures.
qsizetype OneMessageBudget(const QString& target) {
  // The 2 is the closing \r\n. The command part is counted in UTF-8 bytes, not characters, because
  // a channel name may hold letters of more than one byte.
  return SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve - 2 - ("PRIVMSG " + target + " :").toUtf8().size();
}

// The longest run of whole characters of text within maxBytes of UTF-8.
QString CutToBytes(const QString& text, qsizetype maxBytes) {
  QString out;
  // Goes by code points, so a surrogate pair is never cut in half. A character that would pass the
  // limit is left out whole, and the result may end up to three bytes short.
  for (const char32_t ch : text.toUcs4()) {
    const QString next = out + QString::fromUcs4(&ch, 1);
    if (next.toUtf8().size() > maxBytes) break;
    out = next;
  }
  return out;
}

// What a walk on word's self-loop must give within budget: as many whole
// words as fit (at most 50 after the start word), or the start word cut.
QString LoopSentence(const QString& word, qsizetype budget) {
  // For a letter outside the basic plane left(1) is half a surrogate pair; toUpper leaves it as it
  // is, and the joined string is whole again.
  const QString start = word.left(1).toUpper() + word.mid(1);
  const qsizetype size = word.toUtf8().size();
  // One byte is kept back for the full stop, both in the test and in the cut.
  if (size + 1 > budget) return CutToBytes(start, budget - 1) + QLatin1Char('.');
  // The start word and the full stop take size + 1 bytes, and each repeat takes size + 1 for a
  // blank and the word. With a budget of 400 and a 20-byte word, 379 / 21 gives 18 repeats and 399
  // bytes in all.
  const qsizetype more = qMin<qsizetype>(50, (budget - 1 - size) / (size + 1));
  return start + QString(QLatin1Char(' ') + word).repeated(more) + QLatin1Char('.');
}

}  // namespace

class TestChatterBot : public QObject {
  Q_OBJECT

 private slots:
  void pairsReplies_data();
  void pairsReplies();
  void placeholderPass_data();
  void placeholderPass();

  void messageIsLearnedAndAnswered();
  void messageIsLowerCased_data();
  void messageIsLowerCased();
  void replyFromWorkedExample();
  void replyDecision_data();
  void replyDecision();
  void replyFromAnotherChannelsChain();
  void startWordWithoutSuccessorTellsOperator();
  void notListeningLearnsNothing();
  void unknownChannelIsIgnored();
  void bigRosterMatchesLikeSmallOne();
  void bigChainIsReportedOncePerCrossing();

  void repliesHoldNoControlCharacters_data();
  void repliesHoldNoControlCharacters();
  void sayHoldsNoControlCharacters();
  void generatedTextFitsOneMessage_data();
  void generatedTextFitsOneMessage();
};

void TestChatterBot::placeholderPass_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("roster");
  QTest::addColumn<QString>("rewritten");

  const QStringList bobAlice{"@bob", "alice"};
  QTest::newRow("operator mark and letter case") << "Hello Bob, how are you?" << bobAlice << "hello $n, how are you? ";
  QTest::newRow("voice mark in the roster") << "bob" << QStringList{"+Bob"} << "$n ";
  // Only a whole run of nick characters is compared, so neither a longer word that begins with the
  // nick nor a part of it matches.
  QTest::newRow("longer and shorter runs stay") << "bobby bo bob" << QStringList{"bob"} << "bobby bo $n ";
  QTest::newRow("apostrophe and brackets separate") << "bob's [bob]" << QStringList{"bob"} << "$n's [$n] ";
  QTest::newRow("mark typed in the message stays") << "@bob +bob" << QStringList{"bob"} << "@$n +$n ";
  QTest::newRow("nick characters make one run")
      << "hi foo_bar|x and x`" << QStringList{"foo_bar|x", "x`"} << "hi $n and $n ";
  QTest::newRow("caret and dash in a nick") << "ping -^me^-" << QStringList{"-^ME^-"} << "ping $n ";
  QTest::newRow("dollar is escaped") << "costs $5" << QStringList{} << "costs $$5 ";
  // The dollar is doubled so that text a user typed cannot be taken for the placeholder when a
  // reply is expanded.
  QTest::newRow("typed placeholder stays literal") << "$n" << QStringList{"bob"} << "$$n ";
  // Two rules meet here: the typed dollar becomes "$$", and the run "n" matches the roster and
  // becomes "$n", which makes "$$$n".
  QTest::newRow("typed placeholder with n in the roster") << "$n" << QStringList{"n"} << "$$$n ";
  QTest::newRow("empty message") << "" << bobAlice << " ";
  QTest::newRow("empty run matches no ordinary nick") << "a,,b" << bobAlice << "a,,b ";
  // Without its mark the roster entry "@" is an empty nick. It must not match the empty run
  // between the comma and the blank.
  QTest::newRow("empty run matches no bare operator mark") << "a, b" << QStringList{"@"} << "a, b ";
  QTest::newRow("nick before colon") << "bob: hi" << QStringList{"bob"} << "$n: hi ";
  // If the ö did not count as a nick character, the name would fall apart into "j" and "rg" and
  // never match.
  QTest::newRow("letters beyond ascii belong to the nick")
      << "Grüße an Jörg!" << QStringList{"jörg"} << "grüße an $n! ";
  QTest::newRow("cyrillic nick") << "привет Саша" << QStringList{"саша"} << "привет $n ";
  // This letter takes two UTF-16 units and has to be classed as one character. The emoji further
  // down takes two as well but separates, so being a surrogate pair does not settle the question.
  QTest::newRow("letter outside the basic plane") << "hi 𝐀b" << QStringList{"𝐀b"} << "hi $n ";
  QTest::newRow("symbols beyond ascii separate") << "bob€ bob→x" << QStringList{"bob"} << "$n€ $n→x ";
  QTest::newRow("emoji separates") << "bob😀bob" << QStringList{"bob"} << "$n😀$n ";
  QTest::newRow("irc brackets are no nick characters") << "{bob}~" << QStringList{"bob"} << "{$n}~ ";
}

void TestChatterBot::placeholderPass() {
  QFETCH(QString, message);
  QFETCH(QStringList, roster);
  QFETCH(QString, rewritten);
  // The blank is added and the text lower-cased before the pass, which is why the expected texts
  // end in a blank and are in lower case.
  QCOMPARE(replaceNicks((message + QLatin1Char(' ')).toLower(), RunsOf(roster)), rewritten);
}

void TestChatterBot::messageIsLearnedAndAnswered() {
  World w;
  w.Session.setNick(QStringLiteral("Zib"));
  const int slot = Join(w, "#talk", {"@bob", "alice"});
  w.Table.slot(slot)->participating = true;
  const QString text = QStringLiteral("Hello Bob, how are you? I am fine.");
  // Roll 1, start word at position 2 ('hello'), then the first link each time.
  w.Rng.Script({0.0, 0.12});
  w.Z.bot().channelMessage(QStringLiteral("Bob"), QStringLiteral("#TALK"), text);

  QCOMPARE(text, QStringLiteral("Hello Bob, how are you? I am fine."));
  QCOMPARE(w.Rng.Reseeds, 1);
  const Channel& chan = *w.Table.slot(slot);
  QCOMPARE(SuccessorDump(chan.chain),
           QStringLiteral(".:hello,i; hello:$n; $n:how; how:are; are:you; you:.; i:am; am:fine; fine:."));
  QVERIFY(chan.brain.dirty());
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #talk :Hello Bob how are you.\r\n"});
  QCOMPARE(w.Tcp.Kinds, QList<SendKind>{SendKind::Reply});
  QCOMPARE(chan.log.allLines(), QStringList{"<Zib> Hello Bob how are you."});
  QCOMPARE(w.Ui.LogText, QStringLiteral("<Zib> Hello Bob how are you.\r\n"));
}

void TestChatterBot::messageIsLowerCased_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("dump");
  QTest::newRow("ascii") << "HeLLo THERE Bob"
                         << ".:hello; hello:there; there:$n; $n:";
  // Two nicks in a row both become $n, which then links to itself.
  QTest::newRow("beyond ascii") << "ÄRGER mit JÖRG, Bob"
                                << ".:ärger; ärger:mit; mit:$n; $n:$n";
  // Guards against lower-casing that stops at the first letter beyond ASCII: "BOB" after the É
  // still has to match the roster.
  QTest::newRow("ascii after a letter beyond it") << "É BOB X"
                                                  << ".:é; é:$n; $n:x; x:";
}

void TestChatterBot::messageIsLowerCased() {
  QFETCH(QString, text);
  QFETCH(QString, dump);
  World w;
  const int slot = Join(w, "#talk", {"bob", "@Jörg"});
  w.Z.bot().channelMessage("bob", "#talk", text);
  QCOMPARE(SuccessorDump(w.Table.slot(slot)->chain), dump);
}

void TestChatterBot::replyFromWorkedExample() {
  World w;
  w.Session.setNick(QStringLiteral("Zib"));
  // Joined first, so this is the slot on display and #talk is not.
  Join(w, "#other");
  const int slot = Join(w, "#talk");
  Chain& chain = w.Table.slot(slot)->chain;
  for (const auto& [a, b] : std::vector<std::pair<QString, QString>>{
           {"hello", "$n"}, {"$n", "how"}, {"how", "are"}, {"are", "you"}, {"you", "."}}) {
    chain.addLink(a, b);
  }
  // Called without a message, so there is no roll and nothing is learned; only the start word, the
  // walk and the sending are at work.
  w.Z.bot().makeReply(chain, QStringLiteral("hello"), QStringLiteral("Bob"), slot);
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #talk :Hello Bob how are you.\r\n"});
  QCOMPARE(w.Table.slot(slot)->log.allLines(), QStringList{"<Zib> Hello Bob how are you."});
  // The answered channel is not the one shown: the log pane stays as it was.
  QCOMPARE(w.Ui.LogText, QString());
  QCOMPARE(w.Ui.ServerText, QString());
}

void TestChatterBot::replyDecision_data() {
  QTest::addColumn<bool>("participate");
  QTest::addColumn<int>("percent");
  QTest::addColumn<double>("roll");
  QTest::addColumn<bool>("replied");

  QTest::newRow("participating at 100 answers the highest roll") << true << 100 << 0.999 << true;
  QTest::newRow("not participating never answers") << false << 100 << 0.0 << false;
  QTest::newRow("roll equal to percent answers") << true << 30 << 0.29 << true;
  // A draw of 0.0 counts as roll 1, so 0.30 is the first one to land beyond 30 percent.
  QTest::newRow("roll above percent does not") << true << 30 << 0.30 << false;
  // The lowest roll is 1, which is already above 0, so even a draw of 0.0 gives no answer.
  QTest::newRow("zero percent answers nothing") << true << 0 << 0.0 << false;
  QTest::newRow("more than 100 answers everything") << true << 500 << 0.999 << true;
}

void TestChatterBot::replyDecision() {
  QFETCH(bool, participate);
  QFETCH(int, percent);
  QFETCH(double, roll);
  QFETCH(bool, replied);
  World w;
  const int slot = Join(w, "#talk");
  Channel& chan = *w.Table.slot(slot);
  chan.listening = false;
  chan.participating = participate;
  chan.percent = percent;
  // The classic walk: a start word drawn over every word, then its successor.
  chan.options.style = ChannelOptions::Style::Classic;
  chan.chain.addLink("a", "b");
  w.Rng.Script({roll, 0.0, 0.0});
  w.Z.bot().channelMessage("x", "#talk", "hi");
  QCOMPARE(w.Tcp.Sends.size(), replied ? 1 : 0);
  // The roll is drawn for every message.
  QCOMPARE(w.Rng.Taken, replied ? 3 : 1);
}

void TestChatterBot::replyFromAnotherChannelsChain() {
  World w;
  w.Session.setNick(QStringLiteral("Zib"));
  const int source = Join(w, "#source");
  const int talk = Join(w, "#talk");
  w.Table.slot(source)->chain.addLink("goats", "rule");
  Channel& chan = *w.Table.slot(talk);
  chan.participating = true;
  chan.options.style = ChannelOptions::Style::Classic;
  chan.aiSource = AiNaming(w, source);
  w.Table.select(talk - 1);
  w.Rng.Script({0.0, 0.0, 0.0});
  w.Z.bot().channelMessage("bob", "#talk", "something new");

  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #talk :Goats rule.\r\n"});
  QCOMPARE(w.Table.slot(talk)->log.allLines(), QStringList{"<Zib> Goats rule."});
  QCOMPARE(w.Ui.LogText, QStringLiteral("<Zib> Goats rule.\r\n"));
  // Learning went into the channel's own chain only.
  QCOMPARE(SuccessorDump(w.Table.slot(source)->chain), QStringLiteral("goats:rule; rule:"));
  QCOMPARE(SuccessorDump(w.Table.slot(talk)->chain), QStringLiteral(".:something; something:new; new:"));

  // A chain without words, and an AI that names no slot, give no reply.
  for (const int ai : {talk + 1, 0, -3, 99}) {
    w.ClearRecords();
    w.Table.slot(talk)->aiSource = AiNaming(w, ai);
    w.Table.slot(talk)->listening = false;
    w.Z.bot().channelMessage("bob", "#talk", "again");
    QCOMPARE(w.Tcp.Sends.size(), 0);
    QCOMPARE(w.Ui.ServerText, QString());
  }
  const int empty = Join(w, "#empty");
  w.Table.slot(talk)->aiSource = AiNaming(w, empty);
  w.Table.slot(empty)->listening = false;
  w.Z.bot().channelMessage("bob", "#talk", "again");
  QCOMPARE(w.Tcp.Sends.size(), 0);
}

void TestChatterBot::pairsReplies_data() {
  // Lines learned ("... "), words alone, and links without a sentence ("a>b").
  QTest::addColumn<QStringList>("learned");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("sent");
  QTest::addColumn<QString>("server");
  // A word with no successor ("nothing") is never where a reply starts.
  QTest::newRow("from a sentence start") << QStringList{"nothing", "good day. "} << "hi" << QStringList{"Good day."}
                                         << "";
  QTest::newRow("a chain without a sentence")
      << QStringList{"nothing", "a>b"} << "hi" << QStringList{} << "Sorry, word not in AI database.\r\n";
  // The message is heard as it is learned: a reply saying it again is
  // walked anew, and said only when there is nothing else.
  QTest::newRow("the message is not said back")
      << QStringList{"good day. ", "bad day. "} << "bad day" << QStringList{"Good day."} << "";
}

void TestChatterBot::pairsReplies() {
  QFETCH(QStringList, learned);
  QFETCH(QString, message);
  World w;
  w.Tcp.CurrentState = Connection::StateConnected;
  const int slot = Join(w, "#talk");
  Channel& chan = *w.Table.slot(slot);
  chan.participating = true;
  chan.listening = false;
  QCOMPARE(chan.options.style, ChannelOptions::Style::Pairs);
  for (const QString& l : learned) {
    if (l.endsWith(' '))
      learnText(chan.chain, l, &chan.pairs);
    else if (l.contains('>'))
      chan.chain.addLink(l.section('>', 0, 0), l.section('>', 1));
    else
      chan.chain.findOrAppend(l);
  }
  // The roll, then starts drawn over the sentence starts: the last first.
  w.Rng.Script({0.0, 0.99});
  w.Z.bot().channelMessage("bob", "#talk", message);
  QStringList sent;
  for (const QString& line : w.SendTexts()) sent.append(line.mid(QStringLiteral("PRIVMSG #talk :").size()).chopped(2));
  QTEST(sent, "sent");
  QTEST(w.Ui.ServerText, "server");
}

void TestChatterBot::startWordWithoutSuccessorTellsOperator() {
  World w;
  const int slot = Join(w, "#talk");
  Channel& chan = *w.Table.slot(slot);
  chan.participating = true;
  chan.listening = false;
  chan.options.style = ChannelOptions::Style::Classic;
  chan.chain.addLink("a", "b");
  // Roll 1, start word 'b' (position 2), which has no successor; the chain
  // has no sentence either, so the operator hears of it.
  w.Rng.Script({0.0, 0.9});
  w.Z.bot().channelMessage("bob", "#talk", "hi");
  QCOMPARE(w.Tcp.Sends.size(), 0);
  QCOMPARE(chan.log.lineCount(), 0);
  QCOMPARE(w.Ui.ServerText, QStringLiteral("Sorry, word not in AI database.\r\n"));
}

void TestChatterBot::notListeningLearnsNothing() {
  {
    World w;
    const int slot = Join(w, "#talk");
    w.Table.slot(slot)->listening = false;
    w.Z.bot().channelMessage("bob", "#talk", "hello there");
    QCOMPARE(w.Table.slot(slot)->chain.wordCount(), 0);
    QVERIFY(!w.Table.slot(slot)->brain.dirty());
  }
  // A message that teaches nothing leaves the chain clean.
  World w;
  const int slot = Join(w, "#talk");
  w.Z.bot().channelMessage("bob", "#talk", "?!...");
  QCOMPARE(w.Table.slot(slot)->chain.wordCount(), 0);
  QVERIFY(!w.Table.slot(slot)->brain.dirty());
}

void TestChatterBot::unknownChannelIsIgnored() {
  World w;
  const int slot = Join(w, "#talk");
  // With participation on, the silence below can only come from the failed channel lookup.
  w.Table.slot(slot)->participating = true;
  w.Z.bot().channelMessage("bob", "#elsewhere", "hello there");
  QCOMPARE(w.Table.slot(slot)->chain.wordCount(), 0);
  QCOMPARE(w.Tcp.Sends.size(), 0);
  // The generator is reseeded before the channel is looked up, and nothing is drawn.
  QCOMPARE(w.Rng.Reseeds, 1);
  QCOMPARE(w.Rng.Taken, 0);
}

void TestChatterBot::bigChainIsReportedOncePerCrossing() {
  World w;
  QCOMPARE(w.Z.bot().chainWarnBytes(), qint64(1000000000));
  const int talk = Join(w, "#talk");
  const int quiet = Join(w, "#quiet");
  w.Table.slot(talk)->percent = 0;
  w.Table.slot(quiet)->percent = 0;
  w.Z.bot().setChainWarnBytes(20000);
  w.ClearRecords();
  const QString warning = "The chain of #talk has grown past 20 kB: it takes %1 kB.\r\n";
  Chain& chain = w.Table.slot(talk)->chain;
  Pairs& pairs = w.Table.slot(talk)->pairs;
  // The figure covers the chain and its pairs.
  const auto size = [&] { return qint64(chain.memoryBytes() + pairs.memoryBytes()); };
  int n = 0;
  const auto teach = [&](int lines) {
    for (int i = 0; i < lines; ++i, ++n) {
      w.Z.bot().channelMessage("bob", "#talk", QStringLiteral("w%1a w%1b w%1c w%1d").arg(n));
      w.Z.bot().channelMessage("bob", "#quiet", "hello there");
    }
  };
  while (size() <= 20000) teach(1);
  QCOMPARE(w.Ui.ServerText, warning.arg(size() / 1000));
  // Still past it: nothing more.
  teach(200);
  QCOMPARE(w.Ui.ServerText.count("grown past"), 1);
  // Back under the size, then past it again: said once more.
  chain.clear();
  pairs.clear();
  teach(1);
  QCOMPARE(w.Ui.ServerText.count("grown past"), 1);
  while (size() <= 20000) teach(1);
  QCOMPARE(w.Ui.ServerText.count("grown past"), 2);
  QVERIFY(w.Ui.ServerText.endsWith(warning.arg(size() / 1000)));
}

void TestChatterBot::bigRosterMatchesLikeSmallOne() {
  QStringList roster;
  // The marks rotate between "@", "+" and none, so the names looked up below include entries of
  // all three kinds.
  for (int i = 0; i < 1000; ++i) roster.append((i % 3 == 0 ? "@" : i % 3 == 1 ? "+" : "") + QString("User%1").arg(i));
  const NickRuns runs = RunsOf(roster);
  // The roster ends at User999, so "user1000" stays although "user100" is in it, and the mark
  // typed before user3 is kept.
  QCOMPARE(replaceNicks(u"user0 user1 user2 user999 user1000 @user3 ", runs),
           QStringLiteral("$n $n $n $n user1000 @$n "));
}

// The chain file as read, the start word, the sender's nick, and the line
// that goes out.
void TestChatterBot::repliesHoldNoControlCharacters_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("line");

  // In these files the numbers after a word are the positions of its successors, counted from 1:
  // the first word leads to 2, SEND, and so on to the last. The start word is split after \x01
  // because D and C are hex digits.
  QTest::newRow("words of the chain frame a CTCP request") << CtcpChainFile
                                                           << "\x01"
                                                              "DCC"
                                                           << "bob"
                                                           << "PRIVMSG #c :DCC SEND evil.exe 2130706433 6667 100.\r\n";
  QTest::newRow("the sender's nick frames a CTCP request, bold survives") << QByteArray(
                                                                                 "#c\nhello,2,\n$n,3,\n\x02"
                                                                                 "bold\x02,\n")
                                                                          << "hello"
                                                                          << "\x01VERSION\x01"
                                                                          << "PRIVMSG #c :Hello VERSION \x02"
                                                                             "bold\x02.\r\n";
  // The start word is looked up as the placeholder it is in the chain, and only the finished text
  // carries the nick, so the control characters have to be removed after the expansion.
  QTest::newRow("the nick as start word") << QByteArray("#c\n$n,2,\nhi,\n") << "$n"
                                          << "\x01PING 1\x01"
                                          << "PRIVMSG #c :PING 1 hi.\r\n";
  // Holds a NUL, so its length is given.
  static const char Controls[] =
      "#c\nstart,2,\nkeep\x02\x03\x0f\x11\x16\x1d\x1e\x1f,3,\n\x07\x1b[0m\x7f\rgone\x00\x01,\n";
  // Of the escape sequence only the ESC byte goes, and "[0m" stays as ordinary text. The length
  // leaves out the NUL that ends the literal, while the one inside it is part of the data.
  QTest::newRow("every formatting code survives, other controls and DEL go")
      << QByteArray(Controls, sizeof Controls - 1) << "start"
      << "x"
      << "PRIVMSG #c :Start keep\x02\x03\x0f\x11\x16\x1d\x1e\x1f [0mgone.\r\n";
}

void TestChatterBot::repliesHoldNoControlCharacters() {
  QFETCH(QByteArray, file);
  QFETCH(QString, start);
  QFETCH(QString, nick);
  QFETCH(QString, line);
  const Chain chain = ChainOf(file);
  // A file that failed to parse would show here, rather than as a missing reply further down.
  QVERIFY(chain.wordCount() > 0);
  World w;
  w.Session.setNick(QStringLiteral("Zib"));
  const int slot = Join(w, "#c");
  w.Z.bot().makeReply(chain, start, nick, slot);
  QCOMPARE(w.SendTexts(), QStringList{line});
  // The channel's log shows what was sent.
  QCOMPARE(w.Table.slot(slot)->log.allLines(), QStringList{"<Zib> " + line.mid(12).chopped(2)});
}

void TestChatterBot::sayHoldsNoControlCharacters() {
  World w;
  w.Tcp.CurrentState = Connection::StateConnected;
  const int slot = Join(w, "#c");
  // /say speaks in the slot on display and from its chain, so the slot is selected before the
  // command runs.
  w.Table.select(slot - 1);
  w.Table.slot(slot)->chain = ChainOf(CtcpChainFile);
  w.Z.console().runCommand(
      "/say \x01"
      "DCC");
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #c :DCC SEND evil.exe 2130706433 6667 100.\r\n"});
}

// A word said twice is a self-loop; the reply to it, and /say from it, must
// go out as one message to the channel.
void TestChatterBot::generatedTextFitsOneMessage_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("channel");

  QTest::newRow("506-byte word") << QString(506, QLatin1Char('w')) << "#c";
  QTest::newRow("100 KiB word") << QString(100 * 1024, QLatin1Char('w')) << "#c";
  // Here bytes and characters part ways: 253 letters make 506 bytes, so a limit counted in
  // characters would let far too much through. The rows with three-byte and four-byte letters do
  // the same with 600 and 508 bytes.
  QTest::newRow("two-byte letters") << QString(253, QChar(0xe9)) << "#c";
  QTest::newRow("three-byte letters, long channel name") << QString(200, QChar(0x4e2d)) << "#" + QString(150, 'x');
  QTest::newRow("four-byte letters") << QString::fromUtf8("\xf0\xa0\x80\x80").repeated(127) << "#c";
  // Fifty-one words of 20 letters with their blanks would need about 1070 bytes, past the 512 of
  // an IRC line, so the size ends the sentence before the count does.
  QTest::newRow("words that fill the message before fifty") << "abcdefghijklmnopqrst"
                                                            << "#c";
  QTest::newRow("three-byte words") << QString(7, QChar(0x20ac)) << "#chan";
  // 2 bytes for the start word, 50 times 3 for the repeats and 1 for the full stop make 153, so
  // here it is the count of fifty that ends the walk.
  QTest::newRow("short words stop at fifty") << "ab"
                                             << "#c";
}

void TestChatterBot::generatedTextFitsOneMessage() {
  QFETCH(QString, word);
  QFETCH(QString, channel);
  const qsizetype budget = OneMessageBudget(channel);
  QCOMPARE(privmsgTextBudget(channel), budget);
  const QString expected = "PRIVMSG " + channel + " :" + LoopSentence(word, budget) + "\r\n";

  World w;
  w.Tcp.CurrentState = Connection::StateConnected;
  const int slot = Join(w, channel);
  w.Table.slot(slot)->participating = true;
  w.Table.slot(slot)->options.style = ChannelOptions::Style::Classic;
  // Roll 1, start at the word (position 2), then always its first link: itself.
  w.Rng.Script({0.0, 0.99});
  w.Z.bot().channelMessage("bob", channel, word + " " + word);
  QCOMPARE(SuccessorDump(w.Table.slot(slot)->chain), ".:" + word + "; " + word + ":" + word);

  // /say from the same word, which the operator typed.
  w.Table.select(slot - 1);
  w.Z.console().runCommand("/say " + word);

  const QStringList sent = w.SendTexts();
  QCOMPARE(sent.size(), 2);
  for (const QString& line : sent) {
    QCOMPARE(line, expected);
    // The send queue passes it on as it is, in one line.
    FakeConnection wire;
    wire.CurrentState = Connection::StateConnected;
    SendQueue queue(wire, [] { return qint64(0); });
    queue.Send(line, SendKind::Reply);
    QCOMPARE(wire.Sends, QList<QByteArray>{line.toUtf8()});
  }
}

QTEST_GUILESS_MAIN(TestChatterBot)
#include "tst_chatterbot.moc"
