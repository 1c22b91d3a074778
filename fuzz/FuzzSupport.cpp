/*
 * Sets up what the targets share: one application object, a connected world with notices
 * discarded, and a check that turns a malformed send into a crash.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>

#include <cstdlib>

void EnsureFuzzApp() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "zibbet-fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

QueuedWorld::QueuedWorld() {
  UseTemporaryDataFolder();
  Z.session().setNick(QStringLiteral("Zibbet"));
  Tcp.CurrentState = Connection::StateConnected;
  queue.SetNotify([](const QString&) {});
}

void CheckWire(const FakeConnection& wire) {
  for (const QByteArray& line : wire.Sends) {
    if (line.size() > SendQueue::MaxWireBytes || !line.endsWith("\r\n")) std::abort();
    const QByteArrayView body(line.constData(), line.size() - 2);
    if (body.contains('\r') || body.contains('\n') || body.contains('\0')) std::abort();
  }
}
