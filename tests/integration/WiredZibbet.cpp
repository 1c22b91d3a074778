#include "WiredZibbet.h"

#include "irc/Framing.h"
#include "irc/Session.h"
#include "support/Ngircd.h"

WiredZibbet::WiredZibbet() {
  QObject::connect(&Tcp, &Connection::Connected, &Tcp, [this] { TCP_Connect(C); });
  QObject::connect(&Tcp, &Connection::DataArrived, &Tcp, [this](const QByteArray& d) { TCP_DataArrival(C, d); });
  QObject::connect(&Tcp, &Connection::Closed, &Tcp, [this] { TCP_Close(C); });
  QObject::connect(&Tcp, &Connection::Error, &Tcp, [this](const QString& reason) { TCP_Error(C, reason); });
}

bool WiredZibbet::Until(const std::function<bool()>& cond, int timeoutMs) {
  return WaitUntil(
      [&] {
        Timer_Timer(C);
        return cond();
      },
      timeoutMs);
}
