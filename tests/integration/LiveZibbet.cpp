#include "LiveZibbet.h"

#include "channels/Panel.h"
#include "core/Panes.h"
#include "irc/Framing.h"
#include "irc/Session.h"
#include "support/Ngircd.h"

#include <QCoreApplication>

#include <algorithm>

#include <algorithm>

LiveZibbet::LiveZibbet() {
  StartUp(S, QCoreApplication::applicationDirPath());
  Queue.SetNotify([this](const QString& text) { AddServerText(C, text); });
  connect(&Queue, &Connection::Connected, this, [this] { TCP_Connect(C); });
  connect(&Queue, &Connection::DataArrived, this, [this](const QByteArray& data) { TCP_DataArrival(C, data); });
  connect(&Queue, &Connection::Closed, this, [this] {
    Closed = true;
    TCP_Close(C);
  });
  connect(&Queue, &Connection::Error, this, [this](const QString& reason) { TCP_Error(C, reason); });
  Tick.setInterval(500);
  connect(&Tick, &QTimer::timeout, this, [this] {
    QElapsedTimer t;
    t.start();
    Timer_Timer(C);
    LongestTickMs = std::max(LongestTickMs, t.elapsed());
    ++Ticks;
  });
}

bool LiveZibbet::Connect(quint16 port, const QString& nick, int timeoutMs) {
  ConnectFields f;
  f.Server = QStringLiteral("127.0.0.1");
  f.Port = QString::number(port);
  f.Nick = nick;
  f.RealName = QStringLiteral("Zibbet Chainy");
  f.UserName = QStringLiteral("ploven");
  f.HostName = QStringLiteral("localhost");
  if (frmConnect_cmdConnect_Click(C, f)) return false;
  Tick.start();
  // The message of the day (or the error that there is none) follows the
  // welcome, so registration is done once it shows.
  return WaitUntil([this] { return Ui.ServerText.contains(QLatin1String("message of the day"), Qt::CaseInsensitive); },
                   timeoutMs);
}

bool LiveZibbet::JoinAndParticipate(const QString& channel, int timeoutMs) {
  cmdAdd_Click(C, channel);
  if (!WaitUntil([&] { return FindChan(S, channel) != 0; }, timeoutMs)) return false;
  lstChannels_Click(C, FindChan(S, channel) - 1);
  chkListen_Click(C, 1);
  chkPart_Click(C, 1);
  cmdChange_Click(C, QStringLiteral("100"));
  return true;
}
