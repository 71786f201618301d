#!/usr/bin/env bash
# Two people talking, as the README's two-client command shows them: the run command's client signed in as demo
# (A) and the second client (tools/demo/run_second_client.sh) signed in as colleague (B), side by side on one
# private X server, with the local gateway and the IM server as processes of their own and pages shown by Qt
# WebEngine. A sends a text, a picture and a file (typed, pasted, pasted); B's chat page shows the three (the
# text, the picture opened, the file's name); B has read them, and A's read marks change; A recalls the text,
# and B's page shows the recall mark. The pages are read through the engine's debugging endpoint
# (tools/demo/page_dom.py). B's chat page and A's window are kept as BUILD_DIR/tests/client_pages/two-clients-*.png.
# B's script is started as from a second terminal, with none of the run command's environment: it sets up its own.
# B's tray exit ends its script with 0 and no "Killed"; a B started again ends with its script, saying so, once A's
# run stops.
#   tools/demo/two_clients_test.sh BUILD_DIR
# Needs Xvfb, xdotool, xclip and the distribution's python3 with PIL: without them it skips (exit 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
login_size=360x438
main_size=1440x960
screen_size=2900x1000
# B's window stands right of A's.
b_left=1450
# In window coordinates: the first row of the conversation list, the input box, the chat page's area.
first_row="250 160"
input_box="900 780"
page_area="423 84 1436 673"
xvfb_wait_s=30
start_wait_s=120
page_wait_s=120

for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (tools/setup.sh installs it)"; exit 77; }
done
/usr/bin/python3 -c "import PIL.ImageGrab" 2>/dev/null || { echo "skipped: /usr/bin/python3 has no PIL"; exit 77; }

. "$here/private_display.sh" two_clients

clipboard_pid=""
second_pgid=""
fail() {
  echo "FAILED: $*" >&2
  print_tails "$tmp/run.out" "$tmp/second.out" "$tmp/peer.out" "$run"/home/com.vonmirgov/log/vonmircore_*.log \
    "$run"/second/home/com.vonmirgov/log/vonmircore_*.log
  exit 1
}
stop_helpers() {
  if [ -n "$clipboard_pid" ]; then kill "$clipboard_pid" 2>/dev/null || true; fi
  if [ -n "$second_pgid" ]; then kill -KILL -- "-$second_pgid" 2>/dev/null || true; fi
  cleanup
}
trap stop_helpers EXIT

free_port() {
  /usr/bin/python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}
port_a=$(free_port)
port_b=$(free_port)

# Every message row of the chat page of the client debugged on port $1, as JSON: its id, whether it is the user's
# own, recalled, its bubble's text, its picture's decoded size ("pending" until then) and shown size, its file's
# name, its read mark ("all" once read).
rows_of() {
  /usr/bin/python3 "$here/page_dom.py" "$1" "/chat/index.html" "Array.from(document.querySelectorAll(
    '#list [data-key]')).map((n) => { const img = n.querySelector('img.thumb'); const read = n.querySelector('.read');
    return {mid: n.dataset.mid || '', mine: n.classList.contains('mine'), recalled: n.classList.contains('recalled'),
    text: (n.querySelector('.bubble') || n).textContent, picture: img ? (img.complete && img.naturalWidth > 0 ?
    img.naturalWidth + 'x' + img.naturalHeight : 'pending') : '', shown: img ? img.width + 'x' + img.height : '', file: n.querySelector('.file .name') ?
    n.querySelector('.file .name').textContent : '', read: read ? read.dataset.read : ''}; })" 2>/dev/null ||
    echo null
}

# Waits until the rows of the page on port $1 make the Python expression $2 (over `rows`) true; clicks at $4
# (window $3) meanwhile when given: a conversation opens once its row is there.
wait_for_rows() {
  local port=$1 condition=$2 window=${3:-} click=${4:-} deadline=$((SECONDS + page_wait_s)) rows
  while [ "$SECONDS" -lt "$deadline" ]; do
    rows=$(rows_of "$port")
    if /usr/bin/python3 -c "import json, sys; rows = json.loads(sys.argv[1]) or []; sys.exit(0 if ($condition) else 1)" \
      "$rows"; then
      echo "$rows"
      return 0
    fi
    [ -n "$click" ] && xdotool mousemove --window "$window" $click click 1
    sleep 1
  done
  echo "last rows: $rows" >&2
  return 1
}

