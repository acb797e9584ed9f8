#!/usr/bin/env bash
# Regenerates the README's screenshots in docs/screenshots/ with the headless
# runner: the title, a stage of each zone and the results tally from the pack
# build (Meadow 1 and the tally from the movie demo/movies/stage1.txt, the
# caves and the reef from a short run to the right), the developer menu from
# the folder build.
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
# RUN: hold Right for N frames, with a jump every 40.
run_right() {
    local n=$1 i
    for ((i = 0; i < n; i += 40)); do printf '39 R\n1 RA\n'; done
}
run_right 400 > "$TMP/right.txt"
shot title 240 "$TMP/demo"
shot meadow 300 "$TMP/demo" --input demo/movies/stage1.txt
shot caves 230 "$TMP/demo" --list 1 --pos 3 --input "$TMP/right.txt"
shot reef 300 "$TMP/demo" --list 1 --pos 4 --input "$TMP/right.txt"
shot tally 1210 "$TMP/demo" --input demo/movies/stage1.txt
shot devmenu 10 "$TMP/demo-folder"
