#pragma once

struct Ctx;
struct IrcMessage;

// Acts on one received line.
void Dispatch(Ctx& c, const IrcMessage& m);
