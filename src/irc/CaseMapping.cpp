#include "irc/CaseMapping.h"

CaseMapping caseMappingNamed(const QString& value) {
  if (value.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0) return CaseMapping::Ascii;
  if (value.compare(QLatin1String("rfc1459-strict"), Qt::CaseInsensitive) == 0) return CaseMapping::Rfc1459Strict;
  return CaseMapping::Rfc1459;
}

QString ircFold(const QString& text, CaseMapping mapping) {
  QString out = text;
  const bool brackets = mapping != CaseMapping::Ascii;
  const bool tilde = mapping == CaseMapping::Rfc1459;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
      c = QChar(u + ('a' - 'A'));
    else if (brackets && u >= '[' && u <= ']')
      c = QChar(u + ('{' - '['));
    else if (tilde && u == '~')
      c = QLatin1Char('^');
  }
  return out;
}
