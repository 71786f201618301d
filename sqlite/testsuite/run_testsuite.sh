#!/usr/bin/env bash
# Runs SQLite's TCL tests with the test programs of build_testfixture.sh (the engine with the suite's
# databases plain and keyed, and the stock source), each test file in a scratch folder of its own
# (several at once), and lists the files whose outcome differs between an engine program and the stock
# one (the failed cases of each). Exits 1 when any differs.
#
# usage: run_testsuite.sh [-o OUT_DIR] [-j JOBS] [-n] WHAT...
#   WHAT: a suite of test/permutations.test (veryquick, quick, fts5, ...), or a test file under the
#         tree (test/pager1.test, ext/fts5/test/fts5fault1.test).
#   -n: run nothing, compare the logs of an earlier run again (after re-running some files, for example).
# Logs: OUT/results/{engine,engine-keyed,stock}/NAME.log; the summary: OUT/results/summary.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/../.." && pwd)/build-testsuite
jobs=4
run=1
while getopts "o:j:n" opt; do
  case $opt in
    o) out=$(cd "$OPTARG" && pwd) ;;
    j) jobs=$OPTARG ;;
    n) run=0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: run_testsuite.sh [-o OUT_DIR] [-j JOBS] WHAT..." >&2; exit 2; }
builds=(engine engine-keyed stock)
for b in "${builds[@]}"; do
  [ -x "$out/$b/testfixture" ] || { echo "run_testsuite: no $out/$b/testfixture; run build_testfixture.sh" >&2; exit 1; }
done
tree=$(cd "$out/stock/tree" && pwd -P)
results=$out/results
scratch=$out/scratch
mkdir -p "$results"

# The files of a suite, as permutations.test lists them (relative to the tree).
suite_files() {
  local dir
  dir=$(mktemp -d "$scratch.list.XXXXXX")
  cat >"$dir/list.tcl" <<EOF
set argv0 $tree/test/list.test
set testdir $tree/test
source \$testdir/permutations.test
array set o \$::testspec($1)
foreach f \$o(-files) {
  if {[file pathtype \$f] eq "relative"} {
    puts test/[file tail \$f]
  } else {
    puts [string map [list $tree/ {}] [file normalize \$f]]
  }
}
exit 0
EOF
  (cd "$dir" && "$out/stock/testfixture" list.tcl) | grep -E '\.test$'
  rm -rf "$dir"
}

files=()
for w in "$@"; do
  if [ -f "$tree/$w" ]; then
    files+=("$w")
  else
    mapfile -t listed < <(suite_files "$w")
    [ ${#listed[@]} -gt 0 ] || { echo "run_testsuite: no test file or suite named $w" >&2; exit 2; }
    files+=("${listed[@]}")
  fi
done
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)
[ $run = 0 ] || echo "run_testsuite: ${#files[@]} files, $jobs at a time"

# One file with one program: the last lines of its log say how it went.
run_one() {
  local build=$1 file=$2 name
  name=$(echo "$file" | tr / _)
  local dir=$scratch/$build/$name
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && timeout 1800 "$out/$build/testfixture" "$out/$build/tree/$file" >"$results/$build/$name.log" 2>&1) || true
  rm -rf "$dir"
}
export -f run_one
export out results scratch
for b in "${builds[@]}"; do mkdir -p "$results/$b"; done
if [ $run = 1 ]; then
  for f in "${files[@]}"; do for b in "${builds[@]}"; do printf '%s\0%s\0' "$b" "$f"; done; done |
    xargs -0 -n 2 -P "$jobs" bash -c 'run_one "$0" "$1"'
fi

# NAME: "ok", the failed test cases, or "no result" (crashed or timed out).
outcome() {
  local log=$1
  if grep -aq '^!Failures on these tests:' "$log"; then
    grep -a '^!Failures on these tests:' "$log" | sed 's/^!Failures on these tests: *//'
  elif grep -aqE '^0 errors out of [0-9]+ tests' "$log"; then
    echo ok
  else
    echo "no result: $(tail -n 1 "$log" | tr -cd "[:print:]")"
  fi
}

{
  echo "SQLite $(cat "$tree/VERSION") TCL tests, engine (patches + codec; plain and keyed) against stock, $(date -u '+%F %H:%M UTC')"
  echo "what: $*"
  declare -A not_ok=() differing=()
  for f in "${files[@]}"; do
    name=$(echo "$f" | tr / _)
    s=$(outcome "$results/stock/$name.log")
    [ "$s" = ok ] || not_ok[stock]=$((${not_ok[stock]:-0} + 1))
    for b in engine engine-keyed; do
      e=$(outcome "$results/$b/$name.log")
      [ "$e" = ok ] || not_ok[$b]=$((${not_ok[$b]:-0} + 1))
      if [ "$e" != "$s" ]; then
        differing[$b]=$((${differing[$b]:-0} + 1))
        echo "DIFFERS $b $f"
        echo "  $b: $e"
        echo "  stock: $s"
      fi
    done
  done
  echo "${#files[@]} files; not ok: stock ${not_ok[stock]:-0}, engine ${not_ok[engine]:-0}," \
    "engine-keyed ${not_ok[engine-keyed]:-0}; differing from stock: engine ${differing[engine]:-0}," \
    "engine-keyed ${differing[engine-keyed]:-0}"
} | tee "$results/summary.txt"
! grep -q '^DIFFERS' "$results/summary.txt"
