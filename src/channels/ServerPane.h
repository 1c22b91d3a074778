#pragma once

#include <QObject>
#include <QString>

// The server pane's text as the core writes it; the window (or a test's
// recorder) appends every piece as it comes.
class ServerPane : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Appends line and a line end.
  void add(const QString& line) { emit appended(line + QStringLiteral("\r\n")); }
  // Appends text as it is; it may end in the middle of a line.
  void addText(const QString& text) { emit appended(text); }

 signals:
  void appended(const QString& text);
};
