#pragma once

#include <QString>

// The number a text begins with: leading blanks skipped, then a sign, digits,
// a decimal point and an exponent, up to the first character that cannot
// continue the number. A text that begins with no number gives 0; ok (when
// given) tells whether a number was found.
double leadingNumber(const QString& text, bool* ok = nullptr);

// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value);

// The decimal text of a number, with no blank in front.
QString numStr(long long value);
