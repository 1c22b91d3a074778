#include "app/App.h"

#include "ai/NumText.h"
#include "irc/IrcCommand.h"
#include "irc/IrcMessage.h"

#include <QElapsedTimer>

#include <memory>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QChar CtcpMark(1);

// How a PRIVMSG text reads in a pane: an action as ":nick text", any other
// CTCP request by its command word alone, plain text wrapped in the sender's
// brackets ("[nick]" privately, "<nick>" in a channel).
QString DisplayLine(const QString& nick, const QString& text, const QString& open, const QString& close) {
  if (!text.startsWith(CtcpMark) || !text.endsWith(CtcpMark)) return open + nick + close + QLatin1Char(' ') + text;
  if (text.mid(1, 6) == QLatin1String("ACTION")) {
    const QString action = text.size() > 9 ? text.mid(8, text.size() - 9) : QString();
    return QLatin1Char(':') + nick + QLatin1Char(' ') + action;
  }
  const QString inner = text.size() > 1 ? text.mid(1, text.size() - 2) : QString();
  const QString word = inner.section(QLatin1Char(' '), 0, 0);
  return open + nick + close + QStringLiteral(" CTCP") + (word.isEmpty() ? QString() : QLatin1Char(' ') + word);
}

// A server error reply in words: its parameters, the last one (the reply's
// text) after a colon, e.g. "Zibbet: Nickname is already in use".
QString ErrorLine(const IrcMessage& m) {
  if (m.params.isEmpty()) return QStringLiteral("Server error %1").arg(m.numeric);
  const QStringList words = m.params.mid(0, m.params.size() - 1);
  if (words.isEmpty()) return m.params.last();
  return words.join(QLatin1Char(' ')) + QStringLiteral(": ") + m.params.last();
}

}  // namespace

App::App(Connection& connection, Random& rng, FileChooser& files, const DataFolders& folders, QObject* parent)
    : QObject(parent),
      m_session(connection, QStringLiteral(ZIBBET_VERSION)),
      m_chainFiles(m_table, m_pane, files, folders),
      m_bot(m_table, m_session, m_pane, rng),
      m_console(m_session, m_table, m_pane, rng) {
  connect(&m_session, &IrcSession::notice, &m_pane, &ServerPane::add);
  connect(&m_session, &IrcSession::messageReceived, this, &App::dispatch);
  connect(&m_session, &IrcSession::closed, this, &App::linkClosed);
  m_quitTimer.setSingleShot(true);
  m_quitTimer.setInterval(QuitWaitMs);
  // A server that never closes after the quit line must not keep the
  // program running.
  connect(&m_quitTimer, &QTimer::timeout, this, &App::endWithoutServer);
  m_retryTimer.setSingleShot(true);
  connect(&m_retryTimer, &QTimer::timeout, this, &App::reconnectNow);
  connect(&m_session, &IrcSession::attemptFailed, this, &App::attemptFailed);
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  m_clock = [timer] { return timer->elapsed(); };
}

void App::setClock(std::function<qint64()> clock) {
  m_clock = clock;
  m_session.setClock(std::move(clock));
}

std::optional<QString> App::connectToServer(const ConnectFields& f) {
  // A second connect on top of a live one would be ignored by the socket
  // while the pane claimed it was under way.
  if (m_session.linkState() != LinkState::Closed)
    return QStringLiteral("Already connected or connecting; disconnect first.");
  const std::optional<int> port = parsePort(f.port);
  if (!port) return QStringLiteral("The port must be a number from 1 to 65535.");
  ServerLogin login;
  login.host = f.server;
  login.port = *port;
  login.nick = f.nick;
  login.realName = f.realName;
  login.userName = f.userName;
  login.hostName = f.hostName;
  login.tls = f.useTls;
  login.sasl = m_sasl;
  login.sasl.password.clear();
  login.clientCertFile = m_clientCertFile;
  login.clientKeyFile = m_clientKeyFile;
  // The operator's own Connect starts the tries afresh.
  m_retryTimer.stop();
  m_policy.reset();
  m_wantLink = true;
  m_session.connectTo(login);
  emit captionChanged(f.server + QStringLiteral(" (") + m_session.nick() + QLatin1Char(')'));
  m_pane.add(QStringLiteral("Connecting to ") + m_session.login().host + QLatin1Char(':') +
             numStr(m_session.login().port) + QStringLiteral("...") + CrLf);
  return std::nullopt;
}

