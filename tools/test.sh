#!/usr/bin/env bash
# Sets up, builds and runs every test. Ends with CTest's own summary, and the reports of programs that crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/format_check.sh || { echo "format: run tools/format_check.sh --fix" >&2; exit 1; }
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR"
ROOT=$PWD
cd "$BUILD_DIR"
# A program that dies of a signal leaves its report here; they are shown again after CTest's summary.
export VONMIR_CRASH_DIR=$PWD/crash_reports
rm -rf "$VONMIR_CRASH_DIR"
mkdir -p "$VONMIR_CRASH_DIR"
# Most cases spend their time waiting on timers, sockets and other processes rather than computing (a whole run
# of the login view-models used under a tenth of a core): twice as many at once as there are cores keeps the
# cores busy. The tests hold under that load by design.
# Each entry has a limit of a few times what it takes on a loaded machine (300 s for one that names none), so that a
# hang turns the run red in minutes; the whole run stops, its entries still running counted as failed, past a
# bound far above a healthy run on these cores: 360 minutes over the cores, at least 45 (VONMIR_TEST_MINUTES).
cores=$(nproc)
minutes=${VONMIR_TEST_MINUTES:-$((360 / cores > 45 ? 360 / cores : 45))}
status=0
ctest --output-on-failure -j "$((cores * 2))" --timeout 300 --stop-time "$(date -d "+$minutes minutes" +%H:%M:%S)" \
  "$@" || status=$?
bash "$ROOT/tools/show_crashes.sh" "$VONMIR_CRASH_DIR"
exit "$status"
