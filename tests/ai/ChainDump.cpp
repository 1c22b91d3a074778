/*
 * Turns a chain into one line of text that a test can compare, and builds tables entry by entry.
 * Both dumps walk the positions from 1 to wordCount(); one resolves each link to its word, the
 * other prints the bare position, which tells copies of a word apart.
 */
#include "ChainDump.h"

#include <QStringList>

QString SuccessorDump(const Chain& chain) {
  QStringList out;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    QStringList succ;
    for (const qint32 link : chain.links(pos)) succ.append(chain.wordAt(link).toString());
    out.append(chain.wordAt(pos).toString() + QLatin1Char(':') + succ.join(QLatin1Char(',')));
  }
  return out.join(QStringLiteral("; "));
}

void Push(Chain& chain, const QString& word, std::initializer_list<qint32> links) {
  // Links go to the position just appended, not to the word, so a repeated word keeps separate
  // link lists.
  const qint32 pos = chain.append(word);
  for (const qint32 l : links) chain.addLink(pos, l);
}

QString LinkDump(const Chain& chain) {
  QStringList out;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    QStringList links;
    for (const qint32 link : chain.links(pos)) links.append(QString::number(link));
    out.append(chain.wordAt(pos).toString() + QLatin1Char('=') + links.join(QLatin1Char(' ')));
  }
  return out.join(QStringLiteral("; "));
}
