// The program when it is built without the windows: headless alone.
#include "app/RunOptions.h"
#include "headless/HeadlessProgram.h"

#include <cstdio>

int main(int argc, char** argv) {
  RunOptions options;
  if (const std::optional<int> status = handleCommandLine(argc, argv, &options)) return *status;
  if (!options.headless) {
    std::fputs("zibbet: built without the window; run `zibbet --headless`.\n", stderr);
    return 1;
  }
  return runHeadless(argc, argv, options);
}
