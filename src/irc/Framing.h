#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A copy of text without any CR or LF.
QString StripCrLf(const QString& text);

// One received line as text: UTF-8 when it is valid UTF-8, otherwise
// ISO-8859-1, so that no byte is lost. latin1, when given, is told which.
QString DecodeLine(QByteArrayView bytes, bool* latin1 = nullptr);

// The bytes a text taken from a received line stood for on the wire: its
// UTF-8, or its characters' codes when the line was read as ISO-8859-1.
// Two texts that look alike may be two names to the server.
QByteArray WireBytes(const QString& text, bool latin1);
