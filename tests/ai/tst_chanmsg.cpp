// A channel message through the word-chain AI: nick placeholders, learning,
// the reply decision and the generated sentence.
#include "ChainTestHelpers.h"
#include "ai/ChainFormat.h"
#include "ai/ChanMsg.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "ai/Reply.h"
#include "ai/Sentence.h"
#include "console/DoCommand.h"
#include "irc/SendQueue.h"
#include "support/Fakes.h"

#include <QtTest>

namespace {

// Building the set through AddPerson lets the placeholder tests use the runs a real roster would
// give, so "@bob" and "+Bob" both have to match a plain "bob" in lower-case text.
QSet<QString> RunsOf(const QStringList& roster) {
  ChanRec chan;
  for (const QString& entry : roster) chan.AddPerson(entry);
  return chan.NickRuns;
}

// A slot as our own JOIN leaves it, with a roster.
int Join(World& w, const QString& name, const QStringList& roster = {}) {
  // NewListeningSlot leaves the channel learning, so a test that needs a fixed chain must set
  // Listen to something else before it sends a message.
  const int slot = NewListeningSlot(w, name);
  ChanRec& chan = *w.S.Slot(slot);
  for (const QString& entry : roster) chan.AddPerson(entry);
  return slot;
}

// A chain file whose words would make a reply a CTCP request.
const QByteArray CtcpChainFile =
    "#c\n\x01"
    "DCC,2,\nSEND,3,\nevil.exe,4,\n2130706433,5,\n6667,6,\n100\x01,\n";

// A refused file gives an empty chain instead of an error, so callers need to check the word count
// or compare output that an empty chain could not give.
Chain ChainOf(const QByteArray& file) {
  const std::optional<ChainFile> parsed = parseChainFile(file);
  return parsed ? parsed->chain : Chain();
}

// The bytes of text a PRIVMSG to target may carry for the send queue to pass
// it on whole, worked out afresh from the queue's own figures.
qsizetype OneMessageBudget(const QString& target) {
  // The 2 is the CR LF. For "#c" the command, target and colon take 12 bytes, so 14 bytes go
  // besides the reserve. The size is taken in UTF-8 because a channel name may hold characters
  // longer than a byte.
  return SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve - 2 - ("PRIVMSG " + target + " :").toUtf8().size();
}

// The longest run of whole characters of text within maxBytes of UTF-8.
QString CutToBytes(const QString& text, qsizetype maxBytes) {
  // Going by code points keeps a surrogate pair together, so no half character is left at the cut.
  // With maxBytes 5 and two-byte letters, two letters (4 bytes) stay and the third, which would
  // make 6, ends the loop. Even a huge text costs little here, since the loop stops at the first
  // character that does not fit.
  QString out;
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
  // Only the first UTF-16 unit is raised. For a letter outside the basic plane that unit is half a
  // pair, which toUpper leaves alone, and joining it to the rest restores the letter.
  const QString start = word.left(1).toUpper() + word.mid(1);
  // The size is that of the word before its capital is set, so the sum holds only for words whose
  // first letter keeps its byte length in upper case, as "é" and "É" do with two bytes each.
  const qsizetype size = word.toUtf8().size();
  // The 1 is the closing full stop, which has to fit too. A cut word therefore gets budget - 1
  // bytes and the stop takes the last one.
  if (size + 1 > budget) return CutToBytes(start, budget - 1) + QLatin1Char('.');
  // Each further word costs its size and a blank. With a 20-byte word and a budget of 100, (100 -
  // 1 - 20) / 21 gives 3 more words, 84 bytes in all with the stop; a fourth would make 105.
  const qsizetype more = qMin<qsizetype>(50, (budget - 1 - size) / (size + 1));
  return start + QString(QLatin1Char(' ') + word).repeated(more) + QLatin1Char('.');
}

}  // namespace

// The tests climb from the single steps to the whole path: first the nick rewriting, learning and
// sentence building on bare chains, then ProcessChanMsg, MakeReply and DoCommand in a World of
// fakes that records what is sent, logged and shown. Qt Test runs the private slots and calls a
// slot's _data partner first, then the slot once per row. Worlds and chains are local to a test,
// so no test relies on what another left behind.
class TestChanMsg : public QObject {
  Q_OBJECT

