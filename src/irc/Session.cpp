// Placeholder bodies until the client's session handling lands.
#include "irc/Session.h"

QStringList ConnectDefaults::Servers() { return {}; }
QString ConnectDefaults::Port() { return QStringLiteral("6667"); }
QString ConnectDefaults::Nick() { return QStringLiteral("Zibbet"); }
QString ConnectDefaults::RealName() { return QStringLiteral("Zibbet Chainy"); }
QString ConnectDefaults::UserName() { return QStringLiteral("ploven"); }
QString ConnectDefaults::HostName() { return QString(); }

void StartUp(AppState&, const QString&) {}
std::optional<int> ParsePort(const QString&) { return std::nullopt; }
std::optional<QString> frmConnect_cmdConnect_Click(Ctx&, const ConnectFields&) { return std::nullopt; }
void ConnectServer(Ctx&, const QString&, int, const QString&, const QString&, const QString&, const QString&, bool) {}
void TCP_Connect(Ctx&) {}
void TCP_Close(Ctx&) {}
void TCP_Error(Ctx&, const QString&) {}
void ReRegister(Ctx&) {}
void cmdDiscon_Click(Ctx&) {}
bool Form_QueryUnload(Ctx&) { return true; }
