// The one pass over a channel line against the steps it stands for: the
// line lowered with its blank, holdsUrl of that, the placeholder pass, and
// the words learning cuts from the result.
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/PairFormat.h"
#include "ai/Placeholders.h"
#include "bot/ReplyRules.h"
#include "bot/WorkingText.h"

#include <QtTest>

namespace {

NickRuns RunsOf(const QStringList& runs) {
  NickRuns out;
  for (const QString& run : runs) out.insert(run);
  return out;
}

// A chain and its pairs as their files have them.
QByteArray FilesOf(const Chain& chain, const Pairs& pairs) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  writeChainFile(out, QStringLiteral("#t"), chain);
  writePairFile(out, chain, pairs);
  return out.data();
}

// Whether learning the rewritten text with the separators the pass found
// gives what learning it alone does, into chains that have learned the same.
bool LearnsAsAlone(const WorkingText& pass, Chain& chain, Pairs& pairs, Chain& alone, Pairs& alonePairs) {
  if (!pass.wordEnds()) return true;
  const qint64 words = learnText(chain, pass.rewritten(), *pass.wordEnds(), &pairs);
  return words == learnText(alone, pass.rewritten(), &alonePairs) && chain.linkCount() == alone.linkCount() &&
         chain.wordCount() == alone.wordCount() && pairs.pairCount() == alonePairs.pairCount() &&
         pairs.sentenceCount() == alonePairs.sentenceCount();
}

// Compares what the pass made of text with the steps it replaces.
void CompareWithSteps(const WorkingText& pass, const QString& text, const NickRuns& runs) {
  const QString work = (text + QLatin1Char(' ')).toLower();
  QCOMPARE(pass.work(), work);
  QCOMPARE(pass.holdsUrl(), holdsUrl(work));
  QCOMPARE(pass.rewritten(), replaceNicks(work, runs));
  Chain chain;
  Pairs pairs;
  Chain alone;
  Pairs alonePairs;
  QVERIFY(LearnsAsAlone(pass, chain, pairs, alone, alonePairs));
  QCOMPARE(FilesOf(chain, pairs), FilesOf(alone, alonePairs));
}

}  // namespace

class TestWorkingText : public QObject {
  Q_OBJECT

 private slots:
  void sameAsTheSteps_data();
  void sameAsTheSteps();
  void everyCharacterAsTheSteps();
  void buffersAreKeptAndCopiesStay();
};

void TestWorkingText::sameAsTheSteps_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("runs");
  const QStringList bob{"bob", "jörg", "𐐨x"};

  QTest::newRow("plain ascii") << "Hello Bob, how are you?" << bob;
  QTest::newRow("empty line") << "" << bob;
  QTest::newRow("empty line, empty run a nick") << "" << QStringList{""};
  QTest::newRow("empty runs between separators") << "a,,b  c" << QStringList{"", "b"};
  QTest::newRow("no runs to replace") << "Bob $ bob" << QStringList{};
  QTest::newRow("dollar alone") << "$" << bob;
  QTest::newRow("dollars and typed placeholder") << "$n $$ costs $5$" << QStringList{"n"};
  QTest::newRow("nick at both ends") << "bob likes bob" << bob;
  QTest::newRow("nick touching a dollar") << "bob$bob" << bob;
  QTest::newRow("uppercase beyond ascii") << "GRÜSSE AN JÖRG, ÆØÅ ΣΑΣ" << bob;
  QTest::newRow("capital I with dot lowers to two") << "İSTANBUL bob İ" << bob;
  QTest::newRow("kelvin sign lowers to ascii k") << "\u212A \u212Abob bob\u212A" << QStringList{"kbob", "bobk"};
  QTest::newRow("surrogate pair with a lower case") << "𐐀X 𐐀x Bob" << bob;
  QTest::newRow("surrogate pair without case") << "hi 𝐀b bob😀bob" << QStringList{"𝐀b", "bob"};
  QTest::newRow("lone high surrogate inside") << QStringLiteral("bob") + QChar(0xd800) + QStringLiteral("bob") << bob;
  QTest::newRow("lone low surrogate inside") << QStringLiteral("Bob") + QChar(0xdc00) + QStringLiteral(" bob") << bob;
  QTest::newRow("high surrogate at the end") << QStringLiteral("BOB ") + QChar(0xd83d) << bob;
  QTest::newRow("url with scheme") << "see HTTP://Example.org bob" << bob;
  QTest::newRow("scheme without a character before") << "://x" << bob;
  QTest::newRow("colon slash at the end") << "x:/" << bob;
  QTest::newRow("colon and two slashes at the end") << "x://" << bob;
  QTest::newRow("www at the start") << "WWW.example.org" << bob;
  QTest::newRow("www after a bracket") << "(www.x) <www.y>" << bob;
  QTest::newRow("www inside a word") << "awww. so cute" << bob;
  QTest::newRow("www beyond ascii before") << "éwww.x" << bob;
  QTest::newRow("fullwidth www") << "ＷＷＷ.x" << bob;
  QTest::newRow("scheme beyond ascii") << "é://x" << bob;
  QTest::newRow("line breaks inside") << "bob\nwww.x\r\nbob" << bob;
  QTest::newRow("sentences and dropped characters") << "Hi, Bob! \"ok\" ... is it? yes. no:  x:: \r end." << bob;
  QTest::newRow("word of nothing but dropped characters") << "a ?! \"\" b" << bob;
  QTest::newRow("words across blocks of eight") << "abcdefg abcdefgh. abcdefghijklmnop, BOBBOB bob, x" << bob;
  QTest::newRow("long word with a dropped character")
      << QString(300, QLatin1Char('w')) + QStringLiteral(". ") + QString(300, QLatin1Char('y')) << bob;
  QTest::newRow("nick beyond ascii replaced in a sentence") << "JÖRG, ja. Jörg? bob" << bob;
  QTest::newRow("control characters") << "\x01"
                                         "ACTION waves at Bob\x01"
                                      << bob;
}

