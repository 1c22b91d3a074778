// Teaching a chain from chat logs: which client wrote a file, what each line
// is, which lines are learned with which nicks turned into the placeholder,
// and that a cancelled or failed import leaves the chain as it was.
#include "ChainDump.h"
#include "ai/Learn.h"
#include "ai/LogImport.h"
#include "ai/Pairs.h"
#include "ai/Placeholders.h"

#include <QtTest>

#include <cstdlib>

namespace {

// The path hangs on the ZIBBET_TEST_SOURCE_DIR environment variable. Unset, it reads as an empty
// string, the path starts at /tests/ai/logs/ and the fixtures are not found there.
QString Fixture(const QString& name) {
  return qEnvironmentVariable("ZIBBET_TEST_SOURCE_DIR") + QStringLiteral("/tests/ai/logs/") + name;
}

// A missing fixture ends the whole test program through qFatal. The helper returns a value and is
// also called while data tables are filled, so it cannot fail a single row the way QVERIFY does in
// a test slot.
QByteArray FixtureBytes(const QString& name) {
  QFile f(Fixture(name));
  if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  return f.readAll();
}

// Splitting at LF keeps an empty last string after a closing line end and leaves a CR on its line,
// so a detector given this list must cope with both.
QStringList Lines(const QByteArray& bytes) { return QString::fromUtf8(bytes).split(QLatin1Char('\n')); }

// What the channel would have learned from these messages with these members.
void LearnDirectly(Chain& chain, const QStringList& messages, const QStringList& nicks) {
  // The nicks are lowered because the messages are lowered before replaceNicks looks for them:
  // "alice: Mode is fine today." is searched as "alice: mode is fine today. ". The messages are
  // learned in list order, and that order decides the positions words get, so callers must list
  // them as the log has them.
  NickRuns runs;
  for (const QString& n : nicks) runs.insert(n.toLower());
  for (const QString& m : messages) learnText(chain, replaceNicks((m + QLatin1Char(' ')).toLower(), runs));
}

// The four lines every log fixture has others say, and everyone it names.
const QStringList FixtureSaid{QStringLiteral("hello bob, the goats are out"),
                              QStringLiteral("alice: Mode is fine today."), QStringLiteral("Topic of the day is hay"),
                              QStringLiteral("carol left early")};
// Only alice, bob and carol occur in FixtureSaid. The other two change nothing in an expected
// chain built from those lines.
const QStringList FixtureNicks{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("alicia"),
                               QStringLiteral("carol"), QStringLiteral("zibbet")};

// The file is closed when f goes out of scope, so the returned path can be imported or measured at
// once. It stays valid only as long as dir lives, since QTemporaryDir removes its folder when
// destroyed.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
  return path;
}

// An irssi log of many lines, so that an import calls back often.
QByteArray LongIrssiLog(int lines) {
  QByteArray out = "--- Log opened Tue Dec 22 13:00:00 2026\n";
  // Fifty nicks take turns while word0, word1 and so on are new on each line, so the learned chain
  // grows with the log. Every line made here is something said, which lets a test expect as many
  // learned lines as it asked for; the opening line comes on top and is not one of them.
  for (int i = 0; i < lines; ++i)
    out += "13:00 < nick" + QByteArray::number(i % 50) + "> word" + QByteArray::number(i) + " and more words\n";
  return out;
}

// Each call builds a new chain with the same content, so a test can change one and hold it against
// another. The words the, goats, is and hay also occur in FixtureSaid, so importing a fixture into
// this chain meets words it has as well as new ones.
Chain Seeded() {
  Chain c;
  LearnDirectly(c, {QStringLiteral("the goats were here before"), QStringLiteral("hay is what goats eat")}, {});
  return c;
}

// A reading with lines of at most Cap bytes, in pieces of pieceBytes (the
// usual size for 0).
constexpr qsizetype Cap = 100;
// The cap of 100 keeps the long lines of the tests short. Tests about the real limit pass
// MaxLogLineBytes instead, because a piece size of 0 leaves the piece alone but the cap is set
// either way.
LogReading Reading(qsizetype pieceBytes, qsizetype cap = Cap) {
  LogReading r;
  if (pieceBytes > 0) r.pieceBytes = pieceBytes;
  r.maxLineBytes = cap;
  return r;
}

// The lines of bytes, each with its LF.
QList<QByteArray> LinesOf(const QByteArray& bytes) {
  // Joining the result gives back exactly the bytes that went in, which is what lets
  // longLinesAreSkipped_data slip a line between two others without touching them. Empty input
  // gives an empty list.
  QList<QByteArray> out;
  for (qsizetype at = 0; at < bytes.size();) {
    qsizetype lf = bytes.indexOf('\n', at);
    // A last line without LF runs to the end of the bytes. For "a\nb" the second round starts at
    // 2, finds no LF, takes lf as 2, appends "b" and ends the loop with at at 3.
    if (lf < 0) lf = bytes.size() - 1;
    out.append(bytes.mid(at, lf + 1 - at));
    at = lf + 1;
  }
  return out;
}

// Why a chain is not sound, or nothing: every word must be found where it
// stands (a learned chain holds each once) and every link name a word.
QString Unsound(const Chain& chain) {
  // Positions start at 1 and find gives the first place of a word, so a word stored twice is
  // caught at its second place, as is one missing from the index. The answer is a text, so that a
  // QCOMPARE with an empty string prints what was wrong.
  for (qint32 p = 1; p <= chain.wordCount(); ++p) {
    if (chain.find(chain.wordAt(p)) != p) return QStringLiteral("word %1 is not found").arg(p);
    for (const qint32 l : chain.links(p))
      if (l < 1 || l > chain.wordCount()) return QStringLiteral("word %1 links to %2").arg(p).arg(l);
  }
  return {};
}

