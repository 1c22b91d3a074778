#pragma once

#include "support/Fakes.h"

#include <QString>

// A new slot for channel name that listens, has its own AI and always
// answers, with listEntry as its entry in the channel and AI lists; returns
// the slot.
int NewListeningSlot(World& w, const QString& name, const QString& listEntry = QString());

// What names slot's chain as an AI: its list entry, or its channel's name
// where the slot was made without an entry; empty for no slot.
QString AiNaming(World& w, int slot);
