#pragma once

#include <QString>

struct Ctx;

// The server reports that we joined a channel.
void OwnJoin(Ctx& c, const QString& channel);
void MemberJoin(Ctx& c, int slot, const QString& nick);
// We left the channel of slot (our own PART, or a KICK of ourselves).
void OwnPart(Ctx& c, int slot);
void MemberPart(Ctx& c, int slot, const QString& nick);
// A names reply (353) for the channel of slot.
void NamesReply(Ctx& c, int slot, const QString& names);

// Creates a slot for a new channel (our own JOIN or a loaded chain file) and
// gives it its entry in the channel list and the AI list at position slot - 1,
// replacing entries left behind by an earlier slot of that number. Returns the
// new slot number.
int CreateSlot(Ctx& c, const QString& listEntry);
