#!/usr/bin/env bash
# Starts a second client, for the second demo user, beside the one tools/run.sh started: the same installation,
# gateway and IM server (from the configuration run.sh wrote), but a data folder and runtime folder of its own
# under RUN_DIR/second, so that both run at once on one machine. Run it while run.sh is running.
#   tools/demo/run_second_client.sh [BUILD_DIR] [RUN_DIR [CLIENT_ARGUMENTS...]]      defaults: build, BUILD_DIR/run
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
run=${2:-$build/run}
client_arguments=("${@:3}")
account=colleague
password=colleague-pass-2

if [ ! -x "$run/install/vonmir_launcher" ] || [ ! -f "$run/install/resources/general.ini" ]; then
  echo "No client installation in $run/install: start tools/run.sh first, and this command while it runs." >&2
  exit 1
fi
if ! grep -q '^imgo=tcp://' "$run/install/resources/general.ini"; then
  echo "The configuration in $run/install names no IM server program: start tools/run.sh again." >&2
  exit 1
fi
bash "$(dirname "$0")/require_display.sh"

second=$run/second
rm -rf "$second"
mkdir -p "$second/home" "$second/runtime"
chmod 700 "$second/runtime"
cp -r "$run/install" "$second/install"
# The same trust in this run's gateway as the first client's.
[ -d "$run/home/.pki" ] && cp -r "$run/home/.pki" "$second/home/.pki"
# The launcher reads the version one folder above its own.
[ -f "$run/version" ] && cp "$run/version" "$second/version"
launcher=$second/install/vonmir_launcher
echo "Starting the second client through $launcher; it keeps its data under $second/home."
echo "Sign in with the second demo account: \"$account\", password \"$password\"."
# Its own runtime folder holds its own single-instance lock: the first client's does not stop it.
(cd "$second/home" && HOME="$second/home" XDG_RUNTIME_DIR="$second/runtime" exec "$launcher" "${client_arguments[@]}") || status=$?
exit "${status:-0}"
