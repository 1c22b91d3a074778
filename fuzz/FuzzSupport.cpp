#include "FuzzSupport.h"

#include <QCoreApplication>

void EnsureFuzzApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "zibbet-fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}
