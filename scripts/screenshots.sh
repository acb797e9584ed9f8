#!/usr/bin/env bash
# Regenerates the README's screenshots in docs/screenshots/ with the headless
# runner: the title and a stage from the pack build (the stage from the
# movie demo/movies/stage1.txt), the developer menu from the folder build.
#   scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
TOOL="$BUILD/koral-tool"
OUT=docs/screenshots
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
# Fresh game folders: a player's settings.ini in $BUILD/demo must not change the pictures.
./scripts/build-game.sh "$BUILD" "$TMP" > /dev/null
shot() { # NAME FRAMES GAME_DIR [run options...]
    local name=$1 frames=$2 dir=$3
    shift 3
    "$TOOL" run "$dir" --frames "$frames" --png "$TMP/$name" "$@" > /dev/null
    cp "$TMP/$name/frame-$frames.png" "$OUT/$name.png"
    echo "$OUT/$name.png"
}
shot title 60 "$TMP/demo"
shot stage 385 "$TMP/demo" --input demo/movies/stage1.txt
shot devmenu 10 "$TMP/demo-folder"
