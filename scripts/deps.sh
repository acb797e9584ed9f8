#!/usr/bin/env bash
# Installs the Debian packages Koral needs, only those that are missing.
#   scripts/deps.sh          what building and running the game needs (./run.sh)
#   scripts/deps.sh --all    that and what the tests, benchmarks and fuzzers add
#                            (./test.sh, .ci/run)
#   --print                  lists the packages instead of installing them
set -euo pipefail
# Building and running the game and koral-tool.
PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libvorbis-dev libogg-dev
  libpng-dev libx11-dev
  libtinyxml2-dev nlohmann-json3-dev   # koral-tool: the map editor's XML and JSON maps
)
# Tests, benchmarks, fuzzers and the window test.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libgif-dev liblua5.4-dev luajit
  xvfb x11-apps xdotool
  clang libclang-rt-14-dev clang-format
)
all=false
print=false
for arg in "$@"; do
  case $arg in
  --all) all=true ;;
  --print) print=true ;;
  *) echo "deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
wanted=("${PACKAGES[@]}")
if $all; then wanted+=("${TEST_PACKAGES[@]}"); fi
if $print; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
