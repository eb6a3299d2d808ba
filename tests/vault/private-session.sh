#!/bin/bash
# Runs a test program against real desktop services kept apart from the user's own: a private
# D-Bus session bus with a fresh gnome-keyring (its login keyring unlocked with the password
# "test"), HOME and the XDG folders in a temporary folder, and PAM through pam_wrapper with a
# service file of its own whose pam_matrix module checks a password file of its own.
set -euo pipefail
program="$1"; shift

root="$(mktemp -d "${TMPDIR:-/tmp}/ferrolin-session-XXXXXX")"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/data" "$root/runtime" "$root/pam"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/runtime"

multiarch="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
modules="/usr/lib/$multiarch/pam_wrapper"
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done
[ -e "$modules/pam_matrix.so" ] || { echo "pam_wrapper is missing: run scripts/setup.sh" >&2; exit 1; }
user="$(id -un)"
# pam_echo says a line before the question, as a system does about an account that expires.
echo_module="/usr/lib/$multiarch/security/pam_echo.so"
[ -e "$echo_module" ] || { echo "pam_echo is missing: run scripts/setup.sh" >&2; exit 1; }
printf 'auth optional %s Bienvenue\nauth required %s/pam_matrix.so\naccount required pam_permit.so\n' \
  "$echo_module" "$modules" > "$root/pam/other"
printf '%s:secret:other\n' "$user" > "$root/pam/passdb"

export FERROLIN_TEST_PASSWORD=secret
# A program built with the address sanitizer wants its runtime first among the preloaded libraries.
preload=libpam_wrapper.so
asan="$(ldd "$program" | awk '/libasan/ { print $3 }')"
[ -z "$asan" ] || preload="$asan $preload"
export FERROLIN_PRELOAD="$preload"
export FERROLIN_PAM_WRAPPER_ENV="PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR=$root/pam PAM_MATRIX_PASSWD=$root/pam/passdb"

dbus-run-session -- bash -c '
  set -e
  echo -n test | gnome-keyring-daemon --unlock --components=secrets --daemonize > /dev/null
  exec env LD_PRELOAD="$FERROLIN_PRELOAD" $FERROLIN_PAM_WRAPPER_ENV "$@"
' session "$program" "$@"
