#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: the optimised
# build, then the AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/.."
"$here/setup.sh"
"$here/format.sh" --check
jobs=$(nproc)

# Twice as many tests as cores at a time, but at most one computing test per
# core: the tests of programs marked WAITS (cmake/Orvex.cmake) take no CPU
# slot and fill the time the others leave idle.
run_tests() {
  local tree="$1"
  shift
  printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}]}]}\n' "$jobs" >"$tree/cpu-slots.json"
  ctest --test-dir "$tree" --output-on-failure --timeout 600 -j "$((2 * jobs))" \
    --resource-spec-file "$PWD/$tree/cpu-slots.json" "$@"
}

"$here/build.sh" release
run_tests build

if [ "${ORVEX_SKIP_ASAN:-0}" != 1 ]; then
  "$here/build.sh" asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests build-asan -LE no-asan
fi