// The chain's tables fail to grow from the n-th request on, as a full heap
// would; the real allocator is back when the scope ends.
struct FailingTables {
  // The count starts again at zero before the hook goes in, so from is counted from this object's
  // creation. The state is static because a plain function pointer carries no object with it; two
  // of these must not be alive at once.
  explicit FailingTables(int from) {
    Requests = 0;
    From = from;
    chainTableRealloc = &Grow;
  }
  // Being a destructor, this also runs when a QVERIFY leaves the test early, so later tests do not
  // inherit a failing allocator.
  ~FailingTables() { chainTableRealloc = &std::realloc; }
  static void* Grow(void* block, std::size_t bytes) {
    // With From at 3 the first two requests reach realloc, and the third and all later ones get
    // null. As with a real failed realloc, the old block is left as it was and still belongs to
    // the caller.
    return ++Requests >= From ? nullptr : std::realloc(block, bytes);
  }
  static inline int Requests = 0;
  static inline int From = 0;
};

}  // namespace

// Both enums travel as columns of test data, so Qt's meta-type system has to know them. The macros
// specialise a Qt template and therefore stand outside the unnamed namespace.
Q_DECLARE_METATYPE(LogFormat)
Q_DECLARE_METATYPE(LogLine::Kind)

class TestLogImport : public QObject {
  Q_OBJECT

 private slots:
  // QtTest finds the tests through these private slots. A slot ending in _data fills the table for
  // the slot of the same name, which then runs once for each row, so the two names must be changed
  // together.
  void mergeCarriesPairs();
  void detectsFormat_data();
  void detectsFormat();
  void parsesLine_data();
  void parsesLine();
  void importsFixture_data();
  void importsFixture();
  void ownLinesAreLearnedWithoutOwnNick();
  void crlfAndLatin1_data();
  void crlfAndLatin1();
  void mergeKeepsEveryLink();
  void mergesInSteps_data();
  void mergesInSteps();
  void cancelLeavesChainAsItWas_data();
  void cancelLeavesChainAsItWas();
  void unreadableFileFailsNamingIt_data();
  void unreadableFileFailsNamingIt();
  void progressRisesToTotalOverFiles();
  void longLinesAreSkipped_data();
  void longLinesAreSkipped();
  void lineAtTheCap_data();
  void lineAtTheCap();
  void piecesChangeNothing_data();
  void piecesChangeNothing();
  void failedAllocationIsARefusal_data();
  void failedAllocationIsARefusal();
};

void TestLogImport::detectsFormat_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<LogFormat>("format");

  QTest::newRow("HexChat fixture") << Lines(FixtureBytes(QStringLiteral("hexchat.log"))) << LogFormat::HexChat;
  QTest::newRow("irssi fixture") << Lines(FixtureBytes(QStringLiteral("irssi.log"))) << LogFormat::Irssi;
  QTest::newRow("WeeChat fixture") << Lines(FixtureBytes(QStringLiteral("irc.example.#goats.weechatlog")))
                                   << LogFormat::WeeChat;
  QTest::newRow("plain fixture") << Lines(FixtureBytes(QStringLiteral("plain.txt"))) << LogFormat::Plain;
  QTest::newRow("an irssi log of actions only")
      << QStringList{QStringLiteral("13:00  * alice waves"), QStringLiteral("13:01  * bob waves back")}
      << LogFormat::Irssi;
  // The middle line starts as an irssi message does, with a time and an opening bracket, but the
  // bracket is never closed and prose stands on both sides of it. Such a line must not turn the
  // file into an irssi log.
  QTest::newRow("prose with one time in it stays plain")
      << QStringList{QStringLiteral("we met at"), QStringLiteral("13:00 < noon, or so"), QStringLiteral("and left")}
      << LogFormat::Plain;
  // An empty list still needs an answer, and Plain is the fallback.
  QTest::newRow("nothing at all") << QStringList{} << LogFormat::Plain;
}

void TestLogImport::detectsFormat() {
  QFETCH(QStringList, lines);
  QFETCH(LogFormat, format);
  QCOMPARE(detectLogFormat(lines), format);
}

