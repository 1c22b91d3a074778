#pragma once

#include <QString>

struct ChainRec;
struct Ctx;

// The last step of a channel message: the roll, and a reply to sender in slot
// when the roll wins and the channel participates.
void ReplyDecision(Ctx& c, int slot, const QString& sender);

// Builds a sentence from start in chain, logs it in slot's log and sends it to
// slot's channel; a start word without successor only tells the operator.
void MakeReply(Ctx& c, const ChainRec& chain, const QString& start, const QString& nick, int slot);
