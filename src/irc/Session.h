#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct AppState;
struct Ctx;

// What the connect dialog holds when the operator presses Connect.
struct ConnectFields {
  QString Server;
  QString Port;
  QString Nick;
  QString RealName;
  QString UserName;
  QString HostName;
  bool UseTls = false;
};

// The dialog's fixed contents, as every opening shows them afresh.
struct ConnectDefaults {
  static QStringList Servers();
  static QString Port();
  static QString Nick();
  static QString RealName();
  static QString UserName();
  static QString HostName();
};

// Start-up: the state the program comes up in. programFolder is the folder
// the program file lies in.
void StartUp(AppState& s, const QString& programFolder);

// The port a port text gives, or nothing when it gives no port we accept.
std::optional<int> ParsePort(const QString& text);

// The dialog's Connect button. Returns the message to show with the dialog
// left open, or nothing when the dialog is to close.
std::optional<QString> frmConnect_cmdConnect_Click(Ctx& c, const ConnectFields& f);

void ConnectServer(Ctx& c, const QString& server, int port, const QString& nick, const QString& realName,
                   const QString& userName, const QString& hostName, bool tls);

// The connection's events.
void TCP_Connect(Ctx& c);
void TCP_Close(Ctx& c);
void TCP_Error(Ctx& c, const QString& reason);

// Numeric 451: USER and NICK again, as two sends.
void ReRegister(Ctx& c);

void cmdDiscon_Click(Ctx& c);
// The main window's closing request; true when the window may close.
bool Form_QueryUnload(Ctx& c);
