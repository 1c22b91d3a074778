// Placeholder bodies until the channel panel lands.
#include "channels/Panel.h"

void UpdateChan(Ctx&) {}
void lstChannels_Click(Ctx&, int) {}
void chkListen_Click(Ctx&, int) {}
void chkPart_Click(Ctx&, int) {}
void cmbAI_Click(Ctx&, int) {}
void cmdChange_Click(Ctx&, const QString&) {}
void cmdAdd_Click(Ctx&, const QString&) {}
std::optional<int> ParsePercent(const QString&) { return std::nullopt; }
