#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// Whether a character can be part of a nick as the placeholder pass sees it:
// the ASCII nick characters, and every letter or digit beyond ASCII.
bool isNickChar(char32_t ch);

// The placeholder pass over a lower-cased working text that ends in a blank:
// every run of nick characters found in nickRuns becomes "$n", and every "$"
// becomes "$$".
QString replaceNicks(QStringView work, const QSet<QString>& nickRuns);

// "$n" to nick and "$$" to "$".
QString expandNick(const QString& text, const QString& nick);

// Appends expandNick(text, nick) to out.
void appendExpanded(QString& out, QStringView text, QStringView nick);
