#pragma once

#include "irc/LineFramer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct Ctx;

// Data arrival: hands what the connection received to the framer, which
// leaves out every line longer than MaxLineBytes (each told in the server
// pane).
void TCP_DataArrival(Ctx& c, const QByteArray& data);

// The 500 ms tick: takes every complete line out of the framer, parses it and
// hands it to the dispatcher, in the order received. An unfinished last line
// waits for a later tick.
void Timer_Timer(Ctx& c);

// A copy of text without any CR or LF.
QString StripCrLf(const QString& text);

// One received line as text: UTF-8 when it is valid UTF-8, otherwise
// ISO-8859-1, so that no byte is lost.
QString DecodeLine(QByteArrayView bytes);
