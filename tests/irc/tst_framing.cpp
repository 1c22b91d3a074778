/*
 * Tests the path from received bytes to text. TCP_DataArrival adds each arrival to the session's
 * RecvBuf and drops over-long lines there, TakeCompleteLines hands every finished line to a
 * callback and leaves the unfinished rest, and DecodeLine turns the bytes of one line into a
 * string. The tests call the second step by hand where the program's timer tick would do it.
 */
#include "irc/Framing.h"
#include "support/Fakes.h"

#include <QTest>

using Arrivals = QList<QByteArray>;

class TestFraming : public QObject {
  Q_OBJECT

 private slots:
  void lines_data();
  void lines();
  void decodesEachLineOnItsOwn_data();
  void decodesEachLineOnItsOwn();
  void overlongLineIsDroppedWhole();
  void stripCrLf();
};

// Feeds the arrivals, with a tick after each, and compares every line handed
// on (as text) and what is left in the buffer.
void TestFraming::lines_data() {
  QTest::addColumn<Arrivals>("arrivals");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QByteArray>("rest");

  QTest::newRow("line in two arrivals") << Arrivals{"PING :a", "bc\r\n"} << QStringList{"PING :abc"} << QByteArray();
  QTest::newRow("complete line plus a partial one") << Arrivals{"one\r\ntw"} << QStringList{"one"} << QByteArray("tw");
  QTest::newRow("buffer ending in LF") << Arrivals{"a\nb\n"} << QStringList{"a", "b"} << QByteArray();
  // A line feed alone ends a line, and a CR is removed wherever it stands.
  QTest::newRow("CR inside a line") << Arrivals{"ab\rcd\n"} << QStringList{"abcd"} << QByteArray();
  QTest::newRow("several lines in one arrival, in order")
      << Arrivals{"1\r\n2\r\n3\r\n4\r\n"} << QStringList{"1", "2", "3", "4"} << QByteArray();
  // Empty lines are handed on, not swallowed, so three line feeds give three lines.
  QTest::newRow("lone LF and lone CR LF give empty lines")
      << Arrivals{"\n\r\nx\n"} << QStringList{"", "", "x"} << QByteArray();
  QTest::newRow("no LF at all waits") << Arrivals{"abc", "def"} << QStringList{} << QByteArray("abcdef");
}

void TestFraming::lines() {
  QFETCH(Arrivals, arrivals);
  World w;
  QStringList seen;
  for (const QByteArray& a : arrivals) {
    TCP_DataArrival(w.C, a);
    // The view owns no bytes of its own, so the line is decoded inside the callback and only the
    // text is kept.
    TakeCompleteLines(w.S.RecvBuf, [&](QByteArrayView line) { seen.append(DecodeLine(line)); });
  }
  QTEST(seen, "lines");
  QTEST(w.S.RecvBuf, "rest");
}

void TestFraming::decodesEachLineOnItsOwn_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("ascii") << QByteArray("hello") << QStringLiteral("hello");
  QTest::newRow("valid utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f") << QStringLiteral("grüß");
  // 0xE9 opens a three-byte UTF-8 sequence, but "!" cannot continue it, so the line is read as
  // Latin-1, where 0xE9 is é.
  QTest::newRow("invalid utf-8 is latin-1") << QByteArray("caf\xe9!") << QStringLiteral("café!");
  // 0xC3 needs a second byte that never comes, so it stands for the Latin-1 letter Ã.
  QTest::newRow("truncated utf-8 sequence is latin-1") << QByteArray("a\xc3") << QStringLiteral("a\u00c3");
}

void TestFraming::decodesEachLineOnItsOwn() {
  QFETCH(QByteArray, bytes);
  QTEST(DecodeLine(bytes), "text");
}

void TestFraming::overlongLineIsDroppedWhole() {
  World w;
  TCP_DataArrival(w.C, "first\r\n");
  // The long line arrives in pieces; its end comes with the next good line.
  const QByteArray chunk(MaxLineBytes / 2, 'x');
  // Two halves just fit; the third takes the line over the limit while its end is still missing.
  TCP_DataArrival(w.C, chunk);
  TCP_DataArrival(w.C, chunk);
  TCP_DataArrival(w.C, chunk);
  // The buffer must not grow with the long line. The 8 spare bytes leave room for "first" and its
  // line end, which have not been taken yet.
  QVERIFY(w.S.RecvBuf.size() <= MaxLineBytes + 8);
  // "tail" still belongs to the dropped line. The line feed after it ends the skipping, so "next"
  // is kept.
  TCP_DataArrival(w.C, chunk + "tail\r\nnext\r\n");

  QStringList seen;
  TakeCompleteLines(w.S.RecvBuf, [&](QByteArrayView line) { seen.append(DecodeLine(line)); });
  QCOMPARE(seen, (QStringList{"first", "next"}));
  // The line came in four pieces but is counted, and reported in the window, once.
  QCOMPARE(w.S.DroppedLongLines, 1);
  QCOMPARE(w.Ui.ServerText.count(QStringLiteral("dropped")), 1);

  // A line just at the limit is kept.
  const QByteArray atLimit(MaxLineBytes, 'y');
  // The limit does not count the line feed: exactly MaxLineBytes bytes may wait for it in the
  // buffer.
  TCP_DataArrival(w.C, atLimit);
  TCP_DataArrival(w.C, "\n");
  seen.clear();
  TakeCompleteLines(w.S.RecvBuf, [&](QByteArrayView line) { seen.append(DecodeLine(line)); });
  QCOMPARE(seen.size(), 1);
  QCOMPARE(seen[0].size(), MaxLineBytes);
}

void TestFraming::stripCrLf() {
  // Line breaks are removed from the middle as well as from the end, and nothing is put in their
  // place.
  QCOMPARE(StripCrLf(QStringLiteral("a\rb\nc\r\n")), QStringLiteral("abc"));
  QCOMPARE(StripCrLf(QString()), QString());
}

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