void App::disconnectFromServer() {
  m_wantLink = false;
  m_retryTimer.stop();
  const bool up = m_session.linkState() == LinkState::Connected;
  m_session.quit();
  // Connected, the server's close does the rest, as it always has.
  if (!up && m_linkHeld) {
    m_pane.add(QStringLiteral("Reconnecting stopped."));
    releaseHeldLink();
  }
}

bool App::requestQuit() {
  m_wantLink = false;
  m_retryTimer.stop();
  if (m_session.linkState() != LinkState::Connected) {
    // A try under way is given up with the program.
    m_session.quit();
    // Chains held over a drop are not to go with the program.
    if (m_linkHeld) {
      m_linkHeld = false;
      m_chainFiles.saveRecoveryCopies();
    }
    return true;
  }
  m_session.send(IrcSession::quitLine());
  m_quitting = true;
  if (!m_quitTimer.isActive()) m_quitTimer.start();
  return false;
}

void App::joinChannel(const QString& text) {
  // As typed (the server judges the name); the builder keeps it one line.
  m_session.send(IrcCommand::join(text));
}

void App::endWithoutServer() {
  if (m_ended) return;
  m_quitTimer.stop();
  m_quitting = true;
  m_session.abort();
  linkClosed();
}

void App::endProgram() {
  if (m_ended) return;
  m_ended = true;
  m_session.setTickActive(false);
  m_quitTimer.stop();
  emit programEnded();
}

void App::linkClosed() {
  m_retryTimer.stop();
  if (m_quitting) {
    // The program ends with the table; learned chains still get their copies.
    m_linkHeld = false;
    m_chainFiles.saveRecoveryCopies();
    endProgram();
    return;
  }
  m_policy.disconnected(m_clock());
  if (m_wantLink && !m_session.closedOnPurpose()) {
    linkDropped();
    return;
  }
  m_wantLink = false;
  releaseHeldLink();
}

void App::releaseHeldLink() {
  m_linkHeld = false;
  m_pane.add(QStringLiteral("Disconnected from server."));
  m_chainFiles.saveRecoveryCopies();
  m_table.clear();
}

void App::linkDropped() {
  m_pane.add(QStringLiteral("Connection to the server lost."));
  m_linkHeld = true;
  m_table.markRostersStale();
  scheduleRetry();
}

void App::scheduleRetry() {
  const qint64 delay = m_policy.nextDelayMs();
  const ServerLogin& login = m_session.login();
  m_pane.add(QStringLiteral("Reconnecting to %1:%2 in %3 s (attempt %4)...")
                 .arg(login.host)
                 .arg(login.port)
                 .arg((delay + 999) / 1000)
                 .arg(m_policy.attempts()));
  m_retryTimer.start(int(delay));
}

void App::reconnectNow() {
  m_retryTimer.stop();
  if (!m_wantLink || m_quitting || m_ended || m_session.linkState() != LinkState::Closed) return;
  const ServerLogin login = m_session.login();
  m_pane.add(QStringLiteral("Connecting to ") + login.host + QLatin1Char(':') + numStr(login.port) +
             QStringLiteral("...") + CrLf);
  m_session.connectTo(login);
}

void App::attemptFailed() {
  if (m_wantLink && !m_quitting && (m_linkHeld || m_retryFirst)) {
    scheduleRetry();
    return;
  }
  m_wantLink = false;
}

void App::registered() {
  m_policy.connected(m_clock());
  joinOnRegister();
}

void App::joinOnRegister() {
  // The slots a dropped link left; on a fresh connection the table holds no
  // channel we are in.
  QStringList channels;
  if (m_linkHeld) channels = m_table.joinedChannels();
  m_linkHeld = false;
  if (!channels.isEmpty())
    m_pane.add(QStringLiteral("Reconnected; joining ") + channels.join(QStringLiteral(", ")) +
               QStringLiteral(" again."));
  for (const QString& channel : channels) m_session.send(IrcCommand::join(channel));
}

