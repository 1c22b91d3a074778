// Chain files of about 1 GB read and written, in MB/s.
//
// The file is the chain learned from the corpus (Corpus.h), repeated: every
// copy's words carry a mark of their copy, so that all of them stay distinct,
// and its links point into its own copy. The real link and word-length mix
// stays, only the vocabulary grows. BENCH_CHAIN_MB sets the size (default
// 1024); the file is made in a temporary folder, once per run, or kept at
// BENCH_CHAIN_FILE (made there when missing) for measuring other programs.
#include "Corpus.h"
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

constexpr qint64 CorpusWords = 2000000;

const Chain& LearnedChain() {
  static const Chain chain = [] {
    Chain c;
    const Corpus corpus = MakeCorpus(CorpusWords, std::numeric_limits<qsizetype>::max());
    for (const QString& m : corpus.Messages) learnText(c, replaceNicks((m + QLatin1Char(' ')).toLower(), {}));
    return c;
  }();
  return chain;
}

qint64 TargetBytes() {
  const qint64 mb = qEnvironmentVariableIsSet("BENCH_CHAIN_MB") ? qEnvironmentVariableIntValue("BENCH_CHAIN_MB") : 1024;
  return std::max<qint64>(mb, 1) << 20;
}

// Copy k of the learned chain as the lines of a chain file.
QByteArray CopyLines(const Chain& chain, qint64 k) {
  const QByteArray mark = k ? "~" + QByteArray::number(k, 36) : QByteArray();
  const qint64 offset = k * chain.wordCount();
  QByteArray out;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    out += chain.wordAt(pos).toUtf8();
    out += mark;
    out += ',';
    for (const qint32 link : chain.links(pos)) {
      out += QByteArray::number(offset + link);
      out += ',';
    }
    out += '\n';
  }
  return out;
}

struct BigFile {
  QTemporaryDir Dir;
  QString Path;
  qint64 Size = 0;

  BigFile() {
    Path = qEnvironmentVariable("BENCH_CHAIN_FILE", Dir.filePath(QStringLiteral("big.zbt")));
    QFile f(Path);
    if (f.exists()) {
      Size = f.size();
      return;
    }
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    const Chain& chain = LearnedChain();
    Size = f.write("#bench\n");
    for (qint64 k = 0; Size < TargetBytes(); ++k) Size += f.write(CopyLines(chain, k));
    std::fprintf(stderr, "chain file of %lld bytes\n", Size);
  }
};

const BigFile& TheFile() {
  static const BigFile file;
  return file;
}

QByteArray FileBytes() {
  QFile f(TheFile().Path);
  if (!f.open(QIODevice::ReadOnly)) std::abort();
  return f.readAll();
}

// The big file read once, kept for the writes.
const ChainFile& TheChain() {
  static const ChainFile file = [] {
    QString why;
    std::optional<ChainFile> read = parseChainFile(FileBytes(), &why);
    if (!read) {
      std::fprintf(stderr, "%s\n", qPrintable(why));
      std::abort();
    }
    return std::move(*read);
  }();
  return file;
}

void Report(benchmark::State& state, const ChainFile& file) {
  state.counters["words"] = double(file.chain.wordCount());
  state.counters["links"] = double(file.chain.linkCount());
}

void BM_ReadChainFile(benchmark::State& state) {
  const BigFile& big = TheFile();
  qint64 calls = 0;
  const ChainProgress progress = [&calls](qint64, qint64) { return ++calls > 0; };
  for (auto _ : state) {
    QFile in(big.Path);
    if (!in.open(QIODevice::ReadOnly)) std::abort();
    QString why;
    auto file = std::make_unique<std::optional<ChainFile>>(
        readChainFile(in, std::numeric_limits<qint64>::max(), &why, progress));
    if (!*file) state.SkipWithError(qPrintable(why));
    state.PauseTiming();
    if (*file) Report(state, **file);
    file.reset();
    state.ResumeTiming();
  }
  state.counters["progress calls"] = double(calls) / double(state.iterations());
  state.SetBytesProcessed(big.Size * qint64(state.iterations()));
}

void BM_ParseChainFile(benchmark::State& state) {
  const QByteArray bytes = FileBytes();
  for (auto _ : state) {
    auto file = std::make_unique<std::optional<ChainFile>>(parseChainFile(bytes));
    if (!*file) state.SkipWithError("parse failed");
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes.size() * qint64(state.iterations()));
}

void BM_WriteChainFile(benchmark::State& state) {
  const ChainFile& file = TheChain();
  const QString path = TheFile().Dir.filePath(QStringLiteral("written.zbt"));
  qint64 size = 0;
  for (auto _ : state) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    QString why;
    if (!writeChainFile(out, file.name, file.chain, &why)) state.SkipWithError(qPrintable(why));
    size = out.size();
  }
  QFile::remove(path);
  Report(state, file);
  state.SetBytesProcessed(size * qint64(state.iterations()));
}

void BM_ChainFileBytes(benchmark::State& state) {
  const ChainFile& file = TheChain();
  qint64 size = 0;
  for (auto _ : state) {
    const QByteArray bytes = chainFileBytes(file.name, file.chain);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.constData());
  }
  state.SetBytesProcessed(size * qint64(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ReadChainFile)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseChainFile)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteChainFile)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainFileBytes)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
