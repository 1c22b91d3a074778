#pragma once

#include "app/ProgramParts.h"
#include "ui/MainWindow.h"
#include "ui/QtFileChooser.h"

// The running program: the real seams, the program object on them and the
// main window, made once in main() and wired together here.
class Program {
 public:
  explicit Program(const DataFolders& folders = DataFolders::standard());

  App& app() { return m_parts.app; }
  MainWindow& window() { return m_window; }
  SendQueue& queue() { return m_parts.queue; }

 private:
  QtFileChooser m_files;
  ProgramParts m_parts;
  MainWindow m_window;
};
