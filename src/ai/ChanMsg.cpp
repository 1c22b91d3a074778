#include "ai/ChanMsg.h"

#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"
#include "ai/Reply.h"
#include "core/AppState.h"
#include "core/Ctx.h"

namespace {

// The message and one blank, lower-cased. Most chat is plain ASCII, which is
// lowered here directly; Unicode's tables are used only when needed.
QString LowerWorkingText(const QString& text) {
  QString work;
  work.reserve(text.size() + 1);
  work.append(text);
  work.append(QLatin1Char(' '));
  QChar* data = work.data();
  const qsizetype n = work.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = data[i].unicode();
    if (u >= 0x80) return std::move(work).toLower();
    if (u >= 'A' && u <= 'Z') data[i] = QChar(char16_t(u + ('a' - 'A')));
  }
  return work;
}

}  // namespace

void ProcessChanMsg(Ctx& c, const QString& sender, const QString& channel, const QString& text) {
  c.Rng.reseed();
  const QString work = LowerWorkingText(text);
  const int slot = FindChan(c.S, channel);
  if (!slot) return;
  ChanRec& chan = *c.S.Slot(slot);
  // Only learning reads the rewritten text, so a channel that does not listen
  // skips the pass.
  if (chan.Listen == 1) {
    const QString rewritten = replaceNicks(work, chan.NickRuns);
    if (learnText(chan.Chain, rewritten) > 0) chan.ChainDirty = true;
  }
  ReplyDecision(c, slot, sender);
}
