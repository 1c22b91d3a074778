#pragma once

#include <QString>

class Chain;
struct Ctx;

// The last step of a channel message: the roll, and a reply to sender in slot
// when the roll wins and the channel participates.
void ReplyDecision(Ctx& c, int slot, const QString& sender);

// The UTF-8 bytes of text a "PRIVMSG target :text" line can carry for the
// send queue to pass it on whole, as one message.
qsizetype PrivmsgTextBudget(const QString& target);

// Builds a sentence from start in chain, logs it in slot's log and sends it to
// slot's channel, within one message; a start word without successor only tells the operator.
void MakeReply(Ctx& c, const Chain& chain, const QString& start, const QString& nick, int slot);
