#!/usr/bin/env bash
# Regenerates the function, variable and alias tables of docs/scripting.md
# (between the "vocab:begin" and "vocab:end" marker comments) from the
# engine's own vocabulary, as printed by `koral-tool script vocab --markdown`.
#   scripts/update-docs.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
cmake --build "$BUILD" -j2 --target koral-tool > /dev/null
DOC=docs/scripting.md
TABLES=$(mktemp)
trap 'rm -f "$TABLES" "$DOC.new"' EXIT
"$BUILD/koral-tool" script vocab --markdown > "$TABLES"
grep -q '^<!-- vocab:begin -->$' "$DOC" && grep -q '^<!-- vocab:end -->$' "$DOC" || {
    echo "update-docs: $DOC lacks the vocab:begin / vocab:end markers" >&2
    exit 1
}
awk -v tables="$TABLES" '
    /^<!-- vocab:begin -->$/ { print; print ""; while ((getline line < tables) > 0) print line; print ""; skip = 1; next }
    /^<!-- vocab:end -->$/ { skip = 0 }
    !skip { print }
' "$DOC" > "$DOC.new"
mv "$DOC.new" "$DOC"
echo "updated $DOC"
