#pragma once

#include <QList>
#include <QStringView>

class Chain;
class Pairs;

// Cuts a rewritten channel message into words and records every succession in
// chain, from the sentence marker "." for the first word of the message and of
// every sentence. Returns the number of words learned. With pairs, what came
// after every two words and the hash of every sentence go there as well.
qint64 learnText(Chain& chain, QStringView text, Pairs* pairs = nullptr);

// The hashes (lineHashOf) of the sentences learnText would learn from text,
// without learning them.
QList<quint64> sentenceHashes(QStringView text);
