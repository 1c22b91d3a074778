// The bot's rules in a channel: what the filters and the ignore list keep
// out of learning and answering, replies that may not go out, answering when
// named, on-topic start words and the loop limits on a scripted clock.
#include "ChainDump.h"
#include "ai/Learn.h"
#include "bot/ChatterBot.h"
#include "support/Fakes.h"
#include "support/ListeningSlot.h"

#include <QtTest>

namespace {

// What the chain below answers to the draws a ScriptedRandom gives once its
// script has run out: the start word at position 1 (the sentence marker),
// then the first link each time.
const QString GoatsReply = QStringLiteral("PRIVMSG #talk :Goats rule.\r\n");

// A participating channel whose chain answers GoatsReply.
int GoatsChannel(World& w, const QString& name = QStringLiteral("#talk")) {
  // The order matters: the channel learns its one sentence first and is then marked saved, so
  // brain.dirty() in filters() tells only of what the tested message taught it. Settings that must
  // differ from these, such as participate=off, have to be applied after this call.
  const int slot = NewListeningSlot(w, name);
  Channel& chan = *w.Table.slot(slot);
  chan.participating = true;
  learnText(chan.chain, u"goats rule. ");
  chan.brain.saved();
  return slot;
}

// Applies "name=value" settings to a slot's options.
void Apply(World& w, int slot, const QStringList& settings) {
  for (const QString& s : settings) {
    // The split is at the first '=', so the value may hold masks and signs of its own:
    // "ignore=+*!*@*.bots.example" gives the name "ignore" and the value "+*!*@*.bots.example".
    const qsizetype eq = s.indexOf('=');
    // A refused setting records a failure and leaves Apply at once with the rest of the list
    // unapplied.
    QVERIFY2(w.Table.setOption(slot, s.left(eq), s.mid(eq + 1)), qPrintable(s));
  }
}

// "y" for a message that drew a reply, "n" for one that did not.
QString Pattern(const QList<int>& before, const QList<int>& after) {
  QString out;
  // The lists hold the number of sends just before and just after each message, so a rise means
  // that message was answered: before {0, 1} and after {1, 1} give "yn". Both lists need the same
  // length.
  for (int i = 0; i < before.size(); ++i) out += after[i] > before[i] ? 'y' : 'n';
  return out;
}

}  // namespace

// A slot ending in _data supplies the rows for the test of the same name, which runs once per row.
// Each run builds its own World, so chains, limits and recorded sends do not carry over from one
// row to the next.
class TestBotRules : public QObject {
  Q_OBJECT

 private slots:
  void filters_data();
  void filters();
  void replyThatReadsAsCommandIsNotSent_data();
  void replyThatReadsAsCommandIsNotSent();
  void answerWhenNamed_data();
  void answerWhenNamed();
  void onTopicStartWord_data();
  void onTopicStartWord();
  void cooldown_data();
  void cooldown();
  void perSender_data();
  void perSender();
  void limitsArePerChannel();
  void preview();
  void caseMappingTellsNicksApart_data();
  void caseMappingTellsNicksApart();
};

