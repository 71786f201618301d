#!/usr/bin/env bash
# Starts a second client, for the second demo user, beside the one tools/run.sh started: the same installation,
# gateway and IM server (from the configuration run.sh wrote), but a data folder and runtime folder of its own
# under RUN_DIR/second, so that both run at once on one machine. Run it while run.sh is running, from any
# terminal: it sets up the same environment as run.sh. It ends when the client ends (its tray's exit, also after
# sign-outs and restarts), on Ctrl+C (the client ends in order; a second Ctrl+C ends it at once), and when the
# first run stops, whose gateway and IM server the client cannot do without. While a second client runs from
# RUN_DIR/second, it refuses to start another there. With --account colleague3 it starts a client for the third
# demo user instead, from RUN_DIR/third: three people, as a group needs.
#   tools/demo/run_second_client.sh [--account colleague|colleague3] [BUILD_DIR] [RUN_DIR [CLIENT_ARGUMENTS...]]
#   defaults: colleague, build, BUILD_DIR/run
set -euo pipefail
account=colleague
if [ "${1:-}" = --account ]; then
  account=${2:-}
  shift 2 || shift
fi
# The gateway's demo accounts (tools/gateway/account_service.h) and the folder each client keeps its data in.
case $account in
  colleague) password=colleague-pass-2 folder=second ordinal=second ;;
  colleague3) password=colleague-pass-3 folder=third ordinal=third ;;
  *)
    echo "No demo account \"$account\": use --account colleague (the second) or --account colleague3 (the third)." >&2
    exit 2
    ;;
esac
# Folders are read from where the command was given, then named whole: the client starts in a folder of its own.
build=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
run=$(realpath -m -- "${2:-$build/run}")
cd "$(dirname "$0")/../.."
client_arguments=("${@:3}")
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
  local pid exe
  read -r pid 2>/dev/null <"$run/gateway.pid" || [ -n "${pid:-}" ] || return 1
  read -r exe < <(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  [ "${exe##*/}" = vonmir_gateway ]
}
if ! first_run_serves; then
  echo "tools/run.sh is not running (no gateway serves $run): start it first, and this command while it runs." >&2
  exit 1
fi
bash "$here/require_display.sh"
. "$here/client_environment.sh"

second=$run/$folder
launcher=$second/install/vonmir_launcher
. "$here/follow_client.sh"
running=$(launcher_pids "$launcher")
if [ -n "$running" ]; then
  echo "A $ordinal client already runs from $second (process ${running//$'\n'/ }): it keeps its data there, so this" \
    "one does not start. End that client first (its tray's exit, or Ctrl+C where its script runs)." >&2
  exit 1
fi
rm -rf "$second"
mkdir -p "$second/home" "$second/runtime"
chmod 700 "$second/runtime"
cp -r "$run/install" "$second/install"
# The same trust in this run's gateway as the first client's.
[ -d "$run/home/.pki" ] && cp -r "$run/home/.pki" "$second/home/.pki"
# The launcher reads the version one folder above its own.
[ -f "$run/version" ] && cp "$run/version" "$second/version"
# The client this script started, followed by its process id, and the processes its restarts started anew in
# sessions of their own: they inherit its environment, and with it this script's mark.
mark=VONMIR_SECOND_CLIENT_OF=$$
client_pids() {
  local pid environment
  for pid in $(launcher_pids "$launcher"); do
    environment=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null) || true
    if [ "$pid" = "${client:-}" ] || grep -qxF "$mark" <<<"$environment"; then
      echo "$pid"
    fi
  done
}
# The first Ctrl+C (or SIGTERM) ends the client in order, a second one at once.
stops=0
stop_signal=TERM
stop_client() {
  stops=$((stops + 1))
  [ "$stops" -le 1 ] || stop_signal=KILL
  signal_client "$stop_signal" all
}
trap stop_client INT TERM

echo "Starting the $ordinal client through $launcher; it keeps its data under $second/home."
echo "Sign in with the $ordinal demo account: \"$account\", password \"$password\"."
# Its own runtime folder holds its own single-instance lock: the first client's does not stop it. In a session
# of its own, as its restarts are: the terminal's Ctrl+C comes through stop_client only.
(cd "$second/home" && export "$mark" && HOME="$second/home" XDG_RUNTIME_DIR="$second/runtime" exec setsid \
  "$launcher" "${client_arguments[@]}") &
client=$!
# Not a job of this shell: the client's own ways out (the tray's exit, a restart) end it with SIGKILL, and the shell
# would report a killed job whenever it next looks, wherever its standard error goes then.
disown "$client"
# Until it has become the launcher, the client is the starting shell; an ended one nobody has reaped yet counts as
# ended.
starting() {
  local state
  read -r state < <(ps -o stat= -p "$client" 2>/dev/null) || return 1
  [ "${state#Z}" = "$state" ]
}
offline=0
# The started process first: a restart starts the new process before the old one ends, so once the started one
# has gone, its successor is already there to be found. Once asked to end, the process of a restart that was
# under way ends too.
while starting || client_left; do
  if [ "$offline" = 0 ] && ! first_run_serves; then
    offline=1
    echo "The first run (tools/run.sh) has stopped: its gateway and IM server are gone, so the $ordinal client ends."
    stop_client
  fi
  [ "$stops" = 0 ] || signal_client "$stop_signal"
  sleep 0.5 &
  wait $! || true
done 2>/dev/null
trap - INT TERM
echo "The $ordinal client has ended."
