#include "headless/HeadlessProgram.h"

#include "ai/PrivateFiles.h"
#include "app/RunOptions.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

HeadlessProgram::HeadlessProgram(const DataFolders& folders)
    : m_parts(m_files, folders), m_front(m_parts.app, &LineOutput::toStdout, 0, LineOutput::standardClock()) {
  QObject::connect(&m_parts.quitSignals, &QuitSignals::quitRequested, &m_front, &HeadlessFrontEnd::signalled);
}

std::optional<int> handleCommandLine(int argc, char** argv, RunOptions* options) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  QString error;
  *options = parseRunOptions(args, &error);
  if (!error.isEmpty()) {
    std::fprintf(stderr, "zibbet: %s\n", qPrintable(error));
    return UsageExitStatus;
  }
  if (options->help) {
    std::fputs(qPrintable(runOptionsHelp()), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("zibbet %s\n", ZIBBET_VERSION);
    return 0;
  }
  if (!options->dataDir.isEmpty() && !makePrivateFolder(options->dataDir)) {
    std::fprintf(stderr, "zibbet: --data-dir: cannot make the folder '%s'\n", qPrintable(options->dataDir));
    return 1;
  }
  return std::nullopt;
}

int runHeadless(int argc, char** argv, const RunOptions& options) {
  // A reader of standard output that went away must not kill the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Must come before the program, whose sockets and notifiers need it; declared first, it is also
  // destroyed last.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zibbet"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZIBBET_VERSION));

  HeadlessProgram program(options.dataDir.isEmpty() ? DataFolders::standard() : DataFolders::under(options.dataDir));
  applyRunOptions(options, program.app().settings());
  int status = 0;
  // Queued, so that the exit call runs inside the event loop even if the signal comes during
  // start(); an exit before exec() would have no effect.
  QObject::connect(
      &program.frontEnd(), &HeadlessFrontEnd::finished, &app,
      [&status](int s) {
        status = s;
        QCoreApplication::exit(s);
      },
      Qt::QueuedConnection);
  // Must follow applyRunOptions, because start() connects from the settings.
  program.frontEnd().start();
  app.exec();
  return status;
}
