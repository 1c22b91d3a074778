#include "ai/ChanMsg.h"

#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "ai/Reply.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/Random.h"

void ProcessChanMsg(Ctx& c, const QString& sender, const QString& channel, const QString& text) {
  c.Rng.Reseed();
  const QString work = (text + QLatin1Char(' ')).toLower();
  const int slot = FindChan(c.S, channel);
  if (!slot) return;
  ChanRec& chan = *c.S.Slot(slot);
  // Only learning reads the rewritten text, so a channel that does not listen
  // skips the pass.
  if (chan.Listen == 1) {
    const QString rewritten = ReplaceNicks(work, chan.NickRuns);
    if (LearnText(chan.Chain, rewritten) > 0) chan.ChainDirty = true;
  }
  ReplyDecision(c, slot, sender);
}

QString ExpandNick(const QString& text, const QString& nick) {
  QString out;
  out.reserve(text.size() + nick.size());
  AppendExpanded(out, text, nick);
  return out;
}
