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
# A unity batch of the sanitizer tree takes up to 3 GB to compile: no more
# compiles at once than the free memory holds at 2 GB each (ninja's own
# default, cores + 2, when it holds that many).
jobs=$(($(nproc) + 2))
free_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
if [ -n "$free_kb" ] && [ "$((free_kb / 2097152))" -lt "$jobs" ]; then
  jobs=$((free_kb / 2097152 > 0 ? free_kb / 2097152 : 1))
fi
cmake --build "$dir" -j "$jobs"