// Learning and answering have separate columns because the filters treat them differently: a URL
// keeps a message out of the chain but still lets it draw a reply, while a command or a CTCP
// request stops both.
void TestBotRules::filters_data() {
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("settings");
  QTest::addColumn<bool>("learned");
  QTest::addColumn<bool>("answered");

  const QStringList none;
  QTest::newRow("plain chat") << "bob"
                              << "cheese is fine" << none << true << true;
  QTest::newRow("url is answered, not learned") << "bob"
                                                << "look https://example.com/page now" << none << false << true;
  QTest::newRow("url learned with its filter off")
      << "bob"
      << "look https://example.com/page" << QStringList{"filter-urls=off"} << true << true;
  QTest::newRow("www url") << "bob"
                           << "at www.example.com" << none << false << true;
  QTest::newRow("command neither learned nor answered") << "bob"
                                                        << "!seen alice" << none << false << false;
  QTest::newRow("dot command") << "bob"
                               << ".weather" << none << false << false;
  QTest::newRow("command with its filter off") << "bob"
                                               << "!seen alice" << QStringList{"filter-commands=off"} << true << true;
  QTest::newRow("ctcp request") << "bob"
                                << "\x01VERSION\x01" << none << false << false;
  QTest::newRow("ctcp with its filter off") << "bob"
                                            << "\x01VERSION\x01" << QStringList{"filter-ctcp=off"} << true << true;
  // The literal is in two pieces because a hex escape takes in as many hex digits as follow.
  // Written as one, "\x01ACTION" would read A and C as part of the escape.
  QTest::newRow("action is chat") << "bob"
                                  << "\x01"
                                     "ACTION waves\x01"
                                  << none << true << true;
  QTest::newRow("ignored by nick, letter case aside")
      << "BOB"
      << "cheese is fine" << QStringList{"ignore=+bob"} << false << false;
  // The mask matches the host "host.bots.example" that filters() passes with the message, not the
  // nick.
  QTest::newRow("ignored by host") << "bob"
                                   << "cheese is fine" << QStringList{"ignore=+*!*@*.bots.example"} << false << false;
  QTest::newRow("ignore list names another") << "bob"
                                             << "cheese is fine" << QStringList{"ignore=+alice"} << true << true;
  // This mask has no nick part and matches on the user "~b" that filters() passes. It shows that
  // the ignore list works by itself, without help from the other filters.
  QTest::newRow("ignored even with every filter off")
      << "bob"
      << "cheese" << QStringList{"filter-urls=off", "filter-commands=off", "filter-ctcp=off", "ignore=+~b@*"} << false
      << false;
}

void TestBotRules::filters() {
  QFETCH(QString, nick);
  QFETCH(QString, text);
  QFETCH(QStringList, settings);
  QFETCH(bool, learned);
  QFETCH(bool, answered);
  World w;
  const int slot = GoatsChannel(w);
  Apply(w, slot, settings);
  // Taken after the settings and before the message, so any difference found later comes from the
  // message alone.
  const QString before = SuccessorDump(w.Table.slot(slot)->chain);
  w.Z.bot().channelMessage(nick, "#talk", text, "~b", "host.bots.example");
  const Channel& chan = *w.Table.slot(slot);
  // Learning is checked twice, by the dirty flag and by the chain's contents, so a flag raised
  // without a change, or a change without the flag, fails the row.
  QCOMPARE(chan.brain.dirty(), learned);
  QCOMPARE(SuccessorDump(chan.chain) != before, learned);
  QCOMPARE(w.SendTexts(), answered ? QStringList{GoatsReply} : QStringList{});
  // Exactly one reseed is expected whatever became of the message, be it learned, answered or
  // ignored.
  QCOMPARE(w.Rng.Reseeds, 1);
}

void TestBotRules::replyThatReadsAsCommandIsNotSent_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<bool>("sent");
  QTest::newRow("slash") << "/quit" << false;
  QTest::newRow("bang and a letter") << "!op" << false;
  QTest::newRow("tilde and a letter") << "~kick" << false;
  QTest::newRow("dot and a letter") << ".op" << false;
  // The sign alone does not hold a reply back: "!" followed by a digit goes out, while "!"
  // followed by a letter does not.
  QTest::newRow("bang and a digit") << "!1" << true;
  QTest::newRow("plain word") << "quit" << true;
}

void TestBotRules::replyThatReadsAsCommandIsNotSent() {
  QFETCH(QString, start);
  QFETCH(bool, sent);
  World w;
  const int slot = NewListeningSlot(w, "#c");
  // The reply is made from this separate chain, whose single link fixes the opening word. The slot
  // only says where the reply goes and which log records it.
  Chain chain;
  chain.addLink(start, "everyone");
  QCOMPARE(w.Z.bot().makeReply(chain, start, "bob", slot), sent);
  QCOMPARE(w.Tcp.Sends.size(), sent ? 1 : 0);
  // A reply that was held back must leave no line in the channel's log either, since the log shows
  // what was really said.
  QCOMPARE(w.Table.slot(slot)->log.lineCount(), sent ? 1 : 0);
}

