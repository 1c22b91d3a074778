#include "console/CommandLine.h"

#include "console/DoCommand.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/Panes.h"
#include "irc/Connection.h"
#include "irc/Framing.h"
#include "irc/IrcCommand.h"

void txtCmd_Enter(Ctx& c, const QString& typed) {
  // A pasted text can hold line ends; none of them may start a line of its
  // own on the wire.
  QString text = StripCrLf(typed);
  text.remove(QChar(0));
  if (text.isEmpty()) return;

  // A slot emptied by our PART or a KICK is no channel to aim at either.
  const ChanRec* here = c.S.Current();
  if (here && here->Name.isEmpty()) here = nullptr;
  if (text.startsWith(QLatin1Char('/'))) {
    DoCommand(c, here, text);
    return;
  }
  // Before the first join and after a disconnect there is no channel to say
  // it in.
  if (!here) {
    AddServerText(c, NotInChannelText());
    return;
  }
  const bool up = c.Tcp.State() == Connection::StateConnected;
  // SendMessage says in the server pane when nothing could be sent; a line that
  // was not said is not logged as said.
  SendMessage(c, IrcCommand::privmsg(here->Name, text));
  if (up) AddChanLog(c, c.S.CurChan, "<" + c.S.Nick + "> " + text);
}
