#!/usr/bin/env bash
# The run command's client end to end on a private X server: run_local.sh (what tools/run.sh ends in) starts the
# gateway and the launcher from its installation folder; the login window comes up; the demo account is typed into it
# as a user would, with the keyboard and a click into the account field; the main window replaces the login window and
# fetches the demo account's avatar from the gateway. Signing out from the navigation bar's menu brings the login
# window back through the launcher's cache cleaner; signed in again, clearing the cache from the settings removes the
# cache folders (and nothing else) and brings the client back once more. After each of those restarts, no process of
# the old client runs, and the new launcher holds none of its socket or pipe ends and no more descriptors than the
# first one did at its login window. The client is then ended the way the tray's exit ends it (SIGKILL): run_local.sh
# ends with 0, says no "Killed" and stops its gateway, and the data folder must hold no copy of the password, nor the
# log a failed media download or a view that stood in for a missing one; the terminal shows no INFO line the log file
# took. A second run ended with SIGTERM (as Ctrl+C) ends its client in order and then itself with 0.
#   tools/demo/run_local_sign_in_test.sh BUILD_DIR
# Needs Xvfb and xdotool: without them it skips (exit 77), or fails when CI=true.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
account=demo
password=demo-pass-1
# The login window is fixed at this size; the main window opens at its default size; the settings dialog and
# the confirmation box have fixed sizes too.
login_size=360x438
main_size=1440x960
settings_size=420x540
box_size=480x240
# Where to click, in window coordinates: the navigation bar's "more" button (centred in the 80-pixel bar, 15
# pixels above the bottom of the 960-pixel window, less the frame), the confirmation box's left button (OK),
# the settings' clear-cache button, and the menu's entries counted from its bottom edge.
more_button="39 923"
box_ok="302 207"
clear_cache_button="97 273"
menu_logout_from_bottom=23
menu_settings_from_bottom=115
# Generous bounds for a loaded machine; every wait polls and returns as soon as its condition holds.
xvfb_wait_s=30
start_wait_s=120
sign_in_wait_s=120
stop_wait_s=60

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ]; then
      echo "$tool is missing (tools/setup.sh installs it)" >&2
      exit 1
    fi
    echo "skipped: $tool is missing (tools/setup.sh installs it)"
    exit 77
  fi
done

. "$here/private_display.sh" sign_in

fail() {
  echo "FAILED: $*" >&2
  for f in "$tmp/run.out" "$run"/home/com.vonmirgov/log/vonmircore_*.log; do
    [ -f "$f" ] || continue
    echo "--- last lines of $f" >&2
    tail -n 40 "$f" >&2
  done
  exit 1
}

start_private_display "$xvfb_wait_s"

# Its own process group, so that whatever it started goes with it at the end.
start_run() {
  rm -f "$tmp/run.status"
  setsid bash -c 'bash "$0" "$1" "$2"; echo $? >"$3"' "$here/run_local.sh" "$build" "$run" "$tmp/run.status" \
    >"$tmp/run.out" 2>&1 </dev/null &
  run_pgid=$!
}
start_run

# Whether a process runs: an ended client that nobody has reaped yet (its parent is gone and this machine's
# first process may not reap) has ended all the same.
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ "${state#Z}" = "$state" ]
}

# The first visible window of the size; waits for it. $2, when given, is a process the window must not
# belong to (the client a restart replaced). The window belongs to the launcher of the installation folder.
login=""
client_pid=""
wait_for_login_window() {
  local not_of=${1:-} id pid
  login=""
  local deadline=$((SECONDS + start_wait_s))
  while [ "$SECONDS" -lt "$deadline" ]; do
    for id in $(windows_of_size "$login_size"); do
      pid=$(xdotool getwindowpid "$id" 2>/dev/null) || continue
      [ "$pid" != "$not_of" ] && login=$id && client_pid=$pid && break
    done
    [ -n "$login" ] && break
    [ -f "$tmp/run.status" ] && fail "the run ended before the login window came up"
    sleep 0.25
  done
  [ -n "$login" ] || fail "no login window ($login_size) within ${start_wait_s} s"
  [ "$(readlink "/proc/$client_pid/exe")" = "$run/install/vonmir_launcher" ] ||
    fail "the login window belongs to $(readlink "/proc/$client_pid/exe"), not the installed launcher"
  if [ -n "$not_of" ] && running "$not_of"; then
    fail "the client $not_of still runs beside the one that replaced it"
  fi
}

