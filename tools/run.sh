#!/usr/bin/env bash
# Sets up, builds and starts the client on its embedded local default.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR"
exec "$BUILD_DIR/bin/vonmir_demo" "$@"
