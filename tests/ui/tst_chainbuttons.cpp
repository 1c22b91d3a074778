#include "WindowWorld.h"

#include "channels/ChainFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Save and Load of the channel panel, through the window's buttons and the
// file dialogs the test answers.
class TestChainButtons : public QObject {
  Q_OBJECT

 private slots:
  void saveThenLoad();
  void cancelledDialogsDoNothing();
  void dialogsStartWhereSavingWorks_data();
  void dialogsStartWhereSavingWorks();
};

void TestChainButtons::saveThenLoad() {
  QTemporaryDir dir;
  WindowWorld w;
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #meadow\r\n:bob!b@h PRIVMSG #meadow :the goat eats grass\r\n");
  const QString path = dir.filePath(QStringLiteral("meadow.zbt"));
  w.Files.Answer = path;
  w.Click("cmdSave");
  QCOMPARE(w.Files.Requests.size(), 1);
  QVERIFY(w.Files.Requests[0].Save);
  QCOMPARE(w.Files.Requests[0].Folder, w.Z.chainFiles().chainFolder());
  QCOMPARE(w.Files.Requests[0].Filter, ChainFiles::fileFilter());
  QFile saved(path);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  const QByteArray text = saved.readAll();
  QVERIFY(text.startsWith("#meadow\n"));
  QVERIFY(text.contains("goat"));

  w.Click("cmdLoad");
  QCOMPARE(w.Files.Requests.size(), 2);
  QVERIFY(!w.Files.Requests[1].Save);
  auto* channels = w.Find<QListWidget>("lstChannels");
  QCOMPARE(channels->count(), 2);
  QCOMPARE(channels->item(1)->text(), QStringLiteral("#meadow (file)"));
  QCOMPARE(w.Find<QComboBox>("cmbAI")->itemText(1), QStringLiteral("#meadow (file)"));
  // A load leaves the shown channel where it was.
  QCOMPARE(w.Table.currentSlot(), 1);
}

void TestChainButtons::cancelledDialogsDoNothing() {
  WindowWorld w;
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #meadow\r\n");
  const QString before = w.Find<QPlainTextEdit>("txtServer")->toPlainText();
  w.Files.Answer.reset();
  w.Click("cmdSave");
  w.Click("cmdLoad");
  QCOMPARE(w.Files.Requests.size(), 2);
  QCOMPARE(w.Find<QListWidget>("lstChannels")->count(), 1);
  QCOMPARE(w.Find<QPlainTextEdit>("txtServer")->toPlainText(), before);
}

void TestChainButtons::dialogsStartWhereSavingWorks_data() {
  QTest::addColumn<QString>("program");  // the program's folder, under a fresh temporary folder
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<bool>("ownFolder");  // the dialogs start in the program's folder
  QTest::newRow("program folder may be written") << "prog/" << false << true;
  QTest::newRow("program folder is missing") << "gone/" << false << false;
  QTest::newRow("program folder is read-only") << "prog/" << true << false;
}

void TestChainButtons::dialogsStartWhereSavingWorks() {
  QFETCH(QString, program);
  QFETCH(bool, readOnly);
  QFETCH(bool, ownFolder);
  if (readOnly && geteuid() == 0) {
    // QSKIP with its one argument trips clang's pedantic warnings.
    QTest::qSkip("a read-only folder does not stop root from writing", __FILE__, __LINE__);
    return;
  }
  QTemporaryDir dir;
  WindowWorld w(dir.filePath(program));
  const QString own = w.Z.chainFiles().programFolder();
  if (program == "prog/") QVERIFY(QDir().mkpath(own));
  if (readOnly) QVERIFY(QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const QString chains = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/chains";
  QDir(chains).removeRecursively();

  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #meadow\r\n:bob!b@h PRIVMSG #meadow :the goat eats grass\r\n");
  w.Files.Answer.reset();
  w.Click("cmdSave");
  w.Click("cmdLoad");
  QCOMPARE(w.Files.Requests.size(), 2);
  const QString expected = ownFolder ? own : chains;
  QCOMPARE(w.Files.Requests[0].Folder, expected);
  QCOMPARE(w.Files.Requests[1].Folder, expected);
  // The data folder is made for the dialog, and a save there works.
  QCOMPARE(QFileInfo(chains).isDir(), !ownFolder);
  w.Files.Answer = expected + "/meadow.zbt";
  w.Click("cmdSave");
  QVERIFY2(QFileInfo::exists(*w.Files.Answer), qPrintable(PaneLines(w.Find<QPlainTextEdit>("txtServer")).join('\n')));
  if (readOnly) QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_MAIN(TestChainButtons)
#include "tst_chainbuttons.moc"
