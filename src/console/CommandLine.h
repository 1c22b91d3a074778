#pragma once

#include <QString>

struct Ctx;

// Enter in the command line with text in it; the window empties the box
// afterwards whatever happened.
void txtCmd_Enter(Ctx& c, const QString& text);