 private slots:
  void placeholderPass_data();
  void placeholderPass();
  void expandNick_data();
  void expandNick();
  void learning_data();
  void learning();
  void sentence_data();
  void sentence();
  void walkStopsAfterFiftyWords();

  void messageIsLearnedAndAnswered();
  void messageIsLowerCased_data();
  void messageIsLowerCased();
  void replyFromWorkedExample();
  void replyDecision_data();
  void replyDecision();
  void replyFromAnotherChannelsChain();
  void startWordWithoutSuccessorTellsOperator();
  void listenOtherThanOneLearnsNothing();
  void unknownChannelIsIgnored();
  void bigRosterMatchesLikeSmallOne();

  void repliesHoldNoControlCharacters_data();
  void repliesHoldNoControlCharacters();
  void sayHoldsNoControlCharacters();
  void generatedTextFitsOneMessage_data();
  void generatedTextFitsOneMessage();
};

void TestChanMsg::placeholderPass_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("roster");
  QTest::addColumn<QString>("rewritten");

  const QStringList bobAlice{"@bob", "alice"};
  QTest::newRow("operator mark and letter case") << "Hello Bob, how are you?" << bobAlice << "hello $n, how are you? ";
  QTest::newRow("voice mark in the roster") << "bob" << QStringList{"+Bob"} << "$n ";
  QTest::newRow("longer and shorter runs stay") << "bobby bo bob" << QStringList{"bob"} << "bobby bo $n ";
  QTest::newRow("apostrophe and brackets separate") << "bob's [bob]" << QStringList{"bob"} << "$n's [$n] ";
  QTest::newRow("mark typed in the message stays") << "@bob +bob" << QStringList{"bob"} << "@$n +$n ";
  QTest::newRow("nick characters make one run")
      << "hi foo_bar|x and x`" << QStringList{"foo_bar|x", "x`"} << "hi $n and $n ";
  QTest::newRow("caret and dash in a nick") << "ping -^me^-" << QStringList{"-^ME^-"} << "ping $n ";
  // Every dollar in the message is doubled, so that a later expansion can tell typed text from a
  // placeholder put in by the program.
  QTest::newRow("dollar is escaped") << "costs $5" << QStringList{} << "costs $$5 ";
  QTest::newRow("typed placeholder stays literal") << "$n" << QStringList{"bob"} << "$$n ";
  // The dollar becomes "$$" first, then the "n" after it is a run of its own that matches the
  // roster and becomes "$n", which makes "$$$n".
  QTest::newRow("typed placeholder with n in the roster") << "$n" << QStringList{"n"} << "$$$n ";
  QTest::newRow("empty message") << "" << bobAlice << " ";
  QTest::newRow("empty run matches no ordinary nick") << "a,,b" << bobAlice << "a,,b ";
  // A roster entry that is only a mark leaves nothing once the mark is gone. Between the comma and
  // the blank of "a, b" lies an empty run as well, and the two must not meet as a nick.
  QTest::newRow("empty run matches no bare operator mark") << "a, b" << QStringList{"@"} << "a, b ";
  QTest::newRow("nick before colon") << "bob: hi" << QStringList{"bob"} << "$n: hi ";
  QTest::newRow("letters beyond ascii belong to the nick")
      << "Grüße an Jörg!" << QStringList{"jörg"} << "grüße an $n! ";
  QTest::newRow("cyrillic nick") << "привет Саша" << QStringList{"саша"} << "привет $n ";
  // The first letter is a surrogate pair. Classified one unit at a time it would not count as a
  // letter, and the nick would fall apart. The emoji row below is the counterpart: also a pair,
  // but a separator.
  QTest::newRow("letter outside the basic plane") << "hi 𝐀b" << QStringList{"𝐀b"} << "hi $n ";
  QTest::newRow("symbols beyond ascii separate") << "bob€ bob→x" << QStringList{"bob"} << "$n€ $n→x ";
  QTest::newRow("emoji separates") << "bob😀bob" << QStringList{"bob"} << "$n😀$n ";
  QTest::newRow("irc brackets are no nick characters") << "{bob}~" << QStringList{"bob"} << "{$n}~ ";
}

