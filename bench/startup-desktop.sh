#!/usr/bin/env bash
# Times the program's start-up (process start to first painted frame, then quit) beside a bare Qt
# Widgets window, on a desktop as users have one: a display server that keeps running between
# programs (-noreset: a server that resets after each client's exit slows every run alike), a
# compositing manager (every current desktop has one; without it the X server composites
# translucent windows itself) and a session bus. Both the first start (the welcome page) and a
# later one (the sidebar and the home page) are timed.
#   bench/startup-desktop.sh [build folder, default build] [runs, default 31]
# The two programs run in turn (A B A B ...), each timed as a whole process by the shell's own
# clock; the report gives each side's median and the median of the pairs' ratios.
# Needs Xvfb, xcompmgr and dbus-run-session.
set -euo pipefail
build=${1:-build}
runs=${2:-31}
for tool in Xvfb xcompmgr dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "startup-desktop: $tool is missing" >&2; exit 2; }
done

display=:$((90 + RANDOM % 100))
scratch=$(mktemp -d)
trap 'kill $compositor $server 2>/dev/null || true; rm -rf "$scratch"' EXIT
Xvfb "$display" -screen 0 1920x1080x24 -noreset +extension Composite >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display xcompmgr >/dev/null 2>&1 &
compositor=$!
sleep 0.5

# A later start: the welcome page was seen before.
mkdir -p "$scratch/later/Ferrolin"
printf '[General]\nwelcomeDone=true\n' >"$scratch/later/Ferrolin/Ferrolin.conf"
mkdir -p "$scratch/first"

export DISPLAY=$display SCRATCH=$scratch BUILD=$build RUNS=$runs
dbus-run-session -- bash -c '
  median() { sort -g | awk "{ v[NR] = \$1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }"; }
  # Milliseconds of one whole run of a program; fails when the program does.
  timed() { local start=$EPOCHREALTIME; "$1" >/dev/null 2>&1 || return 1; echo "$EPOCHREALTIME $start" | awk "{ printf \"%.2f\n\", (\$1 - \$2) * 1000 }"; }
  compare() {
    local ours=() bare=() ratios=()
    timed "$BUILD/bench/startup_bench" >/dev/null && timed "$BUILD/bench/startup_minimal_bench" >/dev/null # warm-up
    for _ in $(seq "$RUNS"); do
      local a b
      a=$(timed "$BUILD/bench/startup_bench") || { echo "startup_bench failed" >&2; exit 1; }
      b=$(timed "$BUILD/bench/startup_minimal_bench") || { echo "startup_minimal_bench failed" >&2; exit 1; }
      ours+=("$a") bare+=("$b") ratios+=("$(awk "BEGIN { printf \"%.4f\", $a / $b }")")
    done
    printf "  ferrolin      median %7.1f ms\n" "$(printf "%s\n" "${ours[@]}" | median)"
    printf "  bare window   median %7.1f ms\n" "$(printf "%s\n" "${bare[@]}" | median)"
    printf "  ratio         median %7.3f (of %d pairs)\n" "$(printf "%s\n" "${ratios[@]}" | median)" "$RUNS"
  }
  echo "== first start (welcome page) vs a bare window"
  XDG_CONFIG_HOME=$SCRATCH/first compare
  echo "== later start (sidebar and home page) vs a bare window"
  XDG_CONFIG_HOME=$SCRATCH/later compare
' 2>&1 | grep -v "Failed to set fd limit"