# A part of the screen as a picture, for people to look at: name, then left, top, right, bottom.
keep_picture() {
  mkdir -p "$build/tests/client_pages"
  /usr/bin/python3 -c "import sys; from PIL import ImageGrab; x0, y0, x1, y1 = map(int, sys.argv[3:7]); \
ImageGrab.grab(xdisplay=sys.argv[1]).crop((x0, y0, x1, y1)).save(sys.argv[2])" "$DISPLAY" \
    "$build/tests/client_pages/$1.png" "$2" "$3" "$4" "$5"
}

# B's chat page.
keep_b_page() {
  local left top right bottom
  read -r left top right bottom <<<"$page_area"
  keep_picture "$1" $((b_left + left)) "$top" $((b_left + right)) "$bottom"
}

# Puts `file` on the clipboard as `type` and pastes it into A's input box, which sends it with Return.
paste_into_a() {
  if [ -n "$clipboard_pid" ]; then kill "$clipboard_pid" 2>/dev/null || true; fi
  xclip -quiet -selection clipboard -t "$1" -i "$2" >/dev/null 2>&1 &
  clipboard_pid=$!
  sleep 0.5
  xdotool mousemove --window "$main_a" $input_box click 1
  xdotool key ctrl+v
  sleep 1
  xdotool key Return
}

start_private_display "$xvfb_wait_s" "$screen_size"
# What a second terminal has: none of what tools/run.sh exports.
second_terminal=(env -u VONMIR_WEB_BACKEND -u QTWEBENGINE_DISABLE_SANDBOX -u VONMIR_WEBENGINE_TRUSTED_HOSTS)

# A: the run command's client, with the gateway and the IM server it starts, in the environment run.sh gives it.
(. "$here/client_environment.sh" && exec setsid bash "$here/run_local.sh" "$build" "$run" \
  "--remote-debugging-port=$port_a") >"$tmp/run.out" 2>&1 </dev/null &
run_pgid=$!
type_sign_in "$(wait_for_window "$login_size" "$start_wait_s")" demo demo-pass-1
main_a=$(wait_for_window "$main_size" "$start_wait_s")
xdotool windowmove "$main_a" 0 0

