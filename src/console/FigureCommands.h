#pragma once

#include "console/CommandContext.h"

#include <QDateTime>
#include <QString>

// /stats [#channel] and /inspect WORD: a chain's figures as lines of text,
// the same wherever the command came from. They read the chain only, so
// they need no server.
void statsCommand(const CommandContext& ctx, const QString& rest, const QDateTime& now);
// /inspect [#channel] [word]: a word's links as text; with no word, the slot
// whose inspector the window is to open (returned), or, without a window,
// the chain's figures. Returns 0 when the command answered itself.
int inspectCommand(const CommandContext& ctx, const QString& rest, bool window, const QDateTime& now);
