// The chain file format: the exact bytes written, what is read back, and that
// whatever a mangled file gives is a sound chain.
#include "ChainDump.h"
#include "ai/ChainFormat.h"

#include <QtTest>

#include <random>

namespace {

const QByteArray Example = "#test\nhello,2,2,3,\nworld,\nagain,1,\n";

}  // namespace

class TestChainFormat : public QObject {
  Q_OBJECT

 private slots:
  void exampleFileByteForByte();
  void readsFiles_data();
  void readsFiles();
  void mangledFilesGiveSoundChainsOrNone();
  void writtenAndReadInPieces();
  void linksOfEveryWidth_data();
  void linksOfEveryWidth();
  void readProgressFollowsTheParse();
  void fileCutShortOrLongLinesWhileRead();
};

void TestChainFormat::exampleFileByteForByte() {
  Chain chain;
  Push(chain, "hello", {2, 2, 3});
  Push(chain, "world", {});
  Push(chain, "again", {1});
  QCOMPARE(chainFileBytes("#test", chain), Example);
  QCOMPARE(chainFileBytes("", Chain()), QByteArray("\n"));
  // UTF-8, whatever the characters.
  Chain accents;
  Push(accents, "déjà", {1});
  QCOMPARE(chainFileBytes("#café", accents), QByteArray("#caf\xc3\xa9\nd\xc3\xa9j\xc3\xa0,1,\n"));
}

void TestChainFormat::readsFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("dump");

  QTest::newRow("example file") << Example << "#test"
                                << "hello=2 2 3; world=; again=1";
  QTest::newRow("cr lf line ends, name included")
      << QByteArray("#test\r\nhello,2,2,3,\r\nworld,\r\nagain,1,\r\n") << "#test"
      << "hello=2 2 3; world=; again=1";
  QTest::newRow("last line without line end is ignored") << QByteArray("#a\nx,1,\ny,1,") << "#a"
                                                         << "x=1";
  QTest::newRow("text without any line end") << QByteArray("#a") << ""
                                             << "";
  QTest::newRow("empty file") << QByteArray() << ""
                              << "";
  QTest::newRow("name line alone") << QByteArray("#a\n") << "#a"
                                   << "";
  QTest::newRow("empty line is an empty word") << QByteArray("#a\nx,3,\n\ny,\n") << "#a"
                                               << "x=3; =; y=";
  QTest::newRow("line without comma is an empty word") << QByteArray("#a\nword\nx,1,\n") << "#a"
                                                       << "=; x=1";
  QTest::newRow("text after the last comma is ignored") << QByteArray("#a\nx,1,junk\n") << "#a"
                                                        << "x=1";
  QTest::newRow("a word may hold blanks") << QByteArray("#a\n ,1,\n") << "#a"
                                          << " =1";
  QTest::newRow("utf-8") << QByteArray("#caf\xc3\xa9\nd\xc3\xa9j\xc3\xa0,1,\n") << "#café"
                         << "déjà=1";
  QTest::newRow("8-bit file is read as windows-1252") << QByteArray("#caf\xe9\n\x80uro,1,\nna\xefve,\n") << "#café"
                                                      << "€uro=1; naïve=";
  QTest::newRow("repeated words are kept") << QByteArray("#a\nx,\ny,\nx,2,\nx,1,\ny,3,\n") << "#a"
                                           << "x=; y=; x=2; x=1; y=3";
}

void TestChainFormat::readsFiles() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, name);
  QFETCH(QString, dump);
  QString why;
  const std::optional<ChainFile> file = parseChainFile(bytes, &why);
  QVERIFY2(file, qPrintable(why));
  QCOMPARE(file->name, name);
  QCOMPARE(LinkDump(file->chain), dump);

  // The index of a read chain answers as a scan in position order would.
  const Chain& chain = file->chain;
  for (qint32 at = 1; at <= chain.wordCount(); ++at) {
    const QStringView word = chain.wordAt(at);
    qint32 first = 0;
    qint32 firstWithLinks = 0;
    for (qint32 p = chain.wordCount(); p >= 1; --p) {
      if (chain.wordAt(p) != word) continue;
      first = p;
      if (!chain.links(p).empty()) firstWithLinks = p;
    }
    QCOMPARE(chain.find(word), first);
    QCOMPARE(chain.findWithLinks(word), firstWithLinks);
  }
}

