#include "app/App.h"

#include "core/NumText.h"
#include "irc/Framing.h"
#include "irc/IrcMsg.h"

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
QString ErrorLine(const IrcMsg& m) {
  if (m.Params.isEmpty()) return QStringLiteral("Server error %1").arg(m.Numeric);
  const QStringList words = m.Params.mid(0, m.Params.size() - 1);
  if (words.isEmpty()) return m.Params.last();
  return words.join(QLatin1Char(' ')) + QStringLiteral(": ") + m.Params.last();
}

}  // namespace

App::App(Connection& connection, Random& rng, FileChooser& files, const QString& programFolder, QObject* parent)
    : QObject(parent),
      m_session(connection),
      m_chainFiles(m_table, m_pane, files, programFolder),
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
}

std::optional<QString> App::connectToServer(const ConnectFields& f) {
  // A second connect on top of a live one would be ignored by the socket
  // while the pane claimed it was under way.
  if (m_session.linkState() != LinkState::Closed)
    return QStringLiteral("Already connected or connecting; disconnect first.");
  const std::optional<int> port = parsePort(f.port);
  if (!port) return QStringLiteral("The port must be a number from 1 to 65535.");
  m_session.connectTo({f.server, *port, f.nick, f.realName, f.userName, f.hostName, f.useTls});
  emit captionChanged(f.server + QStringLiteral(" (") + m_session.nick() + QLatin1Char(')'));
  m_pane.add(QStringLiteral("Connecting to ") + m_session.login().host + QLatin1Char(':') +
             NumStr(m_session.login().port) + QStringLiteral("...") + CrLf);
  return std::nullopt;
}

bool App::requestQuit() {
  if (m_session.linkState() != LinkState::Connected) return true;
  m_session.send(IrcSession::quitLine());
  m_quitting = true;
  if (!m_quitTimer.isActive()) m_quitTimer.start();
  return false;
}

void App::joinChannel(const QString& text) {
  // As typed (the server judges the name), but never more than one line.
  m_session.send(QStringLiteral("JOIN ") + StripCrLf(text) + CrLf);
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
  if (m_quitting) {
    // The program ends with the table; learned chains still get their copies.
    m_chainFiles.saveRecoveryCopies();
    endProgram();
    return;
  }
  m_pane.add(QStringLiteral("Disconnected from server."));
  m_chainFiles.saveRecoveryCopies();
  m_table.clear();
}

void App::dispatch(const IrcMsg& m) {
  if (m.FromServer)
    serverLine(m);
  else
    peerLine(m);
}

void App::serverLine(const IrcMsg& m) {
  using Handler = void (*)(App&, const IrcMsg&);
  // The welcome (001) and a not-registered reply (451) are the session's; the
  // operator needs no line for them.
  static const struct {
    int Numeric;
    Handler Handle;
  } table[] = {
      {1, [](App&, const IrcMsg&) {}},
      {305,
       [](App& a, const IrcMsg&) { a.m_pane.add(QStringLiteral("You are no longer marked as being away.") + CrLf); }},
      {306, [](App& a, const IrcMsg&) { a.m_pane.add(QStringLiteral("You are now marked as being away.") + CrLf); }},
      {353,
       [](App& a, const IrcMsg& m) {
         if (const int slot = a.m_table.find(m.Param(2)); slot >= 1) a.m_table.namesReply(slot, m.Param(3));
       }},
      {372, [](App& a, const IrcMsg& m) { a.m_pane.add(m.Param(1) + CrLf); }},
      {375, [](App& a, const IrcMsg&) { a.m_pane.add(CrLf + QStringLiteral("Message of the Day:") + CrLf); }},
      {376, [](App& a, const IrcMsg&) { a.m_pane.add(QStringLiteral("End of Message of the Day") + CrLf); }},
      {451, [](App&, const IrcMsg&) {}},
  };
  for (const auto& entry : table) {
    if (m.Numeric == entry.Numeric) {
      entry.Handle(*this, m);
      return;
    }
  }
  if (m.Numeric >= 400 && m.Numeric <= 599) m_pane.add(ErrorLine(m));
}

void App::peerLine(const IrcMsg& m) {
  // PING and NICK are the session's.
  using Handler = void (App::*)(const IrcMsg&);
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
    if (m.Command == entry.Command) {
      (this->*entry.Handle)(m);
      return;
    }
  }
}

void App::privmsg(const IrcMsg& m) {
  const QString target = m.Param(1);
  const QString text = m.Param(2);
  if (target == m_session.nick()) {
    m_pane.add(DisplayLine(m.SrcNick, text, QStringLiteral("["), QStringLiteral("]")));
    return;
  }
  const int slot = m_table.find(target);
  if (slot < 1) return;
  // The bot may answer at once; its answer is logged before the message.
  m_bot.channelMessage(m.SrcNick, target, text);
  m_table.appendLog(slot, DisplayLine(m.SrcNick, text, QStringLiteral("<"), QStringLiteral(">")));
}

void App::join(const IrcMsg& m) {
  if (m.SrcNick == m_session.nick()) {
    m_table.ownJoin(m.Param(1));
  } else if (const int slot = m_table.find(m.Param(1)); slot >= 1) {
    m_table.memberJoin(slot, m.SrcNick);
  }
}

void App::part(const IrcMsg& m) {
  const int slot = m_table.find(m.Param(1));
  if (slot < 1) return;
  if (m.SrcNick == m_session.nick())
    m_table.ownPart(slot);
  else
    m_table.memberPart(slot, m.SrcNick);
}

// Being kicked leaves the channel just as our own PART does; the operator is
// told who did it and why, since nothing else shows it.
void App::kick(const IrcMsg& m) {
  if (m.Param(2) != m_session.nick()) return;
  QString line = QStringLiteral("You were kicked from ") + m.Param(1);
  if (!m.SrcNick.isEmpty()) line += QStringLiteral(" by ") + m.SrcNick;
  if (!m.Param(3).isEmpty()) line += QStringLiteral(": ") + m.Param(3);
  m_pane.add(line);
  if (const int slot = m_table.find(m.Param(1)); slot >= 1) m_table.ownPart(slot);
}
