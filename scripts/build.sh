#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [release|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF) ;;
  *) echo "build.sh: unknown build kind '$kind'" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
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
cmake --build "$dir" -j "$jobs"
