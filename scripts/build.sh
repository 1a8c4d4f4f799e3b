#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [release|asan|client]
#   release  build/, everything: the client, tests, fuzz replays, benchmarks
#   asan     build-asan/, the same but the benchmarks, with the sanitizers
#   client   the client program alone; in build/, which a first configure
#            here sets up without tests, and which `release` then completes
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
target=()
case "$kind" in
  release) dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TESTS=ON) ;;
  asan)    dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF -DORVEX_TESTS=ON) ;;
  client)  dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TESTS=OFF); target=(--target orvexfe) ;;
  *) echo "build.sh: unknown build kind '$kind'" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
elif [ "$kind" != client ] && ! grep -qx 'ORVEX_TESTS:BOOL=ON' "$dir/CMakeCache.txt"; then
  # A tree the client build set up: the tests join it.
  cmake -S . -B "$dir" "${args[@]}" >/dev/null
fi
# One compile per core: a compile waits on nothing, and two taking turns on a
# core took a tenth (sanitizer tree) to a fifth (optimised tree) longer than
# one after the other. A target's sources compile as one batch: the client's
# library and its tests take up to 5 GB each in the sanitizer tree, every
# other batch at most 2, so no more compiles at once than the free memory
# holds at 2.5 GB each.
jobs=$(nproc)
by_memory=$(awk '/^MemAvailable:/ { n = int($2 / 2621440); print (n > 0 ? n : 1) }' /proc/meminfo)
if [ -n "$by_memory" ] && [ "$by_memory" -lt "$jobs" ]; then
  jobs=$by_memory
fi
cmake --build "$dir" -j "$jobs" "${target[@]}"
