#pragma once

#include "core/AppState.h"
#include "irc/Framing.h"
#include "irc/Session.h"
#include "support/Fakes.h"
#include "ui/MainWindow.h"
#include "ui/Program.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

// The real main window on fakes, wired as the program wires it: what the
// server sends comes in through the fake connection and the window's timer
// tick is called directly.
struct WindowWorld {
  WindowWorld() {
    // Unsaved chains are copied into the data folder when a connection
    // closes; a test keeps that out of the home folder of whoever runs it.
    static QTemporaryDir data;
    static const bool moved = qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    Q_UNUSED(moved);
    StartUp(S, QStringLiteral("/opt/zibbet"));
    Program::wireConnection(Tcp, W.ctx(), &W);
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
    Timer_Timer(W.ctx());
  }

  // Up and registered as Zibbet, as after the connect dialog.
  void Connected() {
    S.Nick = QStringLiteral("Zibbet");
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

  AppState S;
  FakeConnection Tcp;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  MainWindow W{S, Tcp, Rng, Files};
};

// The lines a pane shows, one per text block.
inline QStringList PaneLines(const QPlainTextEdit* pane) {
  QStringList out;
  for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) out.append(b.text());
  return out;
}
