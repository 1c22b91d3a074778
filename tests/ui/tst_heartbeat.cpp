#include "WindowWorld.h"
#include "app/LogImportJob.h"
#include "support/BigChainFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

// The window keeps its heartbeat while a big chain file is loaded and saved
// and while logs are imported into that chain: a 5 ms timer on its thread is
// never late by 100 ms or more. ZIBBET_HEARTBEAT_MB sets the size of the
// file (500 MB unless told, 40 MB in a sanitizer build, whose memory would
// not hold the full one).
class TestHeartbeat : public QObject {
  Q_OBJECT

 private slots:
  void bigChainLoadSaveAndImport();
};

namespace {

qint64 FileMegabytes() {
  const int told = qEnvironmentVariableIntValue("ZIBBET_HEARTBEAT_MB");
  if (told > 0) return told;
#if defined(__SANITIZE_ADDRESS__)
  return 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return 40;
#endif
#endif
  return 500;
}

QString WriteLog(const QString& path, int lines) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write("--- Log opened Tue Dec 22 13:00:00 2026\n");
  for (int i = 0; i < lines; ++i)
    f.write("13:00 < nick" + QByteArray::number(i % 50) + "> word" + QByteArray::number(i) + " and more words\n");
  return path;
}

// The longest gap between the timeouts of a 5 ms timer while it runs.
struct Heartbeat {
  Heartbeat() {
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [this] {
      const qint64 now = clock.elapsed();
      longest = qMax(longest, now - last);
      last = now;
    });
  }
  void Start() {
    longest = 0;
    last = 0;
    clock.start();
    beat.start();
  }
  qint64 Stop() {
    beat.stop();
    return longest;
  }
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer beat;
};

}  // namespace

void TestHeartbeat::bigChainLoadSaveAndImport() {
  QTemporaryDir dir;
  const qint64 mb = FileMegabytes();
  const QString big = WriteBigChainFile(dir.filePath("big.zbt"), mb);
  WindowWorld w;
  w.Show();
  w.Connected();
  ChainJobs& jobs = w.Z.chainFiles().jobs();
  Heartbeat h;

  // Load: the file becomes slot 1 while the window runs on.
  w.Files.Answer = big;
  h.Start();
  w.Click("cmdLoad");
  QVERIFY(jobs.busy());
  QTRY_VERIFY_WITH_TIMEOUT(!jobs.busy(), 600000);
  const qint64 load = h.Stop();
  const qint64 loadMs = h.clock.elapsed();
  QCOMPARE(w.Table.count(), 1);
  QVERIFY(w.Table.slot(1)->chain.wordCount() > 10);

  // Save it elsewhere.
  const QString copy = dir.filePath("copy.zbt");
  w.Table.select(0);
  w.Files.Answer = copy;
  h.Start();
  w.Click("cmdSave");
  QVERIFY(jobs.busy());
  QTRY_VERIFY_WITH_TIMEOUT(!jobs.busy(), 600000);
  const qint64 save = h.Stop();
  const qint64 saveMs = h.clock.elapsed();
  QCOMPARE(QFileInfo(copy).size(), QFileInfo(big).size());

  // Import logs into the big chain: read on the import's worker, merged in
  // slices on the window's thread.
  w.Files.AnswerMany = QStringList{WriteLog(dir.filePath("long.log"), 100000)};
  QSignalSpy finished(&w.W.logImport(), &LogImportJob::finished);
  h.Start();
  {
    std::unique_ptr<QMenu> menu(w.W.channelMenu(0));
    QAction* import = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("Import &logs...")) import = a;
    QVERIFY(import);
    import->trigger();
  }
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 600000);
  const qint64 imported = h.Stop();
  QCOMPARE(finished.first().first().toBool(), true);

  qInfo(
      "%lld MB chain file: load %lld ms (longest gap %lld ms), save %lld ms (longest gap %lld ms), import longest "
      "gap %lld ms",
      qint64(QFileInfo(big).size() / 1000000), loadMs, load, saveMs, save, imported);
  QVERIFY2(load < 100, qPrintable(QString::number(load)));
  QVERIFY2(save < 100, qPrintable(QString::number(save)));
  QVERIFY2(imported < 100, qPrintable(QString::number(imported)));
}

QTEST_MAIN(TestHeartbeat)
#include "tst_heartbeat.moc"
