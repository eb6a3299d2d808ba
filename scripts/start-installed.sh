#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed program on a display server
# of its own (Xvfb, a real X server), as a first start in an empty home: the check passes when the
# program shows its window, quits at Ctrl+Q with status 0, and its log names no module it could
# not load (the modules are found beside it, in the prefix, not in the build).
#   scripts/start-installed.sh [build folder, default build]
# Needs Xvfb, xdotool and dbus-run-session (scripts/setup.sh --test).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d)
server=""
program=""
cleanup() {
  [ -z "$program" ] || kill "$program" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "start-installed: $*" >&2
  if [ -s "$scratch/log" ]; then
    echo "--- the program's log" >&2
    cat "$scratch/log" >&2
  fi
  exit 1
}
# Waits up to $1 seconds for the command that follows to succeed.
within() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The server picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/server.log" &
server=$!
within 30 test -s "$scratch/display" || fail "Xvfb did not start: $(cat "$scratch/server.log")"
export DISPLAY=":$(head -n1 "$scratch/display")"

mkdir -m 700 -p "$scratch/home" "$scratch/runtime"
# A run that outlasts its time limit ends with status 124.
timeout 120 env -u LD_LIBRARY_PATH -u QT_QPA_PLATFORM \
  HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/runtime" \
  dbus-run-session -- "$prefix/bin/ferrolin" >"$scratch/log" 2>&1 &
program=$!

window=""
find_window() { window=$(xdotool search --onlyvisible --classname '^ferrolin$' 2>/dev/null | head -n1) && [ -n "$window" ]; }
within 60 find_window || fail "no window of the installed program showed within 60 s"
read -r width height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
[ "${width:-0}" -ge 400 ] && [ "${height:-0}" -ge 300 ] || fail "the window is ${width}x${height}"
echo "start-installed: the installed program shows its window (${width}x${height}, \"$(xdotool getwindowname "$window")\")"

xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q
status=0
wait "$program" || status=$?
program=""
[ "$status" -ne 124 ] || fail "the program did not quit at Ctrl+Q"
[ "$status" -eq 0 ] || fail "the program quit with status $status"
if grep -q "cannot be loaded\|cannot be used" "$scratch/log"; then
  fail "the installed program misses a module"
fi
echo "start-installed: it quits cleanly"