void TestLogImport::parsesLine_data() {
  QTest::addColumn<LogFormat>("format");
  QTest::addColumn<QString>("line");
  QTest::addColumn<LogLine::Kind>("kind");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("text");
  // What extra holds depends on the event: the channel for a join, the new nick for a nick change,
  // the victim for a WeeChat kick. The irssi part row expects it empty although the line names a
  // channel.
  QTest::addColumn<QString>("extra");
  using K = LogLine::Kind;
  const LogFormat H = LogFormat::HexChat, I = LogFormat::Irssi, W = LogFormat::WeeChat, P = LogFormat::Plain;
  // A null QString equals an empty one in Qt's comparison, so these rows do not tell an absent
  // nick from an empty one.
  const QString none;

  QTest::newRow("HexChat said") << H << "Dec 22 13:00:05 <alice>\thello there" << K::Said << "alice"
                                << "hello there" << none;
  QTest::newRow("HexChat said, blank-padded day") << H << "Dec  2 13:00:05 <alice>\thi" << K::Said << "alice"
                                                  << "hi" << none;
  QTest::newRow("HexChat said without a stamp") << H << "<bob>\thi" << K::Said << "bob"
                                                << "hi" << none;
  // Only the outer angle brackets belong to the log format. Square brackets are legal in IRC nicks
  // and must survive, or the nick would not be recognised in what others say.
  QTest::newRow("HexChat nick with brackets") << H << "Dec 22 13:00:05 <[bob]>\thi" << K::Said << "[bob]"
                                              << "hi" << none;
  QTest::newRow("HexChat join") << H << "Dec 22 13:00:01 -->\talice (~a@h) has joined #goats" << K::Event << "alice"
                                << "alice (~a@h) has joined #goats"
                                << "#goats";
  QTest::newRow("HexChat quit") << H << "Dec 22 13:00:01 <--\tcarol has quit (Quit: bye)" << K::Event << "carol"
                                << "carol has quit (Quit: bye)" << none;
  QTest::newRow("HexChat nick change") << H << "Dec 22 13:00:01 *\talice is now known as alicia" << K::Event << "alice"
                                       << "alice is now known as alicia"
                                       << "alicia";
  QTest::newRow("HexChat topic names nobody")
      << H << "Dec 22 13:00:01 *\tTopic for #goats is: hay" << K::Event << none << "Topic for #goats is: hay" << none;
  // HexChat puts the same star before actions, nick changes and topic notices. An action is
  // therefore expected as an Event that names nobody, while the irssi and WeeChat rows for an
  // action expect Other.
  QTest::newRow("HexChat action is not learned")
      << H << "Dec 22 13:00:01 *\talice waves" << K::Event << none << "alice waves" << none;
  QTest::newRow("HexChat header") << H << "**** BEGIN LOGGING AT Tue Dec 22 13:00:00 2026" << K::Other << none << none
                                  << none;

  QTest::newRow("irssi said") << I << "13:00 < alice> hello there" << K::Said << "alice"
                              << "hello there" << none;
  // The mode sign before the nick is dropped, and the first closing bracket ends the nick, so the
  // one inside "a > b" stays in the text.
  QTest::newRow("irssi said by an op, seconds") << I << "13:00:59 <@bob> a > b" << K::Said << "bob"
                                                << "a > b" << none;
  QTest::newRow("irssi join") << I << "13:00 -!- alice [~a@h] has joined #goats" << K::Event << "alice"
                              << "alice [~a@h] has joined #goats"
                              << "#goats";
  QTest::newRow("irssi part") << I << "13:00 -!- bob [~b@h] has left #goats [bye]" << K::Event << "bob"
                              << "bob [~b@h] has left #goats [bye]" << none;
  // irssi writes the victim first, so here nick is the one kicked. bob, who did it, is not
  // reported in extra.
  QTest::newRow("irssi kick") << I << "13:00 -!- carol was kicked from #goats by bob [out]" << K::Event << "carol"
                              << "carol was kicked from #goats by bob [out]" << none;
  QTest::newRow("irssi mode names nobody")
      << I << "13:00 -!- mode/#goats [+o alice] by bob" << K::Event << none << "mode/#goats [+o alice] by bob" << none;
  QTest::newRow("irssi action") << I << "13:00  * alice waves" << K::Other << none << none << none;
  QTest::newRow("irssi header") << I << "--- Log opened Tue Dec 22 13:00:00 2026" << K::Other << none << none << none;

  QTest::newRow("WeeChat said") << W << "2026-12-22 13:00:05\talice\thello there" << K::Said << "alice"
                                << "hello there" << none;
  QTest::newRow("WeeChat said by a voiced nick") << W << "2026-12-22 13:00:05\t+dora\thi" << K::Said << "dora"
                                                 << "hi" << none;
  QTest::newRow("WeeChat join") << W << "2026-12-22 13:00:00\t-->\talice (~a@h) has joined #goats" << K::Event
                                << "alice"
                                << "alice (~a@h) has joined #goats"
                                << "#goats";
  QTest::newRow("WeeChat nick change") << W << "2026-12-22 13:00:00\t--\talice is now known as alicia" << K::Event
                                       << "alice"
                                       << "alice is now known as alicia"
                                       << "alicia";
  // WeeChat writes the kicker first: nick is bob and the victim goes into extra, the other way
  // round from the irssi kick row.
  QTest::newRow("WeeChat kick names the victim")
      << W << "2026-12-22 13:00:00\t<--\tbob has kicked carol (out)" << K::Event << "bob"
      << "bob has kicked carol (out)"
      << "carol";
  QTest::newRow("WeeChat mode names nobody") << W << "2026-12-22 13:00:00\t--\tMode #goats [+o alice] by bob"
                                             << K::Event << none << "Mode #goats [+o alice] by bob" << none;
  QTest::newRow("WeeChat action") << W << "2026-12-22 13:00:05\t *\talice waves" << K::Other << none << none << none;
  QTest::newRow("WeeChat error marker") << W << "2026-12-22 13:00:05\t=!=\tno such nick" << K::Other << none << none
                                        << none;

  // The line would parse as irssi, but in a plain file nothing is taken off it: the stamp and the
  // bracketed name stay in the text and no nick is reported.
  QTest::newRow("plain line") << P << "13:00 < alice> as it stands" << K::Said << none << "13:00 < alice> as it stands"
                              << none;
  QTest::newRow("plain blank line") << P << "   " << K::Other << none << none << none;
}

void TestLogImport::parsesLine() {
  QFETCH(LogFormat, format);
  QFETCH(QString, line);
  QFETCH(LogLine::Kind, kind);
  QFETCH(QString, nick);
  QFETCH(QString, text);
  QFETCH(QString, extra);
  const LogLine l = parseLogLine(format, line);
  QCOMPARE(l.kind, kind);
  QCOMPARE(l.nick.toString(), nick);
  // For an Other line the text is left unchecked, so the parser may put anything there. Nick and
  // extra are still compared and must be empty, since a nick from such a line would wrongly count
  // as somebody's name.
  if (kind != LogLine::Kind::Other) QCOMPARE(l.text.toString(), text);
  QCOMPARE(l.extra.toString(), extra);
}

void TestLogImport::importsFixture_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<LogFormat>("format");
  QTest::addColumn<qint64>("skipped");

  QTest::newRow("HexChat") << "hexchat.log" << LogFormat::HexChat << qint64(11);
  QTest::newRow("irssi") << "irssi.log" << LogFormat::Irssi << qint64(11);
  QTest::newRow("WeeChat") << "irc.example.#goats.weechatlog" << LogFormat::WeeChat << qint64(8);
}