void TestChanMsg::placeholderPass() {
  QFETCH(QString, message);
  QFETCH(QStringList, roster);
  QFETCH(QString, rewritten);
  // The blank is added and the text lower-cased before the call, so the expected texts are
  // lower-case and end in a blank.
  QCOMPARE(replaceNicks((message + QLatin1Char(' ')).toLower(), RunsOf(roster)), rewritten);
}

void TestChanMsg::expandNick_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expanded");
  QTest::newRow("placeholder before a mark") << "$n!"
                                             << "Bob!";
  QTest::newRow("capital N is no placeholder") << "$N"
                                               << "$N";
  // A dollar at the very end has no partner to form a pair with and is dropped, while "$x" below
  // keeps both characters.
  QTest::newRow("trailing dollar vanishes") << "a$"
                                            << "a";
  QTest::newRow("other character after dollar") << "$x"
                                                << "$x";
  QTest::newRow("escaped placeholder") << "$$n"
                                       << "$n";
  QTest::newRow("escaped dollar") << "costs $$5"
                                  << "costs $5";
  // Pairs are taken from the left: in "$$$n" the first two dollars give "$" and the remaining "$n"
  // gives the nick, hence "$Bob".
  QTest::newRow("several placeholders") << "$n, $n and $$$n"
                                        << "Bob, Bob and $Bob";
  QTest::newRow("no dollar") << "plain"
                             << "plain";
}

void TestChanMsg::expandNick() {
  QFETCH(QString, text);
  QFETCH(QString, expanded);
  const QString before = text;
  // The leading :: is needed because the test slot of the same name hides the free function inside
  // the class.
  QCOMPARE(::expandNick(text, QStringLiteral("Bob")), expanded);
  QCOMPARE(text, before);
}

void TestChanMsg::learning_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("dump");
  QTest::addColumn<int>("learned");

  // The dump lists words in position order with their successors, and "." stands first as the
  // sentence marker. The number counts words, not links: this text has 8 words but makes 10 links,
  // because each of its two sentences also links from and to the marker.
  QTest::newRow("worked example") << "hello $n, how are you? i am fine. "
                                  << ".:hello,i; hello:$n; $n:how; how:are; are:you; you:.; i:am; am:fine; fine:." << 8;
  QTest::newRow("only dots and marks") << "... ?! "
                                       << "" << 0;
  QTest::newRow("punctuation inside a word joins it") << "a,b don\"t "
                                                      << ".:ab; ab:dont; dont:" << 2;
  QTest::newRow("colon after a nick") << "hey $n: "
                                      << ".:hey; hey:$n; $n:" << 2;
  QTest::newRow("only one colon goes") << "a:: "
                                       << ".:a:; a::" << 1;
  QTest::newRow("a lone colon is no word") << "a : b "
                                           << ".:a; a:b; b:" << 2;
  // "wow?!" ends in a mark, so it links to "." and "ok" starts a new sentence. "wow!)" ends in a
  // bracket, so it loses the "!" but closes nothing, and stays a word of its own as "wow)".
  QTest::newRow("last character decides the sentence end") << "wow?! ok wow!) "
                                                           << ".:wow,ok; wow:.; ok:wow); wow):" << 3;
  // The dots leave no word behind, so they are skipped and "hello" links straight to "there".
  QTest::newRow("dots after a word end no sentence") << "hello ... there "
                                                     << ".:hello; hello:there; there:" << 2;
  QTest::newRow("action framing is dropped") << "\001action waves\001 "
                                             << ".:action; action:waves; waves:" << 2;
  QTest::newRow("line feed separates, carriage return is dropped") << "a\nb\r c "
                                                                   << ".:a; a:b; b:c; c:" << 3;
  QTest::newRow("text that was not lower-cased is stored lower-case") << "Hi THERE "
                                                                      << ".:hi; hi:there; there:" << 2;
}

void TestChanMsg::learning() {
  QFETCH(QString, text);
  QFETCH(QString, dump);
  QFETCH(int, learned);
  Chain chain;
  QCOMPARE(learnText(chain, text), qint64(learned));
  QCOMPARE(SuccessorDump(chain), dump);

  // The same text again doubles every link.
  learnText(chain, text);
  // Repeated links are kept, not merged, which makes a frequent successor more likely to be drawn.
  // The last word of an unfinished sentence must stay at zero links: a link from it into the
  // repeated text would make its count odd.
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) QCOMPARE(chain.links(pos).size() % 2, 0);
}

