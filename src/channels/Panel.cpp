#include "channels/Panel.h"

#include "ai/NumText.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/Panes.h"
#include "core/View.h"
#include "irc/IrcCommand.h"

namespace {

// The percentage as the box shows it: a blank before a number that is not
// negative, which reading it back skips.
QString PercentText(int percent) { return (percent >= 0 ? QStringLiteral(" ") : QString()) + numStr(percent); }

}  // namespace

void UpdateChan(Ctx& c) {
  // Before the first channel and after a disconnect there is nothing to show;
  // the panel keeps what it shows.
  const ChanRec* chan = c.S.Current();
  if (!chan) return;
  c.Ui.SetListen(chan->Listen);
  c.Ui.SetParticipate(chan->Participate);
  c.Ui.SetLog(chan->Log);
  c.Ui.SetPercentText(PercentText(chan->Percent));
  c.Ui.ListClear(ListId::People);
  for (const QString& entry : chan->People) c.Ui.ListAppend(ListId::People, entry);
  const int aiPos = chan->AI - 1;
  c.Ui.SetAiSelection(aiPos >= 0 && aiPos < c.Ui.ListCount(ListId::AI) ? aiPos : -1);
}

void lstChannels_Click(Ctx& c, int pos) {
  if (pos < 0 || !c.S.Slot(pos + 1)) return;
  c.S.CurChan = pos + 1;
  UpdateChan(c);
}

void chkListen_Click(Ctx& c, int value) {
  if (ChanRec* chan = c.S.Current()) chan->Listen = value;
}

void chkPart_Click(Ctx& c, int value) {
  if (ChanRec* chan = c.S.Current()) chan->Participate = value;
}

void cmbAI_Click(Ctx& c, int pos) {
  ChanRec* chan = c.S.Current();
  if (!chan || pos < 0 || !c.S.Slot(pos + 1)) return;
  chan->AI = pos + 1;
}

void cmdChange_Click(Ctx& c, const QString& percentText) {
  ChanRec* chan = c.S.Current();
  if (!chan) return;
  if (const std::optional<int> percent = ParsePercent(percentText)) chan->Percent = *percent;
}

void cmdAdd_Click(Ctx& c, const QString& channelText) {
  // As typed (the server judges the name), but never more than one line.
  SendMessage(c, IrcCommand::join(channelText));
}

std::optional<int> ParsePercent(const QString& text) {
  const double value = roundHalfEven(leadingNumber(text));
  if (!(value >= -32768.0 && value <= 32767.0)) return std::nullopt;
  return int(value);
}