// The importer is told the bot's nick, so four lines are learned from each log.
// ownLinesAreLearnedWithoutOwnNick reads the irssi log without it and expects five.
void TestLogImport::importsFixture() {
  QFETCH(QString, file);
  QFETCH(LogFormat, format);
  QFETCH(qint64, skipped);

  Chain chain;
  const LogImporter::Result r = LogImporter(QStringLiteral("Zibbet")).importFiles(chain, {Fixture(file)});
  QVERIFY2(r.ok, qPrintable(r.why));
  QCOMPARE(r.formats, QList<LogFormat>{format});
  QCOMPARE(r.firstName, QStringLiteral("#goats"));
  QCOMPARE(r.lines, qint64(4));
  QCOMPARE(r.skipped, skipped);

  Chain expected;
  LearnDirectly(expected, FixtureSaid, FixtureNicks);
  // LinkDump writes the words in position order with their link numbers, so equality asks for the
  // same words at the same places with links in the same order, not merely for the same
  // vocabulary.
  QCOMPARE(LinkDump(chain), LinkDump(expected));
  // The nicks went, the words of event lines stayed words, the bot's own
  // line and the events were not learned.
  QVERIFY(chain.find(QStringLiteral("$n")) > 0);
  // find gives 0 for a word the chain does not hold. The word like comes from the bot's own line,
  // which ownLinesAreLearnedWithoutOwnNick shows by finding it when no own nick is given.
  for (const char* gone : {"alice", "bob", "carol", "like", "waves", "joined"})
    QVERIFY2(chain.find(QString::fromLatin1(gone)) == 0, gone);
  for (const char* kept : {"mode", "topic", "goats"}) QVERIFY2(chain.find(QString::fromLatin1(kept)) > 0, kept);

  // Plain text is taken line by line with no nick replaced.
  Chain plain;
  const LogImporter::Result p = LogImporter().importFiles(plain, {Fixture(QStringLiteral("plain.txt"))});
  QVERIFY(p.ok);
  // With no channel named in the text, the name comes from the file, without its extension.
  QCOMPARE(p.firstName, QStringLiteral("plain"));
  QCOMPARE(p.lines, qint64(4));
  Chain plainExpected;
  // The line starting with a time stands third in plain.txt, so it has to be third here too, or
  // positions and links would differ. The empty nick list keeps bob and alice as ordinary words.
  LearnDirectly(plainExpected,
                {FixtureSaid[0], FixtureSaid[1], QStringLiteral("13:00 is when the goats eat."), FixtureSaid[2]}, {});
  QCOMPARE(LinkDump(plain), LinkDump(plainExpected));
}

void TestLogImport::ownLinesAreLearnedWithoutOwnNick() {
  Chain chain;
  const LogImporter::Result r = LogImporter().importFiles(chain, {Fixture(QStringLiteral("irssi.log"))});
  QVERIFY(r.ok);
  QCOMPARE(r.lines, qint64(5));
  QVERIFY(chain.find(QStringLiteral("like")) > 0);
}

void TestLogImport::crlfAndLatin1_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("sameAs");

  QByteArray irssi = FixtureBytes(QStringLiteral("irssi.log"));
  QByteArray hexchat = FixtureBytes(QStringLiteral("hexchat.log"));
  // replace changes the array it is called on, so it works on a copy; irssi itself is needed
  // unchanged as the second column of the same row.
  QTest::newRow("irssi with CR LF") << QByteArray(irssi).replace("\n", "\r\n") << irssi;
  QTest::newRow("HexChat with CR LF") << QByteArray(hexchat).replace("\n", "\r\n") << hexchat;
  // The accented name is both a speaker and a word in the text. Both places must be decoded alike,
  // or the name would no longer match the nick and the chain would differ from that of the UTF-8
  // twin.
  QTest::newRow("Latin-1 irssi") << QByteArray("13:00 < jos\xe9> caf\xe9 for jos\xe9\n13:01 < bob> ol\xe9\n")
                                 << QByteArray(
                                        "13:00 < jos\xc3\xa9> caf\xc3\xa9 for jos\xc3\xa9\n"
                                        "13:01 < bob> ol\xc3\xa9\n");
  QTest::newRow("Latin-1 plain with CR LF")
      << QByteArray("caf\xe9 au lait\r\nna\xefve\r\n") << QByteArray("caf\xc3\xa9 au lait\nna\xc3\xafve\n");
}

void TestLogImport::crlfAndLatin1() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, sameAs);
  QTemporaryDir dir;
  Chain got, want;
  QVERIFY(LogImporter(QStringLiteral("zibbet")).importFiles(got, {WriteFile(dir, QStringLiteral("a.log"), bytes)}).ok);
  QVERIFY(
      LogImporter(QStringLiteral("zibbet")).importFiles(want, {WriteFile(dir, QStringLiteral("b.log"), sameAs)}).ok);
  // Two empty chains would compare equal, so this makes sure something was learned. The loop
  // further down looks for U+FFFD, the character a decoder puts in place of bytes that are not
  // valid UTF-8.
  QVERIFY(got.wordCount() > 2);
  QCOMPARE(LinkDump(got), LinkDump(want));
  for (qint32 p = 1; p <= got.wordCount(); ++p)
    QVERIFY2(!got.wordAt(p).contains(QChar(0xFFFD)), qPrintable(got.wordAt(p).toString()));
}

void TestLogImport::mergeKeepsEveryLink() {
  // Into a chain that already knows some of the words: the result is what
  // learning the same lines straight into it would give, position for
  // position and link for link.
  Chain merged = Seeded();
  Chain direct = Seeded();
  const LogImporter::Result r =
      LogImporter(QStringLiteral("zibbet")).importFiles(merged, {Fixture(QStringLiteral("irssi.log"))});
  QVERIFY(r.ok);
  LearnDirectly(direct, FixtureSaid, FixtureNicks);
  QCOMPARE(LinkDump(merged), LinkDump(direct));
  QCOMPARE(merged.linkCount(), direct.linkCount());

  // mergeChain alone, on a chain with repeated links and a word that
  // follows itself.
  Chain from, into = Seeded(), both = Seeded();
  // The words a and b are new to into, while goats and hay already have positions there. Every
  // link number of from must therefore be translated, and the repeats must neither collapse into
  // one link nor change order.
  const QStringList lines{QStringLiteral("a a a b. goats goats"), QStringLiteral("b a hay hay hay")};
  LearnDirectly(from, lines, {});
  LearnDirectly(both, lines, {});
  mergeChain(into, from);
  QCOMPARE(LinkDump(into), LinkDump(both));
}

