#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// What the receive side keeps between arrivals.
struct RecvState {
  // Received bytes not yet cut into lines. Bytes, not text: every line is
  // decoded on its own.
  QByteArray RecvBuf;
  // Set while the rest of an over-long line is being skipped.
  bool SkippingLongLine = false;
  qint64 DroppedLongLines = 0;
};

// A line of more than this many bytes before its LF is dropped whole, whether
// it arrives complete or grows past it unfinished.
constexpr qsizetype MaxLineBytes = 64 * 1024;

// Data arrival: appends what the connection received to RecvBuf, leaving out
// every line longer than MaxLineBytes (each counted and told through
// report, with the text for the server pane).
void TCP_DataArrival(RecvState& s, const QByteArray& data, const std::function<void(const QString&)>& report);

// Takes every complete line (up to the last LF) out of buf and hands each to
// each, without its CR and LF characters, in order. Text after the last LF
// stays in buf.
void TakeCompleteLines(QByteArray& buf, const std::function<void(QByteArrayView)>& each);

// A copy of text without any CR or LF.
QString StripCrLf(const QString& text);

// One received line as text: UTF-8 when it is valid UTF-8, otherwise
// ISO-8859-1, so that no byte is lost.
QString DecodeLine(QByteArrayView bytes);
