#include "app/ImportCommand.h"

#include "ai/ChainFormat.h"
#include "ai/LogImport.h"
#include "ai/PairFormat.h"
#include "ai/PrivateFiles.h"
#include "channels/ChainFiles.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

const char Usage[] = "usage: zibbet --import FILE... --into CHAIN.zbt [--nick OWN]\n";

void Say(FILE* to, const QString& line) {
  const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
  std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
  std::fflush(to);
}

// The bar on a terminal is redrawn in place; into a file or a pipe only a
// few lines go, so a log of the run stays short.
class ProgressBar {
 public:
  explicit ProgressBar(FILE* err) : m_err(err), m_terminal(isatty(fileno(err)) != 0) {}

  void show(qint64 done, qint64 total) {
    // With nothing to read the total is 0, which would divide by zero, so that counts as finished;
    // 50 of 200 bytes gives 25.
    const int percent = total > 0 ? int(qBound(qint64(0), done * 100 / total, qint64(100))) : 100;
    if (percent == m_shown) return;
    if (m_terminal) {
      constexpr int Width = 40;
      const int filled = percent * Width / 100;
      std::fprintf(m_err, "\rImporting [%s%s] %3d%%", QByteArray(filled, '#').constData(),
                   QByteArray(Width - filled, ' ').constData(), percent);
      std::fflush(m_err);
      m_shown = percent;
      m_open = true;
    } else if (percent / 25 > m_shown / 25 || m_shown < 0) {
      // The first call prints whatever its percent: -1 / 25 truncates to 0, so the quarter test
      // alone would miss a start below 25. Later lines need a new quarter: after 10, 24 stays
      // silent and 26 prints.
      std::fprintf(m_err, "Importing: %d%%\n", percent);
      std::fflush(m_err);
      m_shown = percent;
    }
  }
  // Ends the bar's line before anything else is said.
  void end() {
    // Only the terminal bar leaves its line open, so in a file or pipe this adds no blank line.
    if (m_open) std::fputc('\n', m_err);
    m_open = false;
  }

 private:
  FILE* m_err;
  bool m_terminal;
  int m_shown = -1;
  bool m_open = false;
};

}  // namespace

bool wantsImport(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--import") == 0) return true;
  return false;
}

std::optional<int> importFromCommandLine(int argc, char** argv) {
  if (!wantsImport(argc, argv)) return std::nullopt;
  QStringList args;
  for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  return runImport(args, stdout, stderr);
}

namespace {

namespace {

// What the command line asks for.
struct ImportRequest {
  QStringList logs;
  QString into;
  QString nick;
};

// The request, or nothing once a line about what is wrong went to err.
std::optional<ImportRequest> ReadImportArgs(const QStringList& args, FILE* err) {
  ImportRequest r;
  bool inLogs = false;
  const auto wrong = [err](const QString& why) {
    Say(err, why);
    std::fputs(Usage, err);
    return std::nullopt;
  };
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--import")) {
      inLogs = true;
    } else if (a == QLatin1String("--into") || a == QLatin1String("--nick")) {
      if (i + 1 >= args.size()) return wrong(QStringLiteral("zibbet: %1 needs a value").arg(a));
      (a == QLatin1String("--into") ? r.into : r.nick) = args[++i];
      inLogs = false;
    } else if (inLogs) {
      r.logs.append(a);
    } else {
      return wrong(QStringLiteral("zibbet: unknown argument %1").arg(a));
    }
  }
  if (r.logs.isEmpty()) return wrong(QStringLiteral("zibbet: no log to import"));
  if (r.into.isEmpty()) return wrong(QStringLiteral("zibbet: no --into chain file"));
  return r;
}

// The line that says why a log cannot be read, or nothing when all can.
// Asked before any work, so a wrong name costs nothing and is the one line
// the run prints.
QString UnreadableLog(const QStringList& logs) {
  for (const QString& log : logs) {
    const QFileInfo info(log);
    const QString why = !info.exists()       ? QStringLiteral("no such file")
                        : !info.isFile()     ? QStringLiteral("not a regular file")
                        : !info.isReadable() ? QStringLiteral("not readable")
                                             : QString();
    if (!why.isEmpty()) return QStringLiteral("zibbet: cannot read %1: %2").arg(log, why);
  }
  return {};
}

