#pragma once

struct Ctx;
struct IrcMsg;

// Acts on one received line.
void Dispatch(Ctx& c, const IrcMsg& m);