void TestLogImport::mergeCarriesPairs() {
  // An import's pairs join the chain's as if its lines had been learned
  // there, every word renumbered, every sentence known.
  const QStringList old{QStringLiteral("goats eat grass. "), QStringLiteral("sheep eat hay ")};
  // These lines share eat, hay and goats with the old ones, so the merge has to join pairs to
  // words that already have some as well as bring in new words.
  const QStringList lines{QStringLiteral("cows eat hay. "), QStringLiteral("goats eat hay now ")};
  Chain into, direct, from;
  Pairs intoPairs, directPairs, fromPairs;
  for (const QString& l : old) {
    learnText(into, l, &intoPairs);
    learnText(direct, l, &directPairs);
  }
  for (const QString& l : lines) {
    learnText(from, l, &fromPairs);
    learnText(direct, l, &directPairs);
  }
  // The reverse index, asked for before, is kept up to date by the merge.
  QVERIFY(!intoPairs.before(into, into.find(u"eat")).empty());
  ChainMerger merger(from, &fromPairs);
  // step returns true once nothing is left, so the body is empty. Each call gets the same chain
  // and pairs, since the merger carries on where it stopped.
  while (!merger.step(into, 2, &intoPairs)) {
  }
  QCOMPARE(LinkDump(into), LinkDump(direct));
  QCOMPARE(intoPairs.pairCount(), directPairs.pairCount());
  for (qint32 p = 1; p <= into.wordCount(); ++p) {
    const qint32 q = direct.find(into.wordAt(p));
    for (qint32 k = 0; k < into.links(p).size(); ++k) {
      // next is asked about the link at index k of word p, counted from 0, and 0 as its answer
      // means there is no following word. The two sides are compared as words rather than numbers,
      // so a wrongly renumbered position shows up as a different word.
      const qint32 got = intoPairs.next(p, k);
      const qint32 want = directPairs.next(q, k);
      QCOMPARE(got ? into.wordAt(got).toString() : QString(), want ? direct.wordAt(want).toString() : QString());
    }
  }
  // Three of the four sentences hold hay: "sheep eat hay" was there before, "cows eat hay" and
  // "goats eat hay now" came with the merge. An index not updated by the merge would still answer
  // with one.
  QCOMPARE(intoPairs.before(into, into.find(u"hay")).size(), 3);
  QVERIFY(intoPairs.knowsSentence(sentenceHashes(u"goats eat hay now ").value(0)));
  QCOMPARE(intoPairs.sentenceCount(), 4);
}

void TestLogImport::mergesInSteps_data() {
  QTest::addColumn<qint32>("budget");
  QTest::addColumn<bool>("learnBetween");
  QTest::newRow("one at a time") << 1 << false;
  QTest::newRow("three at a time") << 3 << false;
  QTest::newRow("all at once") << 1000 << false;
  QTest::newRow("one at a time, the chain learning between steps") << 1 << true;
  QTest::newRow("seven at a time, the chain learning between steps") << 7 << true;
}

// The same chain is merged in one go into whole and in small steps into into. Without learning in
// between, the two must end up identical, however the work was cut up.
void TestLogImport::mergesInSteps() {
  QFETCH(qint32, budget);
  QFETCH(bool, learnBetween);
  Chain from;
  LearnDirectly(from, FixtureSaid, FixtureNicks);
  Chain into = Seeded(), whole = Seeded();
  mergeChain(whole, from);

  ChainMerger merger(from);
  int steps = 0;
  qint64 learnedBetween = 0;
  for (bool done = false; !done; ++steps) {
    // A merge that never reports its end fails here instead of hanging the test.
    QVERIFY(steps < 1000);
    done = merger.step(into, budget);
    // After every step each link names a word that is there.
    for (qint32 p = 1; p <= into.wordCount(); ++p)
      for (const qint32 l : into.links(p)) QVERIFY(l >= 1 && l <= into.wordCount());
    // Each round teaches a word not seen before, so the chain gains positions while the merge is
    // under way. A merger that had worked out the new positions at its start would now link to the
    // wrong words. learnText returns the number of links it added, and nothing is taught after the
    // last step.
    if (learnBetween && !done) learnedBetween += learnText(into, QStringLiteral("new%1 hay goats ").arg(steps));
  }
  QVERIFY(merger.done());
  // The row with a budget of 1000 may finish in a single step; the others must really have been
  // split up.
  if (budget < 1000) QVERIFY(steps > 2);
  if (!learnBetween) {
    QCOMPARE(LinkDump(into), LinkDump(whole));
  } else {
    // Every link of both, the words learned between included.
    QCOMPARE(into.linkCount(), whole.linkCount() + learnedBetween);
    // Neither Seeded nor the lines learned between the steps hold the placeholder, so all its
    // links come from the merge and their number must match. Whole dumps cannot be compared here,
    // because the extra words shift the positions.
    QCOMPARE(into.links(into.find(QStringLiteral("$n"))).size(), whole.links(whole.find(QStringLiteral("$n"))).size());
  }
}

void TestLogImport::cancelLeavesChainAsItWas_data() {
  QTest::addColumn<int>("cancelAtCall");
  QTest::addColumn<bool>("twoFiles");
  QTest::newRow("at the first call") << 1 << false;
  QTest::newRow("while learning") << 5 << false;
  QTest::newRow("in the second file") << 30 << true;
}

void TestLogImport::cancelLeavesChainAsItWas() {
  QFETCH(int, cancelAtCall);
  QFETCH(bool, twoFiles);
  QTemporaryDir dir;
  QStringList paths{WriteFile(dir, QStringLiteral("one.log"), LongIrssiLog(40000))};
  if (twoFiles) paths.append(WriteFile(dir, QStringLiteral("two.log"), LongIrssiLog(40000)));

  Chain chain = Seeded();
  const QString before = LinkDump(chain);
  int calls = 0;
  qint64 lastDone = 0;
  // The callback returns true to go on. With cancelAtCall at 5, the first four calls return true
  // and the fifth returns false.
  const LogImporter::Result r = LogImporter().importFiles(chain, paths, [&](qint64 done, qint64) {
    lastDone = done;
    return ++calls < cancelAtCall;
  });
  // This checks two things: the import called back often enough to reach the wanted call, and it
  // did not call again after being told to stop.
  QCOMPARE(calls, cancelAtCall);
  QVERIFY(!r.ok);
  QVERIFY(r.cancelled);
  QVERIFY(!r.why.isEmpty());
  QCOMPARE(LinkDump(chain), before);
  // Progress counts bytes over all files, so a last value beyond the size of the first file proves
  // that the stop came in the second, with the first already read.
  if (twoFiles) QVERIFY(lastDone > QFileInfo(paths[0]).size());
}

