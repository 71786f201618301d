#!/usr/bin/env bash
# Sets up, builds and starts the client on its embedded local default: through the launcher once the client
# library has its entry, until then the business layer signing the demo account in at a local gateway and
# exchanging a message. Says what it does at each step; a second run builds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run.sh: checking the packages the build needs (tools/setup.sh)."
bash tools/setup.sh
bash tools/demo/require_display.sh
BUILD_DIR=${BUILD_DIR:-build}
# A configured build folder re-configures itself when a build file changed; configuring it again by hand would
# only cost time.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  echo "run.sh: configuring the build in $BUILD_DIR."
  cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
fi
echo "run.sh: building the client and the local servers in $BUILD_DIR (only what changed)."
cmake --build "$BUILD_DIR" --target vonmir_demo vonmir_gateway davidi_server vonmir_launcher vonmircore corvel_cleaner \
  vonmir_picture_decoder
. tools/demo/client_environment.sh
exec bash tools/demo/run_local.sh "$BUILD_DIR" "$@"
