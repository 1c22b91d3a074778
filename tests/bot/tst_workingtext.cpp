// The one pass over a channel line against the steps it stands for: the
// line lowered with its blank, holdsUrl of that, and the placeholder pass.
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

// Compares what the pass made of text with the steps it replaces.
void CompareWithSteps(const WorkingText& pass, const QString& text, const NickRuns& runs) {
  const QString work = (text + QLatin1Char(' ')).toLower();
  QCOMPARE(pass.work(), work);
  QCOMPARE(pass.holdsUrl(), holdsUrl(work));
  QCOMPARE(pass.rewritten(), replaceNicks(work, runs));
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
  for (char32_t c = 0; c <= 0x10ffff; ++c) {
    const QString ch = QChar::requiresSurrogates(c)
                           ? QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c))
                           : QString(QChar(char16_t(c)));
    const QString text = ch + QStringLiteral("Bob") + ch + QStringLiteral("$X ") + ch;
    pass.read(text, &runs);
    const QString work = (text + QLatin1Char(' ')).toLower();
    if (pass.work() != work || pass.rewritten() != replaceNicks(work, runs) || pass.holdsUrl() != holdsUrl(work))
      QFAIL(qPrintable(QStringLiteral("differs at U+%1").arg(quint32(c), 4, 16, QLatin1Char('0'))));
  }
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