void TestChainFormat::mangledFilesGiveSoundChainsOrNone() {
  // Bytes of a valid file changed at random: whatever is accepted links only
  // to words it holds, and reads back the same after saving.
  const QByteArray base = "#t\r\nhello,2,2,3,\nw\xc3\xb6rld,\nagain,1,3,\n$$5,4,1,\n";
  std::mt19937 gen(11);
  const char alphabet[] = {',', '\n', '\r', '0', '1', '2', '9', 'x', '\xc3', '\xe9', ' '};
  int accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    QByteArray bytes = base;
    const int edits = 1 + int(gen() % 4);
    for (int e = 0; e < edits; ++e) {
      const qsizetype at = qsizetype(gen() % quint32(bytes.size() + 1));
      const char ch = alphabet[gen() % sizeof alphabet];
      switch (gen() % 3) {
        case 0:
          bytes.insert(at, ch);
          break;
        case 1:
          if (at < bytes.size()) bytes.remove(at, 1);
          break;
        default:
          if (at < bytes.size()) bytes[at] = ch;
      }
    }
    QString why;
    const std::optional<ChainFile> file = parseChainFile(bytes, &why);
    if (!file) {
      QVERIFY(!why.isEmpty());
      continue;
    }
    ++accepted;
    for (qint32 pos = 1; pos <= file->chain.wordCount(); ++pos) {
      for (const qint32 link : file->chain.links(pos)) QVERIFY(link >= 1 && link <= file->chain.wordCount());
    }
    const std::optional<ChainFile> again = parseChainFile(chainFileBytes(file->name, file->chain));
    QVERIFY(again);
    // Only a name that itself ends in CR changes: written back, its CR
    // stands before the line end and is read as part of it.
    QVERIFY2(again->name == file->name || again->name + '\r' == file->name, qPrintable(file->name));
    QCOMPARE(LinkDump(again->chain), LinkDump(file->chain));
  }
  QVERIFY(accepted > 100);
}

