#include "headless/HeadlessFrontEnd.h"

#include "app/App.h"
#include "irc/IrcMessage.h"

#include <csignal>

namespace {

// The command word of a slash line, lower-cased ("" for a plain line).
QString CommandWord(const QString& line) {
  if (!line.startsWith(QLatin1Char('/'))) return {};
  return line.mid(1).section(QLatin1Char(' '), 0, 0).toLower();
}

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd(App& app, LineOutput::Sink sink, int inputFd, LineOutput::Clock clock,
                                   QObject* parent)
    : QObject(parent), m_app(app), m_output(app, std::move(sink), std::move(clock)), m_input(inputFd) {
  connect(&m_input, &InputLines::lineRead, this, &HeadlessFrontEnd::enter);
  // After the program object's own handling, so a JOIN has its slot already.
  connect(&app.session(), &IrcSession::messageReceived, this, &HeadlessFrontEnd::received);
  connect(&app.session(), &IrcSession::closed, this, &HeadlessFrontEnd::linkGone);
  connect(&app.session(), &IrcSession::failed, this, [this] {
    if (m_app.session().linkState() != LinkState::Connected) linkGone();
  });
  connect(&app, &App::programEnded, this, [this] { endWith(0); });
}

void HeadlessFrontEnd::start() {
  const ServerPrefs p = m_app.settings().server();
  ConnectFields f;
  f.server = p.host;
  f.port = QString::number(p.port);
  f.nick = p.nick;
  f.realName = p.realName;
  f.userName = p.userName;
  f.hostName = p.hostName;
  f.useTls = p.tls;
  if (const std::optional<QString> refused = m_app.connectToServer(f)) m_app.serverPane().add(*refused);
}

void HeadlessFrontEnd::signalled(int signal) {
  if (signal == SIGHUP) {
    reloadSettings();
    return;
  }
  if (m_quitAsked) {
    // Asked twice: the operator does not want to wait for the server.
    m_app.endWithoutServer();
    return;
  }
  m_quitAsked = true;
  if (m_app.requestQuit()) m_app.endWithoutServer();
}

void HeadlessFrontEnd::enter(const QString& line) {
  // "/quit" ends the headless program as closing the window ends the other:
  // with the quit line (the operator's own words when given), and it waits
  // no longer than a window would for the server to close.
  if (CommandWord(line) == QLatin1String("quit") && m_app.session().linkState() == LinkState::Connected) {
    m_quitAsked = true;
    if (line.trimmed().size() == 5) {
      m_app.requestQuit();
      return;
    }
    m_app.console().enter(line);
    if (!m_app.quitTimer().isActive()) m_app.quitTimer().start();
    return;
  }
  m_app.console().enter(line);
}

void HeadlessFrontEnd::reloadSettings() {
  m_app.reloadSettings();
  m_app.serverPane().add(QStringLiteral("Settings read again."));
}

// The program object joins the remembered channels on the welcome and gives
// each its options; here only whether we ever got that far counts.
void HeadlessFrontEnd::received(const IrcMessage& m) {
  if (m.fromServer && m.numeric == 1) m_everRegistered = true;
}

void HeadlessFrontEnd::linkGone() {
  if (m_app.ended() || m_finished) return;
  if (m_quitAsked) {
    // Our own QUIT with a message of the operator's: the server closed.
    m_app.endProgram();
    return;
  }
  // The hook for the reconnect policy: once the program object retries a
  // lost or failed connection itself, it sets that going here and the
  // program runs on. Until then the program ends with a failure status, so
  // that a service manager (Restart=on-failure) starts it afresh.
  m_app.serverPane().add(m_everRegistered
                             ? QStringLiteral("The connection was lost; ending so that it can be started again.")
                             : QStringLiteral("Could not connect; ending so that it can be started again."));
  endWith(1);
}

void HeadlessFrontEnd::endWith(int status) {
  if (m_finished) return;
  m_finished = true;
  emit finished(status);
}
