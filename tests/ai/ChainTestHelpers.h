#pragma once

#include "ai/Chain.h"
#include "support/Fakes.h"

#include <QString>

#include <initializer_list>

// "word:succ,succ" for every entry, in table order.
QString SuccessorDump(const Chain& chain);

// The table a chain file may give: entries appended as they come, repeats
// and all.
void Push(Chain& chain, const QString& word, std::initializer_list<qint32> links);

// A new slot for channel name that listens, has its own AI and always
// answers; returns the slot.
int NewListeningSlot(World& w, const QString& name);
