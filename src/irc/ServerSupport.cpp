/*
 * Turns the tokens of a 005 line into the limits and mode kinds the class answers from. Each token
 * is split at its first "=" and changes only what it names, so settings add up over several lines
 * and a later token wins.
 */
#include "irc/ServerSupport.h"

void ServerSupport::read(const QStringList& tokens) {
  for (const QString& token : tokens) {
    const qsizetype eq = token.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? token : token.left(eq);
    const QString value = eq < 0 ? QString() : token.mid(eq + 1);
    if (name == QLatin1String("NICKLEN")) {
      bool ok = false;
      const int len = value.toInt(&ok);
      if (ok) m_nickLen = len > 0 ? len : 0;
    } else if (name == QLatin1String("PREFIX")) {
      readPrefix(value);
    } else if (name == QLatin1String("CHANMODES")) {
      // "A,B,C,D": list modes, modes with a parameter always, with one when
      // set, and without one.
      const QStringList kinds = value.split(QLatin1Char(','));
      // The fourth kind is not stored, so three are enough; a shorter value leaves the earlier
      // lists as they were.
      if (kinds.size() < 3) continue;
      m_listModes = kinds[0];
      m_alwaysParam = kinds[1];
      m_setParam = kinds[2];
    } else if (name == QLatin1String("CHANTYPES")) {
      m_chanTypes = value;
    } else if (name == QLatin1String("CASEMAPPING")) {
      m_caseMapping = caseMappingNamed(value);
    } else if (name == QLatin1String("CHANLIMIT")) {
      readChanLimit(value);
    } else if (name == QLatin1String("WHOX")) {
      m_whox = true;
    } else if (name == QLatin1String("-WHOX")) {
      m_whox = false;
    }
  }
}

void ServerSupport::readPrefix(const QString& value) {
  // "(ov)@+": the modes and their marks, highest first; empty for none.
  const qsizetype close = value.indexOf(QLatin1Char(')'));
  if (value.isEmpty()) {
    m_prefixModes.clear();
    m_prefixMarks.clear();
  } else if (value.startsWith(QLatin1Char('(')) && close > 0 && value.size() - close - 1 == close - 1) {
    // Modes and marks pair by position, so their counts must match: "(ov)@+" has close at 3, and 6
    // - 3 - 1 = 2 marks for 2 modes.
    m_prefixModes = value.mid(1, close - 1);
    m_prefixMarks = value.mid(close + 1);
  }
}

void ServerSupport::readChanLimit(const QString& value) {
  // "#&:20,+:" : the kinds sharing a limit, and the limit (none when empty).
  QHash<QChar, int> limits;
  for (const QString& pair : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon <= 0) return;
    // Starts true because an empty number skips toInt and means -1, no limit.
    bool ok = true;
    const QString number = pair.mid(colon + 1);
    const int limit = number.isEmpty() ? -1 : number.toInt(&ok);
    if (!ok || limit < -1) return;
    for (const QChar type : pair.left(colon)) limits.insert(type, limit);
  }
  // Replaced only once every pair has parsed, so one bad pair keeps the old limits whole.
  m_chanLimit = limits;
}

bool ServerSupport::takesParam(QChar ch, bool on) const {
  // With the defaults, "l" takes a parameter when set but none when unset.
  return m_prefixModes.contains(ch) || m_listModes.contains(ch) || m_alwaysParam.contains(ch) ||
         (on && m_setParam.contains(ch));
}
