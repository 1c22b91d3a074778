// Placeholder bodies until the chain model lands.
#include "ai/Chain.h"

void AddLink(ChainRec&, const QString&, const QString&) {}
QString NextWord(const ChainRec&, const QString&, Random&) { return QString(); }
std::optional<QString> MakeSentence(const ChainRec&, const QString&, const QString&, bool, Random&) {
  return std::nullopt;
}