void TestBotRules::answerWhenNamed_data() {
  QTest::addColumn<QStringList>("settings");
  QTest::addColumn<QString>("ourNick");
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("roll");
  QTest::addColumn<bool>("answered");

  // With percent=0 the ordinary chance lets nothing through, so an answer in these rows can come
  // only from the named rule.
  const QStringList on{"named=on", "percent=0"};
  QTest::newRow("named at 0 %") << on << "Zibbet"
                                << "zibbet: hello" << 0.999 << true;
  // A roll has to be below the chance to pass, so even the lowest roll, 0.0, fails at 0 %.
  QTest::newRow("not named at 0 %") << on << "Zibbet"
                                    << "hello all" << 0.0 << false;
  QTest::newRow("option off") << QStringList{"named=off", "percent=0"} << "Zibbet"
                              << "Zibbet: hello" << 0.0 << false;
  // The underscore counts as part of a nick, so "zibbet_" is another nick and not ours followed by
  // punctuation.
  QTest::newRow("longer run does not name us") << on << "Zibbet"
                                               << "zibbet_: hello" << 0.0 << false;
  QTest::newRow("our current nick, not the one asked for") << on << "Zibbet_"
                                                           << "zibbet: hello" << 0.0 << false;
  QTest::newRow("our current nick named") << on << "Zibbet_"
                                          << "ZIBBET_: hello" << 0.0 << true;
  QTest::newRow("roll within named-percent") << QStringList{"named=on", "percent=0", "named-percent=30"} << "Zibbet"
                                             << "hi zibbet" << 0.29 << true;
  // The limit itself is outside: at 30 % a roll of 0.29 passes and 0.30 does not.
  QTest::newRow("roll beyond named-percent") << QStringList{"named=on", "percent=0", "named-percent=30"} << "Zibbet"
                                             << "hi zibbet" << 0.30 << false;
  // Being named never lowers the chance of an answer: 0.2 is below the ordinary 50 %, so the reply
  // goes out although named-percent is 0.
  QTest::newRow("percent wins where named-percent would not")
      << QStringList{"named=on", "percent=50", "named-percent=0"} << "Zibbet"
      << "hi zibbet" << 0.2 << true;
  QTest::newRow("not participating") << QStringList{"named=on", "participate=off"} << "Zibbet"
                                     << "zibbet!" << 0.0 << false;
}

void TestBotRules::answerWhenNamed() {
  QFETCH(QStringList, settings);
  QFETCH(QString, ourNick);
  QFETCH(QString, text);
  QFETCH(double, roll);
  QFETCH(bool, answered);
  World w;
  w.Session.setNick(ourNick);
  const int slot = GoatsChannel(w);
  Apply(w, slot, settings);
  // The first draw decides whether to answer. The draws that build the reply come after the script
  // has run out, which is what leads to GoatsReply.
  w.Rng.Script({roll});
  w.Z.bot().channelMessage("bob", "#talk", text);
  QCOMPARE(w.SendTexts(), answered ? QStringList{GoatsReply} : QStringList{});
}

void TestBotRules::onTopicStartWord_data() {
  QTest::addColumn<bool>("onTopic");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<double>>("draws");
  QTest::addColumn<QString>("reply");

  // The roll, then (on topic) the draw among the message's words; the start
  // word over every position and the walk take 0.0 after that.
  QTest::newRow("from the message's word") << true << "I like Cheese" << QList<double>{0.0, 0.9} << "Cheese is good.";
  // goats (3 links, weight 1/3) comes first, cheese (weight 1) takes the
  // rest of the 4/3: a draw of 0.3 lands on cheese.
  QTest::newRow("rarer word preferred") << true << "goats and cheese" << QList<double>{0.0, 0.3} << "Cheese is good.";
  // The draw is scaled by the total weight: 0.2 of 4/3 is about 0.27, still inside the 1/3 that
  // belongs to goats, whereas 0.3 gives 0.4 and falls past it.
  QTest::newRow("the common one still drawn") << true << "goats and cheese" << QList<double>{0.0, 0.2} << "Goats rule.";
  // With no word of the message in the chain there is no topic draw, so only the roll is scripted.
  QTest::newRow("no known word: today's start") << true << "nothing here" << QList<double>{0.0} << "Goats rule.";
  QTest::newRow("option off") << false << "I like cheese" << QList<double>{0.0} << "Goats rule.";
}

