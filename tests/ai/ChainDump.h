#pragma once

// Chain helpers that need the model alone.
#include "ai/Chain.h"

#include <QString>

#include <initializer_list>

// "word:succ,succ" for every entry, in table order.
QString SuccessorDump(const Chain& chain);

// "word=link link" for every entry, in table order: the positions as a file
// holds them.
QString LinkDump(const Chain& chain);

// The table a chain file may give: entries appended as they come, repeats
// and all.
void Push(Chain& chain, const QString& word, std::initializer_list<qint32> links);
