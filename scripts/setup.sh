#!/usr/bin/env bash
# Installs the Debian packages Ferrolin needs to build and run.
# Idempotent: only what is missing is installed. This is the one list of packages.
#   --test  also the tools of the tests, the benchmarks and the install check (make test)
#   --fuzz  also the compiler of the fuzz preset, which nothing else needs (make fuzz)
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # Qt 6 (Widgets, PDF, SVG, print support) and QtKeychain
  qt6-base-dev qt6-base-private-dev qt6-pdf-dev qt6-svg-dev qt6-image-formats-plugins
  qt6-qpa-plugins libgl-dev libxkbcommon-dev qtkeychain-qt6-dev libglib2.0-dev
  # engines
  libsqlite3-dev libssl-dev libxxhash-dev libplist-dev libicu-dev
  libheif-dev libde265-dev libdav1d-dev libexif-dev
  # the reader processes' system call filter
  libseccomp-dev
  libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev
  libqrencode-dev libqpdf-dev libzip-dev libgphoto2-dev libimobiledevice-utils
  # the fonts of the PDFs we write: subsets and colour emoji (HarfBuzz), their files (fontconfig),
  # the emoji's pictures (libpng)
  libharfbuzz-dev libpng-dev
  # the CRC-32 of the PNG chunks whose metadata is rewritten
  zlib1g-dev
  libpam0g-dev libxtst-dev
  # printing: the PDF goes to the print system as it is
  libcups2-dev
  # desktop: opening folders and mail, Qt's own dialogs in the interface language, the font configuration
  xdg-utils qt6-translations-l10n libfontconfig-dev
  # USB devices plugged in and out (the phone on its cable)
  libudev-dev
  # fonts for the scripts people write in their chats and the conversation PDFs show: Latin, Cyrillic,
  # Greek, Arabic, Hebrew, Devanagari, Thai (Noto core), Chinese, Japanese and Korean (Noto CJK), emoji
  # in colour, symbols none of them has (Symbola, DejaVu); a rounded heavy face for the wordmark
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-symbola fonts-dejavu-core fonts-comfortaa
)

tests=(
  # the test and benchmark libraries
  libgtest-dev libgmock-dev libbenchmark-dev
  # the services the tests start in a private environment: a display server, a session bus with
  # its own keyring, owner authentication through pam_wrapper
  xvfb xauth dbus gnome-keyring libpam-wrapper
  # a private print scheduler, whose file queue receives what the printing test sends
  cups-daemon
  # reading what the program writes: PDF text (as poppler and as MuPDF read it), photo metadata
  poppler-utils mupdf-tools libimage-exiftool-perl
  # the install check: the desktop's validators, and driving the installed program's window
  desktop-file-utils appstream xdotool
  # a compositing manager for the start-up benchmark (bench/startup-desktop.sh)
  xcompmgr
  # the openssl tool the key-derivation benchmark compares with
  openssl
  # the qpdf program whose page copy the print layout benchmark compares with
  qpdf
  # the catalogue tools the check of scripts/screenshot-names.sh makes its catalogues with
  gettext
)

# The fuzz preset's compiler: clang 16 is the oldest Debian 12 clang that handles the standard
# library's std::expected (see CMakePresets.json).
fuzz=(clang-16 libclang-rt-16-dev)

for option in "$@"; do
  case "$option" in
    --test) packages+=("${tests[@]}") ;;
    --fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "setup.sh: unknown option $option (--test, --fuzz)" >&2; exit 2 ;;
  esac
done

# One query for the whole list: packages dpkg does not know print nothing and count as missing.
declare -A installed=()
while read -r name state; do
  [ "$state" = installed ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
