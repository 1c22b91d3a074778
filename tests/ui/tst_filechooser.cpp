#include "ui/QtFileChooser.h"

#include <QTest>

// The filter of the chain dialogs, from the pipe form the program keeps to
// the form QFileDialog reads.
class TestFileChooser : public QObject {
  Q_OBJECT

 private slots:
  void qtFilter_data();
  void qtFilter();
  void defaultSuffix_data();
  void defaultSuffix();
};

void TestFileChooser::qtFilter_data() {
  QTest::addColumn<QString>("pipe");
  QTest::addColumn<QString>("qt");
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

QTEST_MAIN(TestFileChooser)
#include "tst_filechooser.moc"
