#!/usr/bin/env bash
# Builds the game folders from the repository's content:
#   <build>/demo-folder/Data/...   (runs from the folder, opens the developer menu)
#   <build>/demo/Data.bin          (runs from the data pack)
set -euo pipefail
BUILD=${1:-build}
TOOL="$BUILD/koral-tool"
rm -rf "$BUILD/demo-folder" "$BUILD/demo"
mkdir -p "$BUILD/demo-folder" "$BUILD/demo"
"$TOOL" forge demo "$BUILD/demo-folder"
"$TOOL" pack build "$BUILD/demo-folder" "$BUILD/demo/Data.bin"