void TestLogImport::unreadableFileFailsNamingIt_data() {
  QTest::addColumn<QString>("bad");
  QTest::addColumn<QString>("why");
  QTest::newRow("no such file") << "missing.log"
                                << "no such file";
  QTest::newRow("a folder") << "folder"
                            << "not a regular file";
  QTest::newRow("a file with NUL bytes") << "binary.log"
                                         << "not a text file";
  QTest::newRow("a NUL byte past the first piece") << "late.log"
                                                   << "not a text file";
}

void TestLogImport::unreadableFileFailsNamingIt() {
  QFETCH(QString, bad);
  QFETCH(QString, why);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
  // The length is given because a constructor that measures the literal would stop at the first
  // NUL. The text line is 18 bytes, and the two NULs, the byte 0x89 and PNG bring it to 24.
  WriteFile(dir, QStringLiteral("binary.log"), QByteArray("13:00 < alice> hi\n\0\0\x89PNG", 24));
  // The text line is 18 bytes, so the repeats fill almost two pieces before the NUL. With pieces
  // of 1000 bytes, say, 2000 / 18 gives 111 lines or 1998 bytes, well past the first piece, so a
  // check of the first piece alone would miss it.
  WriteFile(dir, QStringLiteral("late.log"),
            QByteArray("13:00 < alice> hi\n").repeated(2 * LogReading().pieceBytes / 18) + QByteArray(1, '\0'));
  const QString badPath = dir.filePath(bad);
  Chain chain = Seeded();
  const QString before = LinkDump(chain);
  // The good file first: it must not be kept either.
  const LogImporter::Result r = LogImporter().importFiles(chain, {Fixture(QStringLiteral("irssi.log")), badPath});
  QVERIFY(!r.ok);
  QVERIFY(!r.cancelled);
  QCOMPARE(r.why, badPath + QStringLiteral(": ") + why);
  QCOMPARE(LinkDump(chain), before);
}

void TestLogImport::progressRisesToTotalOverFiles() {
  QTemporaryDir dir;
  const QStringList paths{WriteFile(dir, QStringLiteral("one.log"), LongIrssiLog(30000)),
                          WriteFile(dir, QStringLiteral("two.log"), LongIrssiLog(10000))};
  const qint64 total = QFileInfo(paths[0]).size() + QFileInfo(paths[1]).size();
  QList<qint64> seen;
  // The total goes into a set at each call, so a total that changed on the way, for instance one
  // counted file by file, would leave more than one value there.
  QSet<qint64> totals;
  Chain chain;
  const LogImporter::Result r = LogImporter().importFiles(chain, paths, [&](qint64 done, qint64 t) {
    totals.insert(t);
    seen.append(done);
    return true;
  });
  QVERIFY(r.ok);
  QCOMPARE(totals, QSet<qint64>{total});
  // The extra parentheses keep the comma in the braces from being read by the preprocessor as a
  // separator of QCOMPARE's arguments.
  QCOMPARE(r.formats, (QList<LogFormat>{LogFormat::Irssi, LogFormat::Irssi}));
  QVERIFY(seen.size() > 10);
  QVERIFY(std::is_sorted(seen.begin(), seen.end()));
  QCOMPARE(seen.back(), total);
  // 30000 and 10000 lines were said in the two logs; their opening lines do not count as learned.
  QCOMPARE(r.lines, qint64(40000));
}

void TestLogImport::longLinesAreSkipped_data() {
  QTest::addColumn<QByteArray>("log");
  QTest::addColumn<QByteArray>("without");
  QTest::addColumn<LogFormat>("format");
  QTest::addColumn<qint64>("longLines");
  QTest::addColumn<qsizetype>("pieceBytes");

  // A line each format learns, made longer than the cap by words no other
  // line has.
  const QByteArray filler = QByteArray("longword ").repeated(12);
  struct Log {
    const char* name;
    const char* file;
    LogFormat format;
    QByteArray said;
  };
  const Log logs[] = {
      {"HexChat", "hexchat.log", LogFormat::HexChat, "Dec 22 13:00:05 <alice>\tsee "},
      {"irssi", "irssi.log", LogFormat::Irssi, "13:00 < alice> see "},
      {"WeeChat", "irc.example.#goats.weechatlog", LogFormat::WeeChat, "2026-12-22 13:00:05\talice\tsee "},
      {"plain", "plain.txt", LogFormat::Plain, "see "},
  };
  for (const Log& l : logs) {
    const QByteArray bytes = FixtureBytes(QString::fromLatin1(l.file));
    const QList<QByteArray> lines = LinesOf(bytes);
    // The filler alone is 12 times 9, or 108 bytes, so the line passes the cap of 100 whatever
    // stands before it. The word longword is what the test looks for afterwards.
    const QByteArray longLine = l.said + filler + "\n";
    const QByteArray name(l.name);
    QTest::newRow(name + ": first, where the format is judged")
        << longLine + bytes << bytes << l.format << qint64(1) << qsizetype(0);
    QTest::newRow(name + ": in the middle")
        << lines.mid(0, lines.size() / 2).join() + longLine + lines.mid(lines.size() / 2).join() << bytes << l.format
        << qint64(1) << qsizetype(0);
    // The LF is taken off so that the file ends inside the long line. The row relies on the
    // fixture ending with a line end, or its last line and the long one would become one.
    QTest::newRow(name + ": last, with no line end")
        << bytes + longLine.chopped(1) << bytes << l.format << qint64(1) << qsizetype(0);
  }
  const QByteArray irssi = FixtureBytes(QStringLiteral("irssi.log"));
  const QList<QByteArray> lines = LinesOf(irssi);
  const QByteArray longLine = "13:00 < alice> see " + filler + "\n";
  const QByteArray head = lines.mid(0, 4).join(), rest = lines.mid(4).join();
  // Two long lines in a row check that the reader starts counting afresh after the first. With
  // pieces of 7 bytes each of them is spread over many pieces, so its length has to be carried
  // from one to the next.
  QTest::newRow("two in a row, in pieces of 7 bytes")
      << head + longLine + longLine + rest << irssi << LogFormat::Irssi << qint64(2) << qsizetype(7);
  QTest::newRow("in pieces of 1 byte") << head + longLine + rest << irssi << LogFormat::Irssi << qint64(1)
                                       << qsizetype(1);
  QTest::newRow("CR LF line ends, in pieces of 13 bytes")
      << QByteArray(head + longLine + rest).replace("\n", "\r\n") << QByteArray(irssi).replace("\n", "\r\n")
      << LogFormat::Irssi << qint64(1) << qsizetype(13);
  // The line is 19 + 120 * 9 = 1099 bytes. With pieces of 100, several in a row hold no line end
  // at all, and the reader must keep skipping through them and pick up again at the next line.
  QTest::newRow("ten pieces long, between two lines learned")
      << head + "13:00 < alice> see " + QByteArray("longword ").repeated(120) + "\n" + rest << irssi << LogFormat::Irssi
      << qint64(1) << qsizetype(100);
}

