#pragma once

#include <QString>

struct Ctx;

// A channel message on its way to the word-chain AI: placeholders, learning
// and the reply decision. The texts are not changed.
void ProcessChanMsg(Ctx& c, const QString& sender, const QString& channel, const QString& text);
