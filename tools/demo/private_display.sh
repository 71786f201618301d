# Sourced by the scripts that drive the installed client on a private X server (run_local_sign_in_test.sh,
# chat_page_test.sh, two_clients_test.sh, measure_memory.sh), with a name for the scratch folder: makes $tmp and
# the run folder $run in it, removed on exit with everything started there (xvfb_pid, run_pgid). The caller
# defines fail.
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
    [ -f "$tmp/display" ] && [ "$(wc -l <"$tmp/display")" -ge 1 ] && break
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

# A visible window of the client that is none of the ids given after the limit $1 (in seconds), once it is there;
# fails when none came within the limit.
new_window() {
  local id deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    for id in $(xdotool search --onlyvisible --class '^vonmir_launcher$' 2>/dev/null || true); do
      case " $* " in *" $id "*) ;; *) echo "$id" && return 0 ;; esac
    done
    sleep 0.2
  done
  return 1
}

# Types the account and password into the login window as a user would: a click into the account field (it may
# hold the last account, and then the caret waits in the password), Tab moves to the password.
login_account_field="180 170"
type_sign_in() {
  xdotool windowfocus "$1"
  xdotool mousemove --window "$1" $login_account_field click 1
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Tab
  xdotool type --delay 20 "$3"
  xdotool key Return
}

# Pixels of exactly the colour r g b inside x0 y0 x1 y1 of the screen (the distribution's python3 with PIL).
pixels_of() {
  /usr/bin/python3 - "$DISPLAY" "$@" <<'PY'
import sys
from PIL import ImageGrab
d, x0, y0, x1, y1, r, g, b = sys.argv[1:]
shot = ImageGrab.grab(xdisplay=d).crop((int(x0), int(y0), int(x1), int(y1))).convert('RGB')
print(sum(1 for p in shot.getdata() if p == (int(r), int(g), int(b))))
PY
}

# A port on 127.0.0.1 that nothing listens on now, for a client's page-engine debugging endpoint.
free_port() {
  /usr/bin/python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}

# Whether the client debugged on port $1 has pages of its own and each has marked its first load done
# (vm.ready() in resources/web/shared/vonmir.js).
pages_ready() {
  local ready
  ready=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/page_dom.py" --every "$1" "app://" \
    "document.documentElement.dataset.ready === 'true'" 2>/dev/null) || return 1
  [[ $ready =~ ^\[true(,\ true)*\]$ ]]
}

# The process $1 and all its descendants (the client's launcher and the page engine's processes).
tree_pids() {
  ps -e -o pid=,ppid= | awk -v root="$1" '{ kids[$2] = kids[$2] " " $1 }
    END { todo = root
          while (todo != "") {
            n = split(todo, q, " "); todo = ""
            for (i = 1; i <= n; i++) { print q[i]; todo = todo kids[q[i]] }
          } }'
}

# How many of the page engine's renderer processes run under the process $1.
renderer_count() {
  local pid count=0
  for pid in $(tree_pids "$1"); do
    case "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" in
      *--type=renderer*) count=$((count + 1)) ;;
    esac
  done
  echo "$count"
}

# The file names of the libraries the process $1 has mapped whose names match the extended expression $2.
libraries_loaded() {
  { grep -oE "[^/ ]*($2)[^ ]*" "/proc/$1/maps" || true; } | sort -u | tr '\n' ' '
}

# The GL driver's libraries and the page engine's.
gl_driver='libGLX_|_dri\.so|libLLVM'
page_engine='libQt5WebEngine'

# The socket and pipe ends the process $1 holds, one a line, sorted: each names one object of the system.
ends_of() {
  local fd
  for fd in "/proc/$1/fd/"*; do readlink "$fd" 2>/dev/null || true; done | grep -E '^(socket|pipe):' | sort || true
}
# How many descriptors the process $1 holds once the count has stayed the same for 2 s (a page engine opens and
# closes many while it starts, the longer the slower the machine), or at the latest after $2 seconds.
settled_descriptors() {
  local deadline=$((SECONDS + $2)) count last="" same=0
  while [ "$same" -lt 4 ] && [ "$SECONDS" -lt "$deadline" ]; do
    count=$(ls "/proc/$1/fd" | wc -l)
    [ "$count" = "$last" ] && same=$((same + 1)) || same=0
    last=$count
    sleep 0.5
  done
  echo "$last"
}