void TestLogImport::longLinesAreSkipped() {
  QFETCH(QByteArray, log);
  QFETCH(QByteArray, without);
  QFETCH(LogFormat, format);
  QFETCH(qint64, longLines);
  QFETCH(qsizetype, pieceBytes);
  QTemporaryDir dir;
  const QString path = WriteFile(dir, QStringLiteral("#goats.log"), log);

  Chain chain = Seeded(), expected = Seeded();
  const LogImporter::Result r = LogImporter(QStringLiteral("zibbet"), Reading(pieceBytes)).importFiles(chain, {path});
  // The reference reads the log without the long lines and with the usual limits. It gets the same
  // file name, so that both results are made under the same conditions.
  const LogImporter::Result w =
      LogImporter(QStringLiteral("zibbet")).importBytes(expected, without, QStringLiteral("#goats.log"));
  QVERIFY2(r.ok, qPrintable(r.why));
  QCOMPARE(r.formats, QList<LogFormat>{format});
  QCOMPARE(r.longLines, longLines);
  QCOMPARE(r.notes,
           QStringList{path + (longLines == 1
                                   ? QStringLiteral(": 1 line longer than 100 bytes was skipped.")
                                   : QStringLiteral(": %1 lines longer than 100 bytes were skipped.").arg(longLines))});
  // The lines around it are learned as if it were not there.
  QCOMPARE(chain.find(QStringLiteral("longword")), 0);
  QCOMPARE(LinkDump(chain), LinkDump(expected));
  QCOMPARE(r.lines, w.lines);
  // Long lines are reported in longLines and in the note, but not in skipped, which stays what it
  // is for the log without them.
  QCOMPARE(r.skipped, w.skipped);
  QVERIFY(w.notes.isEmpty());
}

void TestLogImport::lineAtTheCap_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QByteArray>("lineEnd");
  QTest::addColumn<bool>("last");
  QTest::addColumn<qsizetype>("pieceBytes");
  QTest::addColumn<bool>("kept");
  const qsizetype cap = MaxLogLineBytes;
  // Ends in a word of its own, so that the chain shows whether it was learned.
  const auto line = [](qsizetype bytes) { return QByteArray(bytes - 8, 'a') + " tailend"; };
  const QByteArray e2 = "\xc3\xa9";  // é, two bytes of UTF-8
  // The cap is the length of the line without its line end, so a line of exactly MaxLogLineBytes
  // is still learned although it takes one byte more in the file.
  QTest::newRow("exactly the cap") << line(cap) << QByteArray("\n") << false << qsizetype(0) << true;
  QTest::newRow("one byte over") << line(cap + 1) << QByteArray("\n") << false << qsizetype(0) << false;
  QTest::newRow("exactly the cap before CR LF") << line(cap) << QByteArray("\r\n") << false << qsizetype(0) << true;
  QTest::newRow("one byte over before CR LF") << line(cap + 1) << QByteArray("\r\n") << false << qsizetype(0) << false;
  // "before\r\n" is 8 bytes: the first piece ends with the line's CR.
  QTest::newRow("exactly the cap, its CR the last byte of a piece")
      << line(cap) << QByteArray("\r\n") << false << qsizetype(8 + cap + 1) << true;
  // "before\n" is 7 bytes, so a first piece of 7 + cap bytes ends with the last byte of the line.
  // The reader has a full line in hand and must not judge it too long before it sees the LF.
  QTest::newRow("exactly the cap, its LF the first byte of a piece")
      << line(cap) << QByteArray("\n") << false << qsizetype(7 + cap) << true;
  // The limit is in bytes, not characters. With the cap of 65536 this is 32764 characters of two
  // bytes plus the 8 bytes of " tailend", 65536 bytes but only 32772 characters. The next row adds
  // one blank and is over.
  QTest::newRow("exactly the cap in bytes of two-byte characters")
      << e2.repeated(cap / 2 - 4) + " tailend" << QByteArray("\n") << false << qsizetype(0) << true;
  QTest::newRow("one byte over in two-byte characters")
      << e2.repeated(cap / 2 - 4) + "  tailend" << QByteArray("\n") << false << qsizetype(0) << false;
  QTest::newRow("the last line, no line end, exactly the cap")
      << line(cap) << QByteArray() << true << qsizetype(0) << true;
  QTest::newRow("the last line, no line end, one byte over")
      << line(cap + 1) << QByteArray() << true << qsizetype(0) << false;
}

void TestLogImport::lineAtTheCap() {
  QFETCH(QByteArray, line);
  QFETCH(QByteArray, lineEnd);
  QFETCH(bool, last);
  QFETCH(qsizetype, pieceBytes);
  QFETCH(bool, kept);
  // Rows for a last line without line end leave lineEnd empty, but the lines before it still need
  // one, so they fall back to LF.
  const QByteArray end = lineEnd.isEmpty() ? QByteArray("\n") : lineEnd;
  QByteArray log = "before" + end;
  if (!last) log += line + lineEnd + "after" + end;
  if (last) log += "after" + end + line;

  QTemporaryDir dir;
  const QString path = WriteFile(dir, QStringLiteral("big.txt"), log);
  Chain chain;
  const LogImporter::Result r = LogImporter({}, Reading(pieceBytes, MaxLogLineBytes)).importFiles(chain, {path});
  QVERIFY2(r.ok, qPrintable(r.why));
  // tailend stands at the very end of the line, so a line that was cut at the cap instead of being
  // kept or dropped whole would show up here.
  QCOMPARE(chain.find(QStringLiteral("tailend")) > 0, kept);
  QVERIFY(chain.find(QStringLiteral("before")) > 0);
  QVERIFY(chain.find(QStringLiteral("after")) > 0);
  QCOMPARE(r.lines, kept ? 3 : 2);
  QCOMPARE(r.longLines, kept ? 0 : 1);
  QCOMPARE(r.notes, kept ? QStringList() : QStringList{path + ": 1 line longer than 65536 bytes was skipped."});
  for (qint32 p = 1; p <= chain.wordCount(); ++p) QVERIFY(!chain.wordAt(p).contains(QChar(0xFFFD)));
}