# Before a restart: the client's processes (its page engine, its decoders) and the ends it holds.
old_pids=""
old_ends=""
note_old_client() {
  old_pids=$(echo $(tree_pids "$client_pid"))
  old_ends=$(ends_of "$client_pid")
}
# After the restart $1, at the new login window: nothing of the old client runs, the new one holds none of its
# ends and no more descriptors than the first login window's launcher.
fd_slack=10
check_nothing_left_of_old_client() {
  local pid left="" inherited fds
  for pid in $old_pids; do
    running "$pid" && left="$left $pid ($(ps -o comm= -p "$pid" 2>/dev/null))"
  done
  [ -z "$left" ] || fail "after $1, processes of the old client still run:$left"
  inherited=$(comm -12 <(echo "$old_ends") <(ends_of "$client_pid"))
  [ -z "$inherited" ] || fail "after $1, the new client holds the old one's ${inherited//$'\n'/ }"
  fds=$(settled_descriptors "$client_pid" "$start_wait_s")
  echo "after $1: the old client's processes ${old_pids// /, } ended; the new launcher holds $fds descriptors" \
    "at the login window, $first_fds at the first"
  [ "$fds" -le $((first_fds + fd_slack)) ] ||
    fail "after $1, the launcher holds $fds descriptors at the login window, $first_fds at the first"
}

# The main window then replaces the login window.
main=""
sign_in() {
  type_sign_in "$login" "$account" "$password"
  main=""
  local deadline=$((SECONDS + sign_in_wait_s))
  while [ "$SECONDS" -lt "$deadline" ]; do
    main=$(windows_of_size "$main_size" | head -n 1)
    [ -n "$main" ] && [ -z "$(windows_of_size "$login_size")" ] && break
    main=""
    [ -f "$tmp/run.status" ] && fail "the run ended before the main window came up"
    sleep 0.25
  done
  [ -n "$main" ] || fail "the main window ($main_size) did not replace the login window within ${sign_in_wait_s} s"
  [ "$(xdotool getwindowpid "$main")" = "$client_pid" ] || fail "the main window belongs to another process"
}

wait_for_window_of_size() {
  local id deadline=$((SECONDS + start_wait_s))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(windows_of_size "$1" | head -n 1)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.25
  done
  fail "no window of $1 within ${start_wait_s} s"
}
click_in() {
  xdotool mousemove --window "$1" $2 click 1
}
# Opens the navigation bar's menu and picks the entry that lies $1 pixels above its bottom edge.
pick_from_more_menu() {
  click_in "$main" "$more_button"
  local menu height
  menu=$(new_window "$start_wait_s" "$main") || fail "no new window within ${start_wait_s} s"
  height=$(xdotool getwindowgeometry "$menu" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\)$/\1/p')
  click_in "$menu" "50 $((height - $1))"
}
confirm() {
  click_in "$(wait_for_window_of_size "$box_size")" "$box_ok"
}

wait_for_login_window
first_fds=$(settled_descriptors "$client_pid" "$start_wait_s")
grep -q "^Starting the client through $run/install/vonmir_launcher\.\$" "$tmp/run.out" ||
  fail "the run did not start the client through its launcher"
# Widgets paint in software: the GL driver (tens of MiB) stays unloaded.
gl=$(libraries_loaded "$client_pid" "$gl_driver")
[ -z "$gl" ] || fail "the login window loaded a GL driver: $gl"
sign_in

# The navigation bar shows the account's avatar: the picture the gateway serves for it reaches the user's folder.
avatar=""
deadline=$((SECONDS + sign_in_wait_s))
while [ "$SECONDS" -lt "$deadline" ]; do
  avatar=$(find "$run/home" -type f -name '@demo-avatar' 2>/dev/null | head -n 1 || true)
  [ -n "$avatar" ] && break
  grep -qs "DownloadMedia failed" "$run"/home/com.vonmirgov/log/vonmircore_*.log && fail "a media download failed"
  sleep 0.25