void TestBotRules::onTopicStartWord() {
  QFETCH(bool, onTopic);
  QFETCH(QString, text);
  QFETCH(QList<double>, draws);
  QFETCH(QString, reply);
  World w;
  const int slot = GoatsChannel(w);
  Channel& chan = *w.Table.slot(slot);
  // Listening is off so that the message's own words add no links. Learning "goats and cheese"
  // would shift the weights that the scripted draws are worked out from.
  chan.listening = false;
  // "goats" gets three links, "cheese" one.
  learnText(chan.chain, u"cheese is good. goats eat. goats sleep. ");
  chan.options.onTopic = onTopic;
  w.Rng.Draws.assign(draws.begin(), draws.end());
  w.Z.bot().channelMessage("bob", "#talk", text);
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #talk :" + reply + "\r\n"});
}

void TestBotRules::cooldown_data() {
  QTest::addColumn<int>("seconds");
  QTest::addColumn<QList<qint64>>("times");  // when each message arrives, in ms
  QTest::addColumn<QString>("replies");

  // The wait runs from the last reply, not the last message: 3000 is exactly three seconds after
  // the reply at 0 and passes, and 6500 is 3500 ms after the reply at 3000. The first message at
  // clock 0 is answered too, so a time of 0 must not be taken for a recent reply.
  QTest::newRow("default three seconds") << 3 << QList<qint64>{0, 1000, 2999, 3000, 6500} << "ynnyy";
  QTest::newRow("dropped, not delayed") << 3 << QList<qint64>{10000, 10001, 20000} << "yny";
  QTest::newRow("off") << 0 << QList<qint64>{0, 0, 1, 1} << "yyyy";
  QTest::newRow("an hour") << 3600 << QList<qint64>{0, 3599999, 3600000} << "yny";
}

void TestBotRules::cooldown() {
  QFETCH(int, seconds);
  QFETCH(QList<qint64>, times);
  QFETCH(QString, replies);
  World w;
  qint64 now = 0;
  // The clock reads the local variable by reference, so setting now in the loop moves the bot's
  // time without any waiting.
  w.Z.bot().setClock([&now] { return now; });
  const int slot = GoatsChannel(w);
  Channel& chan = *w.Table.slot(slot);
  chan.options.cooldownSeconds = seconds;
  // Zero turns the per-sender limit off, leaving the cooldown as the only limit under test.
  chan.options.perSender = 0;
  QList<int> before, after;
  for (int i = 0; i < times.size(); ++i) {
    now = times[i];
    before.append(int(w.Tcp.Sends.size()));
    // Senders take turns, so only the cooldown is at work.
    w.Z.bot().channelMessage(i % 2 ? "bob" : "alice", "#talk", "hello");
    // Gives anything queued the chance to go out before the count is taken, so a reply that was
    // put off rather than dropped could show up here.
    QCoreApplication::processEvents();
    after.append(int(w.Tcp.Sends.size()));
  }
  QCOMPARE(Pattern(before, after), replies);
}

void TestBotRules::perSender_data() {
  QTest::addColumn<int>("limit");
  QTest::addColumn<QStringList>("senders");
  QTest::addColumn<QString>("replies");
  QTest::addColumn<bool>("heldAtEnd");

  QTest::newRow("held after the limit") << 2 << QStringList{"bot", "bot", "bot", "bot"} << "yynn" << true;
  // Alice's message ends the bot's run of two answered messages, so it gets two more replies
  // before it is held again.
  QTest::newRow("another member frees it")
      << 2 << QStringList{"bot", "bot", "bot", "alice", "bot", "bot", "bot"} << "yynyyyn" << true;
  QTest::newRow("letter case is the same sender") << 2 << QStringList{"bot", "Bot", "BOT"} << "yyn" << true;
  // The ignored message neither draws a reply nor ends the run, so the last "bot" is still held.
  QTest::newRow("an ignored sender is no one speaking")
      << 2 << QStringList{"bot", "bot", "spam", "bot"} << "yynn" << true;
  // Being answered is not what frees a sender: alice's command gets no reply, yet it counts as
  // someone else speaking, and "bot" is answered again. That reply uses up the limit of 1, so it
  // ends held.
  QTest::newRow("a command from another member frees it")
      << 1 << QStringList{"bot", "bot", "alice:!seen x", "bot"} << "ynny" << true;
  QTest::newRow("off") << 0 << QStringList{"bot", "bot", "bot", "bot", "bot", "bot", "bot", "bot"} << "yyyyyyyy"
                       << false;
  QTest::newRow("default six") << 6 << QStringList(8, "bot") << "yyyyyynn" << true;
}

