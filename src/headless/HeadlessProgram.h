#pragma once

#include "app/ProgramParts.h"
#include "channels/FileChooser.h"
#include "headless/HeadlessFrontEnd.h"

// No dialog can open without a window: every choice is a cancel.
class NoDialogFileChooser : public FileChooser {
 public:
  std::optional<QString> chooseOpen(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> chooseSave(const QString&, const QString&) override { return std::nullopt; }
};

// The running program without a window: the real seams, the program object
// on them, and standard output and input in place of the panes and the
// command line.
class HeadlessProgram {
 public:
  explicit HeadlessProgram(const DataFolders& folders = DataFolders::standard());

  App& app() { return m_parts.app; }
  HeadlessFrontEnd& frontEnd() { return m_front; }

 private:
  NoDialogFileChooser m_files;
  ProgramParts m_parts;
  HeadlessFrontEnd m_front;
};

struct RunOptions;

// main() for --headless, once the command line has been read: runs until
// the program ends and returns its exit status.
int runHeadless(int argc, char** argv, const RunOptions& options);

// What main() does with the command line before any window system is
// touched: prints the help, the version or what is wrong with it. Returns
// the exit status when the program is to end now.
std::optional<int> handleCommandLine(int argc, char** argv, RunOptions* options);
