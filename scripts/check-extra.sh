#!/usr/bin/env bash
# The passes scripts/test.sh adds to a full run: the suite under the address
# and undefined-behaviour sanitizers, then the fuzzers (when clang++ is
# installed). ZIBBET_SKIP_SANITIZE=1 or ZIBBET_SKIP_FUZZ=1 leave one out.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/passes.sh
. scripts/passes.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
jobs=$(nproc)

if [ "${ZIBBET_SKIP_SANITIZE:-0}" != 1 ]; then
  pass_begin sanitizer
  echo "== sanitizer build (build-asan/)"
  cmake -S . -B build-asan -DZIBBET_SANITIZE=ON -DZIBBET_BENCH=OFF -DZIBBET_WERROR="$werror" >/dev/null
  cmake --build build-asan -j"$jobs"
  ctest_pass build-asan tests -LE soak
fi

if [ "${ZIBBET_SKIP_FUZZ:-0}" != 1 ] && command -v clang++ >/dev/null; then
  pass_begin fuzz
  echo "== fuzzers (build-fuzz/)"
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DZIBBET_FUZZ=ON -DZIBBET_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzzers
  ctest_pass build-fuzz targets -L fuzz
fi
