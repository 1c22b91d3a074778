#!/usr/bin/env bash
# Set-up, build and run every test.
#
# Arguments go to ctest for the main build. Without arguments (a full run, as
# CI does it) two more passes follow: the suite built with the address and
# undefined-behaviour sanitizers (in build-asan/, the soak test left out), and
# the fuzzers for a short budget each (in build-fuzz/, clang only). The last
# line sums up all passes, or names the one that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/passes.sh
. scripts/passes.sh
scripts/setup.sh
pass_begin main
scripts/build.sh
ctest_pass "${ZIBBET_BUILD_DIR:-build}" tests "$@"
[ $# -eq 0 ] || exit 0
scripts/check-extra.sh
