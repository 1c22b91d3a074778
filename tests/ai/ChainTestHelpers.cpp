#include "ChainTestHelpers.h"

#include <QStringList>

QString SuccessorDump(const Chain& chain) {
  QStringList out;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    QStringList succ;
    for (const qint32 link : chain.links(pos)) succ.append(chain.wordAt(link));
    out.append(chain.wordAt(pos) + QLatin1Char(':') + succ.join(QLatin1Char(',')));
  }
  return out.join(QStringLiteral("; "));
}

void Push(Chain& chain, const QString& word, std::initializer_list<qint32> links) {
  const qint32 pos = chain.append(word);
  for (const qint32 l : links) chain.addLink(pos, l);
}

int NewListeningSlot(World& w, const QString& name) {
  const int slot = NewSlot(w.S);
  ChanRec& chan = *w.S.Slot(slot);
  chan.Name = name;
  chan.Listen = 1;
  chan.AI = slot;
  chan.Percent = 100;
  return slot;
}
