#!/usr/bin/env bash
# Collects the starting corpus of every harness: the small seeds kept in
# fuzz/seeds/<harness>/, the demo game's files (forged by scripts/build-game.sh
# into <build>/demo-folder) and the demo's script sources. A small data pack is
# built from a few demo files for the pack harness.
#   fuzz/seed.sh [BUILD_DIR [CORPUS_DIR]]
# BUILD_DIR (default build) holds koral-tool and the forged demo; CORPUS_DIR
# (default build-fuzz/corpus) gets one folder per harness. The demo is forged
# first when BUILD_DIR has none.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
CORPUS=${2:-build-fuzz/corpus}
DEMO="$BUILD/demo-folder"
if [ ! -d "$DEMO/Data" ]; then
  ./scripts/build-game.sh "$BUILD" > /dev/null
fi
D="$DEMO/Data"

HARNESSES=(ini pack gif bmp gfx video animation game_config stage_config act backgrounds chunks
           collision_masks tile_sheet compiler interpreter sfx music palette)
for h in "${HARNESSES[@]}"; do
  mkdir -p "$CORPUS/${h}_fuzzer"
  if [ -d "fuzz/seeds/${h}_fuzzer" ]; then cp -f fuzz/seeds/"${h}_fuzzer"/* "$CORPUS/${h}_fuzzer/"; fi
done

# Copies files into a harness's corpus, named after their path so that the
# same name in two stage folders does not collide.
put() {
  local harness=$1
  shift
  local f
  for f in "$@"; do
    [ -f "$f" ] || continue
    cp -f "$f" "$CORPUS/${harness}_fuzzer/$(echo "${f#"$DEMO"/}" | tr '/' '_')"
  done
}

put ini "$DEMO/settings.ini" "$DEMO"/mods/*/mod.ini
put gif "$D"/Sprites/*.gif "$D"/Game/*.gif
put video "$D"/Sprites/*.kov
put animation "$D"/Animations/*
put game_config "$D/Game/GameConfig.bin"
put stage_config "$D"/Stages/*/StageConfig.bin
put act "$D"/Stages/*/Act*.bin
put backgrounds "$D"/Stages/*/Backgrounds.bin
put chunks "$D"/Stages/*/128x128Tiles.bin
put collision_masks "$D"/Stages/*/CollisionMasks.bin
put tile_sheet "$D"/Stages/*/16x16Tiles.*
put sfx "$D"/SoundFX/*.wav "$D"/SoundFX/*/*.wav
put music "$D"/Music/*.ogg
# The palette harness takes the entry range (two 16-bit indices, 0 and 256)
# before the file.
for f in "$D"/Palettes/*; do
  [ -f "$f" ] || continue
  { printf '\000\000\000\001'; cat "$f"; } > "$CORPUS/palette_fuzzer/$(basename "$f").bin"
done
for s in demo/scripts/*/*.txt; do
  cp -f "$s" "$CORPUS/compiler_fuzzer/$(basename "$s")"
done
cp -f "$CORPUS"/compiler_fuzzer/* "$CORPUS/interpreter_fuzzer/"

# A pack of a few small files: the configuration, a script, a stage's small files.
PACKDIR=$(mktemp -d)
trap 'rm -rf "$PACKDIR"' EXIT
mkdir -p "$PACKDIR/Data/Game" "$PACKDIR/Data/Scripts/Global" "$PACKDIR/Data/Stages/Intro"
cp "$D/Game/GameConfig.bin" "$PACKDIR/Data/Game/"
cp "$D/Scripts/Global/Box.txt" "$PACKDIR/Data/Scripts/Global/"
cp "$D"/Stages/Intro/{StageConfig.bin,Act1.bin,Backgrounds.bin} "$PACKDIR/Data/Stages/Intro/"
"$BUILD/koral-tool" pack build "$PACKDIR" "$CORPUS/pack_fuzzer/small.bin" > /dev/null
echo "corpus in $CORPUS"