void TestChanMsg::sentence_data() {
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("sentence");

  const QStringList greet{"hello $n how are you."};
  QTest::newRow("worked example") << greet << "hello"
                                  << "Bob"
                                  << "Hello Bob how are you.";
  QTest::newRow("start at the sentence marker") << QStringList{"hello there"} << "."
                                                << "x"
                                                << ". hello there.";
  // The marker as the first successor still counts as a sentence: the start word alone is answered
  // with a full stop, unlike a word that has no successor.
  QTest::newRow("only successor is the marker") << QStringList{"are you?"} << "you"
                                                << "x"
                                                << "You.";
  // The nick goes out in the letter case it was given, so "bob" gets no capital at the head of the
  // sentence.
  QTest::newRow("start word is the placeholder") << greet << "$n"
                                                 << "bob"
                                                 << "bob how are you.";
  QTest::newRow("escaped dollar") << QStringList{"costs $$5 now"} << "costs"
                                  << "x"
                                  << "Costs $5 now.";
  QTest::newRow("word without successor ends the walk") << QStringList{"a b"} << "a"
                                                        << "x"
                                                        << "A b.";
  QTest::newRow("no successor at all") << QStringList{"a b"} << "b"
                                       << "x"
                                       << "";
  // Learned words are lower-case and the lookup is exact, so the caller has to pass the start word
  // in the form the chain holds.
  QTest::newRow("capital start is not found") << QStringList{"a b"} << "A"
                                              << "x"
                                              << "";
  // Here "hello" does have a successor, "$n", but with an empty nick it expands to nothing, and
  // that gives no sentence at all.
  QTest::newRow("first successor expands to nothing") << greet << "hello"
                                                      << ""
                                                      << "";
  QTest::newRow("first letter beyond ascii") << QStringList{"été chaud"} << "été"
                                             << "x"
                                             << "Été chaud.";
}

void TestChanMsg::sentence() {
  QFETCH(QStringList, messages);
  QFETCH(QString, start);
  QFETCH(QString, nick);
  QFETCH(QString, sentence);
  Chain chain;
  for (const QString& m : messages) learnText(chain, m + QLatin1Char(' '));
  ScriptedRandom rng;
  const std::optional<QString> got = makeSentence(chain, start, nick, true, rng);
  // value_or makes a missing sentence and an empty one look alike, so the rows with an empty
  // expectation accept either.
  QCOMPARE(got.value_or(QString()), sentence);
}

void TestChanMsg::walkStopsAfterFiftyWords() {
  Chain chain;
  // The word links only to itself, so the walk never meets the marker or a dead end and only the
  // word limit can stop it.
  chain.addLink("a", "a");
  ScriptedRandom rng;
  const std::optional<QString> got = makeSentence(chain, "a", "x", true, rng);
  QVERIFY(got);
  QCOMPARE(*got, QStringLiteral("A") + QString(QStringLiteral(" a")).repeated(50) + QLatin1Char('.'));
  QCOMPARE(got->count(QLatin1Char(' ')), 50);
  // The first successor, then one draw after each of the 50 words.
  QCOMPARE(rng.Taken, 51);

  // Without expanding the start word, as /say builds its sentence.
  chain.addLink("$n", "a");
  // With false the start word stays as stored. Had it been expanded, the text would begin with the
  // nick instead of "$n".
  const std::optional<QString> said = makeSentence(chain, "$n", "vorbo", false, rng);
  QVERIFY(said);
  QVERIFY(said->startsWith(QStringLiteral("$n a a")));
}

