#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest
# (the release preset of CMakePresets.json, in build/).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh --all
JOBS=$(nproc 2>/dev/null || echo 2)
cmake --preset release
cmake --build --preset release -j"$JOBS"
ctest --preset release -j"$JOBS"
