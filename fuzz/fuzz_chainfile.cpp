// Arbitrary bytes as a chain file: loaded into a slot, and when it loads,
// saved again and the saved file loaded once more.
#include "FuzzSupport.h"

#include "channels/ChainFiles.h"
#include "channels/ChannelTable.h"
#include "support/Fakes.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("input.zbt"));
  const QString again = dir.filePath(QStringLiteral("again.zbt"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  UseTemporaryDataFolder();
  FakeConnection tcp;
  ScriptedRandom rng;
  FakeFileChooser files;
  App z(tcp, rng, files, DataFolders::under(dir.path()));
  ChainFiles& chains = z.chainFiles();
  if (!chains.loadChain(path)) return 0;
  // What was loaded can be written and read back.
  const int slot = z.channels().count();
  if (chains.saveChain(slot, again) && !chains.loadChain(again)) std::abort();
  return 0;
}
