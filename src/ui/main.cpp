#include "app/ImportCommand.h"
#include "app/RunOptions.h"
#include "headless/HeadlessProgram.h"
#include "ui/Logo.h"
#include "ui/Program.h"

#include <QApplication>
#include <QList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

const char NoDisplay[] =
    "zibbet: no display found; Zibbet needs a graphical desktop (set DISPLAY or WAYLAND_DISPLAY) or run `zibbet "
    "--headless`.\n";
const char DisplayFailed[] =
    "zibbet: cannot open the display; Zibbet needs a graphical desktop (check DISPLAY or WAYLAND_DISPLAY) or run "
    "`zibbet --headless`.\n";

// While the window system is being opened, Qt's platform messages are held
// back: when it fails they would bury the one line that says why (and Qt
// would abort), when it works they are passed on as they came.
struct HeldMessage {
  QtMsgType Type;
  // Qt's own literals, which outlive the program.
  const char* File;
  int Line;
  const char* Function;
  const char* Category;
  QString Text;
};
QList<HeldMessage> g_held;

void HoldStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(DisplayFailed, stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  g_held.append({type, context.file, context.line, context.function, context.category, text});
}

bool DisplayNamed(int argc, char** argv) {
  // Qt's -platform option names one as well as the variable does.
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "-platform" || arg == "--platform" || arg.startsWith("-platform=") || arg.startsWith("--platform="))
      return true;
  }
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  // An import needs no display: it runs before any window system is asked for.
  if (const std::optional<int> status = importFromCommandLine(argc, argv)) return *status;
  // Read before any window system is touched: --help, --version and a bad
  // option need no display, and --headless must never open one.
  RunOptions options;
  if (const std::optional<int> status = handleCommandLine(argc, argv, &options)) return *status;
  if (options.headless) return runHeadless(argc, argv, options);
  if (!DisplayNamed(argc, argv)) {
    std::fputs(NoDisplay, stderr);
    return 1;
  }
  const QtMessageHandler previous = qInstallMessageHandler(HoldStartMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  for (const HeldMessage& m : std::as_const(g_held))
    qt_message_output(m.Type, QMessageLogContext(m.File, m.Line, m.Function, m.Category), m.Text);
  g_held.clear();

  QApplication::setApplicationName(QStringLiteral("zibbet"));
  QApplication::setApplicationVersion(QStringLiteral(ZIBBET_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("zibbet"));
  QApplication::setWindowIcon(LogoIcon());
  // The program ends when the main window says so, not when the last window
  // closes: a refused close leaves it open, and the other windows close with it.
  QApplication::setQuitOnLastWindowClosed(false);

  Program program(options.dataDir.isEmpty() ? DataFolders::standard() : DataFolders::under(options.dataDir));
  applyRunOptions(options, program.app().settings());
  QObject::connect(&program.window(), &MainWindow::programEnded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  program.window().show();
  // Offered once the window is up, so that the offer has a window to sit on.
  QTimer::singleShot(0, &program.app(), [&program] { program.app().offerRecoveryCopies(); });
  return app.exec();
}
