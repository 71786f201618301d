#!/usr/bin/env bash
# Sets up, builds and runs every test. Ends with CTest's own summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/format_check.sh || { echo "format: run tools/format_check.sh --fix" >&2; exit 1; }
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR"
cd "$BUILD_DIR"
# Most cases spend their time waiting on timers, sockets and other processes rather than computing (a whole run
# of the login view-models used under a tenth of a core): twice as many at once as there are cores keeps the
# cores busy. The tests hold under that load by design.
ctest --output-on-failure -j "$(($(nproc) * 2))" "$@"
