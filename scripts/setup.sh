#!/usr/bin/env bash
# Installs the Debian packages orvexfe needs; does nothing slow when they
# are already present.
#   scripts/setup.sh           everything: building, testing, benchmarking and
#                              running (the test command), and the test grammars
#   scripts/setup.sh --client  only building and running the client (the run command)
#   --list (after either)      prints the packages one a line and installs nothing
set -euo pipefail

# One list, split by purpose: the run command installs the client's part,
# the test command all of it.
client_packages=(
  # toolchain (build-essential's C compiler also builds syntax grammars at run time, from git)
  build-essential cmake ninja-build ccache pkg-config lld git
  # libraries the client links, and the shader compiler
  libfmt-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libpng-dev
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fontconfig libutf8proc-dev libicu-dev
  libtree-sitter-dev libre2-dev libtomlplusplus-dev glslc
  # the Vulkan loader and Mesa's drivers
  libvulkan-dev mesa-vulkan-drivers
  # fonts the client embeds or falls back on
  fonts-dejavu-core fonts-dejavu-extra fonts-jetbrains-mono fonts-inter fonts-lohit-deva fonts-symbola
)
test_packages=(
  # test and benchmark frameworks, the format check, the XML checker
  libgtest-dev libgmock-dev libbenchmark-dev clang-format-16 libxml2-utils
  # the tests' HTTP server and the benchmarks' peers
  libcpp-httplib-dev nlohmann-json3-dev libsimdjson-dev libspdlog-dev
  libpixman-1-dev libcairo2-dev curl libmd4c-dev libmd4c-html0-dev libcmark-dev
  # windows, terminals and Vulkan under test
  xvfb xauth xdotool tmux vulkan-validationlayers
)

client=0
list=0
for arg in "$@"; do
  case "$arg" in
    --client) client=1 ;;
    --list) list=1 ;;
    *) echo "usage: scripts/setup.sh [--client] [--list]" >&2; exit 2 ;;
  esac
done
packages=("${client_packages[@]}")
[ "$client" = 1 ] || packages+=("${test_packages[@]}")
if [ "$list" = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# One dpkg query for the whole list: a query per package costs seconds.
declare -A installed=()
while read -r status name; do
  if [ "$status" = ii ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# npm fetches the tree-sitter grammars the syntax highlighter's tests compile.
if [ "$client" = 0 ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$client" = 0 ] || exit 0

# Test grammars: installed into build/test-grammars (both build trees use
# them) when missing or when the committed lockfile changed.
root="$(cd "$(dirname "$0")/.." && pwd)"
grammars_src="$root/libs/synhl/test-grammars"
grammars="$root/build/test-grammars"
if ! cmp -s "$grammars_src/package-lock.json" "$grammars/installed-lock.json"; then
  echo "setup: installing the test grammars into $grammars"
  rm -rf "$grammars"
  mkdir -p "$grammars"
  cp "$grammars_src/package.json" "$grammars_src/package-lock.json" "$grammars_src/.npmrc" "$grammars/"
  (cd "$grammars" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$grammars_src/package-lock.json" "$grammars/installed-lock.json"
fi