void TestChanMsg::messageIsLearnedAndAnswered() {
  World w;
  w.S.Nick = QStringLiteral("Zib");
  const int slot = Join(w, "#talk", {"@bob", "alice"});
  w.S.Slot(slot)->Participate = 1;
  const QString text = QStringLiteral("Hello Bob, how are you? I am fine.");
  // Roll 1, start word at position 2 ('hello'), then the first link each time.
  w.Rng.Script({0.0, 0.12});
  // The channel name comes in another letter case than the slot's. The slot must still be found,
  // and the reply goes to the name the slot holds.
  ProcessChanMsg(w.C, QStringLiteral("Bob"), QStringLiteral("#TALK"), text);

  QCOMPARE(text, QStringLiteral("Hello Bob, how are you? I am fine."));
  QCOMPARE(w.Rng.Reseeds, 1);
  const ChanRec& chan = *w.S.Slot(slot);
  QCOMPARE(SuccessorDump(chan.Chain),
           QStringLiteral(".:hello,i; hello:$n; $n:how; how:are; are:you; you:.; i:am; am:fine; fine:."));
  QVERIFY(chan.ChainDirty);
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #talk :Hello Bob how are you.\r\n"});
  QCOMPARE(w.Tcp.Kinds, QList<SendKind>{SendKind::Reply});
  QCOMPARE(chan.Log.AllLines(), QStringList{"<Zib> Hello Bob how are you."});
  QCOMPARE(w.Ui.LogText, QStringLiteral("<Zib> Hello Bob how are you.\r\n"));
}

void TestChanMsg::messageIsLowerCased_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("dump");
  QTest::newRow("ascii") << "HeLLo THERE Bob"
                         << ".:hello; hello:there; there:$n; $n:";
  // Both names turn into "$n" and they follow each other, so the placeholder ends up as its own
  // successor.
  QTest::newRow("beyond ascii") << "ÄRGER mit JÖRG, Bob"
                                << ".:ärger; ärger:mit; mit:$n; $n:$n";
  // The letters after "É" are plain ASCII again and must be lowered too; otherwise "BOB" would
  // miss the roster and "X" would be stored as a capital.
  QTest::newRow("ascii after a letter beyond it") << "É BOB X"
                                                  << ".:é; é:$n; $n:x; x:";
}

void TestChanMsg::messageIsLowerCased() {
  QFETCH(QString, text);
  QFETCH(QString, dump);
  World w;
  const int slot = Join(w, "#talk", {"bob", "@Jörg"});
  ProcessChanMsg(w.C, "bob", "#talk", text);
  QCOMPARE(SuccessorDump(w.S.Slot(slot)->Chain), dump);
}

void TestChanMsg::replyFromWorkedExample() {
  World w;
  w.S.Nick = QStringLiteral("Zib");
  // The first channel joined remains the one shown, so "#talk", joined after it, is answered in
  // the background.
  Join(w, "#other");
  const int slot = Join(w, "#talk");
  Chain& chain = w.S.Slot(slot)->Chain;
  for (const auto& [a, b] : std::vector<std::pair<QString, QString>>{
           {"hello", "$n"}, {"$n", "how"}, {"how", "are"}, {"are", "you"}, {"you", "."}}) {
    chain.addLink(a, b);
  }
  MakeReply(w.C, chain, QStringLiteral("hello"), QStringLiteral("Bob"), slot);
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #talk :Hello Bob how are you.\r\n"});
  QCOMPARE(w.S.Slot(slot)->Log.AllLines(), QStringList{"<Zib> Hello Bob how are you."});
  // The answered channel is not the one shown: the log pane stays as it was.
  QCOMPARE(w.Ui.LogText, QString());
  QCOMPARE(w.Ui.ServerText, QString());
}

void TestChanMsg::replyDecision_data() {
  QTest::addColumn<int>("participate");
  QTest::addColumn<int>("percent");
  QTest::addColumn<double>("roll");
  QTest::addColumn<bool>("replied");

  QTest::newRow("participating at 100 answers the highest roll") << 1 << 100 << 0.999 << true;
  QTest::newRow("not participating never answers") << 0 << 100 << 0.0 << false;
  // Any non-zero value would pass as true, so -1 shows that the setting is compared with 1.
  QTest::newRow("participate must be exactly 1") << -1 << 100 << 0.0 << false;
  QTest::newRow("roll equal to percent answers") << 1 << 30 << 0.29 << true;
  QTest::newRow("roll above percent does not") << 1 << 30 << 0.30 << false;
  QTest::newRow("zero percent answers nothing") << 1 << 0 << 0.0 << false;
  QTest::newRow("more than 100 answers everything") << 1 << 500 << 0.999 << true;
}

