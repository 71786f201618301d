#!/usr/bin/env bash
# Runs the client on its embedded local default: the local gateway on loopback with the demo account, the IM
# engine stand-in's server program beside it, a configuration that points the client at both, the demo
# account's password sign-in, its stores, and a message each way with a second demo user. Stops what it
# started and says where the data went. While it runs, tools/demo/run_second_client.sh starts a second client
# for the second demo user against the same gateway and IM server.
#   tools/demo/run_local.sh BUILD_DIR [RUN_DIR [CLIENT_ARGUMENTS...]]      RUN_DIR defaults to BUILD_DIR/run
set -euo pipefail
build=$(cd "$1" && pwd)
run=${2:-$build/run}
client_arguments=("${@:3}")
mkdir -p "$run"
run=$(cd "$run" && pwd)
bin=$build/bin
account=demo
password=demo-pass-1
api_key=local-run-api-key
secret=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')

bash "$(dirname "$0")/require_display.sh"

# Each run starts from nothing; only what this script makes is removed.
rm -rf "$run/install" "$run/home" "$run/gateway-ca.pem" "$run/gateway.out" "$run/gateway.pid" "$run/im-server" \
  "$run/im-server.out" "$run/im-server.log" "$run/im-server.address" "$run/im-token-key" "$run/second" "$run/third" \
  "$run/key-server" "$run/gateway-secret"
mkdir -p "$run/install" "$run/home"

# The key the gateway signs IM tokens with and the IM server checks them with; the owner's alone.
(umask 077 && head -c 24 /dev/urandom | base64 | tr '+/' '-_' >"$run/im-token-key")
# The gateway's signing secret reaches it the same way, never on its command line.
(umask 077 && printf '%s\n' "$secret" >"$run/gateway-secret")

"$bin/vonmir_gateway" --ca-file "$run/gateway-ca.pem" --api-key "$api_key" --secret-file "$run/gateway-secret" \
  --demo-account "$account" --demo-password "$password" --im-token-key-file "$run/im-token-key" \
  --media-dir "$run/im-server/media" --key-server "$run/key-server" \
  --im-server-address-file "$run/im-server.address" >"$run/gateway.out" 2>&1 &
gateway_pid=$!
# The second client (run_second_client.sh) ends once this run's gateway no longer serves.
echo "$gateway_pid" >"$run/gateway.pid"
im_server_pid=
stop_gateway() {
  rm -f "$run/gateway.pid"
  kill "$gateway_pid" ${im_server_pid:+"$im_server_pid"} 2>/dev/null || true
  wait "$gateway_pid" ${im_server_pid:+"$im_server_pid"} 2>/dev/null || true
}
trap stop_gateway EXIT

for _ in $(seq 1 200); do
  grep -q '^serving ' "$run/gateway.out" && break
  if ! kill -0 "$gateway_pid" 2>/dev/null; then
    echo "The local gateway did not start:" >&2
    cat "$run/gateway.out" >&2
    exit 1
  fi
  sleep 0.05
done
url=$(sed -n 's/^serving //p' "$run/gateway.out")
if [ -z "$url" ]; then
  echo "The local gateway did not say where it serves." >&2
  exit 1
