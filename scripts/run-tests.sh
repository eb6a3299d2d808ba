#!/usr/bin/env bash
# Runs every test through ctest. Tests that need a desktop service start it in a private
# environment of their own; here the whole run gets a private D-Bus session.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
if command -v dbus-run-session >/dev/null 2>&1; then
  exec dbus-run-session -- ctest --preset default -j "$jobs"
fi
exec ctest --preset default -j "$jobs"