void TestChanMsg::replyDecision() {
  QFETCH(int, participate);
  QFETCH(int, percent);
  QFETCH(double, roll);
  QFETCH(bool, replied);
  World w;
  const int slot = Join(w, "#talk");
  ChanRec& chan = *w.S.Slot(slot);
  // Without learning the chain stays "a" to "b", which keeps the start position and the number of
  // draws predictable.
  chan.Listen = 0;
  chan.Participate = participate;
  chan.Percent = percent;
  chan.Chain.addLink("a", "b");
  w.Rng.Script({roll, 0.0, 0.0});
  ProcessChanMsg(w.C, "x", "#talk", "hi");
  QCOMPARE(w.Tcp.Sends.size(), replied ? 1 : 0);
  // The roll is drawn for every message.
  QCOMPARE(w.Rng.Taken, replied ? 3 : 1);
}

void TestChanMsg::replyFromAnotherChannelsChain() {
  World w;
  w.S.Nick = QStringLiteral("Zib");
  const int source = Join(w, "#source");
  const int talk = Join(w, "#talk");
  w.S.Slot(source)->Chain.addLink("goats", "rule");
  ChanRec& chan = *w.S.Slot(talk);
  chan.Participate = 1;
  // AI holds the slot whose chain supplies the words; the reply itself still goes to the channel
  // the message came from.
  chan.AI = source;
  w.S.CurChan = talk;
  w.Rng.Script({0.0, 0.0, 0.0});
  ProcessChanMsg(w.C, "bob", "#talk", "something new");

  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #talk :Goats rule.\r\n"});
  QCOMPARE(w.S.Slot(talk)->Log.AllLines(), QStringList{"<Zib> Goats rule."});
  QCOMPARE(w.Ui.LogText, QStringLiteral("<Zib> Goats rule.\r\n"));
  // Learning went into the channel's own chain only.
  QCOMPARE(SuccessorDump(w.S.Slot(source)->Chain), QStringLiteral("goats:rule; rule:"));
  QCOMPARE(SuccessorDump(w.S.Slot(talk)->Chain), QStringLiteral(".:something; something:new; new:"));

  // A chain without words, and an AI that names no slot, give no reply.
  for (const int ai : {talk + 1, 0, -3, 99}) {
    w.ClearRecords();
    w.S.Slot(talk)->AI = ai;
    w.S.Slot(talk)->Listen = 0;
    ProcessChanMsg(w.C, "bob", "#talk", "again");
    QCOMPARE(w.Tcp.Sends.size(), 0);
    QCOMPARE(w.Ui.ServerText, QString());
  }
  const int empty = Join(w, "#empty");
  w.S.Slot(talk)->AI = empty;
  w.S.Slot(empty)->Listen = 0;
  ProcessChanMsg(w.C, "bob", "#talk", "again");
  QCOMPARE(w.Tcp.Sends.size(), 0);
}

void TestChanMsg::startWordWithoutSuccessorTellsOperator() {
  World w;
  const int slot = Join(w, "#talk");
  ChanRec& chan = *w.S.Slot(slot);
  chan.Participate = 1;
  chan.Listen = 0;
  chan.Chain.addLink("a", "b");
  // Roll 1, start word 'b' (position 2), which has no successor.
  w.Rng.Script({0.0, 0.9});
  ProcessChanMsg(w.C, "bob", "#talk", "hi");
  QCOMPARE(w.Tcp.Sends.size(), 0);
  QCOMPARE(chan.Log.LineCount(), 0);
  // The failure is told to the operator in the server text only: the channel gets no line and its
  // log stays empty.
  QCOMPARE(w.Ui.ServerText, QStringLiteral("Sorry, word not in AI datbase.\r\n"));
}

void TestChanMsg::listenOtherThanOneLearnsNothing() {
  for (const int listen : {0, -1, 2}) {
    World w;
    const int slot = Join(w, "#talk");
    w.S.Slot(slot)->Listen = listen;
    ProcessChanMsg(w.C, "bob", "#talk", "hello there");
    QCOMPARE(w.S.Slot(slot)->Chain.wordCount(), 0);
    // The dirty mark follows what was learned, not that a message arrived, so a channel that does
    // not learn is not marked as changed.
    QVERIFY(!w.S.Slot(slot)->ChainDirty);
  }
  // A message that teaches nothing leaves the chain clean.
  World w;
  const int slot = Join(w, "#talk");
  ProcessChanMsg(w.C, "bob", "#talk", "?!...");
  QCOMPARE(w.S.Slot(slot)->Chain.wordCount(), 0);
  QVERIFY(!w.S.Slot(slot)->ChainDirty);
}

