#!/usr/bin/env bash
# The client program's window idle, focused and still, on the CPU renderer
# against the fake admin server, under a private Xvfb of the given size: the
# program's share of a core and its wake-ups per second, in all and per
# thread, with the machine's load before and after.
#
#   bench/client/idle_window.sh [build dir=build] [seconds=30] [size=1280x800] [runs=1]
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
size=${3:-1280x800}
runs=${4:-1}
bin=$build/bin/bench_client_idle
[[ -x $bin ]] || { echo "no $bin: build the target bench_client_idle" >&2; exit 1; }

# Xvfb picks a free display number itself and writes it once it takes clients.
numfile=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${size}x24" 3>"$numfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$numfile"' EXIT
for _ in $(seq 200); do [[ -s $numfile ]] && break; sleep 0.1; done
[[ -s $numfile ]] || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(head -n1 "$numfile")

for run in $(seq "$runs"); do
  echo "run $run, $size, load before: $(cat /proc/loadavg)"
  DISPLAY=$display "$bin" "$seconds" window
  echo "load after: $(cat /proc/loadavg)"
done
