#!/usr/bin/env bash
# Configures and builds Zibbet into build/ (or $ZIBBET_BUILD_DIR): everything,
# or only $ZIBBET_BUILD_TARGET when set. Warnings are errors under CI.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZIBBET_BUILD_DIR:-build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
target=()
[ -n "${ZIBBET_BUILD_TARGET:-}" ] && target=(--target "$ZIBBET_BUILD_TARGET")
cmake -S . -B "$dir" -DZIBBET_WERROR="$werror" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${target[@]}"
