#!/bin/sh
# Runs a test program without the superuser's rights, for the tests of what a user may not read:
# the superuser reads and enters every folder whatever its mode. Started by the superuser, the
# program runs as "nobody", its pictures saved in a folder of the output folder that it may write
# to; started by anyone else, it runs as it is.
#   sh tests/support/as-another-user.sh <program> [arguments...]
set -eu
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
if [ -n "${FERROLIN_TEST_OUTPUT:-}" ]; then
  FERROLIN_TEST_OUTPUT="$FERROLIN_TEST_OUTPUT/another-user"
  mkdir -p "$FERROLIN_TEST_OUTPUT"
  chmod 0777 "$FERROLIN_TEST_OUTPUT"
  export FERROLIN_TEST_OUTPUT
fi
exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
