#!/usr/bin/env bash
# Set-up, build and run every test.
#
# Arguments go to ctest for the main build. Without arguments (a full run, as
# CI does it) two more passes follow: the suite built with the address and
# undefined-behaviour sanitizers (in build-asan/, the soak test left out), and
# the fuzzers for a short budget each (in build-fuzz/, clang only).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
(cd "${ZIBBET_BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)" "$@")
[ $# -eq 0 ] || exit 0
scripts/check-extra.sh