void TestBotRules::perSender() {
  QFETCH(int, limit);
  QFETCH(QStringList, senders);
  QFETCH(QString, replies);
  QFETCH(bool, heldAtEnd);
  World w;
  const int slot = GoatsChannel(w);
  Channel& chan = *w.Table.slot(slot);
  // The messages follow one another at once, so a cooldown would hide the per-sender count.
  chan.options.cooldownSeconds = 0;
  chan.options.perSender = limit;
  QVERIFY(chan.options.set("ignore", "+spam"));
  QList<int> before, after;
  for (const QString& entry : senders) {
    // An entry is a nick, or a nick and a text parted by the first colon: "alice:!seen x" is alice
    // saying "!seen x". A bare nick says "hello".
    const QString nick = entry.section(':', 0, 0);
    const QString text = entry.contains(':') ? entry.section(':', 1) : QStringLiteral("hello");
    before.append(int(w.Tcp.Sends.size()));
    w.Z.bot().channelMessage(nick, "#talk", text);
    after.append(int(w.Tcp.Sends.size()));
  }
  QCOMPARE(Pattern(before, after), replies);
  // The last entry is used whole as a nick, so a row must not end with an entry that carries a
  // text.
  QCOMPARE(w.Z.bot().senderHeld("#talk", senders.last()), heldAtEnd);
  QVERIFY(!w.Z.bot().senderHeld("#talk", "alice"));
}

void TestBotRules::limitsArePerChannel() {
  World w;
  qint64 now = 0;
  w.Z.bot().setClock([&now] { return now; });
  GoatsChannel(w, "#a");
  GoatsChannel(w, "#b");
  w.Z.bot().channelMessage("bob", "#a", "hi");
  w.Z.bot().channelMessage("bob", "#b", "hi");
  // One second on, #a is still within its default cooldown, so the third message adds no reply.
  // The reply in #b at time 0 shows that #a's cooldown did not reach it.
  now = 1000;
  w.Z.bot().channelMessage("bob", "#a", "hi");
  QCOMPARE(w.SendTexts(), (QStringList{"PRIVMSG #a :Goats rule.\r\n", "PRIVMSG #b :Goats rule.\r\n"}));
  // A reply that could not be made is no reply for the limits.
  World v;
  const int slot = GoatsChannel(v);
  v.Table.slot(slot)->options.perSender = 1;
  // With listening off, "hi" is not learned and the emptied chain has nothing to answer with.
  v.Table.slot(slot)->listening = false;
  v.Table.slot(slot)->chain = Chain();
  v.Z.bot().channelMessage("bob", "#talk", "hi");
  learnText(v.Table.slot(slot)->chain, u"goats rule. ");
  // Had the failed attempt counted, the limit of 1 would hold bob here. The single reply expected
  // below is the one to this message.
  v.Z.bot().channelMessage("bob", "#talk", "hi");
  QCOMPARE(v.SendTexts(), QStringList{GoatsReply});
}

