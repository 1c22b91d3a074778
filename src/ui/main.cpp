#include "ui/Logo.h"
#include "ui/Program.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zibbet"));
  QApplication::setApplicationVersion(QStringLiteral(ZIBBET_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("zibbet"));
  QApplication::setWindowIcon(LogoIcon());
  // The program ends when the main window says so, not when the last window
  // closes: a refused close leaves it open, and the other windows close with it.
  QApplication::setQuitOnLastWindowClosed(false);

  Program program(QCoreApplication::applicationDirPath());
  QObject::connect(&program.window(), &MainWindow::programEnded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  program.window().show();
  return app.exec();
}
