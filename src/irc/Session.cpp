#include "irc/Session.h"

#include "ai/NumText.h"
#include "channels/ChainFiles.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/Panes.h"
#include "core/View.h"
#include "irc/Connection.h"
#include "irc/Framing.h"
#include "irc/IrcCommand.h"

#include <QRegularExpression>

#include <cmath>

namespace {

OutgoingMessage QuitLine() { return IrcCommand::quit(QStringLiteral("Beware the goats!")); }

OutgoingMessage UserLine(const AppState& s) {
  return IrcCommand::user(s.UserName, s.HostName, s.ServerHost, s.RealName);
}

OutgoingMessage NickLine(const AppState& s) { return IrcCommand::nick(s.Nick); }

}  // namespace

QStringList ConnectDefaults::Servers() {
  return {QStringLiteral("irc.libera.chat"), QStringLiteral("irc.oftc.net"), QStringLiteral("irc.eu.undernet.org"),
          QStringLiteral("irc.rizon.net")};
}
QString ConnectDefaults::Port() { return QStringLiteral("6667"); }
QString ConnectDefaults::Nick() { return QStringLiteral("Zibbet"); }
QString ConnectDefaults::RealName() { return QStringLiteral("Zibbet Chainy"); }
QString ConnectDefaults::UserName() { return QStringLiteral("ploven"); }
QString ConnectDefaults::HostName() { return QStringLiteral("localhost"); }

void StartUp(AppState& s, const QString& programFolder) {
  s.CrLf = QStringLiteral("\r\n");
  s.CurChan = 1;
  s.AppPath = programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
  s.FileFilter = QStringLiteral("Zibbet chains (*.zbt)|*.zbt|All files|*.*");
}

std::optional<int> ParsePort(const QString& text) {
  // A decimal number and nothing else; a fraction is cut off.
  static const QRegularExpression number(QStringLiteral("^\\s*\\+?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
  if (!number.match(text).hasMatch()) return std::nullopt;
  const double value = std::floor(text.trimmed().toDouble());
  if (!(value >= 1.0 && value <= 65535.0)) return std::nullopt;
  return int(value);
}

std::optional<QString> frmConnect_cmdConnect_Click(Ctx& c, const ConnectFields& f) {
  // A second connect on top of a live one would be ignored by the socket
  // while the pane claimed it was under way.
  if (c.Tcp.State() != Connection::StateClosed)
    return QStringLiteral("Already connected or connecting; disconnect first.");
  const std::optional<int> port = ParsePort(f.Port);
  if (!port) return QStringLiteral("The port must be a number from 1 to 65535.");
  ConnectServer(c, f.Server, *port, f.Nick, f.RealName, f.UserName, f.HostName, f.UseTls);
  c.Ui.SetCaption(f.Server + QStringLiteral(" (") + c.S.Nick + QLatin1Char(')'));
  AddServerText(c, QStringLiteral("Connecting to ") + c.S.ServerHost + QLatin1Char(':') + numStr(c.S.ServerPort) +
                       QStringLiteral("...") + c.S.CrLf);
  return std::nullopt;
}

void ConnectServer(Ctx& c, const QString& server, int port, const QString& nick, const QString& realName,
                   const QString& userName, const QString& hostName, bool tls) {
  AppState& s = c.S;
  s.ServerHost = server;
  s.ServerPort = port;
  // The nick as the NICK line sends it, so that the server's echoes of it
  // are known as ours.
  s.Nick = StripCrLf(nick);
  s.RealName = realName;
  s.UserName = userName;
  s.HostName = hostName;
  s.UseTls = tls;
  c.Tcp.ConnectTo(s.ServerHost, quint16(s.ServerPort), s.UseTls);
  c.Ui.SetTimerEnabled(true);
}

void TCP_Connect(Ctx& c) {
  // What the last connection left unfinished is no start of this one's lines.
  c.S.Framer.reset();
  c.Ui.SetTimerEnabled(true);
  SendMessages(c, {UserLine(c.S), NickLine(c.S)});
  AddServerText(c, QStringLiteral("Connected to server.") + c.S.CrLf + QStringLiteral("Logging on as ") + c.S.Nick +
                       QStringLiteral(".") + c.S.CrLf);
}

void ReRegister(Ctx& c) {
  SendMessage(c, UserLine(c.S));
  SendMessage(c, NickLine(c.S));
}

void TCP_Error(Ctx& c, const QString& reason) {
  if (c.Tcp.State() == Connection::StateConnected) {
    // The close event follows and does the rest.
    AddServerText(c, QStringLiteral("Connection error: ") + reason);
    return;
  }
  AddServerText(c, QStringLiteral("Connection failed: ") + reason);
  // Leaves the control ready for the next attempt.
  c.Tcp.Close();
}

void cmdDiscon_Click(Ctx& c) {
  const int state = c.Tcp.State();
  if (state == Connection::StateConnected)
    SendMessage(c, QuitLine());
  else if (state == Connection::StateConnecting)
    c.Tcp.Close();
}

bool Form_QueryUnload(Ctx& c) {
  if (c.Tcp.State() != Connection::StateConnected) return true;
  SendMessage(c, QuitLine());
  c.S.Quitting = true;
  return false;
}

void TCP_Close(Ctx& c) {
  c.Tcp.Close();
  if (c.S.Quitting) {
    // The program ends with the table; learned chains still get their copies.
    SaveRecoveryCopies(c);
    c.Ui.EndProgram();
    return;
  }
  AddServerText(c, QStringLiteral("Disconnected from server."));
  SaveRecoveryCopies(c);
  for (ListId list : {ListId::Channels, ListId::AI, ListId::People}) c.Ui.ListClear(list);
  c.Ui.ClearLog();
  c.S.ChanCount = 0;
  c.S.Chans.clear();
}
