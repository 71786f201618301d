#!/usr/bin/env bash
# Fresh starts, sign-ins and resizes of the second client, again and again, with a watchdog on its UI thread: the
# run command's client (run_local.sh) stays at its login window and serves the gateway and the IM server; each
# round starts tools/demo/run_second_client.sh afresh (a new data folder), signs colleague in, resizes the main
# window shortly after it appears (while its pages draw their first frames) and keeps pinging the window's UI
# thread (tools/demo/ui_ping.py) until its pages have marked their first load done (read through the page
# engine's debugging port); then one Ctrl+C (SIGTERM) to the script ends the client. Each step waits for what
# shows the client ready for it: keys go to a login window whose UI thread has answered, the Ctrl+C to a client
# whose pages are up.
# A ping not answered within the limit is a freeze: every thread's stack (gdb) goes to
# BUILD_DIR/tests/freeze/round-N-stacks.txt and the run fails; so does a client that one Ctrl+C does not end.
#   tools/demo/second_client_resize_loop.sh BUILD_DIR [ROUNDS]      ROUNDS defaults to 50
# Needs Xvfb and xdotool (gdb for the stacks): without them it skips (exit 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
rounds=${2:-50}
login_size=360x438
main_size=1440x960
# The main window's sizes after the resize, in turn; and when, after it appeared, in tenths of a second.
sizes=(1200x800 1000x700 1600x1000 900x640)
resize_after=(5 3 7 2 10)
xvfb_wait_s=30
start_wait_s=120
# A UI thread that leaves a ping unanswered this long is frozen, also on a loaded machine.
ping_limit_s=30
# How long each round keeps pinging after the resize, at least.
watch_s=8
stop_wait_s=60

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "skipped: Xvfb or xdotool is missing (tools/setup.sh installs them)"
  exit 77
fi

. "$here/private_display.sh" resize_loop

second_pgid=""
fail() {
  echo "FAILED: $*" >&2
  print_tails "$tmp/run.out" "$tmp/second.out" "$run"/second/home/com.vonmirgov/log/vonmircore_*.log
  exit 1
}
stop_helpers() {
  if [ -n "$second_pgid" ]; then kill -KILL -- "-$second_pgid" 2>/dev/null || true; fi
  cleanup
}
trap stop_helpers EXIT

# Every thread's stack of the process $1, into the file $2.
save_stacks() {
  if command -v gdb >/dev/null; then
    timeout 120 gdb -p "$1" -batch -ex "info threads" -ex "thread apply all bt" >"$2" 2>&1 || true
  else
    echo "gdb is missing: no stacks" >"$2"
  fi
}

# Pings the window $1 of the process $2 once; on no answer, keeps the stacks of round $3 and fails.
ping_or_fail() {
  local answer=0
  /usr/bin/python3 "$here/ui_ping.py" "$1" "$ping_limit_s" >/dev/null || answer=$?
  [ "$answer" = 1 ] || return 0
  mkdir -p "$build/tests/freeze"
  save_stacks "$2" "$build/tests/freeze/round-$3-stacks.txt"
  fail "round $3: the second client's UI thread did not answer within $ping_limit_s s; its threads' stacks are in" \
    "$build/tests/freeze/round-$3-stacks.txt"
}

start_private_display "$xvfb_wait_s" 1920x1080
(. "$here/client_environment.sh" && exec setsid bash "$here/run_local.sh" "$build" "$run") >"$tmp/run.out" 2>&1 \
  </dev/null &
run_pgid=$!
first_login=$(wait_for_window "$login_size" "$start_wait_s")
until [ -f "$run/gateway.pid" ]; do
  kill -0 "$run_pgid" 2>/dev/null || fail "the run ended before its gateway served"
  sleep 0.1
done
second_launcher=$run/second/install/vonmir_launcher

for round in $(seq 1 "$rounds"); do
  # As from a second terminal: none of the run command's environment, a session of its own.
  port=$(free_port)
  env -u VONMIR_WEB_BACKEND -u QTWEBENGINE_DISABLE_SANDBOX -u VONMIR_WEBENGINE_TRUSTED_HOSTS \
    setsid bash "$here/run_second_client.sh" "$build" "$run" "--remote-debugging-port=$port" >"$tmp/second.out" 2>&1 \
    </dev/null &
  second_pgid=$!
  login=""
  deadline=$((SECONDS + start_wait_s))
  while [ -z "$login" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "round $round: no login window of the second client"
    kill -0 "$second_pgid" 2>/dev/null || fail "round $round: the second client's script ended before its login window"
    login=$(windows_of_size "$login_size" | grep -vx "$first_login" | head -n 1 || true)
    sleep 0.1
  done
  # Shown is not ready for keys: its UI thread answers once it has handled the window's showing.
  ping_or_fail "$login" "$(xdotool getwindowpid "$login")" "$round"
  type_sign_in "$login" colleague colleague-pass-2
  main=""
  deadline=$((SECONDS + start_wait_s))
  while [ -z "$main" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "round $round: the second client's main window did not come"
    main=$(windows_of_size "$main_size" | head -n 1)
    sleep 0.05
  done
  pid=$(xdotool getwindowpid "$main")
  size=${sizes[$(((round - 1) % ${#sizes[@]}))]}
  delay=${resize_after[$(((round - 1) % ${#resize_after[@]}))]}
  sleep "$((delay / 10)).$((delay % 10))"
  xdotool windowsize "$main" "${size%x*}" "${size#*x}"
  # Pinged while its pages start and draw, until they are up and the watch is over: a renderer that runs is not yet
  # a page that has loaded.
  deadline=$((SECONDS + watch_s))
  pings=0
  while [ "$SECONDS" -lt "$deadline" ] || ! pages_ready "$port"; do
    [ "$SECONDS" -lt $((deadline + start_wait_s)) ] || fail "round $round: the second client's pages did not load"
    ping_or_fail "$main" "$pid" "$round"
    pings=$((pings + 1))
    sleep 0.2
  done
  # One Ctrl+C to the script, as from its terminal: the client ends in order and the script with it. Sent as
  # SIGTERM, which the script takes the same way: a job started in the background ignores SIGINT for good.
  kill -TERM "$second_pgid"
  deadline=$((SECONDS + stop_wait_s))
  while kill -0 "$second_pgid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      mkdir -p "$build/tests/freeze"
      left=$({ find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$second_launcher" 2>/dev/null || true; } |
        cut -d/ -f3 | tr '\n' ' ')
      for p in $left; do save_stacks "$p" "$build/tests/freeze/round-$round-stop-$p-stacks.txt"; done
      fail "round $round: one Ctrl+C did not end the second client within $stop_wait_s s (left: $left)"
    fi
    sleep 0.2
  done
  wait "$second_pgid" 2>/dev/null || true
  second_pgid=""
  echo "round $round: signed in, resized to $size $((delay / 10)).$((delay % 10)) s after the main window," \
    "$pings pings answered, ended with one Ctrl+C"
done
echo "$rounds rounds of fresh starts, sign-ins and resizes: no freeze"
