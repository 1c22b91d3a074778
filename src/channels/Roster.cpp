// Placeholder bodies until rosters land.
#include "channels/Roster.h"

void OwnJoin(Ctx&, const QString&) {}
void MemberJoin(Ctx&, int, const QString&) {}
void OwnPart(Ctx&, int) {}
void MemberPart(Ctx&, int, const QString&) {}
void NamesReply(Ctx&, int, const QString&) {}
int CreateSlot(Ctx&, const QString&) { return 0; }
