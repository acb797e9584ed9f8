#!/usr/bin/env bash
# Fails when a file of the engine includes a header from a layer above its own.
# The layers, bottom to top: ground, platform, data, subsystems, host. A file
# may include headers of its own layer and of the layers below it. Only the
# platform folder includes SDL, and nothing in the engine includes the
# platform's calls for tools and tests (platform/headless.h).
#   scripts/check-layers.sh [SRC_DIR]
set -euo pipefail
SRC=${1:-"$(dirname "$0")/../src"}
cd "$SRC"
find . -type f \( -name '*.cpp' -o -name '*.h' \) | sort | xargs awk '
  BEGIN {
    rank["ground"] = 0; rank["platform"] = 1; rank["data"] = 2
    rank["subsystems"] = 3; rank["host"] = 4
  }
  FNR == 1 {
    file = substr(FILENAME, 3); split(file, part, "/"); layer = part[1]
    if (!(layer in rank)) { print file ": not inside a layer folder"; bad = 1 }
  }
  /^[ \t]*#[ \t]*include[ \t]*<SDL/ && layer != "platform" {
    print file ": includes SDL outside the platform folder"; bad = 1
  }
  /^[ \t]*#[ \t]*include[ \t]*"platform\/headless\.h"/ && layer != "platform" {
    print file ": includes platform/headless.h, which is for tools and tests"; bad = 1
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
    if (index(target, "/") == 0 || !(layer in rank)) next # a header beside the file
    split(target, tpart, "/"); top = tpart[1]; count++
    if (!(top in rank)) { print file " includes " target ": not a layer folder"; bad = 1 }
    else if (rank[top] > rank[layer]) { print file " includes " target ": " top " is above " layer; bad = 1 }
  }
  END {
    if (bad) exit 1
    print "layers: " count " includes between folders, none upward"
  }'
