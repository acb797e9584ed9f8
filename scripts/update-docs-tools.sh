#!/bin/sh
# Rewrites the usage blocks of docs/tools.md from `koral-tool <command> --help`.
# A usage block is the fenced block right after a line "<!-- usage: COMMAND -->"
# ("<!-- usage: koral-tool -->" takes `koral-tool --help`).
# usage: scripts/update-docs-tools.sh [PATH/TO/koral-tool]   (default build/koral-tool)
set -eu
cd "$(dirname "$0")/.."
tool=${1:-build/koral-tool}
doc=docs/tools.md
tmp=$(mktemp)
skip=0
while IFS= read -r line || [ -n "$line" ]; do
    if [ "$skip" = 1 ]; then
        # drop the old block: its opening fence, its text and its closing fence
        case "$line" in
        '```'*) if [ "$fence" = 1 ]; then skip=0; fi; fence=1 ;;
        esac
        continue
    fi
    printf '%s\n' "$line" >>"$tmp"
    case "$line" in
    '<!-- usage: '*' -->')
        cmd=${line#<!-- usage: }
        cmd=${cmd% -->}
        echo '```text' >>"$tmp"
        if [ "$cmd" = koral-tool ]; then "$tool" --help >>"$tmp"; else "$tool" "$cmd" --help >>"$tmp"; fi
        echo '```' >>"$tmp"
        skip=1
        fence=0
        ;;
    esac
done <"$doc"
mv "$tmp" "$doc"
