#pragma once

#include <QString>
#include <QStringView>

class Chain;
class Random;

// What the bot looks at in a channel message before it learns or answers.
// Pure functions of their input, cheap enough to run on every line.

// Whether a lower-cased working text names nick (lower-cased): a whole run of
// nick characters equal to it. A longer run that starts with it does not.
bool namesNick(QStringView work, QStringView lowerNick);

// Whether a lower-cased working text holds a URL: a word with "scheme://"
// in it, or one that starts with "www.".
bool holdsUrl(QStringView work);

// Whether text starts as a command to a bot: "!", ".", "@" or "~" followed
// by a letter.
bool startsWithCommandPrefix(QStringView text);

// Whether text is a CTCP request other than ACTION.
bool isCtcpRequest(QStringView text);

// Whether a reply may not go out as it is: it would read as a command to a
// bot, or to a client ("/").
bool replyRefused(QStringView sentence);

// A start word drawn from the words of a lower-cased working text that the
// chain can walk from, each weighted by 1 / its number of links so rarer
// words come first; the empty text, without a draw, when there is none.
QString topicStartWord(const Chain& chain, QStringView work, Random& rng);
