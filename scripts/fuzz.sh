#!/usr/bin/env bash
# Runs one fuzzer of the fuzz preset for a while: scripts/fuzz.sh <what> [seconds, default 300].
# It grows its corpus in build-fuzz/corpus/<what> from the seeds in fuzz/seeds/<what>, uses
# fuzz/<what>.dict when there is one, and leaves any crashing input in build-fuzz/crashes/.
# scripts/fuzz.sh seeds runs every fuzzer once over each of its seeds and fails when one fails
# (make fuzz, and so CI, ends with it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = seeds ]; then
  count=0
  for source in fuzz/fuzz_*.cpp; do
    what=${source#fuzz/fuzz_}
    what=${what%.cpp}
    seeds=(fuzz/seeds/"$what"/*)
    [ -e "${seeds[0]}" ] || { echo "fuzz.sh: no seeds for $what" >&2; exit 1; }
    if ! log=$("build-fuzz/fuzz/fuzz_$what" -rss_limit_mb=2048 -timeout=10 "${seeds[@]}" 2>&1); then
      printf '%s\n' "$log" >&2
      echo "fuzz.sh: fuzz_$what failed on its seeds" >&2
      exit 1
    fi
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || { echo "fuzz.sh: no fuzzer found" >&2; exit 1; }
  echo "fuzz.sh: $count fuzzers ran over their seeds"
  exit 0
fi
what=${1:?"which fuzzer: one of $(ls fuzz/fuzz_*.cpp | sed 's|fuzz/fuzz_||; s|\.cpp||' | tr '\n' ' ')"}
seconds=${2:-300}
corpus=build-fuzz/corpus/$what
mkdir -p "$corpus" build-fuzz/crashes
args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
      -artifact_prefix=build-fuzz/crashes/"$what"-)
[ -f "fuzz/$what.dict" ] && args+=(-dict="fuzz/$what.dict")
exec "build-fuzz/fuzz/fuzz_$what" "${args[@]}" "$corpus" "fuzz/seeds/$what"
