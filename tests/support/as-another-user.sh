#!/bin/sh
# Runs a test program without the superuser's power over files, for the tests of what a user may
# not read: with it, the superuser reads and enters every folder whatever its mode. Started by the
# superuser, the program keeps its user but not the capabilities that pass over a file's mode, so
# the modes of its own files hold for it, wherever the build lies; started by anyone else, it runs
# as it is.
#   sh tests/support/as-another-user.sh <program> [arguments...]
set -eu
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
exec setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search -- "$@"
