#include "app/ConnectFields.h"

#include <QRegularExpression>

#include <cmath>

std::optional<int> parsePort(const QString& text) {
  // A decimal number and nothing else; a fraction is cut off.
  static const QRegularExpression number(QStringLiteral("^\\s*\\+?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
  if (!number.match(text).hasMatch()) return std::nullopt;
  const double value = std::floor(text.trimmed().toDouble());
  if (!(value >= 1.0 && value <= 65535.0)) return std::nullopt;
  return int(value);
}
