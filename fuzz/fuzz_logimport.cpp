// Arbitrary bytes as a chat log: every line parsed as each client's log,
// the format judged from the head, and the log learned into a chain, read in
// pieces and with a line cap that the input's first two bytes pick. Where
// the pieces are cut changes nothing an import does, and what it learns is a
// sound chain.
#include "FuzzSupport.h"

#include "ai/Chain.h"
#include "ai/LogImport.h"

#include <cstdlib>

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// What parseLogLine gives back is nothing or a part of the line.
bool Within(QStringView part, QStringView line) {
  return part.isNull() || (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
}

bool SameChain(const Chain& a, const Chain& b) {
  if (a.wordCount() != b.wordCount() || a.linkCount() != b.linkCount()) return false;
  for (qint32 p = 1; p <= a.wordCount(); ++p)
    if (a.wordAt(p) != b.wordAt(p) || a.links(p) != b.links(p)) return false;
  return true;
}

// Every word is found where it stands (learning holds each once), has no
// blank or line end in it, and every link names a word.
void CheckSound(const Chain& chain) {
  for (qint32 p = 1; p <= chain.wordCount(); ++p) {
    const QStringView word = chain.wordAt(p);
    Check(chain.find(word) == p);
    Check(!word.contains(QLatin1Char('\n')) && !word.contains(QLatin1Char(' ')));
    for (const qint32 l : chain.links(p)) Check(l >= 1 && l <= chain.wordCount());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  FuzzInput in(data, size);
  LogReading cut;
  cut.pieceBytes = 1 + in.Byte() % 64;
  const uint8_t cap = in.Byte();
  cut.maxLineBytes = cap & 0x80 ? cap & 0x7f : MaxLogLineBytes;
  LogReading whole = cut;
  whole.pieceBytes = LogReading().pieceBytes;
  size_t n = 0;
  const uint8_t* rest = in.Take(size, &n);
  const QByteArray bytes(reinterpret_cast<const char*>(rest), qsizetype(n));

  const QString text = QString::fromUtf8(bytes);
  QStringList sample;
  for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    for (const LogFormat f : {LogFormat::Plain, LogFormat::HexChat, LogFormat::Irssi, LogFormat::WeeChat}) {
      const LogLine l = parseLogLine(f, line);
      Check(Within(l.nick, line) && Within(l.text, line) && Within(l.extra, line));
      // A member said it: the nick is there, save in plain text.
      if (l.kind == LogLine::Kind::Said && f != LogFormat::Plain) Check(!l.nick.isEmpty());
    }
    if (sample.size() < 200) sample.append(line.toString());
  }
  detectLogFormat(sample);

  Chain small, big;
  const LogImporter::Result a = LogImporter(QStringLiteral("zibbet"), cut).importBytes(small, bytes, "#fuzz.log");
  const LogImporter::Result b = LogImporter(QStringLiteral("zibbet"), whole).importBytes(big, bytes, "#fuzz.log");
  Check(a.ok == b.ok && a.cancelled == b.cancelled && a.why == b.why);
  Check(a.lines == b.lines && a.words == b.words && a.skipped == b.skipped && a.longLines == b.longLines);
  Check(a.notes == b.notes && a.formats == b.formats && a.firstName == b.firstName);
  Check(SameChain(small, big));
  CheckSound(small);
  Check(a.ok ? a.formats.size() == 1 && a.notes.size() == (a.longLines > 0 ? 1 : 0) : small.isEmpty());
  return 0;
}
