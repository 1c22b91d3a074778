/*
 * Checks two things: how a pipe filter becomes Qt's name filters and a default suffix, and what
 * the chooser returns when its dialog is accepted or cancelled. The conversions run from tables of
 * rows. The dialog tests drive a real QFileDialog: the answer is queued first, then the choose
 * call blocks in the dialog's event loop, where the answer runs and closes it. The outcome comes
 * back as an optional path, empty after a cancel.
 */
#include "ui/QtFileChooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The filter of the chain dialogs, from the pipe form the program keeps to
// the form QFileDialog reads.
class TestFileChooser : public QObject {
  Q_OBJECT

 private slots:
  void qtFilter_data();
  void qtFilter();
  void defaultSuffix_data();
  void defaultSuffix();
  void saveOffersTheFolderAndFilter();
  void openPicksAnExistingFile();
  void cancelIsNothing();
};

namespace {

const QString ChainFilter = QStringLiteral("Zibbet chains (*.zbt)|*.zbt|All files|*.*");

// Answers the next file dialog as soon as it is up, as the operator would.
void AnswerDialog(const std::function<void(QFileDialog*)>& answer) {
  // The timer fires only once an event loop runs, here the dialog's own, so this must be queued
  // before the blocking choose call. The answer is captured by copy because the caller's function
  // object is gone by then.
  QTimer::singleShot(0, [answer] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // Ending the program beats going on without an answer, which could leave a choose call waiting
    // for ever.
    if (!d) qFatal("no file dialog is open");
    answer(d);
  });
}

}  // namespace

void TestFileChooser::qtFilter_data() {
  QTest::addColumn<QString>("pipe");
  QTest::addColumn<QString>("qt");
  // "*.*" comes out as "*", which also matches names without a dot.
  QTest::newRow("chain files and all files") << "Zibbet chains (*.zbt)|*.zbt|All files|*.*"
                                             << "Zibbet chains (*.zbt);;All files (*)";
  QTest::newRow("caption without its patterns gets them") << "Chains|*.zbt"
                                                          << "Chains (*.zbt)";
  QTest::newRow("caption showing other patterns than it filters") << "Chains (*.txt)|*.zbt"
                                                                  << "Chains (*.zbt)";
  QTest::newRow("several patterns in one entry") << "Texts|*.txt;*.log"
                                                 << "Texts (*.txt *.log)";
  QTest::newRow("a caption without a pattern is left out") << "Chains|*.zbt|Orphan"
                                                           << "Chains (*.zbt)";
  QTest::newRow("empty filter") << ""
                                << "";
}

void TestFileChooser::qtFilter() {
  QFETCH(QString, pipe);
  QFETCH(QString, qt);
  QCOMPARE(QtFileChooser::QtFilter(pipe), qt);
}

void TestFileChooser::defaultSuffix_data() {
  QTest::addColumn<QString>("pipe");
  QTest::addColumn<QString>("suffix");
  QTest::newRow("chain files first") << "Zibbet chains (*.zbt)|*.zbt|All files|*.*"
                                     << "zbt";
  // Only the first entry counts: "*.*" gives no suffix, although "*.zbt" follows.
  QTest::newRow("all files first") << "All files|*.*|Chains|*.zbt"
                                   << "";
  QTest::newRow("no pattern") << "Chains"
                              << "";
}

void TestFileChooser::defaultSuffix() {
  QFETCH(QString, pipe);
  QFETCH(QString, suffix);
  QCOMPARE(QtFileChooser::DefaultSuffix(pipe), suffix);
}

void TestFileChooser::saveOffersTheFolderAndFilter() {
  QTemporaryDir dir;
  QtFileChooser chooser;
  QStringList filters;
  QString folder;
  AnswerDialog([&](QFileDialog* d) {
    // Read while the dialog is up, into locals that outlive the callback because chooseSave has
    // not returned yet.
    filters = d->nameFilters();
    folder = d->directory().absolutePath();
    // A name typed without its extension gets the chain files' one.
    d->selectFile(QStringLiteral("meadow"));
    // QFileDialog makes accept() protected, while QDialog's is public; the virtual call still runs
    // the file dialog's own.
    static_cast<QDialog*>(d)->accept();
  });
  const std::optional<QString> chosen = chooser.chooseSave(dir.path(), ChainFilter);
  QCOMPARE(filters, QStringList({"Zibbet chains (*.zbt)", "All files (*)"}));
  QCOMPARE(folder, QDir(dir.path()).absolutePath());
  QVERIFY(chosen);
  QCOMPARE(QFileInfo(*chosen).fileName(), QStringLiteral("meadow.zbt"));
  QCOMPARE(QFileInfo(*chosen).absolutePath(), QDir(dir.path()).absolutePath());
}

void TestFileChooser::openPicksAnExistingFile() {
  QTemporaryDir dir;
  QFile f(dir.filePath(QStringLiteral("goats.zbt")));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  QtFileChooser chooser;
  AnswerDialog([](QFileDialog* d) {
    d->selectFile(QStringLiteral("goats.zbt"));
    static_cast<QDialog*>(d)->accept();
  });
  const std::optional<QString> chosen = chooser.chooseOpen(dir.path(), ChainFilter);
  QVERIFY(chosen);
  // Canonical paths resolve links, so a temporary folder reached through one still compares equal.
  QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(f.fileName()).canonicalFilePath());
}

void TestFileChooser::cancelIsNothing() {
  QTemporaryDir dir;
  QtFileChooser chooser;
  AnswerDialog([](QFileDialog* d) { d->reject(); });
  QVERIFY(!chooser.chooseOpen(dir.path(), ChainFilter));
  // Each queued answer serves one dialog, so the second needs its own.
  AnswerDialog([](QFileDialog* d) { d->reject(); });
  QVERIFY(!chooser.chooseSave(dir.path(), ChainFilter));
}

QTEST_MAIN(TestFileChooser)
#include "tst_filechooser.moc"
