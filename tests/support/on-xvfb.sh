#!/bin/sh
# Runs a test program on a private X server of its own (Xvfb), for the tests that need X11 itself
# (key presses go through XTEST there, and nowhere offscreen). The server goes with the program.
#   sh tests/support/on-xvfb.sh <program> [arguments...]
set -eu
scratch=$(mktemp -d)
server=""
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# The server picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/server.log" &
server=$!
for _ in $(seq 300); do
  [ -s "$scratch/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "on-xvfb: Xvfb did not start: $(cat "$scratch/server.log")" >&2
  exit 1
fi
status=0
env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb "$@" ||
  status=$?
exit "$status"
