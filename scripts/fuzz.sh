#!/usr/bin/env bash
# Fuzzes the libraries: scripts/fuzz.sh [seconds] [target...]
#
# Installs clang-19 and its runtime when missing, configures build-fuzz/ (every
# library compiled with coverage instrumentation, AddressSanitizer and
# UndefinedBehaviorSanitizer; undefined behaviour stops the run), builds the
# libFuzzer programs and runs each target for the given seconds (default 600)
# on a copy of its corpus, then prints per target the executions per second,
# the coverage and any finding with its reproducer file.
#
# With no target every fuzz target runs. Environment:
#   FUZZ_JOBS      targets run at the same time (default 1)
#   FUZZ_MAX_LEN   longest input in bytes (default 1 MiB, so quadratic paths
#                  show up as time-outs)
#   FUZZ_TIMEOUT   seconds one input may take before it counts as a hang
#                  (default 10)
#   BUILD_JOBS     parallel compile jobs (default: the number of processors)
# The exit status is 1 when a target found something, 2 on a usage error.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/.."

seconds=${1:-600}
[ $# -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: seconds must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
jobs=${FUZZ_JOBS:-1}
max_len=${FUZZ_MAX_LEN:-1048576}
timeout=${FUZZ_TIMEOUT:-10}
build_jobs=${BUILD_JOBS:-$(nproc)}

"$here/setup.sh"
if ! command -v clang++-19 >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-19-dev 2>/dev/null | grep -q 'install ok installed'; then
  echo "fuzz.sh: installing clang-19 libclang-rt-19-dev"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends clang-19 libclang-rt-19-dev
fi

dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
    -DORVEX_FUZZ=ON -DORVEX_BENCH=OFF >/dev/null
fi
# Configuring records one file per target under fuzz-targets/ holding its
# corpus folder; run the configure step so new targets are listed.
cmake "$dir" >/dev/null

all=()
for f in "$dir"/fuzz-targets/*; do all+=("$(basename "$f")"); done
targets=()
if [ $# -eq 0 ]; then
  targets=("${all[@]}")
else
  for t in "$@"; do
    t=${t#fuzz_}
    if [ ! -f "$dir/fuzz-targets/$t" ]; then
      echo "fuzz.sh: no fuzz target '$t'; targets: ${all[*]}" >&2
      exit 2
    fi
    targets+=("$t")
  done
fi

cmake --build "$dir" -j "$build_jobs" --target "${targets[@]/#/fuzz_}"

# Stack traces name functions and lines (also in time-out reports).
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
fi

run_target() {
  local t=$1 run="$dir/fuzz-runs/$1"
  rm -rf "$run"
  mkdir -p "$run/artifacts"
  cp -r "$(cat "$dir/fuzz-targets/$t")" "$run/corpus"
  ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/bin/fuzz_$t" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" \
    -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus" >"$run/log" 2>&1 || true
}

echo "fuzz.sh: ${#targets[@]} target(s), ${seconds}s each, $jobs at a time, inputs up to $max_len bytes"
running=0
for t in "${targets[@]}"; do
  echo "fuzz.sh: running $t (log in $dir/fuzz-runs/$t/log)"
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -n 1; }
found=0
printf '\n%-20s %10s %12s %8s %8s %8s  %s\n' target exec/s executions cov ft corpus result
for t in "${targets[@]}"; do
  run="$dir/fuzz-runs/$t"
  log="$run/log"
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  units=$(find "$run/corpus" -type f | wc -l)
  result=ok
  artifact=$(find "$run/artifacts" -type f ! -name 'slow-unit-*' | head -n 1)
  if [ -n "$artifact" ]; then
    why=$(grep -m 1 -E '^(SUMMARY|==[0-9]+== ?ERROR): ' "$log" | sed 's/^==[0-9]*== *//' || true)
    result="$(basename "$artifact" | cut -d- -f1): $artifact${why:+ ($why)}"
    found=1
  elif ! grep -q '^Done [0-9]* runs' "$log"; then
    result="stopped early, see $log"
    found=1
  fi
  printf '%-20s %10s %12s %8s %8s %8s  %s\n' "$t" "$(stat average_exec_per_sec "$log")" \
    "$(stat number_of_executed_units "$log")" "${cov:--}" "${ft:--}" "$units" "$result"
done
exit "$found"
