#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: the optimised
# build, then the AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/.."
"$here/setup.sh"
"$here/format.sh" --check
jobs=$(nproc)

"$here/build.sh" release
ctest --test-dir build --output-on-failure --timeout 600 -j "$jobs"

if [ "${ORVEX_SKIP_ASAN:-0}" != 1 ]; then
  "$here/build.sh" asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --timeout 600 -j "$jobs" -LE no-asan
fi
