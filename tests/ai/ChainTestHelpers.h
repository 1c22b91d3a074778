#pragma once

#include "ChainDump.h"
#include "ai/Chain.h"
#include "support/Fakes.h"

#include <QString>

#include <initializer_list>

// A new slot for channel name that listens, has its own AI and always
// answers; returns the slot.
int NewListeningSlot(World& w, const QString& name);