void TestLogImport::piecesChangeNothing_data() {
  QTest::addColumn<QByteArray>("log");
  QTest::addColumn<QByteArray>("sameAs");
  QTest::addColumn<qsizetype>("pieceBytes");
  for (const char* file : {"hexchat.log", "irssi.log", "irc.example.#goats.weechatlog", "plain.txt"}) {
    const QByteArray bytes = FixtureBytes(QString::fromLatin1(file));
    for (const qsizetype piece : {1, 7})
      QTest::newRow(QByteArray(file) + ", in pieces of " + QByteArray::number(piece)) << bytes << bytes << piece;
  }
  // A log that turns out to be Latin-1 only past the lines its format is
  // judged by, and past the first pieces: its nicks are read again, as
  // Latin-1, and the same as in UTF-8.
  QByteArray latin1 = "13:00 < bob> hello jos\xe9, or so\n", utf8 = "13:00 < bob> hello jos\xc3\xa9, or so\n";
  // The accented name is in the text of the first line, but it appears as somebody's nick only
  // after these 300 plain lines. What is learned from the first line thus depends on the end of
  // the log.
  for (int i = 0; i < 300; ++i) {
    const QByteArray line = "13:00 < alice> line " + QByteArray::number(i) + " of the day\n";
    latin1 += line;
    utf8 += line;
  }
  latin1 += "13:01 -!- jos\xe9 [~j@h] has joined #goats\n13:02 < jos\xe9> caf\xe9\n";
  utf8 += "13:01 -!- jos\xc3\xa9 [~j@h] has joined #goats\n13:02 < jos\xc3\xa9> caf\xc3\xa9\n";
  QTest::newRow("Latin-1 late in the log, in pieces of 64") << latin1 << utf8 << qsizetype(64);
  // The mark is three bytes long, so in pieces of 2 it is split over the first two. Recognising it
  // in the first piece alone would leave its remains in front of the first line.
  QTest::newRow("a UTF-8 byte order mark, in pieces of 2") << "\xef\xbb\xbf" + FixtureBytes(QStringLiteral("irssi.log"))
                                                           << FixtureBytes(QStringLiteral("irssi.log")) << qsizetype(2);
}

void TestLogImport::piecesChangeNothing() {
  QFETCH(QByteArray, log);
  QFETCH(QByteArray, sameAs);
  QFETCH(qsizetype, pieceBytes);
  Chain got, want;
  // The line cap is the usual one here, so the two imports differ in piece size and, in some rows,
  // encoding. Both get the same name, because firstName is compared too.
  const LogImporter::Result g = LogImporter(QStringLiteral("zibbet"), Reading(pieceBytes, MaxLogLineBytes))
                                    .importBytes(got, log, QStringLiteral("a.log"));
  const LogImporter::Result w =
      LogImporter(QStringLiteral("zibbet")).importBytes(want, sameAs, QStringLiteral("a.log"));
  QVERIFY(g.ok && w.ok);
  QVERIFY(got.wordCount() > 2);
  QCOMPARE(LinkDump(got), LinkDump(want));
  QCOMPARE(g.formats, w.formats);
  QCOMPARE(g.firstName, w.firstName);
  QCOMPARE(g.lines, w.lines);
  QCOMPARE(g.skipped, w.skipped);
}

void TestLogImport::failedAllocationIsARefusal_data() {
  QTest::addColumn<bool>("seeded");
  QTest::newRow("into an empty chain") << false;
  QTest::newRow("into a chain that knows words") << true;
}

void TestLogImport::failedAllocationIsARefusal() {
  QFETCH(bool, seeded);
  const QString path = Fixture(QStringLiteral("irssi.log"));
  const Chain start = seeded ? Seeded() : Chain();
  int requests = 0;
  {
    // The copy is made before the hook goes in, here and in the loop below. Requests made by
    // copying would otherwise be counted as the import's own and shift the numbering.
    Chain chain = start;
    // This limit is never reached, so no request fails and the object only counts how many the
    // whole import makes.
    FailingTables counting(std::numeric_limits<int>::max());
    QVERIFY(LogImporter().importFiles(chain, {path}).ok);
    requests = FailingTables::Requests;
  }
  QVERIFY(requests > 3);
  // Memory runs out at every request in turn: each time the import says so
  // and the chain is as it was, or (running out while they join) sound.
  for (int from = 1; from <= requests; ++from) {
    Chain chain = start;
    LogImporter::Result r;
    {
      // The inner scope puts the real allocator back before anything is checked. Otherwise the
      // chain could not learn on below; r is declared outside so that it outlives the scope.
      FailingTables failing(from);
      r = LogImporter().importFiles(chain, {path});
    }
    QVERIFY(!r.ok);
    QVERIFY(!r.cancelled);
    if (r.why == path + QStringLiteral(": there was not enough memory")) {
      QCOMPARE(LinkDump(chain), LinkDump(start));
    } else {
      QCOMPARE(r.why, QStringLiteral("there was not enough memory to add what the logs taught to the chain"));
      // The message without a path belongs to the joining step, which changes the chain itself, so
      // only soundness is asked for there and not the old content. Running out at that point is
      // accepted only for a chain that already held words.
      QVERIFY(seeded);
      QCOMPARE(Unsound(chain), QString());
    }
    // And it learns on.
    learnText(chain, QStringLiteral("goats and hay "));
    QCOMPARE(Unsound(chain), QString());
  }
}

// This main makes a QCoreApplication, so the tests run without a display. The moc file is included
// after it because a class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLogImport)
#include "tst_logimport.moc"
