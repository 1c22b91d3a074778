#include "irc/Dispatcher.h"

#include "ai/ChanMsg.h"
#include "channels/Roster.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/Panes.h"
#include "irc/IrcCommand.h"
#include "irc/IrcMessage.h"
#include "irc/Session.h"

namespace {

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

void ServerLine(Ctx& c, const IrcMessage& m) {
  const QString& crlf = c.S.CrLf;
  switch (m.numeric) {
    // The welcome names us as the server registered us: the nick we typed
    // last may have been taken and another one sent before it came.
    case 1:
      // A welcome cut short may have its text where the nick belongs.
      if (!m.target.isEmpty() && !m.target.contains(QLatin1Char(' '))) c.S.Nick = m.target;
      return;
    case 305:
      AddServerText(c, QStringLiteral("You are no longer marked as being away.") + crlf);
      return;
    case 306:
      AddServerText(c, QStringLiteral("You are now marked as being away.") + crlf);
      return;
    case 353:
      if (const int slot = FindChan(c.S, m.param(2)); slot >= 1) NamesReply(c, slot, m.param(3));
      return;
    case 372:
      AddServerText(c, m.param(1) + crlf);
      return;
    case 375:
      AddServerText(c, crlf + QStringLiteral("Message of the Day:") + crlf);
      return;
    case 376:
      AddServerText(c, QStringLiteral("End of Message of the Day") + crlf);
      return;
    // Not registered (yet): register again; the operator needs no line for it.
    case 451:
      ReRegister(c);
      return;
  }
  if (m.numeric >= 400 && m.numeric <= 599) AddServerText(c, ErrorLine(m));
}

void Privmsg(Ctx& c, const IrcMessage& m) {
  const QString target = m.param(1);
  const QString text = m.param(2);
  if (target == c.S.Nick) {
    AddServerText(c, DisplayLine(m.srcNick, text, QStringLiteral("["), QStringLiteral("]")));
    return;
  }
  const int slot = FindChan(c.S, target);
  if (slot < 1) return;
  // The AI may answer at once; its answer is logged before the message.
  ProcessChanMsg(c, m.srcNick, target, text);
  AddChanLog(c, slot, DisplayLine(m.srcNick, text, QStringLiteral("<"), QStringLiteral(">")));
}

void Join(Ctx& c, const IrcMessage& m) {
  if (m.srcNick == c.S.Nick) {
    OwnJoin(c, m.param(1));
  } else if (const int slot = FindChan(c.S, m.param(1)); slot >= 1) {
    MemberJoin(c, slot, m.srcNick);
  }
}

void Part(Ctx& c, const IrcMessage& m) {
  const int slot = FindChan(c.S, m.param(1));
  if (slot < 1) return;
  if (m.srcNick == c.S.Nick)
    OwnPart(c, slot);
  else
    MemberPart(c, slot, m.srcNick);
}

// The server confirms a nick change; only ours matters, so that our later
// lines are still told from other members'.
void NickChange(Ctx& c, const IrcMessage& m) {
  if (m.srcNick == c.S.Nick && !m.param(1).isEmpty()) c.S.Nick = m.param(1);
}

// Being kicked leaves the channel just as our own PART does; the operator is
// told who did it and why, since nothing else shows it.
void Kick(Ctx& c, const IrcMessage& m) {
  if (m.param(2) != c.S.Nick) return;
  QString line = QStringLiteral("You were kicked from ") + m.param(1);
  if (!m.srcNick.isEmpty()) line += QStringLiteral(" by ") + m.srcNick;
  if (!m.param(3).isEmpty()) line += QStringLiteral(": ") + m.param(3);
  AddServerText(c, line);
  if (const int slot = FindChan(c.S, m.param(1)); slot >= 1) OwnPart(c, slot);
}

void Ping(Ctx& c, const IrcMessage& m) { SendMessage(c, IrcCommand::pong(m.param(1))); }

void PeerLine(Ctx& c, const IrcMessage& m) {
  using Handler = void (*)(Ctx&, const IrcMessage&);
  static const struct {
    QLatin1String Command;
    Handler Handle;
  } table[] = {
      {QLatin1String("PRIVMSG"), Privmsg}, {QLatin1String("JOIN"), Join},       {QLatin1String("PING"), Ping},
      {QLatin1String("PART"), Part},       {QLatin1String("NICK"), NickChange}, {QLatin1String("KICK"), Kick},
  };
  for (const auto& entry : table) {
    if (m.command == entry.Command) {
      entry.Handle(c, m);
      return;
    }
  }
}

}  // namespace

void Dispatch(Ctx& c, const IrcMessage& m) {
  if (m.fromServer)
    ServerLine(c, m);
  else
    PeerLine(c, m);
}
