#include "irc/Dispatcher.h"

#include "irc/IrcMsg.h"

void Dispatch(Ctx& c, const IrcMsg& m) {
  (void)c;
  (void)m;
}
