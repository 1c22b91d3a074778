#include "ChainTestHelpers.h"

#include <QStringList>

QString SuccessorDump(const ChainRec& chain) {
  QStringList out;
  for (const WordRec& w : chain.Words) {
    QStringList succ;
    for (const qint32 link : w.Links) succ.append(chain.Words[size_t(link) - 1].Word);
    out.append(w.Word + QLatin1Char(':') + succ.join(QLatin1Char(',')));
  }
  return out.join(QStringLiteral("; "));
}

void Push(ChainRec& chain, const QString& word, std::initializer_list<qint32> links) {
  WordRec w;
  w.Word = word;
  for (const qint32 l : links) w.Links.push_back(l);
  chain.Words.push_back(std::move(w));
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
