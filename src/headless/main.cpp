// The program when it is built without the windows: headless alone.
#include "app/ImportCommand.h"
#include "app/RunOptions.h"
#include "headless/HeadlessProgram.h"

#include <cstdio>

int main(int argc, char** argv) {
  // As in the window's build: an import is a run of its own.
  if (const std::optional<int> status = importFromCommandLine(argc, argv)) return *status;
  RunOptions options;
  if (const std::optional<int> status = handleCommandLine(argc, argv, &options)) return *status;
  if (!options.headless) {
    std::fputs("zibbet: built without the window; run `zibbet --headless`.\n", stderr);
    return 1;
  }
  return runHeadless(argc, argv, options);
}
