#pragma once

#include <QList>
#include <QStringView>

#include <vector>

class Chain;
class Pairs;

// Cuts a rewritten channel message into words and records every succession in
// chain, from the sentence marker "." for the first word of the message and of
// every sentence. Returns the number of words learned. With pairs, what came
// after every two words and the hash of every sentence go there as well.
qint64 learnText(Chain& chain, QStringView text, Pairs* pairs = nullptr);

// The separators (blank or LF) of a lower-cased text, as a pass that reads
// the text anyway finds them, so that learning need not look for them
// again: each one's position times 4, plus WordEndDropped when the word
// before it holds a character learning drops (CR . , ? ! " \x01), plus
// WordEndBeyondAscii when it holds one beyond ASCII.
using WordEnds = std::vector<quint32>;
constexpr quint32 WordEndDropped = 1;
constexpr quint32 WordEndBeyondAscii = 2;
// learnText of text whose separators are ends: the same words, links and
// pairs.
qint64 learnText(Chain& chain, QStringView text, const WordEnds& ends, Pairs* pairs);

// The hashes (lineHashOf) of the sentences learnText would learn from text,
// without learning them.
QList<quint64> sentenceHashes(QStringView text);
