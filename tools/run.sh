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
# Pages render through Qt WebEngine here; the tests keep the in-process backend. As root the engine runs
# without its sandbox, and then loads only the client's own content and the local gateway.
export VONMIR_WEB_BACKEND=${VONMIR_WEB_BACKEND:-webengine}
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1 VONMIR_WEBENGINE_TRUSTED_HOSTS=${VONMIR_WEBENGINE_TRUSTED_HOSTS:-127.0.0.1}
fi
exec bash tools/demo/run_local.sh "$BUILD_DIR" "$@"
