#pragma once

#include <QString>

#include <optional>

struct Ctx;

// Shows slot CurChan in the channel panel.
void UpdateChan(Ctx& c);

// Handlers of the channel panel. Clicks that would act on a slot that does not
// exist are ignored.
void lstChannels_Click(Ctx& c, int pos);
void chkListen_Click(Ctx& c, int value);
void chkPart_Click(Ctx& c, int value);
void cmbAI_Click(Ctx& c, int pos);
void cmdChange_Click(Ctx& c, const QString& percentText);
void cmdAdd_Click(Ctx& c, const QString& channelText);

// The reply percentage a text gives, or nothing when its number lies outside
// the 16-bit range (the click is then ignored).
std::optional<int> ParsePercent(const QString& text);
