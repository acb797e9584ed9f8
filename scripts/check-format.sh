#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes
# of it with the repository's .clang-format (prints the files to format).
#   scripts/check-format.sh        check
#   scripts/check-format.sh --fix  format them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format run for every file; it names each file it would change.
if ! out=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
  printf 'not formatted (scripts/check-format.sh --fix):\n'
  grep -oE '^[^:]+\.(cpp|h):' <<<"$out" | sort -u | sed 's/:$//; s/^/  /'
  exit 1
fi
echo "format: ${#files[@]} files as clang-format makes them"
