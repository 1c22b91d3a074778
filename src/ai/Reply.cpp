#include "ai/Reply.h"

#include "ai/Random.h"
#include "ai/Sentence.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/Panes.h"
#include "irc/Connection.h"
#include "irc/SendQueue.h"

qsizetype PrivmsgTextBudget(const QString& target) {
  // The queue sends a PRIVMSG whole while it fits with its CR LF in what it
  // leaves free for the relay prefix; anything longer it splits.
  const qsizetype head = QStringLiteral("PRIVMSG ").size() + target.toUtf8().size() + QStringLiteral(" :").size();
  return SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve - 2 - head;
}

void ReplyDecision(Ctx& c, int slot, const QString& sender) {
  const ChanRec* chan = c.S.Slot(slot);
  if (!chan) return;
  // Drawn for every message, so the draws that follow do not depend on the
  // channel's settings.
  const int roll = drawIndex(c.Rng, 100);
  if (roll > chan->Percent || chan->Participate != 1) return;
  const int source = chan->AI;
  if (source < 1 || source > c.S.ChanCount) return;
  const Chain& chain = c.S.Slot(source)->Chain;
  if (chain.wordCount() == 0) return;
  // A reply that could only wait behind a backlog is not made, nor logged as
  // said.
  if (!c.Tcp.ReplyWanted()) return;
  const QString start = randomStartWord(chain, c.Rng);
  MakeReply(c, chain, start, sender, slot);
}

void MakeReply(Ctx& c, const Chain& chain, const QString& start, const QString& nick, int slot) {
  const ChanRec* chan = c.S.Slot(slot);
  const qsizetype budget = chan ? PrivmsgTextBudget(chan->Name) : NoByteLimit;
  const std::optional<QString> sentence = makeSentence(chain, start, nick, true, c.Rng, budget);
  if (!sentence) {
    AddServerText(c, QStringLiteral("Sorry, word not in AI datbase."));
    return;
  }
  if (!chan) return;
  const OutgoingMessage line = IrcCommand::privmsg(chan->Name, *sentence, SendKind::Reply);
  AddChanLog(c, slot, QStringLiteral("<") + c.S.Nick + QStringLiteral("> ") + *sentence);
  // Last: a send that fails may close the connection, and closing discards
  // the channel table.
  c.Tcp.sendMessage(line);
}
