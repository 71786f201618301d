# Sourced by the scripts that drive the installed client on a private X server (run_local_sign_in_test.sh,
# measure_memory.sh), with a name for the scratch folder: makes $tmp and the run folder $run in it, removed
# on exit with everything started there (xvfb_pid, run_pgid). The caller defines fail.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vonmir_$1.XXXXXX")
run=$tmp/run
xvfb_pid=""
run_pgid=""
# The last lines of each of the files that exist, for a failure's message.
print_tails() {
  local f
  for f in "$@"; do
    [ -f "$f" ] || continue
    echo "--- last lines of $f" >&2
    tail -n 30 "$f" >&2
  done
}
# The client's processes: restarts run in sessions of their own, outside the run's process group.
client_pids() {
  { find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname "$run/install/vonmir_launcher" -o \
      -lname "$run/second/install/vonmir_launcher" \) 2>/dev/null || true; } | cut -d/ -f3
}
cleanup() {
  if [ -n "$run_pgid" ]; then kill -KILL -- "-$run_pgid" 2>/dev/null || true; fi
  local pids
  pids=$(client_pids)
  if [ -n "$pids" ]; then kill -KILL $pids 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# A private X server on a free display: Xvfb picks the number and writes it once it accepts connections. It
# must not reset when its last client leaves: the run probes the display and ends clients while others connect.
# The client's environment is then the run command's, on this display, with nothing shared with other runs:
# the single-instance lock lives in XDG_RUNTIME_DIR, and the session bus and session manager are not reached.
# An optional second argument gives the screen's size (1920x1080 otherwise).
start_private_display() {
  local wait_s=$1 size=${2:-1920x1080} deadline
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.out" 2>&1 &
  xvfb_pid=$!
  deadline=$((SECONDS + wait_s))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(wc -l <"$tmp/display")" -ge 1 ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.out")"
    sleep 0.1
  done
  [ "$(wc -l <"$tmp/display")" -ge 1 ] || fail "Xvfb did not report its display"
  export DISPLAY=":$(head -n 1 "$tmp/display")"
  # Reported is not always reachable yet: wait until the server answers a client.
  deadline=$((SECONDS + wait_s))
  until xdpyinfo >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Xvfb does not answer on $DISPLAY: $(cat "$tmp/xvfb.out")"
    sleep 0.1
  done
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR=$tmp/xdg
  export DBUS_SESSION_BUS_ADDRESS=disabled:
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME SESSION_MANAGER VONMIR_RUN_WALKTHROUGH
}

# Visible windows of the client with the given size.
windows_of_size() {
  local id
  for id in $(xdotool search --onlyvisible --class '^vonmir_launcher$' 2>/dev/null || true); do
    # Page widgets make their ancestors native: only windows of the root (no window manager here) count.
    xwininfo -id "$id" -children 2>/dev/null | grep -q "Parent window id: .*(the root window)" || continue
    xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $1\$" && echo "$id"
  done
  return 0
}

# The first visible window of the size $1, once it is there; fails when the run ($run_pgid) ended before or
# none came within $2 seconds.
wait_for_window() {
  local id deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(windows_of_size "$1" | head -n 1)
    [ -n "$id" ] && echo "$id" && return 0
    kill -0 "$run_pgid" 2>/dev/null || fail "the run ended before a window of $1"
    sleep 0.1
  done
  fail "no window of $1 within $2 s"
}

# Types the account and password into the login window as a user would: the account field has the keyboard
# (it may hold the last account), Tab moves to the password.
type_sign_in() {
  xdotool windowfocus "$1"
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Tab
  xdotool type --delay 20 "$3"
  xdotool key Return
}
