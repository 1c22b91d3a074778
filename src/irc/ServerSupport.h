#pragma once

#include "irc/CaseMapping.h"

#include <QHash>
#include <QString>
#include <QStringList>

// What a server says of itself in its 005 lines, read in one place: the
// protocol's defaults until it says otherwise, and those again for each new
// registration. Everyone who needs a limit, a mode's kind or how names
// compare asks here.
class ServerSupport {
 public:
  // The protocol's defaults.
  void reset() { *this = ServerSupport(); }
  // One 005 line's parameters ("NICKLEN=9", "PREFIX=(ov)@+", ...); words it
  // does not know, and values it cannot read, are passed over.
  void read(const QStringList& tokens);

  // The longest nick the server takes; 0 while it has not said.
  int nickLen() const { return m_nickLen; }
  // The modes that mark members and their marks, highest rank first.
  const QString& prefixModes() const { return m_prefixModes; }
  const QString& prefixMarks() const { return m_prefixMarks; }
  // CHANMODES: list modes, those with a parameter always, and those with
  // one only when set.
  const QString& listModes() const { return m_listModes; }
  const QString& alwaysParamModes() const { return m_alwaysParam; }
  const QString& setParamModes() const { return m_setParam; }
  // Whether mode ch (being set when on) takes the next parameter.
  bool takesParam(QChar ch, bool on) const;
  // The marks a channel name starts with.
  const QString& chanTypes() const { return m_chanTypes; }
  bool isChannel(const QString& name) const { return !name.isEmpty() && m_chanTypes.contains(name.front()); }
  CaseMapping caseMapping() const { return m_caseMapping; }
  QString fold(const QString& text) const { return ircFold(text, m_caseMapping); }
  // How many channels of a kind (by its first mark) we may be in; -1 when
  // the server sets no limit.
  int chanLimit(QChar type) const { return m_chanLimit.value(type, -1); }
  // WHO takes the fields it should answer with ("WHO nick %tna,123").
  bool whox() const { return m_whox; }

 private:
  void readPrefix(const QString& value);
  void readChanLimit(const QString& value);

  int m_nickLen = 0;
  QString m_prefixModes = QStringLiteral("ov");
  QString m_prefixMarks = QStringLiteral("@+");
  QString m_listModes = QStringLiteral("beI");
  QString m_alwaysParam = QStringLiteral("k");
  QString m_setParam = QStringLiteral("l");
  QString m_chanTypes = QStringLiteral("#&");
  CaseMapping m_caseMapping = CaseMapping::Rfc1459;
  QHash<QChar, int> m_chanLimit;
  bool m_whox = false;
};