// Written piece by piece to a device, a chain bigger than one piece gives the
// same bytes as in one go; progress hears of the pieces, and a progress that
// asks to stop ends the write and the read with the cancelled reason.
void TestChainFormat::writtenAndReadInPieces() {
  Chain chain;
  for (int i = 1; i <= 300000; ++i) Push(chain, QStringLiteral("w\u00f6rd%1").arg(i), {i % 300000 + 1, 1});
  QTemporaryDir dir;
  const QString path = dir.filePath("big.zbt");
  QFile out(path);
  QVERIFY(out.open(QIODevice::WriteOnly));
  QList<qint64> steps;
  QString why;
  QVERIFY2(writeChainFile(out, "#big", chain, &why,
                          [&](qint64 done, qint64 total) {
                            steps.append(done);
                            return total == chain.wordCount();
                          }),
           qPrintable(why));
  out.close();
  QVERIFY(steps.size() > 2);
  QVERIFY(std::is_sorted(steps.begin(), steps.end()));
  QCOMPARE(steps.last(), qint64(chain.wordCount()));
  QFile in(path);
  QVERIFY(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  QCOMPARE(bytes, chainFileBytes("#big", chain));

  in.seek(0);
  qint64 lastRead = 0;
  const std::optional<ChainFile> read =
      readChainFile(in, qint64(1) << 40, &why, [&](qint64 done, qint64) { return (lastRead = done) >= 0; });
  QVERIFY2(read, qPrintable(why));
  QCOMPARE(lastRead, bytes.size());
  QCOMPARE(LinkDump(read->chain), LinkDump(chain));

  in.seek(0);
  QVERIFY(!readChainFile(in, qint64(1) << 40, &why, [](qint64 done, qint64) { return done == 0; }));
  QCOMPARE(why, chainCancelledText());
  QFile again(path);
  QVERIFY(again.open(QIODevice::WriteOnly));
  QVERIFY(!writeChainFile(again, "#big", chain, &why, [](qint64 done, qint64) { return done == 0; }));
  QCOMPARE(why, chainCancelledText());
}

// Links are read several digits at a time where the line goes on far
// enough; each width, leading zeros and the bad ones must read as one digit
// at a time would. A long last word keeps every field far from the end.
void TestChainFormat::linksOfEveryWidth_data() {
  QTest::addColumn<QByteArray>("lines");
  QTest::addColumn<QString>("result");

  QTest::newRow("one to twelve digits")
      << QByteArray(
             "a,1,02,003,0001,00002,000003,0000001,00000002,000000003,0000000001,00000000002,000000000003,\n"
             "b,3,\nc,\n")
      << "a=1 2 3 1 2 3 1 2 3 1 2 3; b=3; c=";
  QTest::newRow("many links on cr lf lines")
      << QByteArray("a,2,3,2,3,2,3,2,3,\r\nb,1,\r\nc,\r\n") << "a=2 3 2 3 2 3 2 3; b=1; c=";
  QTest::newRow("seven digits past the last word")
      << QByteArray("a,1,1234567,1,\nb,\n") << "line 2 links to word 1234567, but the file holds 3 words";
  QTest::newRow("eight digits past the last word")
      << QByteArray("a,1,12345678,1,\nb,\n") << "line 2 links to word 12345678, but the file holds 3 words";
  QTest::newRow("zero among long links") << QByteArray("a,1,0000000,1,\nb,\n")
                                         << "line 2 links to word 0, but the file holds 3 words";
  QTest::newRow("largest 32-bit link") << QByteArray("a,1,2147483647,1,\nb,\n")
                                       << "line 2 links to word 2147483647, but the file holds 3 words";
  QTest::newRow("one past 32 bits") << QByteArray("a,1,2147483648,1,\nb,\n")
                                    << "line 2 links to a word number beyond any file";
  QTest::newRow("letter inside digits") << QByteArray("a,1,12a4,1,\nb,\n")
                                        << "line 2 holds the link \"12a4\", which is not a number";
  QTest::newRow("byte with top bit inside digits") << QByteArray(
                                                          "a,1,1\xb1"
                                                          "2,1,\nb,\n")
                                                   << "line 2 holds the link \"1\u00b12\", which is not a number";
  // Longer than the reader's batch of links, and counted before it is read.
  QByteArray longLine = "a,";
  QStringList longLinks;
  for (int i = 0; i < 10000; ++i) {
    longLine += (i % 7 ? "" : "000") + QByteArray::number(i % 3 + 1) + ',';
    longLinks << QString::number(i % 3 + 1);
  }
  QTest::newRow("ten thousand links on a line") << longLine + "\nb,\nc,\n" + QByteArray(300, 'd') + ",\n"
                                                << "a=" + longLinks.join(' ') + "; b=; c=; " + QString(300, 'd') + "=";
  QTest::newRow("digits ended by the line end are no link") << QByteArray("a,1,2,34\nb,\n") << "a=1 2; b=";
}

void TestChainFormat::linksOfEveryWidth() {
  QFETCH(QByteArray, lines);
  QFETCH(QString, result);
  const QByteArray bytes = "#w\n" + lines + QByteArray(40, 'z') + ",\n";
  QString why;
  const std::optional<ChainFile> file = parseChainFile(bytes, &why);
  QCOMPARE(file ? LinkDump(file->chain).chopped(QByteArray("; " + QByteArray(40, 'z') + "=").size()) : why, result);
}

// A read's progress goes on through the parse, which takes most of its time:
// in bytes, in order, a few hundred reports at most, and a stop asked for
// half way through the parse ends it there.
void TestChainFormat::readProgressFollowsTheParse() {
  Chain chain;
  for (int i = 1; i <= 400000; ++i) Push(chain, QStringLiteral("word%1").arg(i), {i % 400000 + 1, 7, 12345});
  QTemporaryDir dir;
  const QString path = dir.filePath("big.zbt");
  {
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(writeChainFile(out, "#big", chain));
  }
  QFile in(path);
  QVERIFY(in.open(QIODevice::ReadOnly));
  const qint64 size = in.size();
  QList<qint64> steps;
  QString why;
  const std::optional<ChainFile> read = readChainFile(in, qint64(1) << 40, &why, [&](qint64 done, qint64 total) {
    steps.append(done);
    return total == size;
  });
  QVERIFY2(read, qPrintable(why));
  QCOMPARE(LinkDump(read->chain), LinkDump(chain));
  QVERIFY2(steps.size() > 4 && steps.size() <= 300, qPrintable(QString::number(steps.size())));
  QVERIFY(std::is_sorted(steps.begin(), steps.end()));
  QCOMPARE(steps.first(), 0);
  QCOMPARE(steps.last(), size);
  // Between the first and the last report lies the parse.
  QVERIFY(std::any_of(steps.begin(), steps.end(), [&](qint64 d) { return d > size / 4 && d < size * 3 / 4; }));

  qint64 stoppedAt = 0;
  in.seek(0);
  QVERIFY(!readChainFile(in, qint64(1) << 40, &why, [&](qint64 done, qint64) {
    stoppedAt = done;
    return done < size / 2;
  }));
  QCOMPARE(why, chainCancelledText());
  QVERIFY(stoppedAt >= size / 2 && stoppedAt < size);
}

// The reader takes the file a piece at a time: a line far longer than a
// piece (the sentence mark of a big chain has a link per sentence) reads
// whole, and a file another program cuts short while it is read (a copy over
// it) gives a shorter chain or a refusal, never a crash.
void TestChainFormat::fileCutShortOrLongLinesWhileRead() {
  Chain chain;
  Push(chain, ".", {});
  for (int i = 2; i <= 200000; ++i) Push(chain, QStringLiteral("w%1").arg(i), {1, i});
  // About 24 MB of links on the first word's line.
  for (int i = 0; i < 3000000; ++i) chain.addLink(1, 2 + i % 199999);
  QTemporaryDir dir;
  const QString path = dir.filePath("long.zbt");
  {
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(writeChainFile(out, "#long", chain));
  }
  QFile in(path);
  QVERIFY(in.open(QIODevice::ReadOnly));
  QString why;
  const std::optional<ChainFile> whole = readChainFile(in, qint64(1) << 40, &why);
  QVERIFY2(whole, qPrintable(why));
  QCOMPARE(whole->chain.links(1).size(), chain.links(1).size());
  QCOMPARE(LinkDump(whole->chain), LinkDump(chain));

  // A file of many short lines, cut to half its size while the parse is at
  // a third of it.
  Chain many;
  for (int i = 1; i <= 1500000; ++i) Push(many, QStringLiteral("w%1").arg(i), {i});
  const QString manyPath = dir.filePath("many.zbt");
  {
    QFile out(manyPath);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(writeChainFile(out, "#many", many));
  }
  QFile manyIn(manyPath);
  QVERIFY(manyIn.open(QIODevice::ReadOnly));
  const qint64 size = manyIn.size();
  QVERIFY(size > qint64(16) << 20);
  bool cut = false;
  const std::optional<ChainFile> shorter = readChainFile(manyIn, qint64(1) << 40, &why, [&](qint64 done, qint64) {
    // The survey reports up to a fifth of the size, the parse the rest.
    if (!cut && done > size / 5 + size * 4 / 5 / 3) cut = QFile::resize(manyPath, size / 2);
    return true;
  });
  QVERIFY(cut);
  QVERIFY(!shorter || shorter->chain.wordCount() < many.wordCount());
  if (!shorter) return;
  for (qint32 pos = 1; pos <= shorter->chain.wordCount(); ++pos)
    QCOMPARE(shorter->chain.wordAt(pos).toString(), QStringLiteral("w%1").arg(pos));
}

QTEST_GUILESS_MAIN(TestChainFormat)
#include "tst_chainformat.moc"
