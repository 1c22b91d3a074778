/*
 * Picks a mapping by its name, whatever its letter case, and folds text one UTF-16 unit at a time,
 * so length never changes.
 */
#include "irc/CaseMapping.h"

CaseMapping caseMappingNamed(const QString& value) {
  if (value.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0) return CaseMapping::Ascii;
  if (value.compare(QLatin1String("rfc1459-strict"), Qt::CaseInsensitive) == 0) return CaseMapping::Rfc1459Strict;
  return CaseMapping::Rfc1459;
}

QString ircFold(const QString& text, CaseMapping mapping) {
  QString out = text;
  for (QChar& c : out) c = QChar(ircFoldChar(c.unicode(), mapping));
  return out;
}