void App::dispatch(const IrcMessage& m) {
  if (m.fromServer)
    serverLine(m);
  else
    peerLine(m);
}

void App::serverLine(const IrcMessage& m) {
  using Handler = void (*)(App&, const IrcMessage&);
  // The welcome (001) and a not-registered reply (451) are the session's; the
  // operator needs no line for them.
  static const struct {
    int Numeric;
    Handler Handle;
  } table[] = {
      {1, [](App& a, const IrcMessage&) { a.registered(); }},
      {305, [](App& a,
               const IrcMessage&) { a.m_pane.add(QStringLiteral("You are no longer marked as being away.") + CrLf); }},
      {306,
       [](App& a, const IrcMessage&) { a.m_pane.add(QStringLiteral("You are now marked as being away.") + CrLf); }},
      {353,
       [](App& a, const IrcMessage& m) {
         if (const int slot = a.m_table.find(m.param(2)); slot >= 1) a.m_table.namesReply(slot, m.param(3));
       }},
      {372, [](App& a, const IrcMessage& m) { a.m_pane.add(m.param(1) + CrLf); }},
      {375, [](App& a, const IrcMessage&) { a.m_pane.add(CrLf + QStringLiteral("Message of the Day:") + CrLf); }},
      {376, [](App& a, const IrcMessage&) { a.m_pane.add(QStringLiteral("End of Message of the Day") + CrLf); }},
      {451, [](App&, const IrcMessage&) {}},
  };
  for (const auto& entry : table) {
    if (m.numeric == entry.Numeric) {
      entry.Handle(*this, m);
      return;
    }
  }
  if (m.numeric >= 400 && m.numeric <= 599) m_pane.add(ErrorLine(m));
}

void App::peerLine(const IrcMessage& m) {
  // PING and NICK are the session's.
  using Handler = void (App::*)(const IrcMessage&);
  static const struct {
    QLatin1String Command;
    Handler Handle;
  } table[] = {
      {QLatin1String("PRIVMSG"), &App::privmsg},
      {QLatin1String("JOIN"), &App::join},
      {QLatin1String("PART"), &App::part},
      {QLatin1String("KICK"), &App::kick},
  };
  for (const auto& entry : table) {
    if (m.command == entry.Command) {
      (this->*entry.Handle)(m);
      return;
    }
  }
}

void App::privmsg(const IrcMessage& m) {
  const QString target = m.param(1);
  const QString text = m.param(2);
  if (target == m_session.nick()) {
    m_pane.add(DisplayLine(m.srcNick, text, QStringLiteral("["), QStringLiteral("]")));
    return;
  }
  const int slot = m_table.find(target);
  if (slot < 1) return;
  // The bot may answer at once; its answer is logged before the message.
  m_bot.channelMessage(m.srcNick, target, text);
  m_table.appendLog(slot, DisplayLine(m.srcNick, text, QStringLiteral("<"), QStringLiteral(">")));
}

void App::join(const IrcMessage& m) {
  if (m.srcNick == m_session.nick()) {
    m_table.ownJoin(m.param(1));
  } else if (const int slot = m_table.find(m.param(1)); slot >= 1) {
    m_table.memberJoin(slot, m.srcNick);
  }
}

void App::part(const IrcMessage& m) {
  const int slot = m_table.find(m.param(1));
  if (slot < 1) return;
  if (m.srcNick == m_session.nick())
    m_table.ownPart(slot);
  else
    m_table.memberPart(slot, m.srcNick);
}

// Being kicked leaves the channel just as our own PART does; the operator is
// told who did it and why, since nothing else shows it.
void App::kick(const IrcMessage& m) {
  if (m.param(2) != m_session.nick()) return;
  QString line = QStringLiteral("You were kicked from ") + m.param(1);
  if (!m.srcNick.isEmpty()) line += QStringLiteral(" by ") + m.srcNick;
  if (!m.param(3).isEmpty()) line += QStringLiteral(": ") + m.param(3);
  m_pane.add(line);
  if (const int slot = m_table.find(m.param(1)); slot >= 1) m_table.ownPart(slot);
}
