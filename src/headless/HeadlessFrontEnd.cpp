#include "headless/HeadlessFrontEnd.h"

#include "app/App.h"
#include "irc/IrcMessage.h"

#include <QTimer>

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
  connect(&m_input, &InputLines::notice, &app.serverPane(), &ServerPane::add);
  // After the program object's own handling, so a JOIN has its slot already.
  connect(&app.session(), &IrcSession::messageReceived, this, &HeadlessFrontEnd::received);
  connect(&app.session(), &IrcSession::closed, this, &HeadlessFrontEnd::linkGone);
  connect(&app.session(), &IrcSession::failed, this, [this] {
    if (m_app.session().linkState() != LinkState::Connected) linkGone();
  });
  connect(&app, &App::programEnded, this, [this] { endWith(0); });
}

void HeadlessFrontEnd::start() {
  // Nobody is there to press Connect again: a first connection that fails
  // is tried again as a lost one is.
  m_app.setRetryFirstConnection(true);
  m_app.offerRecoveryCopies();
  // Everything remembered, the SASL login included (its password is read
  // from where the settings say at each try).
  if (const std::optional<QString> refused = m_app.connectToServer(m_app.rememberedFields())) {
    m_app.serverPane().add(*refused);
    QTimer::singleShot(0, this, [this] { endWith(1); });
    return;
  }
  // The further networks kept in the settings start with it; one that
  // cannot says why and leaves the others running.
  for (const QString& name : m_app.networkNames().mid(1))
    if (const std::optional<QString> refused = m_app.connectNetwork(name)) m_app.serverPane().add(*refused);
}

void HeadlessFrontEnd::signalled(int signal) {
  if (signal == SIGHUP) {
    reloadSettings();
    return;
  }
  quit();
}

void HeadlessFrontEnd::quit() {
  if (m_quitAsked) {
    // Asked twice: the operator does not want to wait for the server.
    m_app.endWithoutServer();
    return;
  }
  m_quitAsked = true;
  // Not connected (a try waiting, or under way): nobody to say goodbye to.
  if (m_app.requestQuit()) m_app.endWithoutServer();
}

void HeadlessFrontEnd::enter(const QString& line) {
  // "/quit" ends the headless program as closing the window ends the other:
  // with the quit line (the operator's own words when given), and it waits
  // no longer than a window would for the server to close. Without a link
  // it ends the program as a quit signal does.
  if (CommandWord(line) == QLatin1String("quit")) {
    if (m_app.session().linkState() != LinkState::Connected) {
      quit();
      return;
    }
    m_quitAsked = true;
    if (line.trimmed().size() == 5) {
      m_app.requestQuit();
      return;
    }
    m_app.console().enter(line, m_app.commandContext());
    if (!m_app.quitTimer().isActive()) m_app.quitTimer().start();
    return;
  }
  m_app.console().enter(line, m_app.commandContext());
}

void HeadlessFrontEnd::reloadSettings() {
  const QStringList opened = m_app.reloadSettings();
  m_app.serverPane().add(QStringLiteral("Settings read again."));
  // A network written into the file by hand connects, as those there at the
  // start did.
  for (const QString& name : opened)
    if (const std::optional<QString> refused = m_app.connectNetwork(name)) m_app.serverPane().add(*refused);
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
  // The program object tries a lost or failed connection again by itself;
  // it has had its say once the signals of this close are through. Only
  // when it gave up (a required SASL login failed, say) does the program end
  // with a failure status, for a service manager to decide.
  QTimer::singleShot(0, this, [this] {
    if (m_app.ended() || m_finished || m_quitAsked) return;
    if (m_app.retryTimer().isActive() || m_app.session().linkState() != LinkState::Closed) return;
    m_app.serverPane().add(QStringLiteral("Not connected and no more tries; ending."));
    endWith(1);
  });
}

void HeadlessFrontEnd::endWith(int status) {
  if (m_finished) return;
  m_finished = true;
  emit finished(status);
}
