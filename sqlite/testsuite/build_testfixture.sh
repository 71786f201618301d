#!/usr/bin/env bash
# Builds SQLite's own test program (testfixture) three times from the fetched SQLite tree, so that the
# engine can be run under SQLite's TCL test suite and compared with the source it comes from:
#   OUT/engine/testfixture        the engine as the client builds it: the tree with patches/, the page
#                                 codec (SQLITE_HAS_CODEC) and the full-text additions in one translation
#                                 unit (sqlite3_engine.c); the suite opens its databases without a key;
#   OUT/engine-keyed/testfixture  the same, with the suite opening every database under a key;
#   OUT/stock/testfixture         the same tree without any of them (SQLCipher's crypto files left out).
# All take the engine's compile options, so that a difference in results comes from our changes only.
# Each OUT/*/tree/test is the suite to run it with (see run_testsuite.sh). Needs tclsh and Tcl's headers
# and library (Debian: tcl-dev); nothing is downloaded. Not part of the default build.
#
# usage: build_testfixture.sh [OUT_DIR [PROGRAM...]]
#   OUT_DIR: default build-testsuite/ at the top of the tree; PROGRAM: engine, engine-keyed, stock (all).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
src=$top/build-deps/sqlcipher
out=${1:-$top/build-testsuite}
[ $# -gt 0 ] && shift
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(engine engine-keyed stock)
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${JOBS:-4}

tcl_config=$(ls /usr/lib/tcl8.6/tclConfig.sh /usr/lib/*/tcl8.6/tclConfig.sh 2>/dev/null | head -1 || true)
if [ -z "$tcl_config" ] || [ ! -d /usr/include/tcl8.6 ]; then
  echo "build_testfixture: Tcl 8.6's headers and library are missing (Debian: apt-get install tcl-dev)" >&2
  exit 1
fi
# shellcheck disable=SC1090
. "$tcl_config"
if [ ! -f "$src/VERSION" ]; then
  echo "build_testfixture: no SQLite tree at $src; run sqlite/fetch_source.sh (or tools/setup.sh)" >&2
  exit 1
fi

# The engine's options (sqlite/CMakeLists.txt) and the suite's own (main.mk's TESTFIXTURE_FLAGS).
engine_opts=(-DSQLITE_ENABLE_FTS5 -DSQLITE_THREADSAFE=1 -DSQLITE_TEMP_STORE=2 -DSQLITE_ENABLE_COLUMN_METADATA
  -DHAVE_USLEEP=1 -DHAVE_LOCALTIME_R=1 -DHAVE_GMTIME_R=1 -DHAVE_FDATASYNC=1 -DSQLITE_DEFAULT_PCACHE_INITSZ=20)
suite_opts=(-DSQLITE_TEST=1 -DSQLITE_CRASH_TEST=1 -DSQLITE_SERVER=1 '-DSQLITE_PRIVATE=' -DSQLITE_CORE
  -DSQLITE_SERIES_CONSTRAINT_VERIFY=1 -DSQLITE_DEFAULT_PAGE_SIZE=1024 -DSQLITE_NO_SYNC=1 -DTCLSH=1)
cflags=(-O2 -g -w "${engine_opts[@]}" "${suite_opts[@]}")

# The test sources of main.mk, read from the tree so that its list is the one used.
test_sources() {
  local tree=$1
  printf 'print-testsrc:\n\t@echo $(TESTSRC)\n' >"$tree/../print.mk"
  make -s --no-print-directory -f "$tree/main.mk" -f "$tree/../print.mk" TOP="$tree" print-testsrc
}

# The tree's amalgamation (sqlite3.c, sqlite3.h) in TREE_DIR/bld.
amalgamation() {
  local dir=$1
  echo "build_testfixture: $(basename "$dir"): making the amalgamation"
  mkdir -p "$dir/bld"
  make -s -C "$dir/bld" -f "$dir/tree/main.mk" TOP="$dir/tree" BCC="${CC:-cc}" TCC="${CC:-cc}" OPTS= \
    sqlite3.c >"$dir/make.log" 2>&1 || { cat "$dir/make.log" >&2; exit 1; }
}

# build NAME TREE_DIR "FLAGS" "KEYING_FLAGS" ENGINE_SOURCES...
# KEYING_FLAGS go to the Tcl interface and to test1.c alone: they decide whether the suite opens with a
# key, and whether its sqlite3_key command keys a file (the B-tree tests must see the engine's records).
build() {
  local name=$1 dir=$2 flags=$3 tcl_flags=$4
  shift 4
  local sources
  read -r -a sources <<<"$(test_sources "$dir/tree")"
  sources+=("$dir/tree/ext/session/test_session.c" "$@")
  local includes=(-I"$dir/bld" -I"$dir/tree/src" -I"$dir/tree" -I"$dir/tree/ext/rtree" -I"$dir/tree/ext/fts3"
    -I"$dir/tree/ext/session" -I"$dir/tree/ext/fts5" -I"$top" ${TCL_INCLUDE_SPEC})
  local objdir=$out/$name/obj
  echo "build_testfixture: $name: compiling $((${#sources[@]} + 1)) files"
  # A makefile of one rule per file, so that they compile in parallel.
  local objs=() i=0 mk=$out/$name/objects.mk file_flags
  rm -rf "$out/$name" && mkdir -p "$objdir"
  {
    for s in "${sources[@]}"; do
      objs+=("$objdir/$i-$(basename "$s" .c).o")
      case $s in */src/test1.c) file_flags=$tcl_flags ;; *) file_flags= ;; esac
      printf '%s: %s\n\t$(CC) -c $(FLAGS) %s -o $@ $<\n' "${objs[$i]}" "$s" "$file_flags"
      i=$((i + 1))
    done
    objs+=("$objdir/tclsqlite.o")
    printf '%s: %s\n\t$(CC) -c $(FLAGS) %s -o $@ $<\n' "$objdir/tclsqlite.o" "$dir/tree/src/tclsqlite.c" "$tcl_flags"
    printf 'all: %s\n' "${objs[*]}"
  } >"$mk"
  make -s -f "$mk" -j "$jobs" -l 12 CC="${CC:-cc}" FLAGS="${cflags[*]} $flags ${includes[*]}" all
  ${CC:-cc} -o "$out/$name/testfixture" "${objs[@]}" ${TCL_LIB_SPEC} -lcrypto -lpthread -ldl -lm
  ln -sfn "$dir/tree" "$out/$name/tree"
  echo "build_testfixture: $name: $out/$name/testfixture"
}

