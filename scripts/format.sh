#!/usr/bin/env bash
# Formats every tracked C and C++ source with the repository's .clang-format.
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; fails and names each file
#                              whose formatting differs
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/.."

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

clang_format="${CLANG_FORMAT:-clang-format-16}"
if ! command -v "$clang_format" >/dev/null; then
  echo "format: $clang_format not found (scripts/setup.sh installs it)" >&2
  exit 2
fi

# A broken .clang-format stops here rather than passing every file.
"$clang_format" --style=file --dump-config >/dev/null

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
[ ${#files[@]} -eq 0 ] && exit 0

if [ "$check" = 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$clang_format" -i --style=file
  exit 0
fi

# clang-format reports "<file>:<line>:<col>: error: code should be clang-formatted"
# for every difference. Batches run in parallel; each collects its report
# first and then writes the names in one piece, so reports do not interleave.
mapfile -t differ < <(printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" sh -c '
  report=$("$0" --style=file --dry-run -Werror "$@" 2>&1 |
    sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
  [ -z "$report" ] || printf "%s\n" "$report"' "$clang_format" | sort -u)
if [ ${#differ[@]} -ne 0 ]; then
  echo "format: these files differ from the house style (run scripts/format.sh):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
