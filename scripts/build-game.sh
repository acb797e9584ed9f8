#!/usr/bin/env bash
# Builds the game folders from the repository's content:
#   <out>/demo-folder/Data/...   (runs from the folder, opens the developer menu)
#   <out>/demo/Data.bin          (runs from the data pack)
#   scripts/build-game.sh [BUILD_DIR [OUT_DIR]]   (koral-tool from BUILD_DIR; OUT_DIR
#                                                  defaults to BUILD_DIR)
# The folders are rebuilt in place: Data.bin, Data/ and each shipped mod's data
# are replaced only when their content changed, and the files the engine writes
# (settings.ini, log.txt, an existing mod.ini with the player's choice) are
# never touched.
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-$BUILD}
TOOL="$BUILD/koral-tool"
NEW="$OUT/demo-new"
SOURCE="$(cd "$(dirname "$0")/.." && pwd)/demo"

# Puts the file or folder $1 at $2 unless $2 already holds the same content.
replace_if_changed() {
  if [ -e "$2" ] && diff -r -q "$1" "$2" > /dev/null 2>&1; then
    rm -rf "$1"
    return
  fi
  rm -rf "$2"
  mv "$1" "$2"
}

rm -rf "$NEW"
mkdir -p "$NEW" "$OUT/demo-folder" "$OUT/demo"
"$TOOL" forge "$SOURCE" "$NEW/folder"
"$TOOL" pack build "$NEW/folder" "$NEW/Data.bin"

replace_if_changed "$NEW/Data.bin" "$OUT/demo/Data.bin"
replace_if_changed "$NEW/folder/Data" "$OUT/demo-folder/Data"
for mod in "$NEW/folder/mods"/*/; do
  [ -d "$mod" ] || continue
  dest="$OUT/demo-folder/mods/$(basename "$mod")"
  mkdir -p "$dest"
  for part in "$mod"* "$mod".[!.]*; do
    [ -e "$part" ] || continue
    name=$(basename "$part")
    # The engine rewrites mod.ini with the player's choice: only a missing one is shipped.
    if [ "$name" = mod.ini ] && [ -e "$dest/mod.ini" ]; then continue; fi
    replace_if_changed "$part" "$dest/$name"
  done
done
rm -rf "$NEW"
