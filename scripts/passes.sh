# shellcheck shell=bash
# Sourced by test.sh and check-extra.sh: runs the ctest passes, notes what each
# ran, and on failure names the pass that failed. The first script to source
# it prints one line for all passes at the end.
if [ -z "${ZIBBET_PASS_SUMMARY:-}" ]; then
  ZIBBET_PASS_SUMMARY=$(mktemp)
  export ZIBBET_PASS_SUMMARY
  pass_owner=1
fi
pass_name=""

pass_finish() {
  local rc=$?
  if [ "$rc" -ne 0 ] && [ -n "$pass_name" ]; then
    echo "FAILED: the $pass_name pass (exit status $rc)" >&2
  fi
  if [ -n "${pass_owner:-}" ]; then
    if [ "$rc" -eq 0 ] && [ -s "$ZIBBET_PASS_SUMMARY" ]; then
      echo "All passes passed: $(paste -sd '|' "$ZIBBET_PASS_SUMMARY" | sed 's/|/, /g')"
    fi
    rm -f "$ZIBBET_PASS_SUMMARY"
  fi
  exit "$rc"
}
trap pass_finish EXIT

# The pass that the following steps (configure, build, ctest) belong to.
pass_begin() { pass_name=$1; }

# ctest_pass DIR UNIT [ctest arguments]: runs ctest in DIR for the current
# pass and notes how many it ran, counted in UNIT ("tests", "targets").
ctest_pass() {
  local dir=$1 unit=$2 log count
  shift 2
  log=$(mktemp)
  # With pipefail a failing ctest fails the script, set -e still in force.
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)" "$@") 2>&1 | tee "$log" || {
    local rc=$?
    rm -f "$log"
    return "$rc"
  }
  count=$(sed -n 's/.* tests failed out of \([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
  rm -f "$log"
  echo "$pass_name (${count:-0} $unit)" >>"$ZIBBET_PASS_SUMMARY"
  pass_name=""
}
