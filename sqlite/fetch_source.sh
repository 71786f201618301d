#!/usr/bin/env bash
# Fetches the Debian source packages the storage engine is built from into build-deps/ (not committed):
#   sqlcipher 3.4.1  -> build-deps/sqlcipher  (its SQLite 3.15.2 tree; SQLCipher's own crypto is left out)
#   sqlitecpp 3.2.1  -> build-deps/sqlitecpp  (the object wrapper, compiled over that engine)
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# fetch PACKAGE VERSION DEST CHECK_FILE
fetch() {
  local pkg=$1 version=$2 dest=$3 check=$4
  [ -f "$dest/$check" ] && return 0
  if ! apt-get source --print-uris "$pkg" >/dev/null 2>&1; then
    # A deb-src list of our own, only for these packages' sources.
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      | $SUDO tee /etc/apt/sources.list.d/vonmir-src.sources >/dev/null
    $SUDO apt-get update -qq
  fi
  mkdir -p build-deps/src
  (cd build-deps/src && { apt-get source -qq --download-only "$pkg=$version" >/dev/null 2>&1 ||
                          apt-get source -qq --download-only "$pkg" >/dev/null; })
  local unpack=build-deps/src/unpacked-$pkg
  rm -rf "$unpack" && mkdir -p "$unpack"
  tar -xf build-deps/src/"${pkg}"_*.orig.tar.* -C "$unpack"
  rm -rf "$dest" && mv "$unpack"/* "$dest" && rmdir "$unpack"
}

fetch sqlcipher 3.4.1-2 build-deps/sqlcipher VERSION
grep -q '^3\.15\.2' build-deps/sqlcipher/VERSION ||
  { echo "unexpected SQLite version: $(cat build-deps/sqlcipher/VERSION)"; exit 1; }

fetch sqlitecpp 3.2.1-1 build-deps/sqlitecpp include/SQLiteCpp/Database.h
grep -q "SQLITECPP_VERSION_NUMBER *3002001" build-deps/sqlitecpp/include/SQLiteCpp/SQLiteCpp.h ||
  { echo "unexpected SQLiteCpp version"; exit 1; }
