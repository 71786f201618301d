#!/usr/bin/env bash
# Installs everything the build and the tests use (Debian 12), then fetches the SQLite source tree.
# Idempotent: quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config dpkg-dev patch tcl python3 openssl sqlite3 jq xvfb xauth
  qtbase5-dev qtmultimedia5-dev libqt5svg5-dev netcat-openbsd
  # the image-format plugins a desktop has: the picture reader is tested with them installed
  qt5-image-formats-plugins kimageformat-plugins
  libssl-dev zlib1g-dev libcurl4-openssl-dev libzmq3-dev cppzmq-dev python3-zmq libgtk2.0-dev libgtkglext1-dev
  rapidjson-dev libstb-dev libqrcodegencpp-dev libqrcodegen-dev libmsgpack-dev uuid-dev
  clang-format libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # the picture decoder's system-call filter
  libseccomp-dev
  nodejs fontconfig fonts-wqy-microhei libminizip-dev zip unzip qtdeclarative5-dev zbar-tools
  fonts-fork-awesome python3-fonttools python3-pil fonts-noto-color-emoji
  # a desktop's TeX fonts (matplotlib brings them): their symbols must not show through the icon fonts
  fonts-lyx
  libxtst-dev x11-utils x11-xserver-utils xdotool
  # the paste worker reads the X clipboard over a connection of its own
  libxcb1-dev
  xclip dbus-daemon python3-dbus python3-gi
  # a system tray on the tests' X server, where the client's tray shows its balloons
  trayer
  qtwebengine5-dev libqt5webchannel5-dev libnss3-tools qttranslations5-l10n
)

# One query for the whole list: a package per process took seconds.
declare -A installed=()
while read -r p; do
  installed[$p]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}')
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The storage engine is built from Debian's sqlcipher source package (SQLite 3.15.2 with the codec hook).
exec bash sqlite/fetch_source.sh
