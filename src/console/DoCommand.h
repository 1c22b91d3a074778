#pragma once

#include <QString>

struct ChanRec;
struct Ctx;

// Carries out an operator line that begins with "/". slot is the current slot
// (only its Name is read), or nullptr while CurChan names none. Dropped
// without a trace while not connected.
void DoCommand(Ctx& c, const ChanRec* slot, const QString& line);

// What the server pane says when a command needs a current channel and there
// is none.
QString NotInChannelText();
