// Teaching a chain from a chat log next to the channel path it stands in for.
//
// The log is an irssi log of about 100 MB made here from Debian's fortunes
// package: every line of every fortune is one message, said by one of 1,000
// members drawn with a fixed seed, with a join now and then. The channel path
// learns the same messages through the whole bot with a 1,000-member roster.
// Both report words/s, so their ratio is the import's speed against the
// channel's; the import also reports MB/s of log.
#include "BenchSupport.h"
#include "ai/Chain.h"
#include "ai/LogImport.h"
#include "ai/Random.h"
#include "app/App.h"
#include "irc/Framing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr qint64 LogBytes = 100 * 1000 * 1000;
constexpr int Members = 1000;
const char* const FortuneDir = "/usr/share/games/fortunes";

QStringList FortuneLines() {
  QStringList lines;
  const QDir dir(QString::fromLatin1(FortuneDir));
  // The fortune sources are the files without an extension.
  for (const QString& name : dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
    if (name.contains(QLatin1Char('.'))) continue;
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QString line = DecodeLine(raw);
      if (line.trimmed().isEmpty() || line == QLatin1String("%")) continue;
      lines.append(line);
    }
  }
  if (lines.isEmpty()) {
    std::fprintf(stderr, "no fortunes in %s (Debian package fortunes)\n", FortuneDir);
    std::exit(1);
  }
  return lines;
}

QString Member(quint32 i) { return QStringLiteral("Member%1").arg(i); }

struct TheLog {
  QByteArray Bytes;         // the log as a file holds it
  QStringList Messages;     // what its members said, in order
  QList<quint32> Speakers;  // who said each
  qint64 Words = 0;         // words learned from it
};

const TheLog& Log() {
  static const TheLog log = [] {
    const QStringList lines = FortuneLines();
    TheLog l;
    std::mt19937 pick(20261222);
    QString text;
    text.reserve(LogBytes + 4096);
    text += QStringLiteral("--- Log opened Tue Dec 22 13:00:00 2026\n");
    for (quint32 m = 0; m < Members; ++m)
      text += QStringLiteral("13:00 -!- %1 [~m@example.org] has joined #zibbet\n").arg(Member(m));
    qint64 n = 0;
    while (text.size() < LogBytes) {
      const QString& said = lines[qsizetype(pick() % quint32(lines.size()))];
      const quint32 who = pick() % Members;
      const char mark = who % 10 == 0 ? '@' : who % 10 == 1 ? '+' : ' ';
      text += QStringLiteral("%1:%2 <%3%4> ")
                  .arg(n / 60 % 24, 2, 10, QLatin1Char('0'))
                  .arg(n % 60, 2, 10, QLatin1Char('0'))
                  .arg(QLatin1Char(mark))
                  .arg(Member(who));
      text += said;
      text += QLatin1Char('\n');
      l.Messages.append(said);
      l.Speakers.append(who);
      ++n;
    }
    l.Bytes = text.toUtf8();
    Chain probe;
    l.Words = LogImporter().importBytes(probe, l.Bytes, QStringLiteral("#zibbet.log")).words;
    return l;
  }();
  return log;
}

void Report(benchmark::State& state, qint64 bytes, qint64 words) {
  const double runs = double(state.iterations());
  state.counters["MB/s"] = benchmark::Counter(double(bytes) * runs / 1e6, benchmark::Counter::kIsRate);
  state.counters["words/s"] = benchmark::Counter(double(words) * runs, benchmark::Counter::kIsRate);
}

// The log's bytes in memory: the work without the file system.
void BM_ImportBytes(benchmark::State& state) {
  const TheLog& log = Log();
  for (auto _ : state) {
    Chain chain;
    const LogImporter::Result r = LogImporter().importBytes(chain, log.Bytes, QStringLiteral("#zibbet.log"));
    benchmark::DoNotOptimize(r.words);
  }
  Report(state, log.Bytes.size(), log.Words);
}

// The same log from a file: reading and decoding as well.
void BM_ImportFile(benchmark::State& state) {
  const TheLog& log = Log();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("#zibbet.log"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(log.Bytes) != log.Bytes.size()) {
      state.SkipWithError("cannot write the log");
      return;
    }
  }
  for (auto _ : state) {
    Chain chain;
    const LogImporter::Result r = LogImporter().importFiles(chain, {path});
    benchmark::DoNotOptimize(r.words);
  }
  Report(state, log.Bytes.size(), log.Words);
}

// The same messages said in a channel of the same 1,000 members.
void BM_ChannelPath(benchmark::State& state) {
  const TheLog& log = Log();
  QList<QString> senders;
  for (quint32 m = 0; m < Members; ++m) senders.append(Member(m));
  const QString channel = QStringLiteral("#zibbet");
  for (auto _ : state) {
    state.PauseTiming();
    auto tcp = std::make_unique<CountingConnection>();
    auto rng = std::make_unique<ClockRandom>();
    auto files = std::make_unique<NullFiles>();
    auto z = std::make_unique<App>(*tcp, *rng, *files);
    z->session().setNick(QStringLiteral("zibbet"));
    const int slot = z->channels().createSlot(QString());
    Channel& chan = *z->channels().slot(slot);
    chan.name = channel;
    chan.listening = true;
    chan.aiSource = chan.name;
    chan.percent = 0;
    for (quint32 m = 0; m < Members; ++m)
      chan.addPerson((m % 10 == 0 ? QStringLiteral("@") : m % 10 == 1 ? QStringLiteral("+") : QString()) + Member(m));
    state.ResumeTiming();
    for (qsizetype i = 0; i < log.Messages.size(); ++i)
      z->bot().channelMessage(senders[log.Speakers[i]], channel, log.Messages[i]);
    state.PauseTiming();
    z.reset();
    state.ResumeTiming();
  }
  Report(state, log.Bytes.size(), log.Words);
}

}  // namespace

BENCHMARK(BM_ChannelPath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFile)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