done
[ -n "$avatar" ] || fail "the demo account's avatar did not download within ${sign_in_wait_s} s"
[ "$(head -c 8 "$avatar" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the avatar $avatar is not a PNG"

# Signing out: the cleaner waits for this client to end and starts a new one at the login window.
note_old_client
pick_from_more_menu "$menu_logout_from_bottom"
confirm
wait_for_login_window "$client_pid"
check_nothing_left_of_old_client "the sign-out"
grep -q "cleaner: starting the client again" "$run/home/com.vonmirgov/log/corvel_cleaner.log" ||
  fail "the cleaner did not write down the restart"

# Clearing the cache: the cache folders go, the databases, the log and the downloaded avatar stay.
sign_in
user_dir=$(dirname "$avatar")
planted=("$run/home/com.vonmirgov/temp/planted.tmp" "$user_dir/avater/planted.png" "$user_dir/audio/planted.amr")
for file in "${planted[@]}"; do
  mkdir -p "$(dirname "$file")" && echo x >"$file"
done
kept=("$avatar" "$user_dir/db" "$run/home/com.vonmirgov/userdata/GlobalStorage")
pick_from_more_menu "$menu_settings_from_bottom"
click_in "$(wait_for_window_of_size "$settings_size")" "$clear_cache_button"
note_old_client
confirm
wait_for_login_window "$client_pid"
check_nothing_left_of_old_client "clearing the cache"
for file in "${planted[@]}"; do
  [ ! -e "$file" ] || fail "clearing the cache left $file"
done
for file in "${kept[@]}"; do
  [ -e "$file" ] || fail "clearing the cache removed $file"
done
grep -q "CleanCache: removed" "$run/home/com.vonmirgov/log/corvel_cleaner.log" || fail "the cleaner did not clear"

# The run ends after $1 with 0, having stopped its gateway.
wait_for_clean_end() {
  local deadline=$((SECONDS + stop_wait_s))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -f "$tmp/run.status" ] && break
    sleep 0.1
  done
  [ -f "$tmp/run.status" ] || fail "run_local.sh did not end within ${stop_wait_s} s of $1"
  wait "$run_pgid" || true
  [ "$(cat "$tmp/run.status")" = 0 ] || fail "run_local.sh ended after $1 with $(cat "$tmp/run.status"), not 0"
  grep -q '^Stopped the local gateway\.$' "$tmp/run.out" || fail "run_local.sh did not stop its gateway"
}

# The tray's exit ends the client with SIGKILL; run_local.sh then stops its gateway and ends with 0.
kill -KILL "$client_pid"
wait_for_clean_end "the client's end"
if grep -n 'Killed' "$tmp/run.out" >&2; then
  fail "the end of the client was reported as killed"
fi
[ -z "$(client_pids)" ] || fail "a client still runs: $(client_pids)"
deadline=$((SECONDS + stop_wait_s))
while [ "$SECONDS" -lt "$deadline" ]; do
  pgrep -g "$run_pgid" >/dev/null || break
  sleep 0.1
done
if pgrep -g "$run_pgid" >/dev/null; then
  fail "left running: $(ps -o pid=,args= -g "$run_pgid")"
fi
run_pgid=""

# The data folder has the client's log, and neither it nor anything else there holds the password.
ls "$run"/home/com.vonmirgov/log/vonmircore_*.log >/dev/null 2>&1 || fail "no client log under $run/home"
grep -q "OnIMLoginSuccess" "$run"/home/com.vonmirgov/log/vonmircore_*.log || fail "the log has no IM sign-in"
# The terminal shows the client's warnings and errors; what it says at INFO went to the log file alone, but for
# the lines said before the file was open.
while IFS= read -r line; do
  if grep -qxF -- "$line" "$run"/home/com.vonmirgov/log/vonmircore_*.log; then
    fail "the terminal shows a line the log file has too: $line"
  fi
done < <(grep -h ":INFO:" "$tmp/run.out" || true)
# Nothing the client paints comes before its fonts are loaded.
if grep -h "before the client's fonts are loaded" "$run"/home/com.vonmirgov/log/vonmircore_*.log >&2; then
  fail "a font was asked for before the client's fonts were loaded"
fi
# Every view the screens build inside themselves is a real one: no stand-in said it is missing.
if grep -h "is not available yet" "$run"/home/com.vonmirgov/log/vonmircore_*.log >&2; then
  fail "a screen built a stand-in for a missing view"
fi
# The gateway serves the demo people's avatars, so the main window's pictures all download.
if grep -h "DownloadMedia failed" "$run"/home/com.vonmirgov/log/vonmircore_*.log >&2; then
  fail "a media download failed"
fi
if grep -rlaF -- "$password" "$run/home"; then
  fail "the password is in the data folder"
fi

# SIGTERM to the run, as Ctrl+C in its terminal: the client ends in order, the run stops its gateway and
# ends with 0.
start_run
wait_for_login_window
kill -TERM "$(pgrep -P "$run_pgid" -x bash)"
wait_for_clean_end "SIGTERM"
grep -q "RunMain: ending on termination signal 15" "$run"/home/com.vonmirgov/log/vonmircore_*.log ||
  fail "the client did not end on the signal in order"
[ -z "$(client_pids)" ] || fail "a client still runs after SIGTERM: $(client_pids)"
run_pgid=""
