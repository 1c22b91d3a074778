/*
 * Checks how a line of outside text becomes a list of spans, each either plain text or a link with
 * the address to open, and how LineLog stores a time beside each line. Each row gives paneSpans()
 * one line and compares the complete list, so the cutting points count as much as the addresses.
 * Formatting codes go first and links are looked for in what remains. The log test is separate and
 * checks that lines and times are dropped together.
 */
#include "channels/LineLog.h"

#include <QTest>

// Makes the list type known to Qt's meta-type system, so that it can be a column of test data.
Q_DECLARE_METATYPE(QList<PaneSpan>)

namespace QTest {
// QCOMPARE calls this to print both lists when they differ: a plain span appears as [text], a link
// as [text -> address].
template <>
char* toString(const QList<PaneSpan>& spans) {
  QByteArray out;
  for (const PaneSpan& s : spans)
    out += "[" + s.text.toUtf8() + (s.href.isEmpty() ? "" : " -> " + s.href.toUtf8()) + "]";
  // The test library frees the text with delete[], so it must get its own copy from qstrdup() and
  // not a pointer into the local array.
  return qstrdup(out.constData());
}
}  // namespace QTest

// How outside text is cut into what a pane draws: links picked out, markup
// left as text, control characters made harmless.
class TestPaneText : public QObject {
  Q_OBJECT

 private slots:
  void spans_data();
  void spans();
  void timesKeptPerLine();
};

namespace {

// An empty href is what marks a span as plain text.
PaneSpan Plain(const QString& t) { return {t, QString()}; }
PaneSpan Link(const QString& t, const QString& href) { return {t, href}; }

}  // namespace

