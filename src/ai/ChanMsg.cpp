// Placeholder bodies until the word-chain AI lands.
#include "ai/ChanMsg.h"

void ProcessChanMsg(Ctx&, const QString&, const QString&, const QString&) {}
QString ExpandNick(const QString& text, const QString&) { return text; }
