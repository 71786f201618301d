#!/usr/bin/env bash
# Makes DEST a copy of a fetched source tree with the project's patches (PATCH_DIR/*.patch) applied in
# name order. The fetched tree itself is never changed. EXCLUDE arguments are tar patterns left out of
# the copy (e.g. ./test).
#
# usage: patch_tree.sh SOURCE_TREE PATCH_DIR DEST [EXCLUDE...]
set -euo pipefail
src=$1 patches=$2 dest=$3
shift 3
if [ ! -d "$src" ]; then
  echo "patch_tree: no source tree at $src; run sqlite/fetch_source.sh (or tools/setup.sh)" >&2
  exit 1
fi
excludes=()
for e in "$@"; do excludes+=("--exclude=$e"); done

rm -rf "$dest"
mkdir -p "$dest"
tar -C "$src" "${excludes[@]}" -cf - . | tar -xf - -C "$dest"

shopt -s nullglob
for p in "$patches"/*.patch; do
  patch -d "$dest" -p1 -s --no-backup-if-mismatch --forward -r - < "$p" ||
    { echo "patch_tree: $(basename "$p") does not apply" >&2; exit 1; }
done
