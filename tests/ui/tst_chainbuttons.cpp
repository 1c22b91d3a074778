#include "WindowWorld.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Save and Load of the channel panel, through the window's buttons and the
// file dialogs the test answers.
class TestChainButtons : public QObject {
  Q_OBJECT

 private slots:
  void saveThenLoad();
  void cancelledDialogsDoNothing();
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
  QCOMPARE(w.Files.Requests[0].Folder, w.S.AppPath);
  QCOMPARE(w.Files.Requests[0].Filter, w.S.FileFilter);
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
  QCOMPARE(w.W.ListItem(ListId::AI, 1), QStringLiteral("#meadow (file)"));
  // A load leaves the shown channel where it was.
  QCOMPARE(w.S.CurChan, 1);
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

QTEST_MAIN(TestChainButtons)
#include "tst_chainbuttons.moc"
