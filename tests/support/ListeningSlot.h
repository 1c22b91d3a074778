#pragma once

#include "support/Fakes.h"

#include <QString>

// A new slot for channel name that listens, has its own AI and always
// answers, with listEntry as its entry in the channel and AI lists; returns
// the slot.
int NewListeningSlot(World& w, const QString& name, const QString& listEntry = QString());