// The chain file the logs go into, as it is (empty and unnamed when there is
// none yet); false, with a line on err, when it is there but cannot be read.
bool ReadTarget(const QString& into, ChainFile* target, bool* existing, FILE* err) {
  *existing = false;
  const QFileInfo intoInfo(into);
  if (!intoInfo.exists()) return true;
  QString why;
  if (!intoInfo.isFile()) {
    why = QStringLiteral("not a regular file");
  } else {
    QFile in(into);
    if (!in.open(QIODevice::ReadOnly)) {
      why = in.errorString();
    } else if (std::optional<ChainFile> read = readChainFile(in, chainMemoryLimit(), &why)) {
      *target = std::move(*read);
      *existing = true;
      // Its pairs go on beside it; a refused pair file is written anew.
      ChainFiles::readPairs(into, *target);
      if (!target->pairsRefused.isEmpty())
        Say(err, QStringLiteral("zibbet: the pair file %1 was refused (%2); it is written anew")
                     .arg(pairFilePath(into), target->pairsRefused));
    }
  }
  if (!*existing) Say(err, QStringLiteral("zibbet: cannot read the chain file %1: %2").arg(into, why));
  return *existing;
}

}  // namespace

int RunImport(const QStringList& args, FILE* out, FILE* err) {
  const std::optional<ImportRequest> request = ReadImportArgs(args, err);
  if (!request) return 2;
  const QStringList& logs = request->logs;
  const QString& into = request->into;
  if (const QString why = UnreadableLog(logs); !why.isEmpty()) {
    Say(err, why);
    return 1;
  }
  ChainFile target;
  bool existing = false;
  if (!ReadTarget(into, &target, &existing, err)) return 1;

  ProgressBar bar(err);
  const LogImporter::Result result = LogImporter(request->nick)
                                         .importFiles(
                                             target.chain, logs,
                                             [&bar](qint64 done, qint64 total) {
                                               bar.show(done, total);
                                               return true;
                                             },
                                             &target.pairs);
  bar.end();
  if (!result.ok) {
    Say(err, QStringLiteral("zibbet: nothing imported, %1 is unchanged: %2").arg(into, result.why));
    return 1;
  }
  if (!existing) target.name = result.firstName;

  for (const QString& note : result.notes) Say(err, QStringLiteral("zibbet: ") + note);

  // Written a piece at a time: a big chain's file is never held whole. The
  // pairs are written first and go in place after the chain, as the
  // program's saves do.
  PrivateSaveFile pairs(pairFilePath(into));
  errno = 0;
  if (!pairs.open(QIODevice::WriteOnly) || !writePairFile(pairs, target.chain, target.pairs) || !pairs.flush()) {
    const QString why = writeFailureText(pairs.error(), pairs.errorString(), errno);
    Say(err, QStringLiteral("zibbet: nothing written, cannot write the pair file %1: %2").arg(pairFilePath(into), why));
    return 1;
  }
  PrivateSaveFile file(into);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly) || !writeChainFile(file, target.name, target.chain) || !file.flush() ||
      !file.commit()) {
    const int savedErrno = errno;
    const QString why = writeFailureText(file.error(), file.errorString(), savedErrno);
    file.cancelWriting();
    Say(err, QStringLiteral("zibbet: cannot write the chain file %1: %2").arg(into, why));
    return 1;
  }
  if (!pairs.commit()) {
    Say(err, QStringLiteral("zibbet: cannot write the pair file %1: %2")
                 .arg(pairFilePath(into), writeFailureText(pairs.error(), pairs.errorString(), errno)));
    return 1;
  }
  Say(out, QStringLiteral("Imported %1 lines (%2 words) from %3 %4 into %5 (\"%6\"): %7 words, %8 links.")
               .arg(result.lines)
               .arg(result.words)
               .arg(logs.size())
               .arg(logs.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"))
               .arg(into, target.name)
               .arg(target.chain.wordCount())
               .arg(target.chain.linkCount()));
  return 0;
}

}  // namespace

int runImport(const QStringList& args, FILE* out, FILE* err) {
  try {
    return RunImport(args, out, err);
  } catch (const std::bad_alloc&) {
    // The import and the chain file's reader say so themselves; this is
    // for what is left, such as the arguments or a chain's file name.
    Say(err, QStringLiteral("zibbet: nothing imported: there was not enough memory"));
    return 1;
  }
}
