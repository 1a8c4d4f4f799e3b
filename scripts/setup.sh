#!/usr/bin/env bash
# Installs every Debian package that building, testing and running orvexfe needs.
# Does nothing slow when everything is already present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libfmt-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libpng-dev
  libsdl2-dev libx11-dev libvulkan-dev glslc mesa-vulkan-drivers vulkan-validationlayers
  libfreetype-dev libfontconfig-dev fontconfig libutf8proc-dev libicu-dev
  libtree-sitter-dev libre2-dev libtomlplusplus-dev
  # test peers and benchmark peers
  libcpp-httplib-dev nlohmann-json3-dev libsimdjson-dev libspdlog-dev
  libpixman-1-dev libcairo2-dev curl
  # windows and terminals under test
  xvfb xauth xdotool tmux
  # fonts
  fonts-dejavu-core fonts-jetbrains-mono fonts-inter fonts-lohit-deva fonts-symbola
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
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