void TestPaneText::spans_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QList<PaneSpan>>("spans");
  const QChar bell(7);
  QTest::newRow("plain") << "<bob> hello" << QList<PaneSpan>{Plain("<bob> hello")};
  // An empty line still gives one span, with empty text, rather than an empty list.
  QTest::newRow("empty") << "" << QList<PaneSpan>{Plain("")};
  QTest::newRow("markup stays text") << "<b>bold</b> <a href=\"javascript:x\">y</a>"
                                     << QList<PaneSpan>{Plain("<b>bold</b> <a href=\"javascript:x\">y</a>")};
  QTest::newRow("link in a sentence") << "see https://example.com/page?a=1&b=2, then"
                                      << QList<PaneSpan>{Plain("see "),
                                                         Link("https://example.com/page?a=1&b=2",
                                                              "https://example.com/page?a=1&b=2"),
                                                         Plain(", then")};
  QTest::newRow("closing punctuation is not the address")
      << "(at http://example.org/x)."
      << QList<PaneSpan>{Plain("(at "), Link("http://example.org/x", "http://example.org/x"), Plain(").")};
  // The closing bracket stays because its partner is inside the address. In the row above, the
  // bracket was opened before the address and is left out.
  QTest::newRow("a bracket the address opened stays")
      << "https://en.example.org/wiki/Goat_(animal)"
      << QList<PaneSpan>{
             Link("https://en.example.org/wiki/Goat_(animal)", "https://en.example.org/wiki/Goat_(animal)")};
  QTest::newRow("quote ends the address, markup after it stays text")
      << "\"http://a.example/\"><script>"
      << QList<PaneSpan>{Plain("\""), Link("http://a.example/", "http://a.example/"), Plain("\"><script>")};
  // The pane shows the text as written, and only the address to open gains the scheme.
  QTest::newRow("www without a scheme is http")
      << "www.example.net now" << QList<PaneSpan>{Link("www.example.net", "http://www.example.net"), Plain(" now")};
  QTest::newRow("irc, ircs and ftp link")
      << "irc://irc.example.net/#goats ircs://irc.example.net:6697 ftp://files.example.com/a"
      << QList<PaneSpan>{Link("irc://irc.example.net/#goats", "irc://irc.example.net/#goats"), Plain(" "),
                         Link("ircs://irc.example.net:6697", "ircs://irc.example.net:6697"), Plain(" "),
                         Link("ftp://files.example.com/a", "ftp://files.example.com/a")};
  QTest::newRow("other schemes do not link")
      << "javascript://x.example/%0aalert(1) file:///etc/passwd data:text/html,x mailto:a@b.example"
      << QList<PaneSpan>{
             Plain("javascript://x.example/%0aalert(1) file:///etc/passwd data:text/html,x mailto:a@b.example")};
  QTest::newRow("scheme inside a word does not link")
      << "xhttps://example.com" << QList<PaneSpan>{Plain("xhttps://example.com")};
  QTest::newRow("scheme without a host does not link")
      << "http:// and https://" << QList<PaneSpan>{Plain("http:// and https://")};
  // The address has its scheme and host in lower case, but the path keeps its capital A, since
  // paths can be case-sensitive.
  QTest::newRow("letter case of the scheme")
      << "HTTPS://Example.com/A" << QList<PaneSpan>{Link("HTTPS://Example.com/A", "https://example.com/A")};
  // The host is turned into its ASCII form and the path is percent-encoded as UTF-8, so ä becomes
  // %C3%A4. The shown text keeps the original letters.
  QTest::newRow("non-ASCII address is encoded for opening")
      << "http://例え.example/ä" << QList<PaneSpan>{Link("http://例え.example/ä", "http://xn--r8jz45g.example/%C3%A4")};
  // The literals are split because a hex escape takes every hex digit that follows: "\x02bold"
  // would swallow the b. The digits of a colour code go with it, so 4,12 and 7 vanish, as do the
  // six hex digits after \x04, which leaves "hex".
  QTest::newRow("formatting codes dropped") << "\x02"
                                               "bold\x02 \x03"
                                               "4,12red\x03 \x03"
                                               "7x \x1fu\x1f\x0f \x1di\x1d \x04"
                                               "ff00aahex"
                                            << QList<PaneSpan>{Plain("bold red x u i hex")};
  // The comma belongs to the code only when a digit follows. Here 4 is dropped and ",x" remains.
  QTest::newRow("colour code with a comma and no background keeps the comma") << "\x03"
                                                                                 "4,x"
                                                                              << QList<PaneSpan>{Plain(",x")};
  // The bell, the carriage return, the Unicode line and paragraph separators and the other
  // controls each become one U+FFFD, so their places stay visible. The tab becomes a blank
  // instead.
  QTest::newRow("controls and separators cannot break the line")
      << QString("a") + bell + "b\rc" + QChar(0x2029) + "d" + QChar(0x2028) + "e" + QChar(0x85) + "f" + QChar(1) + "\tg"
      << QList<PaneSpan>{Plain(QString("a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\uFFFD g"))};
  QTest::newRow("formatting inside a link is dropped first")
      << "http://ex\x02"
         "ample.com/\x02"
      << QList<PaneSpan>{Link("http://example.com/", "http://example.com/")};
}

void TestPaneText::spans() {
  QFETCH(QString, line);
  QTEST(paneSpans(line), "spans");
}

void TestPaneText::timesKeptPerLine() {
  // Room for three lines, while four are appended below, so the first has to go.
  LineLog log(3);
  const QDateTime t1(QDate(2026, 1, 2), QTime(3, 4, 5));
  const QDateTime t2 = t1.addSecs(60);
  // One append of two lines stamps both with the same time. After "one" is dropped, "two" stands
  // at index 0 and still has t1.
  log.append("one\r\ntwo", t1);
  log.append("three");
  log.append("four", t2);
  // The oldest line went with its time.
  QCOMPARE(log.allLines(), (QStringList{"two", "three", "four"}));
  QCOMPARE(log.time(0), t1);
  // A line appended without a time must read as an invalid time, not borrow its neighbour's.
  QVERIFY(!log.time(1).isValid());
  QCOMPARE(log.time(2), t2);
  log.clear();
  log.append("again", t2);
  // If clear() left the old times behind, the new first line would read t1 here.
  QCOMPARE(log.time(0), t2);
}

QTEST_GUILESS_MAIN(TestPaneText)
#include "tst_panetext.moc"
