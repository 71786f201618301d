#!/usr/bin/env bash
# Makes the engine's amalgamation (sqlite3.c, sqlite3.h, fts5.h) from the fetched SQLite tree with the
# project's patches applied (patch_tree.sh). No downloads: only tclsh, make and the host compiler for the
# engine's generator tools.
#
# usage: make_amalgamation.sh SOURCE_TREE PATCH_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$1 patches=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
work=$out/work

if [ ! -f "$src/VERSION" ]; then
  echo "make_amalgamation: no SQLite tree at $src; run sqlite/fetch_source.sh (or tools/setup.sh)" >&2
  exit 1
fi
# The test suite and the sample databases are not needed to make the amalgamation.
bash "$here/patch_tree.sh" "$src" "$patches" "$work/tree" ./test './*.db'
mkdir -p "$work/bld"

# main.mk builds the generated sources (parser, opcodes, keyword hash, fts5.c) without a configure run.
make -s -C "$work/bld" -f "$work/tree/main.mk" TOP="$work/tree" BCC="${CC:-cc}" TCC="${CC:-cc}" OPTS= \
  sqlite3.c >"$work/make.log" 2>&1 || { cat "$work/make.log" >&2; exit 1; }

# The FTS5 header comes along for the engine additions that use FTS5's interface.
for f in fts5.h sqlite3.h sqlite3.c; do
  cp "$work/bld/$f" "$out/$f.new"
  mv -f "$out/$f.new" "$out/$f"
done
rm -rf "$work"
