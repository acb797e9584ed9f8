#!/usr/bin/env bash
# A fuzzing campaign that accumulates: every harness in turn, on one core and
# under nice, each for SECONDS, starting from the corpus kept in the
# repository (fuzz/corpus/<harness>/, on first use grown from fuzz/seed.sh's
# seeds). After each run the corpus is minimised back into the repository
# (libFuzzer's -merge=1: only inputs that add coverage, less the seeds that
# fuzz/seed.sh brings back anyway; over the size limit, the smallest of them
# up to it), the executions are
# added to fuzz/ledger.tsv, and a crashing input is kept in
# fuzz/regressions/<harness>/ (CI and the unit tests run every file there).
#
#   fuzz/campaign.sh [SECONDS [HARNESS...]]     default 60 s, every harness
#   nohup fuzz/campaign.sh 1800 > campaign.log 2>&1 &   in the background
#   FUZZ_CORE=1 fuzz/campaign.sh 600 act_fuzzer          on another core
#
# Needs the fuzz build (cmake --preset fuzz && cmake --build --preset fuzz).
# A corpus above CORPUS_LIMIT_KB (default 2048) after merging is cut to its
# smallest inputs up to that size, with a warning, so the repository stays small.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD=build-fuzz
LIMIT_KB=${CORPUS_LIMIT_KB:-2048}
LEDGER=fuzz/ledger.tsv
CORE=${FUZZ_CORE:-0}
# The harnesses' working folders (the INI harness writes a file per input):
# in memory when the machine has /dev/shm, four times the inputs a second.
RUN_TMP=${TMPDIR:-/tmp}
[ -w /dev/shm ] && RUN_TMP=/dev/shm
[ -d "$BUILD/fuzz" ] || { echo "campaign: no fuzz build in $BUILD (cmake --preset fuzz)" >&2; exit 2; }

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in "$BUILD"/fuzz/*_fuzzer; do harnesses+=("$(basename "$f")"); done
fi

# The starting corpus: the repository's, or the seeds when a harness has none yet.
if [ ! -d "$BUILD/corpus" ]; then fuzz/seed.sh build "$BUILD/corpus" > /dev/null; fi
[ -f "$LEDGER" ] || printf 'date\tharness\tseconds\texecutions\tcorpus_files\tresult\n' > "$LEDGER"

status=0
for name in "${harnesses[@]}"; do
  exe="$PWD/$BUILD/fuzz/$name" # absolute: the merge runs it again as a child
  [ -x "$exe" ] || { echo "campaign: no harness $name" >&2; status=1; continue; }
  kept="fuzz/corpus/$name"
  work=$(mktemp -d)
  mkdir -p "$work/run" "$work/min" "$kept"
  cp -f "$kept"/* "$work/run/" 2> /dev/null || true
  [ -d "$BUILD/corpus/$name" ] && cp -f "$BUILD/corpus/$name"/* "$work/run/" 2> /dev/null || true
  dict=()
  case $name in compiler_fuzzer | interpreter_fuzzer) dict=(-dict=fuzz/script.dict) ;; esac
  result=ok
  if ! TMPDIR=$RUN_TMP nice -n 15 taskset -c "$CORE" "$exe" "$work/run" "${dict[@]}" -max_total_time="$SECONDS_EACH" \
    -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    > "$work/log" 2>&1; then
    result=crash
    status=1
    mkdir -p "fuzz/regressions/$name"
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [ -f "$a" ] && cp "$a" "fuzz/regressions/$name/" && echo "campaign: $name kept $(basename "$a")"
    done
    tail -30 "$work/log"
  fi
  runs=$(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}' | tail -1)
  # Minimise into a fresh folder, then replace the repository's copy.
  nice -n 15 "$exe" -merge=1 "$work/min" "$work/run" "${dict[@]}" > "$work/merge.log" 2>&1 || true
  # The seeds come back from fuzz/seed.sh every time: keep only what fuzzing
  # found (the merge names each file by the SHA-1 of its bytes).
  if [ -d "$BUILD/corpus/$name" ]; then
    for seed in "$BUILD/corpus/$name"/*; do
      [ -f "$seed" ] && rm -f "$work/min/$(sha1sum "$seed" | cut -c1-40)"
    done
  fi
  size=$(($(du -sb "$work/min" | cut -f1) / 1024)) # bytes held, not disk blocks
  files=$(find "$work/min" -type f | wc -l)
  if [ "$size" -le "$LIMIT_KB" ]; then
    rm -rf "$kept" && mkdir -p "$kept" && cp -f "$work/min"/* "$kept/" 2> /dev/null || true
  else
    # Over the limit: the smallest inputs up to it, so the next run still
    # starts from most of what was found.
    rm -rf "$kept" && mkdir -p "$kept"
    held=0
    while read -r bytes file; do
      held=$((held + bytes))
      [ $((held / 1024)) -le "$LIMIT_KB" ] || break
      cp -f "$file" "$kept/"
    done < <(find "$work/min" -type f -printf '%s %p\n' | sort -n)
    echo "campaign: $name corpus is $size kB after merging, over $LIMIT_KB kB: kept its smallest inputs up to the limit" >&2
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%F)" "$name" "$SECONDS_EACH" "${runs:-0}" \
    "$files" "$result" >> "$LEDGER"
  echo "$name: ${runs:-0} executions in ${SECONDS_EACH}s, corpus $files files ($size kB), $result"
  rm -rf "$work"
done

# The running totals per harness, for fuzz/README.md.
echo
echo "cumulative executions (fuzz/ledger.tsv):"
awk -F'\t' 'NR > 1 { e[$2] += $4; s[$2] += $3 } END { for (h in e) printf "  %-24s %12d executions  %8d s\n", h, e[h], s[h] }' "$LEDGER" | sort
exit "$status"
