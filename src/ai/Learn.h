#pragma once

#include <QStringView>

class Chain;

// Cuts a rewritten channel message into words and records every succession in
// chain, from the sentence marker "." for the first word of the message and of
// every sentence. Returns the number of words learned.
qint64 learnText(Chain& chain, QStringView text);