void TestChanMsg::unknownChannelIsIgnored() {
  World w;
  const int slot = Join(w, "#talk");
  w.S.Slot(slot)->Participate = 1;
  ProcessChanMsg(w.C, "bob", "#elsewhere", "hello there");
  QCOMPARE(w.S.Slot(slot)->Chain.wordCount(), 0);
  QCOMPARE(w.Tcp.Sends.size(), 0);
  // The generator is reseeded before the channel is looked up, and nothing is drawn.
  QCOMPARE(w.Rng.Reseeds, 1);
  QCOMPARE(w.Rng.Taken, 0);
}

void TestChanMsg::bigRosterMatchesLikeSmallOne() {
  QStringList roster;
  // The marks rotate through "@", "+" and none, so user0, user1 and user2 cover the three kinds of
  // entry.
  for (int i = 0; i < 1000; ++i) roster.append((i % 3 == 0 ? "@" : i % 3 == 1 ? "+" : "") + QString("User%1").arg(i));
  // "user1000" begins with the roster name "user100" and must still stay, since only a whole run
  // counts as a nick.
  const QSet<QString> runs = RunsOf(roster);
  QCOMPARE(replaceNicks(u"user0 user1 user2 user999 user1000 @user3 ", runs),
           QStringLiteral("$n $n $n $n user1000 @$n "));
}

// The chain file as read, the start word, the sender's nick, and the line
// that goes out.
void TestChanMsg::repliesHoldNoControlCharacters_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("line");

  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and D and C are hex digits.
  QTest::newRow("words of the chain frame a CTCP request") << CtcpChainFile
                                                           << "\x01"
                                                              "DCC"
                                                           << "bob"
                                                           << "PRIVMSG #c :DCC SEND evil.exe 2130706433 6667 100.\r\n";
  // The chain itself holds no \x01 here; it comes in with the nick. The filter therefore has to
  // work on the text after the placeholders are expanded.
  QTest::newRow("the sender's nick frames a CTCP request, bold survives") << QByteArray(
                                                                                 "#c\nhello,2,\n$n,3,\n\x02"
                                                                                 "bold\x02,\n")
                                                                          << "hello"
                                                                          << "\x01VERSION\x01"
                                                                          << "PRIVMSG #c :Hello VERSION \x02"
                                                                             "bold\x02.\r\n";
  QTest::newRow("the nick as start word") << QByteArray("#c\n$n,2,\nhi,\n") << "$n"
                                          << "\x01PING 1\x01"
                                          << "PRIVMSG #c :PING 1 hi.\r\n";
  // Holds a NUL, so its length is given.
  static const char Controls[] =
      "#c\nstart,2,\nkeep\x02\x03\x0f\x11\x16\x1d\x1e\x1f,3,\n\x07\x1b[0m\x7f\rgone\x00\x01,\n";
  QTest::newRow("every formatting code survives, other controls and DEL go")
      << QByteArray(Controls, sizeof Controls - 1) << "start"
      << "x"
      << "PRIVMSG #c :Start keep\x02\x03\x0f\x11\x16\x1d\x1e\x1f [0mgone.\r\n";
}

void TestChanMsg::repliesHoldNoControlCharacters() {
  QFETCH(QByteArray, file);
  QFETCH(QString, start);
  QFETCH(QString, nick);
  QFETCH(QString, line);
  const Chain chain = ChainOf(file);
  QVERIFY(chain.wordCount() > 0);
  World w;
  w.S.Nick = QStringLiteral("Zib");
  const int slot = Join(w, "#c");
  MakeReply(w.C, chain, start, nick, slot);
  QCOMPARE(w.SendTexts(), QStringList{line});
  // The channel's log shows what was sent.
  QCOMPARE(w.S.Slot(slot)->Log.AllLines(), QStringList{"<Zib> " + line.mid(12).chopped(2)});
}

