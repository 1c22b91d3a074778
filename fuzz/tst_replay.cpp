// Replays the kept inputs of one fuzz target (its seeds and every input that
// once crashed it) in an ordinary build, so a fault found by fuzzing stays
// fixed without clang.
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestReplay : public QObject {
  Q_OBJECT

 private slots:
  void keptInputRunsClean_data();
  void keptInputRunsClean();
};

void TestReplay::keptInputRunsClean_data() {
  QTest::addColumn<QString>("path");
  int rows = 0;
  for (const char* folder : {ZIBBET_FUZZ_SEEDS, ZIBBET_FUZZ_REGRESSIONS}) {
    const QDir dir(QString::fromUtf8(folder));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      const QString path = dir.filePath(name);
      QTest::newRow(qPrintable(dir.dirName() + QLatin1Char('/') + name)) << path;
      ++rows;
    }
  }
  if (rows == 0) QTest::newRow("empty input") << QString();
}

void TestReplay::keptInputRunsClean() {
  QFETCH(QString, path);
  QByteArray input;
  if (!path.isEmpty()) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    input = f.readAll();
  }
  QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())), 0);
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
