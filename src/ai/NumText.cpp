/*
 * Copies the numeric prefix of a text into an ASCII buffer for strtod to convert, and wraps
 * library calls for rounding and formatting.
 */
#include "ai/NumText.h"

#include <cmath>
#include <cstdlib>
#include <string>

double leadingNumber(const QString& text, bool* ok) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] == QLatin1Char(' ')) ++i;
  std::string num;
  auto isDigit = [&](qsizetype at) { return at < n && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); };
  if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) num += char(text[i++].unicode());
  // A digit on either side of the point counts: ".5" is a number, "-." is not.
  bool digits = false;
  while (isDigit(i)) {
    num += char(text[i++].unicode());
    digits = true;
  }
  if (i < n && text[i] == QLatin1Char('.')) {
    num += '.';
    ++i;
    while (isDigit(i)) {
      num += char(text[i++].unicode());
      digits = true;
    }
  }
  if (digits && i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
    qsizetype j = i + 1;
    // Joined to num only if a digit follows, so "2e+" still reads as 2.
    std::string exp = "e";
    if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) exp += char(text[j++].unicode());
    if (isDigit(j)) {
      while (isDigit(j)) exp += char(text[j++].unicode());
      num += exp;
    }
  }
  if (ok) *ok = digits;
  if (!digits) return 0.0;
  return std::strtod(num.c_str(), nullptr);
}

// Follows the current rounding mode; under the default one, 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double value) { return std::nearbyint(value); }

QString numStr(long long value) { return QString::number(value); }
