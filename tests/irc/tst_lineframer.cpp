#include "irc/Framing.h"
#include "irc/LineFramer.h"
#include "support/Fakes.h"

#include <QTest>

using Arrivals = QList<QByteArray>;

namespace {

// A framer on its own, its notes collected as the server pane shows them.
struct Framed {
  Framed() {
    Framer.onNotice = [this](const QString& text) { ServerText += text + QStringLiteral("\r\n"); };
  }
  LineFramer Framer;
  QString ServerText;
};

}  // namespace

class TestLineFramer : public QObject {
  Q_OBJECT

 private slots:
  void lines_data();
  void lines();
  void decodesEachLineOnItsOwn_data();
  void decodesEachLineOnItsOwn();
  void overlongLineIsDroppedWhole();
  void overlongCompleteLineIsDroppedToo_data();
  void overlongCompleteLineIsDroppedToo();
  void resetForgetsTheUnfinishedLine();
  void drainSomeTakesAStep_data();
  void drainSomeTakesAStep();
  void sessionTellsDropsInTheServerPane();
  void stripCrLf();
};

// Feeds the arrivals, with a tick after each, and compares every line handed
// on (as text) and what is left in the buffer.
void TestLineFramer::lines_data() {
  QTest::addColumn<Arrivals>("arrivals");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QByteArray>("rest");

  QTest::newRow("line in two arrivals") << Arrivals{"PING :a", "bc\r\n"} << QStringList{"PING :abc"} << QByteArray();
  QTest::newRow("complete line plus a partial one") << Arrivals{"one\r\ntw"} << QStringList{"one"} << QByteArray("tw");
  QTest::newRow("buffer ending in LF") << Arrivals{"a\nb\n"} << QStringList{"a", "b"} << QByteArray();
  QTest::newRow("CR inside a line") << Arrivals{"ab\rcd\n"} << QStringList{"abcd"} << QByteArray();
  QTest::newRow("several lines in one arrival, in order")
      << Arrivals{"1\r\n2\r\n3\r\n4\r\n"} << QStringList{"1", "2", "3", "4"} << QByteArray();
  QTest::newRow("lone LF and lone CR LF give empty lines")
      << Arrivals{"\n\r\nx\n"} << QStringList{"", "", "x"} << QByteArray();
  QTest::newRow("no LF at all waits") << Arrivals{"abc", "def"} << QStringList{} << QByteArray("abcdef");
}

void TestLineFramer::lines() {
  QFETCH(Arrivals, arrivals);
  Framed w;
  QStringList seen;
  for (const QByteArray& a : arrivals) {
    w.Framer.append(a);
    w.Framer.drainLines([&](QByteArrayView line) { seen.append(DecodeLine(line)); });
  }
  QTEST(seen, "lines");
  QTEST(w.Framer.buffered(), "rest");
}

void TestLineFramer::decodesEachLineOnItsOwn_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("latin1");
  QTest::newRow("ascii") << QByteArray("hello") << QStringLiteral("hello") << false;
  QTest::newRow("valid utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f") << QStringLiteral("grüß") << false;
  QTest::newRow("invalid utf-8 is latin-1") << QByteArray("caf\xe9!") << QStringLiteral("café!") << true;
  QTest::newRow("truncated utf-8 sequence is latin-1") << QByteArray("a\xc3") << QStringLiteral("a\u00c3") << true;
}

void TestLineFramer::decodesEachLineOnItsOwn() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QFETCH(bool, latin1);
  // Told either way, whatever it held.
  bool told = !latin1;
  QCOMPARE(DecodeLine(bytes, &told), text);
  QCOMPARE(told, latin1);
  // The text gives back the bytes it was read from.
  QCOMPARE(WireBytes(text, latin1), bytes);
}

