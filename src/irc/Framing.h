#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

struct Ctx;

// A line of more than this many bytes before its LF is dropped whole, whether
// it arrives complete or grows past it unfinished.
constexpr qsizetype MaxLineBytes = 64 * 1024;

// Data arrival: appends what the connection received to RecvBuf, leaving out
// every line longer than MaxLineBytes (each counted and told in the server
// pane).
void TCP_DataArrival(Ctx& c, const QByteArray& data);

// The 500 ms tick: cuts every complete line out of RecvBuf, parses it and
// hands it to the dispatcher, in the order received. An unfinished last line
// waits for a later tick.
void Timer_Timer(Ctx& c);

// Takes every complete line (up to the last LF) out of buf and hands each to
// each, without its CR and LF characters, in order. Text after the last LF
// stays in buf.
void TakeCompleteLines(QByteArray& buf, const std::function<void(QByteArrayView)>& each);

// A copy of text without any CR or LF.
QString StripCrLf(const QString& text);

// One received line as text: UTF-8 when it is valid UTF-8, otherwise
// ISO-8859-1, so that no byte is lost.
QString DecodeLine(QByteArrayView bytes);
