#pragma once

#include "app/App.h"
#include "support/Fakes.h"
#include "ui/MainWindow.h"
#include "ui/Program.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QTextBlock>

// The real main window on the program object, with fakes on its seams: what
// the server sends comes in through the fake connection and the session's
// tick is called directly.
struct WindowWorld {
  WindowWorld() : Z(Tcp, Rng, Files, DataFolders::standard(), &Store), Table(Z.channels()), Session(Z.session()) {
    // Lines come at the time Now says; tests of other things read the panes
    // without time stamps.
    Z.setClock([this] { return Now; });
    Z.setShowTimestamps(false);
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    T* w = W.findChild<T*>(QLatin1String(name));
    if (!w) qFatal("no control %s", name);
    return w;
  }

  // The server's text arrives and one tick handles it.
  void Receive(const QByteArray& data) {
    Tcp.RaiseData(data);
    DrainAll(Session);
  }

  // Up and registered as Zibbet, as after the connect dialog.
  void Connected() {
    Session.setNick(QStringLiteral("Zibbet"));
    Tcp.RaiseConnected();
  }

  void Show() {
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
  }

  void Click(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }

  QStringList Sent() const {
    QStringList out;
    for (const QByteArray& b : Tcp.Sends) out.append(QString::fromUtf8(b));
    return out;
  }

  TemporaryFolders Folders;
  QDateTime Now{QDate(2026, 3, 14), QTime(9, 26, 53)};
  FakeConnection Tcp;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  FakeSettingsStore Store;
  App Z;
  ChannelTable& Table;
  IrcSession& Session;
  MainWindow W{Z};
};

// The lines a pane shows, one per text block.
inline QStringList PaneLines(const QPlainTextEdit* pane) {
  QStringList out;
  for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) out.append(b.text());
  return out;
}
