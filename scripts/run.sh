#!/usr/bin/env bash
# Set-up, build and start Zibbet.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec "${ZIBBET_BUILD_DIR:-build}/src/ui/zibbet" "$@"
