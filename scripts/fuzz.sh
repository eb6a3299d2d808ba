#!/usr/bin/env bash
# Runs one fuzzer of the fuzz preset for a while: scripts/fuzz.sh <what> [seconds, default 300].
# It grows its corpus in build-fuzz/corpus/<what> from the seeds in fuzz/seeds/<what>, uses
# fuzz/<what>.dict when there is one, and leaves any crashing input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:?"which fuzzer: one of $(ls fuzz/fuzz_*.cpp | sed 's|fuzz/fuzz_||; s|\.cpp||' | tr '\n' ' ')"}
seconds=${2:-300}
corpus=build-fuzz/corpus/$what
mkdir -p "$corpus" build-fuzz/crashes
args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
      -artifact_prefix=build-fuzz/crashes/"$what"-)
[ -f "fuzz/$what.dict" ] && args+=(-dict="fuzz/$what.dict")
exec "build-fuzz/fuzz/fuzz_$what" "${args[@]}" "$corpus" "fuzz/seeds/$what"