void TestLineFramer::overlongLineIsDroppedWhole() {
  Framed w;
  w.Framer.append("first\r\n");
  // The long line arrives in pieces; its end comes with the next good line.
  const QByteArray chunk(MaxLineBytes / 2, 'x');
  w.Framer.append(chunk);
  w.Framer.append(chunk);
  w.Framer.append(chunk);
  QVERIFY(w.Framer.buffered().size() <= MaxLineBytes + 8);
  w.Framer.append(chunk + "tail\r\nnext\r\n");

  QStringList seen;
  w.Framer.drainLines([&](QByteArrayView line) { seen.append(DecodeLine(line)); });
  QCOMPARE(seen, (QStringList{"first", "next"}));
  QCOMPARE(w.Framer.droppedLongLines(), 1);
  QCOMPARE(w.ServerText.count(QStringLiteral("dropped")), 1);

  // A line just at the limit is kept.
  const QByteArray atLimit(MaxLineBytes, 'y');
  w.Framer.append(atLimit);
  w.Framer.append("\n");
  seen.clear();
  w.Framer.drainLines([&](QByteArrayView line) { seen.append(DecodeLine(line)); });
  QCOMPARE(seen.size(), 1);
  QCOMPARE(seen[0].size(), MaxLineBytes);
}

// Lines that arrive whole, LF and all, are held to the same limit as those
// that grow past it unfinished.
void TestLineFramer::overlongCompleteLineIsDroppedToo_data() {
  QTest::addColumn<Arrivals>("arrivals");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<int>("dropped");
  const QByteArray big(100 * 1024, 'x');
  const QByteArray names = ":srv 353 Zibbet = #big :" + QByteArray(341 * 1024, 'n');
  const QByteArray half(40 * 1024, 'h');
  QTest::newRow("100 KiB line, then a normal one, in one chunk")
      << Arrivals{big + "\r\nPING :after\r\n"} << QStringList{"PING :after"} << 1;
  QTest::newRow("400 KiB line between two normal ones")
      << Arrivals{"one\r\n" + QByteArray(400 * 1024, 'y') + "\r\ntwo\r\n"} << QStringList{"one", "two"} << 1;
  QTest::newRow("341 KiB names reply") << Arrivals{names + "\r\n:srv 366 Zibbet #big :End\r\n"}
                                       << QStringList{":srv 366 Zibbet #big :End"} << 1;
  QTest::newRow("two long lines in one chunk") << Arrivals{big + "\n" + big + "\nlast\n"} << QStringList{"last"} << 2;
  QTest::newRow("long line begun in an earlier arrival")
      << Arrivals{"first\r\n" + half, half + "\r\nnext\r\n"} << QStringList{"first", "next"} << 1;
  QTest::newRow("unfinished after a complete long one")
      << Arrivals{big + "\n" + big, "rest\nend\n"} << QStringList{"end"} << 2;
  QTest::newRow("line at the limit with its LF is kept") << Arrivals{"a\n" + QByteArray(MaxLineBytes, 'z') + "\nb\n"}
                                                         << QStringList{"a", QString(MaxLineBytes, 'z'), "b"} << 0;
}

void TestLineFramer::overlongCompleteLineIsDroppedToo() {
  QFETCH(Arrivals, arrivals);
  QFETCH(int, dropped);
  Framed w;
  QStringList seen;
  for (const QByteArray& a : arrivals) {
    w.Framer.append(a);
    QVERIFY(w.Framer.buffered().size() <= 2 * MaxLineBytes + 16);
    w.Framer.drainLines([&](QByteArrayView line) { seen.append(DecodeLine(line)); });
  }
  QTEST(seen, "lines");
  QCOMPARE(w.Framer.droppedLongLines(), dropped);
  QCOMPARE(w.ServerText.count(QStringLiteral("A line longer than 65536 bytes from the server was dropped.")), dropped);
}

