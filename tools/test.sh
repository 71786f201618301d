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
status=0
ctest --output-on-failure -j "$(($(nproc) * 2))" "$@" || status=$?
bash "$ROOT/tools/show_crashes.sh" "$VONMIR_CRASH_DIR"
exit "$status"