# B: the README's second client, from a copy of A's installation, with its own data folder; its status goes to
# $tmp/second.status.
start_second() {
  rm -f "$tmp/second.status"
  "${second_terminal[@]}" setsid bash -c 'bash "$0" "$1" "$2" "$3"; echo $? >"$4"' "$here/run_second_client.sh" \
    "$build" "$run" "--remote-debugging-port=$port_b" "$tmp/second.status" >"$tmp/second.out" 2>&1 </dev/null &
  second_pgid=$!
}
# Waits for B's script to end; fails unless it ended with 0 and said no "Killed".
wait_for_second_end() {
  local deadline=$((SECONDS + start_wait_s))
  while [ ! -f "$tmp/second.status" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
  [ -f "$tmp/second.status" ] || fail "B's script did not end after $1"
  [ "$(cat "$tmp/second.status")" = 0 ] || fail "B's script ended with $(cat "$tmp/second.status") after $1"
  if grep -n Killed "$tmp/second.out" >&2; then
    fail "B's end after $1 was reported as killed"
  fi
  wait "$second_pgid" 2>/dev/null || true
  second_pgid=""
}
start_second
type_sign_in "$(wait_for_window "$login_size" "$start_wait_s")" colleague colleague-pass-2
deadline=$((SECONDS + start_wait_s))
main_b=""
while [ -z "$main_b" ] && [ "$SECONDS" -lt "$deadline" ]; do
  main_b=$(windows_of_size "$main_size" | grep -vx "$main_a" | head -n 1 || true)
  [ -n "$main_b" ] || sleep 0.2
done
[ -n "$main_b" ] || fail "the second client's main window did not come"
xdotool windowmove "$main_b" "$b_left" 0

# Their conversation starts from A's other device, which writes to B and hears back.
mkdir -p "$tmp/peer/home"
(cd "$tmp/peer/home" && HOME="$tmp/peer/home" "$build/bin/vonmir_demo" --install "$run/install" \
  --ca-file "$run/gateway-ca.pem" --peer-im-token-key-file "$run/im-token-key" --sign-in demo demo-pass-1) \
  >"$tmp/peer.out" 2>&1 || fail "the first messages did not go out"

wait_for_rows "$port_a" "len(rows) >= 2" "$main_a" "$first_row" >/dev/null || fail "A's chat page did not open"

# A sends a text, a picture and a file while B has the conversation closed: each adds a row of A's own.
own="[r for r in rows if r['mine'] and r['mid']]"
before=$(wait_for_rows "$port_a" "True" | /usr/bin/python3 -c "import json, sys; rows = json.load(sys.stdin) or []; \
print(len($own))")
text="text from A $$"
xdotool mousemove --window "$main_a" $input_box click 1
xdotool type --delay 20 "$text"
xdotool key Return
wait_for_rows "$port_a" "len($own) >= $before + 1 and $own[-1]['text'].startswith('$text')" >/dev/null ||
  fail "A did not send the text"
/usr/bin/python3 -c "import sys; from PIL import Image; Image.new('RGB', (120, 80), (255, 0, 255)).save(sys.argv[1])" \
  "$tmp/picture.png"
paste_into_a image/png "$tmp/picture.png"
wait_for_rows "$port_a" "len($own) >= $before + 2" >/dev/null || fail "A did not send the picture"
echo "notes for B" >"$tmp/notes-for-b.txt"
echo "file://$tmp/notes-for-b.txt" >"$tmp/uri-list"
paste_into_a text/uri-list "$tmp/uri-list"
sent=$(wait_for_rows "$port_a" "len($own) >= $before + 3 and $own[-1]['file'] == 'notes-for-b.txt'") ||
  fail "A did not send the file"
# Not yet read.
/usr/bin/python3 -c "import json, sys; rows = json.loads(sys.argv[1]); \
sys.exit(0 if all(r['read'] not in ('', 'all') for r in ($own)[-3:]) else 1)" "$sent" ||
  fail "A's new messages are not marked unread: $sent"
text_mid=$(/usr/bin/python3 -c "import json, sys; print([r['mid'] for r in json.loads(sys.argv[1]) \
if r['text'].startswith(sys.argv[2])][0])" "$sent" "$text")

# B opens the conversation: the three are there, the picture opened at its size.
wait_for_rows "$port_b" "any(r['text'].startswith('$text') for r in rows) and \
any(r['picture'] == '120x80' and r['shown'] == '120x80' for r in rows if not r['mine']) and any(r['file'] == 'notes-for-b.txt' for r in rows)" \
  "$main_b" "$first_row" >/dev/null || fail "B's chat page did not show the text, the picture and the file"
keep_b_page two-clients-b
# A's window: the conversation names the colleague.
keep_picture two-clients-a 0 0 1440 960
# B has them on screen: A's read marks change.
wait_for_rows "$port_a" "all(r['read'] == 'all' for r in ($own)[-3:])" >/dev/null ||
  fail "A's read marks did not change once B read the messages"

# A recalls the text through its page's menu; B's page shows the mark in its place.
/usr/bin/python3 "$here/page_dom.py" "$port_a" "/chat/index.html" "(() => {
  const bubble = document.querySelector('#list [data-mid=\"$text_mid\"] .bubble');
  bubble.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: 100, clientY: 100}));
  const item = Array.from(document.querySelectorAll('.menu [role=menuitem]')).find((n) => n.textContent === '撤回');
  item.click();
  return true; })()" >/dev/null || fail "A's page has no recall in its menu"
wait_for_rows "$port_b" "any(r['mid'] == '$text_mid' and r['recalled'] and '撤回了一条消息' in r['text'] for r in rows)" \
  >/dev/null || fail "B's chat page did not show the recall"
keep_b_page two-clients-b-recalled

# B's tray exit (SIGKILL to B's client): its script ends with 0, quietly.
b_pid=$(xdotool getwindowpid "$main_b")
kill -KILL "$b_pid"
wait_for_second_end "B's tray exit"
grep -q "^The second client has ended\.$" "$tmp/second.out" || fail "B's script did not say that B ended"

# B again, at its login window; then A's run stops as on Ctrl+C: B's script says why and ends B.
start_second
wait_for_window "$login_size" "$start_wait_s" >/dev/null
kill -TERM "$run_pgid"
wait_for_second_end "A's run stopped"
grep -q "^The first run (tools/run.sh) has stopped" "$tmp/second.out" || fail "B's script did not say A's run stopped"
[ -z "$(client_pids)" ] || fail "a client still runs after both runs ended: $(client_pids)"
kill -KILL -- "-$run_pgid" 2>/dev/null || true
wait "$run_pgid" 2>/dev/null || true
run_pgid=""
echo "B's chat page showed A's text, picture and file, the read marks came back to A, and B saw the recall; B's" \
  "script ended quietly on its tray exit and by itself once A's run stopped."
