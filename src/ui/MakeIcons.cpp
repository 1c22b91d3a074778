// Writes the logo as the PNG files that get installed for desktops:
//   zibbet_icons <folder>
#include "ui/Logo.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextStream>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    QTextStream(stderr) << "usage: zibbet_icons <folder>\n";
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString path = out.filePath(QStringLiteral("zibbet-%1.png").arg(size));
    if (!LogoPixmap(size, 1.0).save(path, "PNG")) {
      QTextStream(stderr) << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
