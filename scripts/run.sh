#!/usr/bin/env bash
# Set-up, build and start Zibbet. Builds the program alone, not the tests and
# benchmarks (scripts/test.sh builds those).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
ZIBBET_BUILD_TARGET=zibbet scripts/build.sh
exec "${ZIBBET_BUILD_DIR:-build}/src/ui/zibbet" "$@"