void TestBotRules::preview() {
  World w;
  w.Session.setNick("Zib");
  const int slot = GoatsChannel(w);
  ChatterBot& bot = w.Z.bot();
  // Records the text sent with each change, so the checks below can tell which calls altered the
  // preview and which left it alone.
  QSignalSpy changed(&bot, &ChatterBot::previewChanged);
  QVERIFY(!bot.sendPreview(slot));
  QVERIFY(bot.makePreview(slot, QString(), "#talk"));
  QCOMPARE(bot.preview(), QStringLiteral("Goats rule."));
  // A start word the chain does not know makes the call fail, and the earlier preview stays as it
  // was.
  QVERIFY(!bot.makePreview(slot, "unknown", "#talk"));
  QCOMPARE(bot.preview(), QStringLiteral("Goats rule."));
  // Nothing went out yet.
  QVERIFY(w.Tcp.Sends.isEmpty());
  QVERIFY(bot.sendPreview(slot));
  QCOMPARE(w.SendTexts(), QStringList{GoatsReply});
  QCOMPARE(w.Table.slot(slot)->log.allLines(), QStringList{"<Zib> Goats rule."});
  QCOMPARE(bot.preview(), QString());
  QVERIFY(bot.makePreview(slot, "rule", "#talk"));
  bot.dropPreview();
  QVERIFY(!bot.sendPreview(slot));
  QCOMPARE(w.Tcp.Sends.size(), 1);
  // The four changes are the first preview made, its clearing on sending, the second preview made
  // and its dropping. The failed make and the refused sends announce nothing. The count is read
  // before the last preview below, which would add to it.
  QCOMPARE(changed.count(), 4);
  QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Goats rule."));
  QCOMPARE(changed.at(1).at(0).toString(), QString());
  QCOMPARE(changed.at(2).at(0).toString(), QStringLiteral("Rule."));
  QCOMPARE(changed.at(3).at(0).toString(), QString());
  // A preview that reads as a command stays unsent.
  w.Table.slot(slot)->chain.addLink("/quit", "now");
  // Making such a preview succeeds; the command check comes only on sending, and a refusal keeps
  // the text in place.
  QVERIFY(bot.makePreview(slot, "/quit", "#talk"));
  QVERIFY(!bot.sendPreview(slot));
  QCOMPARE(bot.preview(), QStringLiteral("/quit now."));
  QCOMPARE(w.Tcp.Sends.size(), 1);
}

void TestBotRules::caseMappingTellsNicksApart_data() {
  QTest::addColumn<QString>("mapping");
  QTest::addColumn<bool>("oneNick");
  // What the server's 005 says, or nothing for the protocol's default.
  QTest::newRow("default: rfc1459") << QString() << true;
  QTest::newRow("rfc1459 said") << "rfc1459" << true;
  QTest::newRow("ascii") << "ascii" << false;
}

// [a] and {a} are one nick or two as the server's CASEMAPPING says, for the
// roster, the ignore list and the named rule alike.
void TestBotRules::caseMappingTellsNicksApart() {
  QFETCH(QString, mapping);
  QFETCH(bool, oneNick);
  World w;
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zib[1]", "Zib", "zib", "localhost", false}));
  w.Tcp.RaiseConnected();
  w.Receive({":srv 001 Zib[1] :Welcome"});
  // The mapping has to arrive before the channel's people are added, since it decides whether two
  // nicks are the same. With no mapping given, no 005 line is sent at all.
  if (!mapping.isEmpty()) w.Receive({":srv 005 Zib[1] CASEMAPPING=" + mapping + " :are supported"});
  const int slot = GoatsChannel(w);
  Channel& chan = *w.Table.slot(slot);
  chan.addPerson("[a]");
  chan.addPerson("@{A}");
  // Under rfc1459 the brackets [ ] and braces { } are the two cases of the same letters, so the
  // second entry replaces the first and its "@" is what remains. Under ascii only A to Z fold, and
  // both stay.
  QCOMPARE(chan.people(), (oneNick ? QStringList{"@{A}"} : QStringList{"[a]", "@{A}"}));

  Apply(w, slot, {"ignore=+[a]", "named=on", "percent=0"});
  const QString before = SuccessorDump(chan.chain);
  // Drops what was recorded while connecting, so that SendTexts() below holds only the bot's
  // replies.
  w.ClearRecords();
  w.Z.bot().channelMessage("{A}", "#talk", "cheese is fine", "a", "h");
  // An unchanged chain means {A} was ignored through the entry for [a]. With percent=0 and our
  // nick not mentioned, this message draws no reply in either case and leaves the later check
  // undisturbed.
  QCOMPARE(SuccessorDump(chan.chain) == before, oneNick);

  // Named by the other spelling of our nick, with a roll that only the named
  // rule lets through.
  w.Rng.Draws.clear();
  w.Rng.Script({0.999});
  w.Z.bot().channelMessage("bob", "#talk", "zib{1}: hello", "b", "h");
  QCOMPARE(w.SendTexts(), oneNick ? QStringList{GoatsReply} : QStringList{});
}

// Runs the tests under a QCoreApplication without a GUI, which gives cooldown() the event loop it
// calls on.
QTEST_GUILESS_MAIN(TestBotRules)
#include "tst_botrules.moc"
