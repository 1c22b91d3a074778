#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real InspIRCd on 127.0.0.1 for one test, with fake lag off: a client that
// sends more than one line a second for long (beyond a penalty of 10) is
// disconnected for "Excess Flood" at once, as on strict networks. Fresh
// folder and port, run as nobody when we are root, logging to /dev/null,
// stopped by its process id.
class InspircdServer {
 public:
  InspircdServer() = default;
  InspircdServer(const InspircdServer&) = delete;
  InspircdServer& operator=(const InspircdServer&) = delete;
  ~InspircdServer() { Stop(); }

  // False when the server could not be started; Error says why.
  bool Start();
  void Stop();

  quint16 Port = 0;
  // A client that sends this as PASS is not flood-limited.
  QString LoadPassword = QStringLiteral("unlimited");
  QString Error;

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  qint64 m_pid = 0;
};
