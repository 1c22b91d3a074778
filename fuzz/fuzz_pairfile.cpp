// Arbitrary bytes as the pair file beside a chain: read for that chain, and
// when it is taken, walked, written and read back the same.
#include "FuzzSupport.h"

#include "ai/Learn.h"
#include "ai/PairFormat.h"
#include "ai/Sentence.h"
#include "support/ScriptedRandom.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  static QTemporaryDir dir;
  static Chain chain;
  if (chain.isEmpty()) {
    for (const char* line : {"goats eat grass. ", "sheep eat ", "goats sleep. goats eat hay "}) {
      learnText(chain, QString::fromLatin1(line));
    }
  }
  const QString path = dir.filePath(QStringLiteral("input.zbt.pairs"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) std::abort();
  std::optional<Pairs> pairs = readPairFile(in, chain, qint64(1) << 28);
  if (!pairs) return 0;
  // Whatever the file says, a walk names only the chain's words.
  ScriptedRandom rng;
  for (int i = 0; i < 8; ++i) {
    rng.Script({double(i) / 8, 0.5, 0.9, 0.1});
    const qint32 topic = i < 4 ? 0 : qint32(i % chain.wordCount()) + 1;
    if (!makePairSentence(chain, *pairs, topic, QStringLiteral("bob"), rng) && topic) std::abort();
  }
  // Written again, it reads back as it was.
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  if (!writePairFile(out, chain, *pairs)) std::abort();
  const QString again = dir.filePath(QStringLiteral("again.zbt.pairs"));
  {
    QFile f(again);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(out.data());
  }
  QFile back(again);
  if (!back.open(QIODevice::ReadOnly)) std::abort();
  const std::optional<Pairs> reread = readPairFile(back, chain, qint64(1) << 28);
  if (!reread || reread->pairCount() != pairs->pairCount() || reread->sentenceCount() != pairs->sentenceCount())
    std::abort();
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos)
    for (qint32 k = 0; k < chain.links(pos).size(); ++k)
      if (reread->next(pos, k) != pairs->next(pos, k)) std::abort();
  return 0;
}
