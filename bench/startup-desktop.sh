#!/usr/bin/env bash
# Times the program's start-up (process start to first painted frame) beside a bare Qt Widgets
# window, on a desktop as users have one: a display server that keeps running between programs
# (-noreset: a server that resets after each client's exit slows every run alike), a compositing
# manager (every current desktop has one; without it the X server composites translucent windows
# itself) and a session bus. Both the first start (the welcome page) and a later one (the
# sidebar and the home page) are timed.
#   bench/startup-desktop.sh [build folder, default build] [runs, default 31]
# Needs Xvfb, xcompmgr, dbus-run-session and farm-bench.
set -euo pipefail
build=${1:-build}
runs=${2:-31}
for tool in Xvfb xcompmgr dbus-run-session farm-bench; do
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

export DISPLAY=$display
dbus-run-session -- bash -c '
  echo "== first start (welcome page) vs a bare window"
  XDG_CONFIG_HOME='"$scratch"'/first farm-bench -n '"$runs"' --vs '"$build"'/bench/startup_minimal_bench -- '"$build"'/bench/startup_bench
  echo "== later start (sidebar and home page) vs a bare window"
  XDG_CONFIG_HOME='"$scratch"'/later farm-bench -n '"$runs"' --vs '"$build"'/bench/startup_minimal_bench -- '"$build"'/bench/startup_bench
' 2>&1 | grep -v "Failed to set fd limit"
