// Placeholder bodies until chain files land.
#include "channels/ChainFiles.h"

void cmdSave_Click(Ctx&) {}
void cmdLoad_Click(Ctx&) {}
bool SaveChain(Ctx&, int, const QString&, QString*) { return false; }
bool LoadChain(Ctx&, const QString&, QString*) { return false; }
void SaveRecoveryCopies(Ctx&) {}
