#include "WindowWorld.h"

#include "channels/ChainFiles.h"
#include "ui/RecoveryDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

// The recovery copies found at start, offered once in a small dialog over
// the main window: Load, Keep and Delete act on the chosen copies.
class TestRecoveryDialog : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void loadKeepDelete();
  void nothingWaitingShowsNothing();
};

namespace {

QString Folder(WindowWorld& w) { return w.Z.chainFiles().folders().recoveryFolder(); }

// Makes the folder first, since init has removed it. The file is flushed and closed when f goes
// out of scope, so the copy is complete on return.
void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Leaves exactly one copy selected. The list shows bare file names, while listed gives full paths.
void Choose(RecoveryDialog* d, const QString& fileName) {
  auto* list = d->findChild<QListWidget*>("lstCopies");
  list->clearSelection();
  const QList<QListWidgetItem*> found = list->findItems(fileName, Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  found[0]->setSelected(true);
}

}  // namespace

// Qt Test runs this before every test function. The world here serves only to find the folder.
void TestRecoveryDialog::init() {
  WindowWorld w;
  QDir(Folder(w)).removeRecursively();
}

void TestRecoveryDialog::loadKeepDelete() {
  WindowWorld w;
  const QString rec = Folder(w) + "/";
  Write(rec + "a-1.zbt", "#a\n.,2,\nalpha,\n");
  Write(rec + "b-1.zbt", "#b\n.,2,\nbeta,\n");
  Write(rec + "c-1.zbt", "#c\n.,2,\ngamma,\n");
  w.Show();
  QVERIFY(!w.W.recoveryDialog());
  w.Z.chainFiles().offerRecoveryCopies();
  RecoveryDialog* d = w.W.recoveryDialog();
  QVERIFY(d);
  QVERIFY(d->isVisible());
  QCOMPARE(d->listed(), (QStringList{rec + "a-1.zbt", rec + "b-1.zbt", rec + "c-1.zbt"}));
  // Every copy starts chosen.
  QCOMPARE(d->findChild<QListWidget*>("lstCopies")->selectedItems().size(), 3);

  Choose(d, "b-1.zbt");
  QTest::mouseClick(d->findChild<QPushButton*>("cmdDeleteCopies"), Qt::LeftButton);
  QVERIFY(!QFileInfo::exists(rec + "b-1.zbt"));
  QCOMPARE(d->listed(), (QStringList{rec + "a-1.zbt", rec + "c-1.zbt"}));

  Choose(d, "a-1.zbt");
  QTest::mouseClick(d->findChild<QPushButton*>("cmdLoadCopies"), Qt::LeftButton);
  QTRY_VERIFY(!w.Z.chainFiles().jobs().busy());
  // Loaded, its copy stays until the chain is saved somewhere.
  QVERIFY(QFileInfo::exists(rec + "a-1.zbt"));
  QCOMPARE(w.Find<QListWidget>("lstChannels")->item(0)->text(), QString("#a (file)"));
  // Nothing chosen: nothing to act on.
  QVERIFY(!d->findChild<QPushButton*>("cmdLoadCopies")->isEnabled());

  QTest::mouseClick(d->findChild<QPushButton*>("cmdKeepCopies"), Qt::LeftButton);
  QTRY_VERIFY(!w.W.recoveryDialog());
  QVERIFY(QFileInfo::exists(rec + "c-1.zbt"));
  // Offered once only.
  w.Z.chainFiles().offerRecoveryCopies();
  QVERIFY(!w.W.recoveryDialog());

  // The window closed before any connection: the loaded chain is still in
  // its copy, which is offered again next time, and in no second one.
  QVERIFY(w.W.close());
  QCOMPARE(QDir(rec).entryList(QDir::Files, QDir::Name), (QStringList{"a-1.zbt", "c-1.zbt"}));
  QFile a(rec + "a-1.zbt");
  QVERIFY(a.open(QIODevice::ReadOnly));
  QCOMPARE(a.readAll(), QByteArray("#a\n.,2,\nalpha,\n"));
}

void TestRecoveryDialog::nothingWaitingShowsNothing() {
  WindowWorld w;
  w.Show();
  w.Z.chainFiles().offerRecoveryCopies();
  QVERIFY(!w.W.recoveryDialog());
}

QTEST_MAIN(TestRecoveryDialog)
#include "tst_recoverydialog.moc"
