#!/usr/bin/env bash
# The stress run: the demo game headless for many frames on pseudo-random input
# (koral-tool run --random-input), by default in the address and undefined-
# behaviour sanitizer build (the asan preset in build-asan/, configured and built
# here when needed). Prints every stage load, the process's resident size and heap in
# use every 10,000 frames, the peak, the wall time, and fails on a sanitizer
# report, a non-zero exit or memory that keeps growing after the first sample:
# the heap in use in both builds, the resident size too in the Release build
# (in the sanitizer build the resident size also holds the sanitizer's
# quarantine of freed blocks, which fills up at each stage load).
#
# usage: scripts/stress.sh [--release] [--keys] [FRAMES [SEED]]
#   --release   use the Release build in build/ instead (quick)
#   --keys      the soak through every stage: the developer menu setting on and
#               the developer keys pressed too (--random-keys: F3 and F2 walk
#               the stage lists), and it fails unless every stage of the demo's
#               game.txt was loaded at least once
#   FRAMES      frames to run (default 100000)
#   SEED        random input seed (default 1)
# Environment: STRESS_GROWTH_KB  allowed growth between the first and the last
#              sample, in kB (default 1024)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build-asan
KEYS=
while [ $# -gt 0 ]; do
    case "$1" in
    --release) BUILD=build ;;
    --keys) KEYS=--random-keys ;;
    *) break ;;
    esac
    shift
done
FRAMES=${1:-100000}
SEED=${2:-1}
EVERY=10000
GROWTH_KB=${STRESS_GROWTH_KB:-1024}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    if [ "$BUILD" = build-asan ]; then cmake --preset asan; else cmake --preset release; fi
fi
nice -n 10 cmake --build "$BUILD" -j2 --target koral-tool

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Fresh game folders of the run's own (the game writes settings.ini and log.txt there).
nice -n 10 scripts/build-game.sh "$BUILD" "$out" >/dev/null
mv "$out/demo" "$out/game"
# The developer keys act only with the developer menu setting on.
if [ -n "$KEYS" ]; then printf '[Dev]\nDevMenu=true\n' >"$out/game/settings.ini"; fi

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

echo "stress: $BUILD, $FRAMES frames, seed $SEED${KEYS:+, developer keys}"
start=$(date +%s.%N)
status=0
nice -n 10 "$BUILD/koral-tool" run "$out/game" --frames "$FRAMES" --random-input "$SEED" $KEYS \
    --report-stages --report-memory "$EVERY" >"$out/stdout" 2>"$out/stderr" || status=$?
end=$(date +%s.%N)

grep -E '^(stage|memory) ' "$out/stdout" || true
failed=0
if [ "$status" != 0 ]; then
    echo "stress: koral-tool exited with status $status"
    failed=1
fi
if grep -qE 'Sanitizer|runtime error:' "$out/stderr"; then
    echo "stress: sanitizer report:"
    cat "$out/stderr"
    failed=1
elif [ -s "$out/stderr" ]; then
    echo "stress: standard error:"
    cat "$out/stderr"
fi

frames=$(awk '$1 == "memory" { n = $2 } END { print n + 0 }' "$out/stdout")
first=$(awk '$1 == "memory" { print $4; exit }' "$out/stdout")
last=$(awk '$1 == "memory" { n = $4 } END { print n + 0 }' "$out/stdout")
peak=$(awk '$1 == "memory" { n = $6 } END { print n + 0 }' "$out/stdout")
heapFirst=$(awk '$1 == "memory" { print $8; exit }' "$out/stdout")
heapLast=$(awk '$1 == "memory" { n = $8 } END { print n + 0 }' "$out/stdout")
loads=$(grep -c '^stage ' "$out/stdout" || true)
visited=$(awk '$1 == "stage" { $1 = $2 = $3 = $4 = $5 = $6 = ""; sub(/^ +/, ""); seen[$0]++ }
               END { for (s in seen) printf "%s%s (%d)", (n++ ? ", " : ""), s, seen[s] }' "$out/stdout")
printf 'stress: %s frames in %.1f s; %s stage loads; visited: %s\n' "$frames" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$loads" "$visited"
echo "stress: VmRSS first sample ${first:-?} kB, last ${last} kB; peak (VmHWM) ${peak} kB;" \
    "heap in use first ${heapFirst:-?} kB, last ${heapLast} kB"
if [ "$frames" != "$FRAMES" ]; then
    echo "stress: the run stopped at frame $frames of $FRAMES"
    failed=1
fi
if [ -n "$heapFirst" ] && [ $((heapLast - heapFirst)) -gt "$GROWTH_KB" ]; then
    echo "stress: heap in use grew by $((heapLast - heapFirst)) kB (allowed $GROWTH_KB kB)"
    failed=1
fi
if [ "$BUILD" = build ] && [ -n "$first" ] && [ $((last - first)) -gt "$GROWTH_KB" ]; then
    echo "stress: resident memory grew by $((last - first)) kB (allowed $GROWTH_KB kB)"
    failed=1
fi
if [ -n "$KEYS" ]; then
    # Every stage the game's stage lists name, by its quoted title.
    missing=$(awk -F'"' '$1 ~ /^stage / { print $2 }' demo/game.txt | while read -r name; do
        grep -q "^stage .* $name\$" "$out/stdout" || printf '%s; ' "$name"
    done)
    if [ -n "$missing" ]; then
        echo "stress: stages never loaded: $missing"
        failed=1
    fi
fi
if [ "$failed" = 0 ]; then echo "stress: clean"; else echo "stress: FAILED"; fi
exit "$failed"