rm -rf "$out/src"
bash "$top/sqlite/patch_tree.sh" "$src" "$top/sqlite/patches" "$out/src/engine/tree" './*.db'
# The fetched tree's main.mk cannot make an amalgamation with SQLCipher's crypto files; leaving them out
# (the first patch) changes nothing without SQLITE_HAS_CODEC.
mkdir -p "$out/src/stock-patches"
cp "$top/sqlite/patches/0001-leave-out-sqlcipher-crypto.patch" "$out/src/stock-patches/"
bash "$top/sqlite/patch_tree.sh" "$src" "$out/src/stock-patches" "$out/src/stock/tree" './*.db'
amalgamation "$out/src/engine"
amalgamation "$out/src/stock"

engine_sources=("$top/sqlite/sqlite3_engine.c" "$top/sqlite/codec/aes.c" "$top/sqlite/codec/aes_tables.c"
  "$top/sqlite/fts/mobile_tokenizer.c" "$top/sqlite/fts/mobile_unicode.c" "$top/utility/pinyin_search_table.c"
  "$here/pinyin_lookup.c")
# The suite opens every connection without a key: the codec compiled in but idle, as for the plain
# databases of other libraries of the process.
for p in "${programs[@]}"; do
  case $p in
    engine) build engine "$out/src/engine" -DSQLITE_HAS_CODEC -USQLITE_HAS_CODEC "${engine_sources[@]}" ;;
    # tester.tcl opens every connection with the key "xyzzy" when the program has a codec.
    engine-keyed) build engine-keyed "$out/src/engine" -DSQLITE_HAS_CODEC "" "${engine_sources[@]}" ;;
    stock) build stock "$out/src/stock" "" "" "$out/src/stock/bld/sqlite3.c" ;;
    *) echo "build_testfixture: no program named $p" >&2; exit 2 ;;
  esac
done
