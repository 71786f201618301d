#!/usr/bin/env bash
# Starts a second client, for the second demo user, beside the one tools/run.sh started: the same installation,
# gateway and IM server (from the configuration run.sh wrote), but a data folder and runtime folder of its own
# under RUN_DIR/second, so that both run at once on one machine. Run it while run.sh is running, from any
# terminal: it sets up the same environment as run.sh. It ends when the client ends (its tray's exit, also after
# sign-outs and restarts), on Ctrl+C (the client ends in order; a second Ctrl+C ends it at once), and when the
# first run stops, whose gateway and IM server the client cannot do without.
#   tools/demo/run_second_client.sh [BUILD_DIR] [RUN_DIR [CLIENT_ARGUMENTS...]]      defaults: build, BUILD_DIR/run
set -euo pipefail
# Folders are read from where the command was given, then named whole: the client starts in a folder of its own.
build=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
run=$(realpath -m -- "${2:-$build/run}")
cd "$(dirname "$0")/../.."
client_arguments=("${@:3}")
account=colleague
password=colleague-pass-2
here=tools/demo

if [ ! -x "$run/install/vonmir_launcher" ] || [ ! -f "$run/install/resources/general.ini" ]; then
  echo "No client installation in $run/install: start tools/run.sh first, and this command while it runs." >&2
  exit 1
fi
if ! grep -q '^imgo=tcp://' "$run/install/resources/general.ini"; then
  echo "The configuration in $run/install names no IM server program: start tools/run.sh again." >&2
  exit 1
fi
# The first run's gateway, as run_local.sh recorded it while it serves.
first_run_serves() {
  local pid
  pid=$(cat "$run/gateway.pid" 2>/dev/null) || return 1
  [ "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)")" = vonmir_gateway ]
}
if ! first_run_serves; then
  echo "tools/run.sh is not running (no gateway serves $run): start it first, and this command while it runs." >&2
  exit 1
fi
bash "$here/require_display.sh"
. "$here/client_environment.sh"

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
# The client's processes, also when a restart started it anew in a session of its own.
client_pids() {
  { find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$launcher" 2>/dev/null || true; } | cut -d/ -f3
}
# The first Ctrl+C (or SIGTERM) ends the client in order, a second one at once.
stops=0
stop_client() {
  stops=$((stops + 1))
  local pids
  pids=$(client_pids)
  [ -z "$pids" ] || kill "$([ "$stops" -gt 1 ] && echo -KILL || echo -TERM)" $pids 2>/dev/null || true
}
trap stop_client INT TERM

echo "Starting the second client through $launcher; it keeps its data under $second/home."
echo "Sign in with the second demo account: \"$account\", password \"$password\"."
# Its own runtime folder holds its own single-instance lock: the first client's does not stop it. In a session
# of its own, as its restarts are: the terminal's Ctrl+C comes through stop_client only.
(cd "$second/home" && HOME="$second/home" XDG_RUNTIME_DIR="$second/runtime" exec setsid "$launcher" \
  "${client_arguments[@]}") &
client=$!
# Until it has become the launcher, the client is the starting shell; an ended one nobody has reaped yet counts as
# ended.
starting() {
  local state
  state=$(ps -o stat= -p "$client" 2>/dev/null) || return 1
  [ "${state#Z}" = "$state" ]
}
offline=0
while [ -n "$(client_pids)" ] || starting; do
  if [ "$offline" = 0 ] && ! first_run_serves; then
    offline=1
    echo "The first run (tools/run.sh) has stopped: its gateway and IM server are gone, so the second client ends."
    stop_client
  fi
  sleep 0.5 &
  wait $! || true
  # The client's own ways out (the tray's exit, a restart) end it with SIGKILL: its status is 137, and the shell's
  # "Killed" notice, which it gives at the next wait, goes with the loop's standard error.
done 2>/dev/null
wait "$client" 2>/dev/null || true
trap - INT TERM
echo "The second client has ended."
