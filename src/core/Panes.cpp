/*
 * Routes text to the panes and outgoing lines to the connection; the three senders share one
 * connection check, which reports a refusal in the server pane.
 */
#include "core/Panes.h"

#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/View.h"
#include "irc/Connection.h"

void AddServerText(Ctx& c, const QString& text) { c.Ui.AppendServerText(text + c.S.CrLf); }

void AddChanLog(Ctx& c, int slot, const QString& text) {
  ChanRec* chan = c.S.Slot(slot);
  if (!chan) return;
  // The log grows even for a slot not shown; only the pane depends on CurChan.
  chan->Log.Append(text);
  if (slot == c.S.CurChan) c.Ui.AppendLogText(text + c.S.CrLf);
}

namespace {

bool MaySend(Ctx& c) {
  if (c.Tcp.State() == Connection::StateConnected) return true;
  AddServerText(c, QStringLiteral("Not connected to a server; nothing was sent."));
  return false;
}

}  // namespace

void SendText(Ctx& c, const QString& text) {
  if (MaySend(c)) c.Tcp.Send(text);
}

void SendMessage(Ctx& c, const OutgoingMessage& m) {
  if (MaySend(c)) c.Tcp.sendMessage(m);
}

void SendMessages(Ctx& c, const QList<OutgoingMessage>& ms) {
  if (MaySend(c)) c.Tcp.sendMessages(ms);
}
