#!/usr/bin/env bash
# Installs what is missing, builds Koral and plays the demo game.
#   ./run.sh         the packed build (Data.bin: the first stage starts directly)
#   ./run.sh --dev   the folder build (Data/: opens the developer menu)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake --preset release -DKORAL_BUILD_TESTS=OFF -DKORAL_BUILD_BENCH=OFF > /dev/null
cmake --build --preset release -j"$JOBS" --target koral koral-tool
./scripts/build-game.sh build
GAME=build/demo
if [ "${1:-}" = "--dev" ]; then GAME=build/demo-folder; fi
cd "$GAME"
exec ../koral