// A new connection must not lose its first line to what the last one left:
// neither an unfinished line nor the skipping of an over-long one survives.
void TestLineFramer::resetForgetsTheUnfinishedLine() {
  LineFramer framer;
  QStringList notes;
  framer.onNotice = [&notes](const QString& text) { notes.append(text); };
  framer.append("PING :ab");
  framer.reset();
  QVERIFY(framer.buffered().isEmpty());

  framer.append(QByteArray(MaxLineBytes + 1, 'x'));
  QVERIFY(framer.skippingLongLine());
  framer.reset();
  QVERIFY(!framer.skippingLongLine());
  framer.append("PING :new\r\n");
  QStringList seen;
  framer.drainLines([&](QByteArrayView line) { seen.append(DecodeLine(line)); });
  QCOMPARE(seen, QStringList{"PING :new"});
  QCOMPARE(framer.droppedLongLines(), 1);
  QCOMPARE(notes, QStringList{"A line longer than 65536 bytes from the server was dropped."});
}

// A step takes at most its lines, or stops after the line its handler says
// is the last; the rest stays, in order, for the next step. A reset from
// inside a handler (a new connection) drops what the step left.
void TestLineFramer::drainSomeTakesAStep_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<int>("maxLines");
  QTest::addColumn<int>("stopAfter");  // lines; 0: never
  QTest::addColumn<bool>("reset");     // by the handler of the last line taken
  QTest::addColumn<QStringList>("first");
  QTest::addColumn<QByteArray>("rest");

  const QByteArray data = "1\r\n2\r\n3\r\n4\r\n5";
  QTest::newRow("all fit") << data << 10 << 0 << false << QStringList{"1", "2", "3", "4"} << QByteArray("5");
  QTest::newRow("bounded by lines") << data << 2 << 0 << false << QStringList{"1", "2"} << QByteArray("3\r\n4\r\n5");
  QTest::newRow("stopped by the handler")
      << data << 10 << 3 << false << QStringList{"1", "2", "3"} << QByteArray("4\r\n5");
  QTest::newRow("the handler resets") << data << 10 << 2 << true << QStringList{"1", "2"} << QByteArray();
  QTest::newRow("no complete line") << QByteArray("abc") << 10 << 0 << false << QStringList{} << QByteArray("abc");
  QTest::newRow("CRs stripped in a step")
      << QByteArray("a\rb\r\nc\n") << 1 << 0 << false << QStringList{"ab"} << QByteArray("c\n");
}

void TestLineFramer::drainSomeTakesAStep() {
  QFETCH(QByteArray, data);
  QFETCH(int, maxLines);
  QFETCH(int, stopAfter);
  QFETCH(bool, reset);
  LineFramer framer;
  framer.append(data);
  QStringList seen;
  const bool more = framer.drainSome(
      [&](QByteArrayView line) {
        seen.append(DecodeLine(line));
        const bool last = seen.size() == stopAfter;
        if (last && reset) framer.reset();
        return !last;
      },
      maxLines);
  QTEST(seen, "first");
  QTEST(framer.buffered(), "rest");
  QCOMPARE(more, framer.buffered().contains('\n'));
  QCOMPARE(framer.hasLine(), more);
}

// The session's own framer: its note reaches the server pane, and the line
// after the dropped one is still taken in.
void TestLineFramer::sessionTellsDropsInTheServerPane() {
  World w;
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Tcp.RaiseData(QByteArray(MaxLineBytes + 1, 'x') + "\r\nPING :after\r\n");
  w.Session.drainLines();
  QCOMPARE(w.Session.framer().droppedLongLines(), 1);
  QCOMPARE(w.Ui.ServerText, QString("A line longer than 65536 bytes from the server was dropped.\r\n"));
  QCOMPARE(w.SendTexts(), QStringList{"PONG after\r\n"});
}

void TestLineFramer::stripCrLf() {
  QCOMPARE(StripCrLf(QStringLiteral("a\rb\nc\r\n")), QStringLiteral("abc"));
  QCOMPARE(StripCrLf(QString()), QString());
}

QTEST_GUILESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
