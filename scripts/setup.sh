#!/usr/bin/env bash
# Installs every Debian package that building, testing and running orvexfe needs.
# Does nothing slow when everything is already present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git lld clang libclang-rt-14-dev clang-format-16
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils
  # libraries
  libfmt-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libpng-dev
  libsdl2-dev libx11-dev libvulkan-dev glslc mesa-vulkan-drivers vulkan-validationlayers
  libfreetype-dev libfontconfig-dev fontconfig libutf8proc-dev libicu-dev
  libtree-sitter-dev libre2-dev libtomlplusplus-dev
  # test peers and benchmark peers
  libcpp-httplib-dev nlohmann-json3-dev libsimdjson-dev libspdlog-dev
  libpixman-1-dev libcairo2-dev curl libmd4c-dev libmd4c-html0-dev libcmark-dev
  # windows and terminals under test
  xvfb xauth xdotool tmux
  # fonts
  fonts-dejavu-core fonts-dejavu-extra fonts-jetbrains-mono fonts-inter fonts-lohit-deva fonts-symbola
)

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
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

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
