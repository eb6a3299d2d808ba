#!/usr/bin/env bash
# Runs every test through ctest with the test preset given (default: "default"). Tests that need
# a desktop service start it in a private environment of their own; here the whole run gets a
# private D-Bus session. JOBS sets how many tests run at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
preset=${1:-default}
jobs=${JOBS:-$(nproc)}
if command -v dbus-run-session >/dev/null 2>&1; then
  exec dbus-run-session -- ctest --preset "$preset" -j "$jobs"
fi
exec ctest --preset "$preset" -j "$jobs"
