#pragma once

#include <QList>
#include <QString>

struct Ctx;
struct OutgoingMessage;

// Appends text and a line end to the server pane.
void AddServerText(Ctx& c, const QString& text);
// Appends text and a line end to a slot's log, and to the log pane when that
// slot is shown. A slot number that names no slot is ignored.
void AddChanLog(Ctx& c, int slot, const QString& text);

// Sends text to the server, or says in the server pane that there is no
// connection to send it on.
void SendText(Ctx& c, const QString& text);
// The same for a line built by IrcCommand, and for lines that go in one send.
void SendMessage(Ctx& c, const OutgoingMessage& m);
void SendMessages(Ctx& c, const QList<OutgoingMessage>& ms);