void TestWorkingText::sameAsTheSteps() {
  QFETCH(QString, text);
  QFETCH(QStringList, runs);
  const NickRuns nickRuns = RunsOf(runs);
  WorkingText pass;
  // A longer line first, so the buffers hold text of their own.
  pass.read(QStringLiteral("A LONGER LINE $ WITH BOB AND WWW.EXAMPLE.ORG IN IT, AND MORE"), &nickRuns);
  pass.read(text, &nickRuns);
  CompareWithSteps(pass, text, nickRuns);
}

void TestWorkingText::everyCharacterAsTheSteps() {
  // Each code point (and each surrogate alone) in the places that matter:
  // at a run's start and end, by a dollar, and ending the line.
  const NickRuns runs = RunsOf({"bob", "x"});
  WorkingText pass;
  Chain chain;
  Pairs pairs;
  Chain alone;
  Pairs alonePairs;
  for (char32_t c = 0; c <= 0x10ffff; ++c) {
    const QString ch = QChar::requiresSurrogates(c)
                           ? QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c))
                           : QString(QChar(char16_t(c)));
    const QString text = ch + QStringLiteral("Bob") + ch + QStringLiteral("$X ") + ch;
    pass.read(text, &runs);
    const QString work = (text + QLatin1Char(' ')).toLower();
    if (pass.work() != work || pass.rewritten() != replaceNicks(work, runs) || pass.holdsUrl() != holdsUrl(work) ||
        !LearnsAsAlone(pass, chain, pairs, alone, alonePairs))
      QFAIL(qPrintable(QStringLiteral("differs at U+%1").arg(quint32(c), 4, 16, QLatin1Char('0'))));
  }
  QCOMPARE(FilesOf(chain, pairs), FilesOf(alone, alonePairs));
}

void TestWorkingText::buffersAreKeptAndCopiesStay() {
  const NickRuns runs = RunsOf({"bob"});
  WorkingText pass;
  pass.read(QStringLiteral("a long first line for bob, with room to spare"), &runs);
  const QChar* work = pass.work().constData();
  const QChar* rewritten = pass.rewritten().constData();
  // Shorter lines, with and without a change, beyond ASCII too, go into the
  // same buffers: nothing is allocated for them.
  for (const QString& line : {QStringLiteral("Bob, hi"), QStringLiteral("no change"), QStringLiteral("GRÜSSE bob")}) {
    pass.read(line, &runs);
    QCOMPARE(pass.work().constData(), work);
    if (pass.rewritten().constData() != work) QCOMPARE(pass.rewritten().constData(), rewritten);
  }
  // A copy kept (as the brain keeps a line while its chain is busy) stays as
  // it was when the next line is read.
  pass.read(QStringLiteral("Bob said"), &runs);
  const QString keptWork = pass.work();
  const QString keptRewritten = pass.rewritten();
  pass.read(QStringLiteral("Something else entirely"), &runs);
  QCOMPARE(keptWork, QStringLiteral("bob said "));
  QCOMPARE(keptRewritten, QStringLiteral("$n said "));
  CompareWithSteps(pass, QStringLiteral("Something else entirely"), runs);
}

QTEST_GUILESS_MAIN(TestWorkingText)
#include "tst_workingtext.moc"
