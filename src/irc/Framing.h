#pragma once

#include <QByteArrayView>
#include <QString>

// A copy of text without any CR or LF.
QString StripCrLf(const QString& text);

// One received line as text: UTF-8 when it is valid UTF-8, otherwise
// ISO-8859-1, so that no byte is lost.
QString DecodeLine(QByteArrayView bytes);
