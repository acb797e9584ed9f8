#!/usr/bin/env bash
# Regenerates the frame-hash goldens of the demo's end-to-end tests
# (tests/demo/goldens/<movie>.txt) from the movies in demo/movies/.
# A changed picture must be a conscious decision: run this, look at the
# diff and at the PNGs it names, and commit the new goldens with the change.
#   scripts/update-goldens.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
TOOL="$BUILD/koral-tool"
EVERY=25
# Fresh game folders: a player's settings.ini in $BUILD/demo must not change the hashes.
GAMES=$(mktemp -d)
trap 'rm -rf "$GAMES"' EXIT
./scripts/build-game.sh "$BUILD" "$GAMES" > /dev/null
mkdir -p tests/demo/goldens
for movie in demo/movies/*.txt; do
    name=$(basename "$movie" .txt)
    frames=$(awk '!/^[[:space:]]*#/ && NF { s += $1 } END { print s + 10 }' "$movie")
    out=tests/demo/goldens/$name.txt
    # A movie whose first line is "# build: folder" plays the folder build (developer menu).
    build=pack
    game="$GAMES/demo"
    if head -1 "$movie" | grep -q '^# build: folder'; then
        build=folder
        game="$GAMES/demo-folder"
    fi
    {
        echo "# Frame hashes of demo/movies/$name.txt on the $build build (scripts/update-goldens.sh)."
        echo "build $build"
        echo "frames $frames"
        "$TOOL" run "$game" --input "$movie" --frames "$frames" --hash |
            awk -v every=$EVERY -v last="$frames" '$1 == "frame" && ($2 % every == 0 || $2 == last)'
    } > "$out"
    echo "$out: $(grep -c '^frame ' "$out") checkpoints over $frames frames"
done