fi
host=${url#https://}
host=${host%/}
echo "Started the local gateway at $url (process $gateway_pid); it made the CA $run/gateway-ca.pem."
# Pages the web engine loads from the gateway (the meeting page) are checked against the certificate store of
# the client's home, as a deployment's CA would be installed: only this run's CA is trusted, only there.
if command -v certutil >/dev/null; then
  mkdir -p "$run/home/.pki/nssdb"
  # Asked to make a store that is already there, certutil asks for its password at a terminal, again and again
  # where there is none.
  [ -f "$run/home/.pki/nssdb/cert9.db" ] || certutil -d "sql:$run/home/.pki/nssdb" -N --empty-password
  certutil -d "sql:$run/home/.pki/nssdb" -A -t "C,," -n "vonmir local gateway" -i "$run/gateway-ca.pem"
fi

# The gateway pushes meeting invitations through it, at the address it writes.
"$bin/davidi_server" --data "$run/im-server" --token-key-file "$run/im-token-key" \
  --address-file "$run/im-server.address" >"$run/im-server.out" 2>"$run/im-server.log" &
im_server_pid=$!
for _ in $(seq 1 200); do
  grep -q '^serving ' "$run/im-server.out" && break
  if ! kill -0 "$im_server_pid" 2>/dev/null; then
    echo "The IM server did not start:" >&2
    cat "$run/im-server.log" >&2
    exit 1
  fi
  sleep 0.05
done
im_address=$(sed -n 's/^serving //p' "$run/im-server.out")
if [ -z "$im_address" ]; then
  echo "The IM server did not say where it serves." >&2
  exit 1
fi
echo "Started the IM server at $im_address (process $im_server_pid); it keeps its data in $run/im-server."

# The installation the client starts from: the shipped resources with a configuration for this machine.
cp -r "$bin/resources" "$run/install/resources"
cp "$bin/app.json" "$run/install/app.json"
cp "$bin/web_content.pak" "$run/install/web_content.pak"
bash "$(dirname "$0")/run_config.sh" "$run/install/resources" "$host" "$im_address" "$api_key" "$secret" \
  "$run/key-server"
echo "Wrote the client's configuration $run/install/resources/general.ini."
echo "The client keeps its data under $run/home, not under your home folder."

# The client's processes: the launcher of this installation, also when a restart started it anew in a session
# of its own (run.sh is then not its parent).
launcher=$run/install/vonmir_launcher
. "$(dirname "$0")/follow_client.sh"
client_pids() {
  launcher_pids "$launcher"
}
# Ctrl+C and SIGTERM reach every client process once, which then ends in order; a second Ctrl+C ends it at once.
stopping=0
stop_client() {
  stopping=1
  signal_client TERM all
}

status=0
# Once the client library has its entry, the product starts as installed: through the launcher, from the
# installation folder, trusting the gateway's CA through the configuration. VONMIR_RUN_WALKTHROUGH keeps the
# command-line walkthrough (the test of this script sets it). The client runs in its home folder, so that
# what it writes into its working directory stays under the run folder.
# grep reads the whole list: with pipefail, an early exit of grep -q would fail the pipeline on nm's SIGPIPE.
if [ -z "${VONMIR_RUN_WALKTHROUGH:-}" ] && nm -D --defined-only "$bin/vonmircore.so" 2>/dev/null | grep -w RunMain >/dev/null; then
  cp "$bin/vonmir_launcher" "$bin/vonmircore.so" "$bin/corvel_cleaner.so" "$bin/vonmir_picture_decoder" "$run/install/"
  if [ -f "$build/version" ]; then cp "$build/version" "$run/version"; else echo 1.0.0.1 >"$run/version"; fi
  sed -i "s|^env=0\$|env=0\ncabundle=$run/gateway-ca.pem|" "$run/install/resources/general.ini"
  echo "Starting the client through $launcher."
  echo "Sign in with the demo account: \"$account\", password \"$password\"."
  # The client's own prints push that line off a terminal: once it has started, it is said again. Read from the
  # client's log, not asked of the X server, whose connections the client's own start must not compete with.
  (for _ in $(seq 1 600); do
    if grep -qs "Application::InitInstance() Success" "$run"/home/com.vonmirgov/log/vonmircore_*.log; then
      sleep 1
      echo "The login window is up: sign in with \"$account\", password \"$password\"."
      break
    fi
    sleep 0.1
  done) &
  announcer=$!
  trap stop_client INT TERM
  # In a session of its own, as its restarts are: the terminal's Ctrl+C comes through stop_client only.
  (cd "$run/home" && HOME="$run/home" exec setsid "$launcher" "${client_arguments[@]}") &
  client=$!
  # The client's own ways out (the tray's exit, a restart) end it with SIGKILL: the status is 137, and the
  # shell's "Killed" notice goes with wait's standard error.
  while :; do
    stopping_before=$stopping
    status=0
    wait "$client" 2>/dev/null || status=$?
    # A signal that only interrupted the wait: wait again for the client's own status.
    [ "$stopping" != "$stopping_before" ] && kill -0 "$client" 2>/dev/null && continue
    break
  done
  # Restarts come back as new processes of the same launcher: follow them until none is left. Once asked to end,
  # the process of a restart that was under way ends too.
  while client_left; do
    [ "$stopping" = 0 ] || signal_client TERM
    sleep 0.5 &
    wait $! || true
  done
  # A client that ended before its window showed leaves the announcement still waiting.
  kill "$announcer" 2>/dev/null || true
  wait "$announcer" 2>/dev/null || true
  if [ "$status" = 137 ] || [ "$stopping" = 1 ]; then
    status=0
  fi
else
  (cd "$run/home" && HOME="$run/home" exec "$bin/vonmir_demo" --install "$run/install" \
    --ca-file "$run/gateway-ca.pem" --peer-im-token-key-file "$run/im-token-key" \
    --sign-in "$account" "$password") || status=$?
fi
trap - INT TERM
stop_gateway
trap - EXIT
echo "Stopped the local gateway."
# A second client of this run (run_second_client.sh) cannot go on without the gateway and the IM server: its
# script ends it once it sees them gone. One that no script follows any more ends here.
second_launcher=$run/second/install/vonmir_launcher
for _ in $(seq 1 30); do
  [ -n "$(launcher_pids "$second_launcher")" ] || break
  sleep 0.5
done
second_left=$(launcher_pids "$second_launcher")
if [ -n "$second_left" ]; then
  echo "Ending the second client (process ${second_left//$'\n'/ }): it cannot go on without the gateway."
  kill -TERM $second_left 2>/dev/null || true
fi
echo "Stopped the IM server; what it was sent stays in $run/im-server until the next run."
exit "$status"
