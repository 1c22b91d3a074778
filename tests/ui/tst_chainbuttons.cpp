/*
 * Clicks the Save and Load buttons of a WindowWorld and checks the dialogs asked for, the file
 * written and the lists shown. The fake file chooser answers from Files.Answer and records each
 * request in Files.Requests, so the answer has to be set before the click. Saving and loading run
 * as jobs that may outlast the click; a test waits until jobs() is no longer busy before it looks
 * at the result.
 */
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

// Save and Load of the channel panel, through the window's buttons and the
// file dialogs the test answers.
class TestChainButtons : public QObject {
  Q_OBJECT

 private slots:
  void saveThenLoad();
  void cancelledDialogsDoNothing();
  void dialogsStartWhereSavingWorks();
};

void TestChainButtons::saveThenLoad() {
  // Declared before w and so destroyed after it: the folder outlasts the program object that
  // writes into it.
  QTemporaryDir dir;
  WindowWorld w;
  w.Connected();
  // The JOIN makes #meadow slot 1, and bob's line gives its chain something to save.
  w.Receive(":Zibbet!z@h JOIN #meadow\r\n:bob!b@h PRIVMSG #meadow :the goat eats grass\r\n");
  const QString path = dir.filePath(QStringLiteral("meadow.zbt"));
  w.Files.Answer = path;
  w.Click("cmdSave");
  QTRY_VERIFY(!w.Z.chainFiles().jobs().busy());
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
  QTRY_VERIFY(!w.Z.chainFiles().jobs().busy());
  QCOMPARE(w.Files.Requests.size(), 2);
  QVERIFY(!w.Files.Requests[1].Save);
  auto* channels = w.Find<QListWidget>("lstChannels");
  QCOMPARE(channels->count(), 2);
  // The loaded chain gets an entry of its own, marked (file), beside the joined channel of the
  // same name.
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
  // An empty answer is a cancelled dialog.
  w.Files.Answer.reset();
  w.Click("cmdSave");
  w.Click("cmdLoad");
  QCOMPARE(w.Files.Requests.size(), 2);
  QCOMPARE(w.Find<QListWidget>("lstChannels")->count(), 1);
  // Neither a success nor an error is reported for a cancelled dialog.
  QCOMPARE(w.Find<QPlainTextEdit>("txtServer")->toPlainText(), before);
}

// Whatever folder the program file lies in (a read-only prefix, most
// often), the dialogs start in the chains folder, made for them.
void TestChainButtons::dialogsStartWhereSavingWorks() {
  WindowWorld w;
  const QString chains = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/chains";
  // Removed first, so that finding the folder below proves the dialogs made it, even though both
  // were cancelled.
  QDir(chains).removeRecursively();

  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #meadow\r\n:bob!b@h PRIVMSG #meadow :the goat eats grass\r\n");
  w.Files.Answer.reset();
  w.Click("cmdSave");
  w.Click("cmdLoad");
  QCOMPARE(w.Files.Requests.size(), 2);
  QCOMPARE(w.Files.Requests[0].Folder, chains);
  QCOMPARE(w.Files.Requests[1].Folder, chains);
  QVERIFY(QFileInfo(chains).isDir());
  w.Files.Answer = chains + "/meadow.zbt";
  w.Click("cmdSave");
  QTRY_VERIFY(!w.Z.chainFiles().jobs().busy());
  // When the file is missing, the server pane's text is printed as the likely explanation.
  QVERIFY2(QFileInfo::exists(*w.Files.Answer), qPrintable(PaneLines(w.Find<QPlainTextEdit>("txtServer")).join('\n')));
}

QTEST_MAIN(TestChainButtons)
#include "tst_chainbuttons.moc"
