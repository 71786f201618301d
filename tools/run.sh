#!/usr/bin/env bash
# Sets up, builds and starts the client on its embedded local default: through the launcher once the client
# library has its entry, until then the business layer signing the demo account in at a local gateway and
# exchanging a message.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/demo/require_display.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target vonmir_demo vonmir_gateway davidi_server vonmir_launcher vonmircore corvel_cleaner
exec bash tools/demo/run_local.sh "$BUILD_DIR" "$@"
