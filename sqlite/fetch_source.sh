#!/usr/bin/env bash
# Fetches Debian's sqlcipher 3.4.1 source package into build-deps/ (not committed).
set -euo pipefail
cd "$(dirname "$0")/.."
DEST=build-deps/sqlcipher
[ -f "$DEST/VERSION" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ! apt-get source --print-uris sqlcipher >/dev/null 2>&1; then
  # A deb-src list of our own, only for this package's source.
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    | $SUDO tee /etc/apt/sources.list.d/vonmir-src.sources >/dev/null
  $SUDO apt-get update -qq
fi
mkdir -p build-deps/src
(cd build-deps/src && apt-get source -qq --download-only sqlcipher=3.4.1-2 >/dev/null 2>&1 || apt-get source -qq --download-only sqlcipher >/dev/null)
rm -rf build-deps/src/unpacked && mkdir -p build-deps/src/unpacked
tar -xf build-deps/src/sqlcipher_*.orig.tar.* -C build-deps/src/unpacked
rm -rf "$DEST" && mv build-deps/src/unpacked/* "$DEST"
grep -q '^3\.15\.2' "$DEST/VERSION" || { echo "unexpected SQLite version: $(cat $DEST/VERSION)"; exit 1; }
