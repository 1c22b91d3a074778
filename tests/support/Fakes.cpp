#include "support/Fakes.h"

#include <QTemporaryDir>

#include "irc/Framing.h"
#include "irc/Session.h"

void FakeConnection::ConnectTo(const QString& host, quint16 port, bool tls) {
  Connects.append({host, port, tls});
  CurrentState = StateConnecting;
}

void FakeConnection::Send(const QString& text, SendKind kind) {
  Sends.append(SanitizeOutgoing(text));
  Kinds.append(kind);
}

void FakeConnection::Close() {
  ++CloseCalls;
  CurrentState = StateClosed;
}

void FakeConnection::RaiseConnected() {
  CurrentState = StateConnected;
  emit Connected();
}

void FakeConnection::RaiseClosed() {
  CurrentState = StateClosed;
  emit Closed();
}

std::optional<QString> FakeFileChooser::ChooseOpen(const QString& folder, const QString& filter) {
  Requests.append({false, folder, filter});
  return Answer;
}

std::optional<QString> FakeFileChooser::ChooseSave(const QString& folder, const QString& filter) {
  Requests.append({true, folder, filter});
  return Answer;
}

World::World() {
  // Unsaved chains are copied to the program's data folder when a connection
  // closes; a test must never write into the home folder of whoever runs it.
  static QTemporaryDir data;
  static const bool moved = qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  Q_UNUSED(moved);
  StartUp(S, QStringLiteral("/opt/zibbet"));
}

QStringList World::SendTexts() const {
  QStringList out;
  for (const QByteArray& b : Tcp.Sends) out.append(QString::fromUtf8(b));
  return out;
}

void World::ClearRecords() {
  Tcp.Sends.clear();
  Tcp.Kinds.clear();
  Ui.ServerText.clear();
}

void World::Receive(const QStringList& lines) {
  QByteArray data;
  for (const QString& line : lines) data += line.toUtf8() + "\r\n";
  TCP_DataArrival(C, data);
  Timer_Timer(C);
}