void TestChanMsg::sayHoldsNoControlCharacters() {
  World w;
  w.Tcp.CurrentState = Connection::StateConnected;
  const int slot = Join(w, "#c");
  w.S.CurChan = slot;
  w.S.Slot(slot)->Chain = ChainOf(CtcpChainFile);
  // The chain holds the word with its \x01, so the typed word has to be looked up as it stands and
  // the controls removed only from the finished sentence. Removed earlier, "DCC" would not be
  // found.
  DoCommand(w.C, w.S.Current(),
            "/say \x01"
            "DCC");
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #c :DCC SEND evil.exe 2130706433 6667 100.\r\n"});
}

// A word said twice is a self-loop; the reply to it, and /say from it, must
// go out as one message to the channel.
void TestChanMsg::generatedTextFitsOneMessage_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("channel");

  QTest::newRow("506-byte word") << QString(506, QLatin1Char('w')) << "#c";
  QTest::newRow("100 KiB word") << QString(100 * 1024, QLatin1Char('w')) << "#c";
  QTest::newRow("two-byte letters") << QString(253, QChar(0xe9)) << "#c";
  // 200 letters make 600 bytes, and the channel name of 151 characters shrinks what is left for
  // the text, so the budget has to depend on the target.
  QTest::newRow("three-byte letters, long channel name") << QString(200, QChar(0x4e2d)) << "#" + QString(150, 'x');
  QTest::newRow("four-byte letters") << QString::fromUtf8("\xf0\xa0\x80\x80").repeated(127) << "#c";
  // 20 bytes a word is short enough to go out whole but too long for fifty repeats, so the walk
  // must stop between words instead of cutting one.
  QTest::newRow("words that fill the message before fifty") << "abcdefghijklmnopqrst"
                                                            << "#c";
  QTest::newRow("three-byte words") << QString(7, QChar(0x20ac)) << "#chan";
  // The start word, 50 times a blank and "ab", and the stop make 2 + 150 + 1 = 153 bytes, so here
  // the word limit ends the walk before the byte limit does.
  QTest::newRow("short words stop at fifty") << "ab"
                                             << "#c";
}

void TestChanMsg::generatedTextFitsOneMessage() {
  QFETCH(QString, word);
  QFETCH(QString, channel);
  const qsizetype budget = OneMessageBudget(channel);
  // The program's figure is checked against the one worked out here, so a mistake in it cannot
  // slip into the expected line as well.
  QCOMPARE(PrivmsgTextBudget(channel), budget);
  const QString expected = "PRIVMSG " + channel + " :" + LoopSentence(word, budget) + "\r\n";

  World w;
  w.Tcp.CurrentState = Connection::StateConnected;
  const int slot = Join(w, channel);
  w.S.Slot(slot)->Participate = 1;
  // Roll 1, start at the word (position 2), then always its first link: itself.
  w.Rng.Script({0.0, 0.99});
  // The marker takes position 1 and the word position 2, and the second mention links the word to
  // itself. There is no sentence end, so it has no other successor.
  ProcessChanMsg(w.C, "bob", channel, word + " " + word);
  QCOMPARE(SuccessorDump(w.S.Slot(slot)->Chain), ".:" + word + "; " + word + ":" + word);

  // /say from the same word, which the operator typed.
  w.S.CurChan = slot;
  DoCommand(w.C, w.S.Current(), "/say " + word);

  const QStringList sent = w.SendTexts();
  // The reply comes first and the /say line second. Both start from the same word with one
  // possible successor, so one expected line serves for both.
  QCOMPARE(sent.size(), 2);
  for (const QString& line : sent) {
    QCOMPARE(line, expected);
    // The send queue passes it on as it is, in one line.
    FakeConnection wire;
    wire.CurrentState = Connection::StateConnected;
    SendQueue queue(wire, [] { return qint64(0); });
    queue.Send(line, SendKind::Reply);
    // The comparison is in bytes, so a line that was split, shortened or cut inside a character
    // would show, even where its count of characters looks small enough.
    QCOMPARE(wire.Sends, QList<QByteArray>{line.toUtf8()});
  }
}

// This main needs no display, since it starts only a core application. The moc include below it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestChanMsg)
#include "tst_chanmsg.moc"
