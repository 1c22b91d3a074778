// Built on the model library alone. With ZIBBET_REACH_UP it also includes a
// header of a higher layer, which must not be found: the model's users see
// its own folder and nothing more.
#include "ai/Chain.h"

#ifdef ZIBBET_REACH_UP
#include "irc/Connection.h"
#endif

int main() {
  Chain chain;
  chain.addLink(QStringLiteral("a"), QStringLiteral("b"));
  return chain.wordCount() == 2 ? 0 : 1;
}
