#!/usr/bin/env bash
# Two people talking, as the README's two-client command shows them: the run command's client signed in as demo
# (A) and the second client (tools/demo/run_second_client.sh) signed in as colleague (B), side by side on one
# private X server, with the local gateway and the IM server as processes of their own and pages shown by Qt
# WebEngine. B's other device sends a video, a voice message, a location and a link: A's chat page shows each as
# such, judged by the screen's pixels, and the video plays in A's video viewer. A sends a text, a picture and a file
# (typed, pasted, pasted); A's picture is whole on A's screen at the newest; B's chat page shows the three (the
# text, the picture opened, whole on B's screen, the file's name); B has read them, and A's read marks change; A
# recalls the text,
# and B's page shows the recall mark; A deletes another through its page's menu and the box the page draws itself,
# and it goes from A's screen while B keeps it. B's phone sends through the README's own command, run as written. A
# sends a file of 200 MB; B saves it through its 下载 and save dialog, its row showing the progress, whole and the
# same as A's. A sends a PDF, which B saves whole and forwards back to A. The pages are read through the engine's
# debugging endpoint
# (tools/demo/page_dom.py). B's chat page and A's window are kept as BUILD_DIR/tests/client_pages/two-clients-*.png.
# B's script is started as from a second terminal, with none of the run command's environment: it sets up its own.
# Then A clicks 打开 on its file and quotes B's message in its page through the X server: the keys typed next land
# whole in A's box and the chat window was activated a few times only; with the reply bar open, A's last message
# stays in view and one B sends comes into view; a message found in A's search popup and one in A's history dialog
# open A's chat at the message, marked, and the popup closes. A's window at those steps is kept too. A makes a group
# with B and the third demo person and mentions B there through the member popup: B's tray shows a balloon for it
# (on a tray, trayer, run for those steps). A renames the group in its settings panel: the title bars of A's open
# group and of B's show the new name; B leaves it from its own panel: the group, its chat and the panel go from B's
# screen, and A's panel lists B no more. In a second group A's first @所有人 shows once, and A disbands the group:
# it leaves both lists and chats and B's search popup at once. Last, a meeting
# A starts from the chat reaches B as an invitation; B declines it, A invites B again with its meeting page's
# 邀请成员 and B is invited again, and the meeting's end takes the invitation away (before it, A's window at its
# smallest, 800 x 600, has every button of the chat on the screen and its page's own bubbles, avatars and read
# marks within it). A then pastes a picture into its box and goes to its contacts tab, B writes, and A signs out
# and in again twice: the row's badge for B's unread message is back, the chat opened from it has the picture in
# its box, and the history dialog it opens draws its search box and list (judged by the screen's pixels); B signs
# out and in twice too, its script following it. After each sign-in the old client's processes (the page engine's)
# are gone, and the new launcher holds none of the old one's sockets and pipes and about as many descriptors as
# after the first sign-in. B's tray exit ends its script with 0 and no "Killed" and leaves no token in B's saved last
# user: with automatic login ticked there afterwards, B's client started on that data shows the login window, not
# B's main window. A B started again ends with its script, saying so, once A's run stops, and A's run ends with
# nothing of any client left.
#   tools/demo/two_clients_test.sh BUILD_DIR
# Needs Xvfb, xdotool, xclip, trayer and the distribution's python3 with PIL: without them it skips (exit 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
login_size=360x438
main_size=1440x960
screen_size=2900x1000
# B's window stands right of A's.
b_left=1450
# In window coordinates: the first row of the conversation list, the input box, the chat page's area, the search
# bar, the title bar's history button.
first_row="250 160"
input_box="900 860"
page_area="423 84 1436 766"
search_bar="150 57"
history_button="1357 59"
# Window activations of A's chat window over a click in its page, a quote and typing: each click hands the keyboard
# to the page and back once or twice; a loop makes hundreds a second.
max_activations=12
# The chat's 视频会议 button, and in the prepare dialog (540 x 340) its 发起会议.
meeting_button="595 788"
prepare_size=540x340
start_button="270 277"
xvfb_wait_s=30
start_wait_s=120
page_wait_s=120

for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (tools/setup.sh installs it)"; exit 77; }
done
/usr/bin/python3 -c "import PIL.ImageGrab" 2>/dev/null || { echo "skipped: /usr/bin/python3 has no PIL"; exit 77; }
command -v trayer >/dev/null || { echo "skipped: trayer is missing (tools/setup.sh installs it)"; exit 77; }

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
  if [ -n "${tray_pid:-}" ]; then kill "$tray_pid" 2>/dev/null || true; fi
  if [ -n "$second_pgid" ]; then kill -KILL -- "-$second_pgid" 2>/dev/null || true; fi
  cleanup
}
trap stop_helpers EXIT

port_a=$(free_port)
port_b=$(free_port)

# Every message row of the chat page of the client debugged on port $1, as JSON: its id, whether it is the user's
# own, recalled, a plain text, its bubble's text, its picture's decoded size ("pending" until then) and shown size, its file's
# name, its read mark ("all" once read).
rows_of() {
  /usr/bin/python3 "$here/page_dom.py" "$1" "/chat/index.html" "Array.from(document.querySelectorAll(
    '#list [data-key]')).map((n) => { const img = n.querySelector('img.thumb'); const read = n.querySelector('.read');
    return {mid: n.dataset.mid || '', mine: n.classList.contains('mine'), recalled: n.classList.contains('recalled'),
    plain: !!n.querySelector('.bubble') && !n.querySelector('.bubble *:not(.at):not(.emoticon):not(a)'),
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

# The value of the script expression $2 in the page of A whose address holds $1.
in_a_page() {
  /usr/bin/python3 "$here/page_dom.py" "$port_a" "$1" "$2"
}
# Clicks with button $4 (1 by default) at the centre of the element that the expression $3 names in the chat page
# of the client debugged on port $1, in its window $2.
click_in_chat() {
  local at x y left top
  # Scrolled into view first when it is not, as the user does before the click.
  /usr/bin/python3 "$here/page_dom.py" "$1" /chat/index.html "($3).scrollIntoView({block: 'nearest'})" >/dev/null ||
    return 1
  sleep 0.3
  at=$(/usr/bin/python3 "$here/page_dom.py" "$1" /chat/index.html "(() => { const r = ($3).getBoundingClientRect(); \
return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()") || return 1
  read -r x y <<<"${at//\"/}"
  read -r left top _ <<<"$page_area"
  xdotool mousemove --window "$2" $((left + x)) $((top + y)) click "${4:-1}"
}
# The same in A's chat page: the expression $1, button $2.
click_in_a_chat() {
  click_in_chat "$port_a" "$main_a" "$1" "${2:-1}"
}
# Waits until the expression $2 is true in A's page at $1.
wait_in_a_page() {
  local deadline=$((SECONDS + page_wait_s))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(in_a_page "$1" "$2" 2>/dev/null)" = true ] && return 0
    sleep 0.2
  done
  return 1
}
# How the row of message $2 stands in the chat view of the client debugged on port $1: "in view", "above", "below"
# or "covered".
row_in_view() {
  /usr/bin/python3 "$here/page_dom.py" "$1" /chat/index.html "(() => { \
const row = document.querySelector('#list [data-mid=\"$2\"]'); \
if (!row) return 'missing'; const v = document.getElementById('messages').getBoundingClientRect(); \
const r = row.getBoundingClientRect(); return r.bottom <= v.top ? 'above' : r.top >= v.bottom ? 'below' : \
r.top >= v.top - 1 && r.bottom <= v.bottom + 1 ? 'in view' : 'covered'; })()"
}
row_in_a_view() {
  row_in_view "$port_a" "$1"
}
# Waits until the row of message $2 is whole in the chat view on port $1, saying $3 otherwise.
wait_whole_in_view() {
  local deadline=$((SECONDS + page_wait_s))
  until [ "$(row_in_view "$1" "$2")" = '"in view"' ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$3: $(row_in_view "$1" "$2")"
    sleep 0.2
  done
}
a_activations() {
  cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep -c "ChatViewUI::eventFilter QEvent::WindowActivate" || true
}
a_inactive() {
  cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep -c "ChatViewUI::eventFilter QEvent::ApplicationStateChange" ||
    true
}
# B's own message "$1", typed into B's box while A is the active window: A's box lets the keyboard go once A is
# no longer active, and only then do the keys reach B.
b_says() {
  local before deadline=$((SECONDS + page_wait_s))
  before=$(a_inactive)
  xdotool mousemove --window "$main_b" $input_box click 1
  until [ "$(a_inactive)" -gt "$before" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A stayed the active window after a click in B's"
    sleep 0.2
  done
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# A part of the screen as a picture, for people to look at: name, then left, top, right, bottom.
keep_picture() {
  mkdir -p "$build/tests/client_pages"
  /usr/bin/python3 -c "import sys; from PIL import ImageGrab; x0, y0, x1, y1 = map(int, sys.argv[3:7]); \
ImageGrab.grab(xdisplay=sys.argv[1]).crop((x0, y0, x1, y1)).save(sys.argv[2])" "$DISPLAY" \
    "$build/tests/client_pages/$1.png" "$2" "$3" "$4" "$5"
}

# Pixels of the part x0 y0 x1 y1 of window $1 that are not white, and those dark enough to be text.
drawn_pixels() {
  local left top
  read -r left top <<<"$(xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')"
  /usr/bin/python3 - "$DISPLAY" "$left" "$top" $2 <<'PY'
import sys
from PIL import ImageGrab
d, left, top, x0, y0, x1, y1 = sys.argv[1], *map(int, sys.argv[2:])
shot = ImageGrab.grab(xdisplay=d).crop((left + x0, top + y0, left + x1, top + y1)).convert('RGB')
pixels = list(shot.getdata())
print(sum(1 for p in pixels if p != (255, 255, 255)), sum(1 for p in pixels if max(p) < 128))
PY
}
# Window $1's place on the screen: left, top, right, bottom.
window_rect() {
  xdotool getwindowgeometry "$1" | /usr/bin/python3 -c "import re, sys; t = sys.stdin.read(); \
x, y = map(int, re.search(r'Position: (\d+),(\d+)', t).groups()); \
w, h = map(int, re.search(r'Geometry: (\d+)x(\d+)', t).groups()); print(x, y, x + w, y + h)"
}
# Waits until the message box $1 of the size $2 has drawn its text: a box shown again comes up blank for a moment,
# and its buttons take clicks once it has drawn.
box_drawn() {
  local dark deadline=$((SECONDS + page_wait_s))
  until read -r _ dark <<<"$(drawn_pixels "$1" "0 0 ${2/x/ }")" && [ "$dark" -ge 100 ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
# The message box a page of a side panel asks for, and its 确定.
panel_box_size=430x240
panel_box_ok="254 207"

# B's chat page.
keep_b_page() {
  local left top right bottom
  read -r left top right bottom <<<"$page_area"
  keep_picture "$1" $((b_left + left)) "$top" $((b_left + right)) "$bottom"
}

# Puts `file` on the clipboard as `type` and pastes it into A's input box, which sends it with Return: once the
# clipboard offers the type, and once A's box has taken the paste (its log says so).
paste_into_a() {
  local pasted deadline=$((SECONDS + page_wait_s))
  if [ -n "$clipboard_pid" ]; then kill "$clipboard_pid" 2>/dev/null || true; fi
  xclip -quiet -selection clipboard -t "$1" -i "$2" >/dev/null 2>&1 &
  clipboard_pid=$!
  # A query that reaches an owner going away may never be answered: each is bounded, and the deadline read.
  until timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qxF "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the clipboard did not offer $1"
    sleep 0.1
  done
  pasted=$(cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep -c "ZVChatEdit onPasteDone" || true)
  # The keyboard to A's window first, as a desktop hands it over on the click (B's may have it).
  xdotool windowfocus --sync "$main_a"
  xdotool mousemove --window "$main_a" $input_box click 1
  xdotool key ctrl+v
  until [ "$(cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep -c "ZVChatEdit onPasteDone" || true)" -gt \
    "$pasted" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's box did not take the paste of $1"
    sleep 0.1
  done
  xdotool key Return
}

# ---- What a client leaves of itself at a restart: counted after each sign-in ----
# Each start of a client, its restarts included, runs in a session of its own, and the page engine's processes run
# in the session of the client that started them: a process of an old session that has not ended outlived its
# client. The launcher's descriptors may differ by a few between sign-ins (connections under way); each restart's
# inherited ones added about 28.
fd_slack=10
declare -A first_fds=() old_sessions=() sign_ins=()
# Every session a client of the run signed in from.
run_sessions=""
session_of() {
  ps -o sess= -p "$1" | tr -d ' '
}
# The processes of the sessions given that have not ended, as "pid name" lines.
left_in_sessions() {
  ps -e -o pid=,sess=,stat=,comm= | awk -v sessions=" $* " 'index(sessions, " " $2 " ") && $3 !~ /^Z/ {print $1, $4}'
}
engine_processes_in_session() {
  ps -e -o sess=,comm= | awk -v s="$1" '$1 == s && $2 ~ /^QtWebEngine/' | wc -l
}
# Once the client $2 (a or b, process $1) runs its page engine with a renderer: how many descriptors its launcher
# holds once its start has settled.
descriptors_with_engine() {
  local deadline=$((SECONDS + page_wait_s))
  until [ "$(renderer_count "$1")" -ge 1 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$2's page engine did not start"
    sleep 0.2
  done
  settled_descriptors "$1" $((deadline - SECONDS))
}
# Notes client $1's first sign-in, in the window $2.
first_sign_in() {
  local pid
  pid=$(xdotool getwindowpid "$2")
  first_fds[$1]=$(descriptors_with_engine "$pid" "$1")
  sign_ins[$1]=1
  run_sessions="$run_sessions $(session_of "$pid")"
  echo "$1 signed in: $(engine_processes_in_session "$(session_of "$pid")") page-engine processes, the launcher" \
    "holds ${first_fds[$1]} descriptors"
}
# Client $1 (a or b, its main window in main_$1) signs out through its menu and the confirmation (退出登录, 确定)
# and in again with account $2 and password $3 at the login window the restart brings; main_$1 is then the new
# main window. The old client, with its page engine, has ended before the new one starts; after the sign-in the
# new launcher holds none of the old one's sockets and pipes and about as many descriptors as after the first.
sign_out_and_in() {
  local who=$1 main_var="main_$1" main old_pid old_ends other shown menu height login="" id deadline pid fds left box
  local inherited engines
  main=${!main_var}
  [ "$who" = a ] && other=$main_b || other=$main_a
  old_pid=$(xdotool getwindowpid "$main")
  old_sessions[$who]="${old_sessions[$who]:-} $(session_of "$old_pid")"
  old_ends=$(ends_of "$old_pid")
  shown=$(xdotool search --onlyvisible --class '^vonmir_launcher$' 2>/dev/null || true)
  xdotool mousemove --window "$main" $more_button click 1
  menu=$(new_window "$start_wait_s" $shown) || fail "$who's menu did not open"
  height=$(xdotool getwindowgeometry "$menu" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\)$/\1/p')
  xdotool mousemove --window "$menu" 50 $((height - menu_logout_from_bottom)) click 1
  box=$(wait_for_window "$box_size" "$start_wait_s") || fail "$who's 退出登录 asked nothing"
  box_drawn "$box" "$box_size" || fail "$who's 退出登录 box never drew its text"
  keep_picture "two-clients-$who-sign-out-asked" $(window_rect "$box")
  xdotool mousemove --window "$box" $box_ok click 1
  deadline=$((SECONDS + start_wait_s))
  while [ -z "$login" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$who's login window did not come back after 退出登录"
    for id in $(windows_of_size "$login_size"); do
      [ "$(xdotool getwindowpid "$id" 2>/dev/null)" != "$old_pid" ] && login=$id && break
    done
    sleep 0.2
  done
  left=$(left_in_sessions ${old_sessions[$who]})
  [ -z "$left" ] || fail "processes of $who's old client run on beside the new one: ${left//$'\n'/, }"
  type_sign_in "$login" "$2" "$3"
  main=""
  deadline=$((SECONDS + start_wait_s))
  while [ -z "$main" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$who's main window did not come back after signing in again"
    main=$(windows_of_size "$main_size" | grep -vx "$other" | head -n 1 || true)
    sleep 0.2
  done
  printf -v "$main_var" '%s' "$main"
  [ "$who" = a ] && xdotool windowmove "$main" 0 0 || xdotool windowmove "$main" "$b_left" 0
  pid=$(xdotool getwindowpid "$main")
  fds=$(descriptors_with_engine "$pid" "$who")
  engines=$(engine_processes_in_session "$(session_of "$pid")")
  run_sessions="$run_sessions $(session_of "$pid")"
  sign_ins[$who]=$((sign_ins[$who] + 1))
  echo "$who signed in again (sign-in ${sign_ins[$who]}): $engines page-engine processes, the launcher holds $fds" \
    "descriptors"
  left=$(left_in_sessions ${old_sessions[$who]})
  [ -z "$left" ] || fail "processes of $who's old clients run on: ${left//$'\n'/, }"
  inherited=$(comm -12 <(echo "$old_ends") <(ends_of "$pid"))
  [ -z "$inherited" ] || fail "$who's new client holds the old one's ${inherited//$'\n'/ }"
  [ "$fds" -le $((first_fds[$who] + fd_slack)) ] ||
    fail "$who's launcher holds $fds descriptors after signing in again, ${first_fds[$who]} after the first sign-in"
}
# ---- end of what a client leaves at a restart ----

# The share of the pixels of x0 y0 x1 y1 of the screen within 12 of each colour "r,g b" given after them, in
# thousandths, one a line.
colour_shares() {
  /usr/bin/python3 - "$DISPLAY" "$@" <<'PY'
import sys
from PIL import ImageGrab
d, x0, y0, x1, y1 = sys.argv[1], *map(int, sys.argv[2:6])
pixels = list(ImageGrab.grab(xdisplay=d).crop((x0, y0, x1, y1)).convert('RGB').getdata())
for colour in sys.argv[6:]:
    want = tuple(int(c) for c in colour.split(','))
    near = sum(1 for p in pixels if all(abs(a - b) <= 12 for a, b in zip(p, want)))
    print(near * 1000 // max(1, len(pixels)))
PY
}
# Where the element the expression $1 names in A's chat page lies on the screen, scrolled into view first:
# "x0 y0 x1 y1" (A's window stands at 0 0).
on_a_screen() {
  local at left top
  in_a_page /chat/index.html "($1).scrollIntoView({block: 'center'})" >/dev/null || return 1
  sleep 0.5
  at=$(in_a_page /chat/index.html "(() => { const r = ($1).getBoundingClientRect(); \
return [r.left, r.top, r.right, r.bottom].map(Math.round).join(' '); })()") || return 1
  read -r left top _ <<<"$page_area"
  /usr/bin/python3 -c "import sys; x0, y0, x1, y1 = map(int, sys.argv[1].strip('\"').split()); \
print(x0 + $left, y0 + $top, x1 + $left, y1 + $top)" "$at"
}
# B's phone sent a video, a voice message, a location and a link (tools/demo/media): A's page shows each as such,
# judged by the screen's pixels where it stands: the clip's cover (its blue field and yellow bar), the voice's play
# mark in the page's accent, the map's blocks with the place's red mark, the link's title in text. The video then
# plays in A's video viewer, which closes again.
phone_kinds_in_a() {
  local kind where shares video_viewer close deadline
  wait_in_a_page /chat/index.html "['.video img', '.voice', '.location .map img', '.link .title'].every((s) => { \
const n = document.querySelector('#list ' + s); return n && (n.tagName !== 'IMG' || n.naturalWidth > 0); })" ||
    fail "A's page does not show the video, the voice message, the location and the link: \
$(in_a_page /chat/index.html "document.getElementById('list').textContent" | tail -c 300)"
  # Kind, its element, then colours and the least thousandths of each.
  while read -r kind element expected; do
    where=$(on_a_screen "document.querySelector('#list $element')") || fail "A's page lost its $kind"
    shares=$(colour_shares $where $(tr ' ' '\n' <<<"$expected" | cut -d= -f1))
    /usr/bin/python3 -c "import sys; got = list(map(int, sys.argv[1].split())); \
least = [int(e.split('=')[1]) for e in sys.argv[2].split()]; sys.exit(0 if all(g >= l for g, l in zip(got, least)) else 1)" \
      "$shares" "$expected" || fail "A's $kind does not look like one at $where: $(echo $shares) thousandths of $expected"
  done <<'KINDS'
video .video 40,90,200=500 250,210,40=100 255,255,255=5
voice .voice 51,112,255=20 242,243,245=300
location .location 232,239,227=150 214,222,206=150 216,57,49=3
link .link 31,35,41=20 242,243,245=300
KINDS
  keep_picture two-clients-a-phone-kinds 0 0 1440 960
  shown=$(xdotool search --onlyvisible --class '^vonmir_launcher$' 2>/dev/null || true)
  click_in_a_chat "document.querySelector('#list .video')" || fail "A's video cannot be clicked"
  video_viewer=$(new_window "$start_wait_s" $shown) || fail "A's video viewer did not open"
  wait_in_a_page /video-viewer/index.html "document.getElementById('video').videoWidth === 320 && \
document.getElementById('video').videoHeight === 180" || fail "A's video viewer does not play the video"
  keep_picture two-clients-a-video-viewer $(xdotool getwindowgeometry "$video_viewer" | /usr/bin/python3 -c "import re, sys; \
t = sys.stdin.read(); x, y = map(int, re.search(r'Position: (\d+),(\d+)', t).groups()); \
w, h = map(int, re.search(r'Geometry: (\d+)x(\d+)', t).groups()); print(x, y, x + w, y + h)")
  # Its close button: the rightmost mark in its title strip.
  close=$(/usr/bin/python3 - "$DISPLAY" "$(xdotool getwindowgeometry "$video_viewer")" <<'PY'
import re, sys
from PIL import ImageGrab
t = sys.argv[2]
x, y = map(int, re.search(r'Position: (\d+),(\d+)', t).groups())
w, _ = map(int, re.search(r'Geometry: (\d+)x(\d+)', t).groups())
strip = ImageGrab.grab(xdisplay=sys.argv[1]).crop((x + w - 60, y, x + w, y + 50)).convert('RGB')
marks = [(i % 60, i // 60) for i, p in enumerate(strip.getdata()) if max(p) < 120]
if marks:
    print(w - 60 + sum(m[0] for m in marks) // len(marks), sum(m[1] for m in marks) // len(marks))
PY
)
  [ -n "$close" ] || fail "A's video viewer shows no close button"
  xdotool mousemove --window "$video_viewer" $close click 1
  deadline=$((SECONDS + page_wait_s))
  while xwininfo -id "$video_viewer" 2>/dev/null | grep -q "IsViewable"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's video viewer did not close"
    sleep 0.2
  done
  # The keyboard back to A's window, as a desktop hands it to the window below a closed one.
  xdotool windowfocus "$main_a"
}

# A pastes a picture of the size $1 ("WxH") in the colour $2 ("r,g,b") into its box and sends it; sets
# `picture_mid` to the message's id once A's page shows it whole at the newest.
a_sends_picture() {
  /usr/bin/python3 -c "import sys; from PIL import Image; Image.new('RGB', tuple(map(int, sys.argv[2].split('x'))), \
tuple(map(int, sys.argv[3].split(',')))).save(sys.argv[1])" "$tmp/picture-$1.png" "$1" "$2"
  paste_into_a image/png "$tmp/picture-$1.png"
  picture_mid=$(wait_for_rows "$port_a" "len($own) > 0 and $own[-1]['picture'] == '$1'" |
    /usr/bin/python3 -c "import json, sys; print([r['mid'] for r in json.load(sys.stdin) if r['picture']][-1])") ||
    fail "A did not send its picture of $1"
  wait_whole_in_view "$port_a" "$picture_mid" "A's picture of $1 is cut at the newest"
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
first_sign_in a "$main_a"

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
first_sign_in b "$main_b"

# Their conversation starts from A's other device, which writes to B and hears back, and B's phone sends its media:
# the README's command for it, copied as written and run where the README says, a checkout whose build/ holds this
# run and the programs.
readme_phone_command() {
  /usr/bin/python3 - "$here/../../README.md" <<'PY'
import sys
text = open(sys.argv[1], encoding='utf-8').read()
block = text.split("while the run goes on, from the checkout:", 1)[1].split("\n\n")[1]
print(block.replace("\\\n", " ").strip())
PY
}
phone_command=$(readme_phone_command) || fail "the README names no command for the phone"
mkdir -p "$tmp/checkout"
ln -s "$tmp" "$tmp/checkout/build"
ln -s "$build/bin" "$tmp/bin"
(cd "$tmp/checkout" && bash -c "$phone_command") >"$tmp/peer.out" 2>&1 ||
  fail "the README's command for the phone failed: $phone_command"

wait_for_rows "$port_a" "len(rows) >= 2" "$main_a" "$first_row" >/dev/null || fail "A's chat page did not open"
phone_kinds_in_a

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
# Sent at the newest, a tall picture shows whole, its time and read mark too, once it has loaded.
a_sends_picture 300x500 255,0,255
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

# B opens the conversation: the three are there, the picture opened at its size within the thumbnail's square.
wait_for_rows "$port_b" "any(r['text'].startswith('$text') for r in rows) and \
any(r['picture'] == '300x500' and r['shown'] == '144x240' for r in rows if not r['mine']) and any(r['file'] == 'notes-for-b.txt' for r in rows)" \
  "$main_b" "$first_row" >/dev/null || fail "B's chat page did not show the text, the picture and the file"
keep_b_page two-clients-b
# A's window: the conversation names the colleague.
keep_picture two-clients-a 0 0 1440 960
# B goes on to the newest, with the hint when the chat opened at its first unread message further up: B has them on
# screen, and A's read marks change.
/usr/bin/python3 "$here/page_dom.py" "$port_b" /chat/index.html "(() => { const hint = document.getElementById('newer'); \
if (!hint.hidden) hint.click(); return true; })()" >/dev/null || fail "B's chat page is gone"
wait_for_rows "$port_a" "all(r['read'] == 'all' for r in ($own)[-3:])" >/dev/null ||
  fail "A's read marks did not change once B read the messages"

# A wide picture A sends with B at the newest comes whole onto both screens, its time and read mark too.
a_sends_picture 1920x1080 0,160,120
wide_mid=$picture_mid
wait_for_rows "$port_b" "any(r['mid'] == '$wide_mid' and r['shown'] == '240x135' for r in rows)" >/dev/null ||
  fail "B's chat page did not show A's wide picture"
wait_whole_in_view "$port_b" "$wide_mid" "A's wide picture is cut on B's screen at the newest"
keep_b_page two-clients-b-picture-at-newest

# ---- A large file and its progress ----
# A sends a file of 200 MB (the most that goes encrypted): its row shows on A's screen once it is sent, and B's
# row shows it once it came; B saves it, its row showing how much has come. The pictures are kept as
# two-clients-{a,b}-large-file-*.png.
large_size=209715200
large_started=$SECONDS
# The text of the status of A's (or B's, with $2) row of file $1, empty while there is none.
file_status() {
  /usr/bin/python3 "$here/page_dom.py" "${2:-$port_a}" /chat/index.html "(() => { const row = Array.from(
    document.querySelectorAll('#list [data-key]')).reverse().find((n) => { const name = n.querySelector('.file .name');
    return name && name.textContent === '$1'; }); return row ? row.querySelector('.download-status').textContent :
    ''; })()" 2>/dev/null | /usr/bin/python3 -c "import json, sys; print(json.loads(sys.stdin.read() or '\"\"') or '')"
}
# Waits until the status of file $1 on port $2 matches the extended pattern $3, saying $4 otherwise.
wait_file_status() {
  local deadline=$((SECONDS + start_wait_s)) status
  until status=$(file_status "$1" "$2") && [[ $status =~ $3 ]]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$4 (status: '$status')"
    sleep 0.1
  done
}
# From now on the page on port $1 notes each state its rows of file $2 show, as "status|下载's disabled" (or
# "|none" without 下载), in window.fileStates: a state that lasts less than a poll is noted too.
note_file_states() {
  /usr/bin/python3 "$here/page_dom.py" "$1" /chat/index.html "(() => { window.fileStates = []; const note = () => {
    for (const f of document.querySelectorAll('#list .file')) { if (f.querySelector('.name').textContent !== '$2')
    continue; const s = f.querySelector('.download-status'); const b = Array.from(f.querySelectorAll('button')).find(
    (x) => x.textContent === '下载'); const state = (s ? s.textContent : '') + '|' + (b ? b.disabled : 'none');
    if (window.fileStates[window.fileStates.length - 1] !== state) window.fileStates.push(state); } };
    new MutationObserver(note).observe(document.getElementById('list'), {subtree: true, childList: true,
    characterData: true, attributes: true}); note(); return true; })()" >/dev/null || fail "the page on $1 is gone"
}
# Waits until a state noted on port $1 matches the extended pattern $2, saying $3 otherwise.
wait_file_state() {
  local deadline=$((SECONDS + page_wait_s)) states
  until states=$(/usr/bin/python3 "$here/page_dom.py" "$1" /chat/index.html "window.fileStates || []") &&
    /usr/bin/python3 -c "import json, re, sys; sys.exit(0 if any(re.search(sys.argv[2], s) for s in \
json.loads(sys.argv[1]) or []) else 1)" "$states" "$2"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$3 (states: $states)"
    sleep 0.2
  done
}
# Of bytes that differ, so that a part of it or a wrong key does not compare equal.
head -c "$large_size" /dev/urandom >"$tmp/large-one.bin"
media_before=$(find "$run/im-server/media" -type f | wc -l)
echo "file://$tmp/large-one.bin" >"$tmp/uri-list"
paste_into_a text/uri-list "$tmp/uri-list"
wait_for_rows "$port_b" "any(r['file'] == 'large-one.bin' and r['mid'] for r in rows)" >/dev/null ||
  fail "B's page did not show A's large file"
wait_for_rows "$port_a" "any(r['file'] == 'large-one.bin' and r['mid'] for r in rows if r['mine'])" >/dev/null ||
  fail "A's large file was not sent"
[ "$(file_status large-one.bin)" = "" ] || fail "A's sent file still shows '$(file_status large-one.bin)'"
keep_picture two-clients-a-large-file-sent 0 0 1440 960

# B saves A's file through its row's 下载 and the save dialog, clicked and typed through the X server as the user
# does: the dialog offers the file's name in B's Downloads, and Return saves it there; B's row shows how much has
# come, its 下载 not clickable meanwhile, and the saved file is A's, whole.
b_downloads=$run/second/home/Downloads
mkdir -p "$b_downloads"
# The expression for the node of B's row of file $1 that the expression $2 names from its '.file' node f.
b_file_part() {
  echo "Array.from(document.querySelectorAll('#list .file')).filter((f) => f.querySelector('.name').textContent === \
'$1').map((f) => $2).pop()"
}
b_download_button=$(b_file_part large-one.bin "Array.from(f.querySelectorAll('button')).find((b) => b.textContent === '下载')")
# B's save dialog, once it shows and has the keyboard, takes the path $1 typed over the name it offers (none: the
# offered one) and Return, and goes; it is kept as the picture $2 before the Return.
b_saves_as() {
  local dialog="" id deadline=$((SECONDS + page_wait_s)) b_pid
  b_pid=$(xdotool getwindowpid "$main_b")
  while [ -z "$dialog" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "B's 下载 opened no save dialog"
    for id in $(xdotool search --onlyvisible --name '^保存文件$' 2>/dev/null || true); do
      [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$b_pid" ] && dialog=$id && break
    done
    [ -n "$dialog" ] || sleep 0.1
  done
  # A modal dialog takes the keyboard as it maps; the keys go to the window that has it, once it is the dialog.
  xdotool windowfocus --sync "$dialog"
  if [ -n "$1" ]; then
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
  fi
  keep_picture "$2" $(xdotool getwindowgeometry "$dialog" | /usr/bin/python3 -c "import re, sys; \
t = sys.stdin.read(); x, y = map(int, re.search(r'Position: (\d+),(\d+)', t).groups()); \
w, h = map(int, re.search(r'Geometry: (\d+)x(\d+)', t).groups()); print(x, y, x + w, y + h)")
  xdotool key Return
  deadline=$((SECONDS + page_wait_s))
  while xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable; do
    [ "$SECONDS" -lt "$deadline" ] || fail "B's save dialog stayed after Return (kept as $2.png)"
    sleep 0.1
  done
}
note_file_states "$port_b" large-one.bin
b_save_started=$SECONDS
click_in_chat "$port_b" "$main_b" "$b_download_button" || fail "B's row of the large file has no 下载"
b_saves_as "" two-clients-b-large-file-save-dialog
# Progress is told at most once a second: a download over loopback may end before its first report.
wait_file_state "$port_b" '^(下载中 [0-9]+%[|]true|已下载[|]false)$' "B's row did not show the download going or done"
# For the picture: the row while it goes, unless it went whole before a look.
until [[ $(file_status large-one.bin "$port_b") =~ ^(下载中\ [1-9][0-9]*%|已下载)$ ]]; do
  [ "$SECONDS" -lt $((b_save_started + start_wait_s)) ] || fail "B's download of the large file stalled"
  sleep 0.1
done
keep_b_page two-clients-b-large-file-downloading
wait_file_status large-one.bin "$port_b" '^已下载$' "B's download of the large file did not end"
b_states=$(/usr/bin/python3 "$here/page_dom.py" "$port_b" /chat/index.html "window.fileStates")
if /usr/bin/python3 -c "import json, sys; sys.exit(0 if any(s.startswith('下载中') and not s.endswith('|true') for s in \
json.loads(sys.argv[1])) else 1)" "$b_states"; then
  fail "B's 下载 could be clicked while its download ran: $b_states"
fi
[ "$(stat -c %s "$b_downloads/large-one.bin")" = "$large_size" ] || fail "B's saved large file is not whole"
cmp -s "$tmp/large-one.bin" "$b_downloads/large-one.bin" || fail "B's saved large file differs from A's: \
$(sha256sum "$tmp/large-one.bin" "$b_downloads/large-one.bin")"
[ "$(ls -A "$b_downloads")" = large-one.bin ] || fail "B's download left beside the file: $(ls -A "$b_downloads")"
keep_b_page two-clients-b-large-file-saved
echo "B saved A's large file through its save dialog in $((SECONDS - b_save_started)) s, $(sha256sum \
<"$b_downloads/large-one.bin" | cut -c1-16)… as A's"

rm -f "$b_downloads/large-one.bin" "$tmp/large-one.bin"
[ "$(find "$run/im-server/media" -type f | wc -l)" = $((media_before + 1)) ] ||
  fail "the IM server's media store holds more than A's large file"
echo "A's large file of $((large_size >> 20)) MiB went to B in $((SECONDS - large_started)) s"

# ---- A PDF: saved by B, then forwarded ----
# A .pdf file's media id has no file type text: the client asks the media server for it under the identifier
# itself. A sends one, B saves it through its 下载 and the save dialog, whole and the same as A's, then forwards it
# through its row's menu (转发) and the picker, back to A, whose page shows it as B's.
printf '%%PDF-1.4\n%% a report for B %s\n' "$$" >"$tmp/report-for-b.pdf"
head -c 4096 /dev/urandom >>"$tmp/report-for-b.pdf"
echo "file://$tmp/report-for-b.pdf" >"$tmp/uri-list"
paste_into_a text/uri-list "$tmp/uri-list"
wait_for_rows "$port_b" "any(r['file'] == 'report-for-b.pdf' and r['mid'] for r in rows if not r['mine'])" \
  >/dev/null || fail "B's page did not show A's PDF"
click_in_chat "$port_b" "$main_b" "$(b_file_part report-for-b.pdf "Array.from(f.querySelectorAll('button')).find(\
(b) => b.textContent === '下载')")" || fail "B's row of A's PDF has no 下载"
b_saves_as "" two-clients-b-pdf-save-dialog
wait_file_status report-for-b.pdf "$port_b" '^已下载$' "B's download of A's PDF did not end"
cmp -s "$tmp/report-for-b.pdf" "$b_downloads/report-for-b.pdf" || fail "B's saved PDF differs from A's: \
$(sha256sum "$tmp/report-for-b.pdf" "$b_downloads/report-for-b.pdf" 2>&1)"
rm -f "$b_downloads/report-for-b.pdf"
click_in_chat "$port_b" "$main_b" "$(b_file_part report-for-b.pdf f)" 3 || fail "B's row of A's PDF is gone"
forward_item="Array.from(document.querySelectorAll('.menu [role=menuitem]')).find((x) => x.textContent === '转发')"
deadline=$((SECONDS + page_wait_s))
until [ "$(/usr/bin/python3 "$here/page_dom.py" "$port_b" /chat/index.html "!!($forward_item)")" = true ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "B's menu of A's PDF offers no 转发"
  sleep 0.2
done
click_in_chat "$port_b" "$main_b" "$forward_item" || fail "B's 转发 is gone"
deadline=$((SECONDS + page_wait_s))
until [ "$(/usr/bin/python3 "$here/page_dom.py" "$port_b" /select-user/index.html "(() => { const a = \
document.querySelector('#candidates li[data-uid=\"10001\"] input'); if (!a) return false; a.click(); \
Array.from(document.querySelectorAll('.toolbar button')).find((b) => b.textContent === '确定').click(); \
return true; })()" 2>/dev/null)" = true ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "B's 转发 opened no picker listing A"
  sleep 0.5
done
wait_for_rows "$port_a" "any(r['file'] == 'report-for-b.pdf' and r['mid'] for r in rows if not r['mine'])" \
  >/dev/null || fail "B's forward of A's PDF did not reach A"
keep_picture two-clients-a-pdf-forwarded 0 0 1440 960
echo "B saved A's PDF whole and forwarded it back to A"


# A's keyboard after clicks in its page: with the box holding it, A clicks 打开 on its file, then quotes B's
# message through the page's menu; the keys typed then land whole in the box, and the reply goes out with them.
theirs="[r for r in rows if not r['mine'] and r['mid'] and not r['recalled'] and r['plain']]"
quoted_mid=$(wait_for_rows "$port_a" "len($theirs) > 0" | /usr/bin/python3 -c "import json, sys; \
rows = json.load(sys.stdin); print(($theirs)[-1]['mid'])") || fail "A's page shows no message of B's"
xdotool mousemove --window "$main_a" $input_box click 1
activations_before=$(a_activations)
click_in_a_chat "Array.from(document.querySelectorAll('#list .mine .file button')).find((b) => b.textContent === '打开')" ||
  fail "A's file has no 打开"
click_in_a_chat "document.querySelector('#list [data-mid=\"$quoted_mid\"] .bubble')" 3
wait_in_a_page /chat/index.html "!!document.querySelector('.menu [role=menuitem]')" || fail "A's page opened no menu"
click_in_a_chat "Array.from(document.querySelectorAll('.menu [role=menuitem]')).find((n) => n.textContent === '引用')"
wait_in_a_page /chat/index.html "!document.getElementById('reply').hidden" || fail "A's reply bar did not open"
typed="1234567890 abcdefghij ok quoted B2"
xdotool type --delay 80 " $typed"
xdotool key Return
wait_for_rows "$port_a" "len($own) > 0 and '$typed' in $own[-1]['text']" >/dev/null ||
  fail "the keys typed after the quote did not land whole in A's box: $(rows_of "$port_a" | tail -c 300)"
activations=$(($(a_activations) - activations_before))
[ "$activations" -le "$max_activations" ] ||
  fail "A's chat window was activated $activations times over two clicks in its page, a quote and typing"
keep_picture two-clients-a-quoted 0 0 1440 960

# With the reply bar open, A's last message stays in view, and one B sends comes into view.
in_a_page /chat/index.html "(() => {
  const bubble = document.querySelector('#list [data-mid=\"$quoted_mid\"] .bubble');
  bubble.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: 100, clientY: 100}));
  Array.from(document.querySelectorAll('.menu [role=menuitem]')).find((n) => n.textContent === '引用').click();
  return true; })()" >/dev/null || fail "A's page has no quote in its menu"
wait_in_a_page /chat/index.html "!document.getElementById('reply').hidden" || fail "A's reply bar did not open again"
last_mid=$(rows_of "$port_a" | /usr/bin/python3 -c "import json, sys; print((json.load(sys.stdin) or [{}])[-1].get('mid', ''))")
wait_in_a_page /chat/index.html "(() => { const v = document.getElementById('messages').getBoundingClientRect(); \
const r = document.querySelector('#list [data-mid=\"$last_mid\"]').getBoundingClientRect(); \
return r.bottom <= v.bottom + 1; })()" || fail "the reply bar covers A's last message: $(row_in_a_view "$last_mid")"
b_says "while A quotes $$"
arrived_mid=$(wait_for_rows "$port_a" "any(r['text'].startswith('while A quotes') for r in rows)" |
  /usr/bin/python3 -c "import json, sys; print([r['mid'] for r in json.load(sys.stdin) \
if r['text'].startswith('while A quotes')][0])") || fail "A's page did not get B's message"
deadline=$((SECONDS + page_wait_s))
until [ "$(row_in_a_view "$arrived_mid")" = '"in view"' ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "B's message came to A's page out of view: $(row_in_a_view "$arrived_mid")"
  sleep 0.2
done
keep_picture two-clients-a-reply-bar 0 0 1440 960
in_a_page /chat/index.html "document.querySelector('#reply button.cancel').click()" >/dev/null

# ---- Where A's keys go once a chat is opened or a control of its page is clicked ----
# A opens the chat from its row, then from the contacts tab's card (发消息), and types each time without a click in
# the box: the keys land whole in the box (Return sends them). With the keyboard taken away from the box (a click
# on the list's blank part), A clicks 打开文件夹 on its file and types a sentence with spaces: it lands whole in the
# box, and the opener ran once (a space pressed the page's button again before).
contacts_tab="42 340"
list_blank="200 600"
# The contacts page's place in A's window, the profile card's size and its 发消息 within it.
contact_page_origin="82 86"
# The card is as tall as its rows in the fonts it is painted in; 发消息 sits 31 px above its bottom.
card_size='402x[0-9]*'
click_send_on_card() {
  local height
  height=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\)$/\1/p')
  xdotool mousemove --window "$1" 200 $((height - 31)) click 1
}
# Lines of A's log that say a thing happened.
a_log_count() {
  cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep -c "$1" || true
}
a_opener_calls() {
  a_log_count 'browser:"vonmir.message.openMessageFile" handled'
}
# Types $1 and Return into whatever has A's keyboard; fails, naming $2, unless it goes out as A's last message
# (after the mention of B that a cancelled quote leaves in the box, if any).
a_types_into_box() {
  xdotool type --delay 40 "$1"
  xdotool key Return
  wait_for_rows "$port_a" "len($own) > 0 and $own[-1]['text'].strip().endswith('$1')" >/dev/null ||
    fail "the keys typed after $2 did not land whole in A's box: $(rows_of "$port_a" | tail -c 300)"
}
# Clicks the element that the expression $1 names in A's contacts page.
click_in_a_contacts() {
  local at x y left top
  at=$(in_a_page /contact/index.html "(() => { const r = ($1).getBoundingClientRect(); \
return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()") || return 1
  read -r x y <<<"${at//\"/}"
  read -r left top <<<"$contact_page_origin"
  xdotool mousemove --window "$main_a" $((left + x)) $((top + y)) click 1
}
# A's contacts tab, its unit opened where B is not listed yet, and B's card from it: the card's window.
a_opens_card_of_b() {
  xdotool mousemove --window "$main_a" $contacts_tab click 1
  wait_in_a_page /contact/index.html "!!document.querySelector('[data-kind=unit]')" || fail "A's contacts page is empty"
  if ! in_a_page /contact/index.html "!!document.querySelector('[data-id=\"10002\"]')" | grep -q true; then
    click_in_a_contacts "document.querySelector('[data-kind=unit]')" || fail "A's contacts page has no unit"
    wait_in_a_page /contact/index.html "!!document.querySelector('[data-id=\"10002\"]')" ||
      fail "A's contacts page does not list B"
  fi
  click_in_a_contacts "document.querySelector('[data-id=\"10002\"]')" || fail "A's contacts page does not list B"
  wait_for_window "$card_size" "$start_wait_s"
}
keys_after_opening_and_page_clicks() {
  local card shown opened file_mid deadline
  xdotool mousemove --window "$main_a" $list_blank click 1
  xdotool mousemove --window "$main_a" $first_row click 1
  a_types_into_box "typed after the row $$" "a click on the conversation's row"

  card=$(a_opens_card_of_b)
  shown=$(a_log_count "QEvent::Show or QEvent::Hide is_hide:0")
  click_send_on_card "$card"
  # The chat pane shows again as the chat opens.
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_log_count "QEvent::Show or QEvent::Hide is_hide:0")" -gt "$shown" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "发消息 on A's card did not bring the chat back"
    sleep 0.2
  done
  a_types_into_box "typed after the card $$" "发消息 on the contacts card"

  # The file's row in view, where a click reaches its button.
  file_mid=$(rows_of "$port_a" | /usr/bin/python3 -c "import json, sys; \
print([r['mid'] for r in json.load(sys.stdin) or [] if r['mine'] and r['file'] == 'notes-for-b.txt'][-1])") ||
    fail "A's page shows no file of A's"
  in_a_page /chat/index.html "document.querySelector('#list [data-mid=\"$file_mid\"]').scrollIntoView({block: 'center'})" \
    >/dev/null
  deadline=$((SECONDS + page_wait_s))
  until [ "$(row_in_a_view "$file_mid")" = '"in view"' ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's file stays out of view: $(row_in_a_view "$file_mid")"
    sleep 0.2
  done
  xdotool mousemove --window "$main_a" $list_blank click 1
  opened=$(a_opener_calls)
  click_in_a_chat "Array.from(document.querySelectorAll('#list [data-mid=\"$file_mid\"] .file button')).find((b) => \
b.textContent === '打开文件夹')" || fail "A's file has no 打开文件夹"
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_opener_calls)" -gt "$opened" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "打开文件夹 did not reach the opener"
    sleep 0.2
  done
  a_types_into_box "typed after open folder $$" "a click on 打开文件夹"
  [ "$(a_opener_calls)" -eq $((opened + 1)) ] ||
    fail "the opener ran $(($(a_opener_calls) - opened)) times for one click on 打开文件夹 and typing"
  keep_picture two-clients-a-typed-after-open-folder 0 0 1440 960
}
keys_after_opening_and_page_clicks
# ---- end of where A's keys go ----

# A finds its text in the search popup and B's message in the history dialog: each opens the chat at it, marked,
# and the popup closes once the search box loses the focus.
found_in_a_chat() {
  wait_in_a_page /chat/index.html "(() => { const row = document.querySelector('#list [data-mid=\"$2\"]'); \
return !!row && row.classList.contains('found'); })()" || fail "$1 did not open A's chat at the message found"
  local deadline=$((SECONDS + page_wait_s))
  until [ "$(row_in_a_view "$2")" = '"in view"' ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$1 opened A's chat away from the message found: $(row_in_a_view "$2")"
    sleep 0.2
  done
}
xdotool mousemove --window "$main_a" $search_bar click 1
xdotool type --delay 20 "text from A"
wait_in_a_page /search/index.html "Array.from(document.querySelectorAll('li')).some((li) => \
li.textContent.startsWith('$text'))" || fail "A's search popup did not find the text"
popup=$(xwininfo -tree -id "$main_a" | awk '/ 320x480\+/ && !found {print $1; found = 1}')
[ -n "$popup" ] && xwininfo -id "$popup" | grep -q "IsViewable" || fail "A's search popup is not on the screen"
in_a_page /search/index.html "Array.from(document.querySelectorAll('li')).find((li) => \
li.textContent.startsWith('$text')).click()" >/dev/null
found_in_a_chat "the search popup's result" "$text_mid"
# The popup stays until the search box loses the focus: a click in the chat's box takes it.
xdotool mousemove --window "$main_a" $input_box click 1
deadline=$((SECONDS + page_wait_s))
while xwininfo -id "$popup" | grep -q "IsViewable"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "A's search popup stayed open after its result was chosen and the box was clicked"
  sleep 0.2
done
keep_picture two-clients-a-found 0 0 1440 960
xdotool mousemove --window "$main_a" $history_button click 1
wait_in_a_page /search-more/index.html "Array.from(document.querySelectorAll('#found li')).some((li) => \
li.textContent.includes('while A quotes $$'))" || fail "A's history dialog does not list B's message"
in_a_page /search-more/index.html "Array.from(document.querySelectorAll('#found li')).find((li) => \
li.textContent.includes('while A quotes $$')).click()" >/dev/null
found_in_a_chat "the history dialog's result" "$arrived_mid"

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

# ---- A deletes a message ----
# A sends a text and deletes it through its page's menu, clicked through the X server: 删除 asks in a box the page
# draws itself (the chat pane serves no message box), and its 确定 takes the row from A's screen. A deletion is the
# user's own: B's page keeps the message.
deleted_text="to be deleted $$"
xdotool windowfocus --sync "$main_a"
xdotool mousemove --window "$main_a" $input_box click 1
xdotool type --delay 20 "$deleted_text"
xdotool key Return
deleted_mid=$(wait_for_rows "$port_a" "any(r['mine'] and r['mid'] and r['text'].startswith('$deleted_text') for r in rows)" |
  /usr/bin/python3 -c "import json, sys; print([r['mid'] for r in json.load(sys.stdin) if r['text'].startswith(sys.argv[1])][0])" \
    "$deleted_text") || fail "A did not send the text to be deleted"
wait_for_rows "$port_b" "any(r['mid'] == '$deleted_mid' for r in rows)" >/dev/null ||
  fail "B's page did not show the text A is to delete"
menu_item="Array.from(document.querySelectorAll('.menu [role=menuitem]')).find((n) => n.textContent === '删除')"
click_in_a_chat "document.querySelector('#list [data-mid=\"$deleted_mid\"] .bubble')" 3 ||
  fail "A's text to be deleted cannot be clicked"
wait_in_a_page /chat/index.html "!!$menu_item" || fail "A's menu offers no 删除"
click_in_a_chat "$menu_item" || fail "A's 删除 cannot be clicked"
wait_in_a_page /chat/index.html "!!document.querySelector('.shade .confirm button.primary')" ||
  fail "A's 删除 asked nothing"
keep_picture two-clients-a-delete-asked 0 0 1440 960
click_in_a_chat "document.querySelector('.shade .confirm button.primary')" || fail "A's 确定 cannot be clicked"
wait_for_rows "$port_a" "not any(r['mid'] == '$deleted_mid' for r in rows)" >/dev/null ||
  fail "A's deleted message stayed on A's screen"
wait_in_a_page /chat/index.html "!document.querySelector('.shade')" || fail "A's box stayed after 确定"
wait_for_rows "$port_b" "any(r['mid'] == '$deleted_mid' and not r['recalled'] for r in rows)" >/dev/null ||
  fail "A's deletion took the message from B's page too"
keep_picture two-clients-a-deleted 0 0 1440 960
echo "A deleted its message through the page's own box; B's page keeps it"

# ---- A group of three, a mention and its balloon ----
# A makes a group with B and the third demo person (同事 三, 10003, who signs in nowhere here) with its chat's 添加
# button: the picker has B ticked already and finds the third person in the directory, and the group opens in A's
# chat. A types "@" and a part of B's name's pinyin in the group's box: the member popup narrows to B, Return takes
# B, and the message goes out mentioning B. B's tray, on a tray the X server runs from now on, shows a balloon for
# it (新消息桌面通知 is on by default), while B's chat with A stays open; the tray goes again. A goes back to its
# chat with B through the contacts card's 发消息, where the steps after this block go on.
add_button="1325 59"
tray_pid=""
# The visible windows of client process $1 of at least 100 pixels each way that are not main windows, one a line.
other_windows_of() {
  local id size
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
    size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\)$/\1/p')
    [ -n "$size" ] && [ "$size" != "$main_size" ] || continue
    [ "${size%x*}" -ge 100 ] && [ "${size#*x}" -ge 40 ] && echo "$id"
  done
  return 0
}
# ---- The group's settings: a rename and a leave, each seen on the other side ----
# A renames the group in its settings panel (the title bar's settings button): A's open chat's title bar takes the
# new name, and B, opening the group from its row, sees it there too. B then leaves the group from its own panel:
# the group goes from B's list, B's chat and panel close, and A's panel, opened again, lists B no more. B opens its
# chat with A again, where the steps after this block go on. The screens are kept as two-clients-*-group-*.png.
settings_button="1403 57"
# The value of the expression $2 in B's page at $1.
in_b_page() {
  /usr/bin/python3 "$here/page_dom.py" "$port_b" "$1" "$2"
}
# Waits until the expression $3 is true in the page at $2 of the client debugged on port $1.
wait_in_page() {
  local deadline=$((SECONDS + page_wait_s))
  until [ "$(/usr/bin/python3 "$here/page_dom.py" "$1" "$2" "$3" 2>/dev/null)" = true ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
# The group settings page of the client on port $1, once it lists $2 members.
settings_list() {
  wait_in_page "$1" /group-setting/ "document.querySelectorAll('#root li[data-uid]').length === $2 && \
document.querySelector('input[aria-label=群名称]').value !== ''"
}
# The uids the settings page on port $1 lists, sorted, on one line.
settings_members() {
  /usr/bin/python3 "$here/page_dom.py" "$1" /group-setting/ "Array.from(document.querySelectorAll('#root \
li[data-uid]')).map((li) => li.dataset.uid).sort().join(' ')"
}
b_log_count() {
  cat "$run"/second/home/com.vonmirgov/log/vonmircore_*.log | grep -c "$1" || true
}
# The settings button again closes A's panel, which then holds no page.
a_closes_settings() {
  local deadline=$((SECONDS + page_wait_s))
  xdotool mousemove --window "$main_a" $settings_button click 1
  while [ "$(in_a_page /group-setting/ true 2>/dev/null)" = true ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's group settings did not close"
    sleep 0.2
  done
}
# A opens the settings panel of its open group $1, which has three members, and names the group $2 there.
a_names_group() {
  xdotool windowfocus --sync "$main_a"
  xdotool mousemove --window "$main_a" $settings_button click 1
  settings_list "$port_a" 3 || fail "A's settings of the group $1 did not open with its three members"
  in_a_page /group-setting/ "(() => { const box = document.querySelector('input[aria-label=群名称]'); \
box.value = '$2'; box.nextElementSibling.click(); return true; })()" >/dev/null
}
group_renamed_and_left() {
  local cid=$1 name="Project team $$" a_titled b_titled deadline
  a_titled=$(a_log_count "updateTitle type=group cid=$cid")
  a_names_group "$cid" "$name"
  # The title bar of A's open group is told the new name.
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_log_count "updateTitle type=group cid=$cid")" -gt "$a_titled" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's title bar was not told the group's new name"
    sleep 0.2
  done
  keep_picture two-clients-a-group-renamed 0 0 1440 960
  a_closes_settings
  # B opens the group from its row (the group's, on top since the mention): its title bar shows it by that name.
  b_titled=$(b_log_count "updateTitle type=group cid=$cid")
  xdotool mousemove --window "$main_b" $first_row click 1
  deadline=$((SECONDS + page_wait_s))
  until [ "$(b_log_count "updateTitle type=group cid=$cid")" -gt "$b_titled" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "B's click on the group's row did not open the group"
    sleep 0.2
  done
  wait_in_page "$port_b" /chat/index.html "(async () => { const c = vm.parsed(await \
vm.call('conversation.getBaseConversation', '$cid')) || {}; return c.title === '$name'; })()" ||
    fail "B's client does not know the group by its new name"
  keep_picture two-clients-b-group-renamed "$b_left" 0 $((b_left + 1440)) 960

  # B leaves through its panel's 退出群聊.
  xdotool mousemove --window "$main_b" $settings_button click 1
  settings_list "$port_b" 3 || fail "B's group settings did not open with its three members"
  in_b_page /group-setting/ "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === \
'退出群聊').click()" >/dev/null
  deadline=$((SECONDS + page_wait_s))
  while [ "$(in_b_page /group-setting/ true 2>/dev/null)" = true ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "B's group settings stayed open after B left the group"
    sleep 0.2
  done
  # B's list: the chat with A alone, its second row's avatar gone.
  deadline=$((SECONDS + page_wait_s))
  until [ "$(colour_shares $((b_left + 90)) 200 $((b_left + 130)) 240 255,255,255)" -ge 990 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the group stayed in B's list after B left it"
    sleep 0.2
  done
  keep_picture two-clients-b-group-left "$b_left" 0 $((b_left + 1440)) 960
  # A's panel, opened again, lists A and the third person.
  xdotool windowfocus --sync "$main_a"
  xdotool mousemove --window "$main_a" $settings_button click 1
  settings_list "$port_a" 2 || fail "A's group settings still list $(settings_members "$port_a") after B left"
  [ "$(settings_members "$port_a")" = '"10001 10003"' ] || fail "A's group lists $(settings_members "$port_a")"
  keep_picture two-clients-a-group-left 0 0 1440 960
  a_closes_settings
  # B's chat with A again, from its row.
  wait_for_rows "$port_b" "any(r['text'].startswith('while A quotes') for r in rows)" "$main_b" "$first_row" \
    >/dev/null || fail "B's chat with A did not open again after B left the group"
}
# ---- end of the group's settings ----

# A makes a group with B and the third person from its open chat with B (添加, the picker with B ticked, the third
# person found and ticked, 确定); prints the group's id once it is open in A's chat.
a_makes_group() {
  local titled deadline
  titled=$(a_log_count "updateTitle type=group")
  xdotool mousemove --window "$main_a" $add_button click 1
  wait_in_a_page /create-conversation/index.html "!!document.querySelector('#candidates li[data-uid=\"10002\"] \
input:checked:disabled')" || fail "A's 添加 opened no picker with B ticked"
  in_a_page /create-conversation/index.html "(() => { const s = document.querySelector('input[type=search]'); \
s.value = '同事'; s.dispatchEvent(new Event('input')); return true; })()" >/dev/null
  wait_in_a_page /create-conversation/index.html "!!document.querySelector('#candidates li[data-uid=\"10003\"] input')" ||
    fail "A's picker does not find the third person in the directory: $(in_a_page /create-conversation/index.html \
"document.getElementById('root').textContent")"
  in_a_page /create-conversation/index.html "(() => { document.querySelector('#candidates li[data-uid=\"10003\"] \
input').click(); Array.from(document.querySelectorAll('.toolbar button')).find((b) => b.textContent === '确定').click(); \
return true; })()" >/dev/null
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_log_count "updateTitle type=group")" -gt "$titled" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the group A made did not open in A's chat"
    sleep 0.2
  done
  cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | sed -n 's/.*updateTitle type=group cid=\([^ ]*\).*/\1/p' |
    tail -n 1
}
group_of_three_and_mention() {
  local group_cid popup_rows deadline b_pid before balloon mentioned
  trayer --edge bottom --align right --widthtype request --SetDockType false >"$tmp/trayer.out" 2>&1 &
  tray_pid=$!
  group_cid=$(a_makes_group) || exit 1
  keep_picture two-clients-a-group 0 0 1440 960

  # The mention, through the member popup narrowed by "er" (tong shi er): it lists B alone.
  b_pid=$(xdotool getwindowpid "$main_b")
  xdotool windowfocus --sync "$main_a"
  xdotool mousemove --window "$main_a" $input_box click 1
  popup_rows=$(a_log_count "MemberAtPopupUI lists")
  xdotool type --delay 40 "@"
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_log_count "MemberAtPopupUI lists")" -gt "$popup_rows" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's \"@\" in the group opened no member popup"
    sleep 0.2
  done
  keep_picture two-clients-a-member-popup 0 0 1440 960
  xdotool type --delay 40 "er"
  deadline=$((SECONDS + page_wait_s))
  until cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep "MemberAtPopupUI lists" | tail -n 1 |
    grep -q "lists 1 rows"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's member popup did not narrow to B for \"er\""
    sleep 0.2
  done
  before=$(other_windows_of "$b_pid")
  xdotool key Return
  xdotool type --delay 40 " please read the notice $$"
  xdotool key Return
  mentioned=$(wait_for_rows "$port_a" "len($own) > 0 and 'please read the notice $$' in $own[-1]['text']" |
    /usr/bin/python3 -c "import json, sys; print(json.load(sys.stdin)[-1]['text'])") ||
    fail "A's mention did not go out in the group"
  case "$mentioned" in *"@同事 二"*) ;; *) fail "A's message in the group mentions nobody: $mentioned" ;; esac
  # B's balloon: a window of B's own that was not there before, near the tray at the screen's bottom right.
  deadline=$((SECONDS + page_wait_s))
  balloon=""
  while [ -z "$balloon" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "B's tray showed no balloon for A's mention (tray: $(cat "$tmp/trayer.out"))"
    balloon=$(comm -13 <(echo "$before" | sort) <(other_windows_of "$b_pid" | sort) | head -n 1)
    [ -n "$balloon" ] || sleep 0.2
  done
  keep_picture two-clients-b-balloon 1450 0 2900 1000
  echo "A made the group $group_cid with B and the third person; B's balloon came for A's mention"
  # The steps after this block ran, and run, without a tray.
  kill "$tray_pid" 2>/dev/null || true
  wait "$tray_pid" 2>/dev/null || true
  tray_pid=""

  group_renamed_and_left "$group_cid"

  # Back to A's chat with B, through its card.
  click_send_on_card "$(a_opens_card_of_b)"
  deadline=$((SECONDS + page_wait_s))
  until cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep "updateTitle" | tail -n 1 | grep -q "type=single"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "发消息 on A's card did not bring A's chat with B back"
    sleep 0.2
  done
}
group_of_three_and_mention
# ---- end of the group of three ----

# ---- A second group: A's first mention of everybody, then the group disbanded ----
# A makes a second group of the three from its chat with B. A's first @所有人 since its client started (the member
# popup's first row, taken with Return) shows as one bubble on A's screen, sent, and stays one. B opens the group
# from its row. A disbands it from its settings panel: its 解散群聊 asks in the client's box, whose 确定 A clicks
# through the X server (A's 退出登录 box further on is the next box A's client shows). As the README says, the group
# leaves both screens at once and no line says so: each list drops its row, both chats close, A's panel closes, and
# B's search popup offers the group no more. A opens its chat with B again, where the steps after this block go on.
# The screens are kept as two-clients-*-disband*.png.
b_hidden_count() {
  b_log_count "QEvent::Show or QEvent::Hide is_hide:1"
}
mention_of_all_then_disband() {
  local group_cid popup_rows deadline marker="meeting at three $$" a_hidden b_hidden rows b_titled box
  local name="Review $$"
  group_cid=$(a_makes_group) || exit 1
  xdotool windowfocus --sync "$main_a"
  xdotool mousemove --window "$main_a" $input_box click 1
  popup_rows=$(a_log_count "MemberAtPopupUI lists")
  xdotool type --delay 40 "@"
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_log_count "MemberAtPopupUI lists")" -gt "$popup_rows" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's \"@\" in the second group opened no member popup"
    sleep 0.2
  done
  xdotool key Return
  xdotool type --delay 40 " $marker"
  xdotool key Return
  # One row, sent (it has its id), mentioning everybody; a second look a few seconds on finds it alone still.
  local once="len([r for r in rows if '$marker' in r['text']]) == 1 and all(r['mid'] and '@所有人' in r['text'] \
for r in rows if '$marker' in r['text'])"
  wait_for_rows "$port_a" "$once" >/dev/null || fail "A's first @所有人 did not show as one sent bubble"
  sleep 5
  rows=$(rows_of "$port_a")
  /usr/bin/python3 -c "import json, sys; rows = json.loads(sys.argv[1]) or []; sys.exit(0 if ($once) else 1)" \
    "$rows" || fail "A's first @所有人 shows otherwise than once, sent: $rows"
  keep_picture two-clients-a-mention-of-all 0 0 1440 960
  # B opens the group from its first row.
  wait_for_rows "$port_b" "any('$marker' in r['text'] for r in rows)" "$main_b" "$first_row" >/dev/null ||
    fail "B did not open the second group"

  # A names it in its panel, so that B can search for it by a name it typed, then disbands it there.
  b_titled=$(b_log_count "updateTitle type=group cid=$group_cid")
  a_names_group "$group_cid" "$name"
  deadline=$((SECONDS + page_wait_s))
  until [ "$(b_log_count "updateTitle type=group cid=$group_cid")" -gt "$b_titled" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "B's title bar was not told the second group's name"
    sleep 0.2
  done
  wait_in_page "$port_a" /group-setting/ "Array.from(document.querySelectorAll('button')).some((b) => \
b.textContent === '解散群聊' && !b.hidden)" || fail "A's settings offer the owner no 解散群聊"
  a_hidden=$(a_log_count "QEvent::Show or QEvent::Hide is_hide:1")
  b_hidden=$(b_hidden_count)
  # 解散群聊 asks in the client's box; its 确定, clicked through the X server, disbands the group.
  in_a_page /group-setting/ "Array.from(document.querySelectorAll('button')).find((b) => \
b.textContent === '解散群聊' && !b.hidden).click()" >/dev/null
  box=$(wait_for_window "$panel_box_size" "$start_wait_s") || fail "A's 解散群聊 asked nothing"
  box_drawn "$box" "$panel_box_size" || fail "A's 解散群聊 box never drew its text"
  keep_picture two-clients-a-disband-asked $(window_rect "$box")
  xdotool mousemove --window "$box" $panel_box_ok click 1
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_log_count "the conversation leaves the list, cid=$group_cid")" -gt 0 ] &&
    [ "$(b_log_count "the conversation leaves the list, cid=$group_cid")" -gt 0 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the disbanded group stayed in A's or B's list"
    sleep 0.2
  done
  until [ "$(a_log_count "QEvent::Show or QEvent::Hide is_hide:1")" -gt "$a_hidden" ] &&
    [ "$(b_hidden_count)" -gt "$b_hidden" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the disbanded group's chat stayed open on A's or B's screen"
    sleep 0.2
  done
  while [ "$(in_a_page /group-setting/ true 2>/dev/null)" = true ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's settings of the disbanded group stayed open"
    sleep 0.2
  done
  keep_picture two-clients-a-disbanded 0 0 1440 960
  keep_picture two-clients-b-disbanded "$b_left" 0 $((b_left + 1440)) 960
  # B's search popup, asked for the group's name, answers and offers no group.
  xdotool windowfocus --sync "$main_b"
  xdotool mousemove --window "$main_b" $search_bar click 1
  xdotool type --delay 20 "$name"
  wait_in_page "$port_b" /search/index.html "document.getElementById('results').children.length > 0" ||
    fail "B's search popup did not answer for the disbanded group's name"
  [ "$(in_b_page /search/index.html "Array.from(document.querySelectorAll('#results h2')).some((h) => \
h.textContent === '群聊')")" = false ] || fail "B's search popup still offers the disbanded group: \
$(in_b_page /search/index.html "document.getElementById('results').textContent")"
  keep_picture two-clients-b-disbanded-search "$b_left" 0 $((b_left + 1440)) 960
  # The popup closes as the search bar loses the keyboard.
  xdotool mousemove --window "$main_b" 900 400 click 1
  echo "A's first @所有人 showed once; the disbanded group $group_cid left A's and B's lists and chats"

  # Back to A's chat with B, through its card; B's with A from its row.
  click_send_on_card "$(a_opens_card_of_b)"
  deadline=$((SECONDS + page_wait_s))
  until cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep "updateTitle" | tail -n 1 | grep -q "type=single"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "发消息 on A's card did not bring A's chat with B back"
    sleep 0.2
  done
  wait_for_rows "$port_b" "any(r['text'].startswith('while A quotes') for r in rows)" "$main_b" "$first_row" \
    >/dev/null || fail "B's chat with A did not open again after the group was disbanded"
}
mention_of_all_then_disband
# ---- end of the second group ----

# ---- A's window at its smallest ----
# Every button of the chat on the screen: the title bar's three marks right of the page's middle and 发送's border
# at the window's bottom right (the hint beside it stays left of that corner); the page's window inside A's window,
# and each of A's own rows (bubble, avatar, read mark) inside the page.
smallest_size=800x600
# A's window at the size $1 ("WxH"), once X has it so.
resize_a() {
  local deadline=$((SECONDS + page_wait_s))
  xdotool windowsize "$main_a" ${1/x/ }
  until xdotool getwindowgeometry "$main_a" | grep -q "Geometry: $1\$"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's window did not take the size $1"
    sleep 0.2
  done
}
# What A's window at its smallest does not show yet; nothing once it shows it all.
a_smallest_lacks() {
  local page left clusters send_border
  page=$(in_a_page /chat/index.html "window.innerWidth + ' ' + window.innerHeight") || { echo "A's page is gone"; return; }
  left=$(xwininfo -tree -id "$main_a" | /usr/bin/python3 -c "import re, sys; w, h = sys.argv[1].strip('\"').split(); \
found = [m for m in re.finditer(r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)', sys.stdin.read()) \
if m.group(1) == w and m.group(2) == h]; m = found[0] if found else None; \
print(m.group(3) if m and int(m.group(3)) + int(w) <= 800 and int(m.group(4)) + int(h) <= 600 else '')" "$page")
  [ -n "$left" ] || { echo "A's chat page lies outside A's window at its smallest: $page"; return; }
  in_a_page /chat/index.html "Array.from(document.querySelectorAll('#list .msg.mine')).every((row) => \
['.bubble', '.avatar', '.read'].every((part) => { const n = row.querySelector(part); \
return !n || n.getBoundingClientRect().right <= document.documentElement.clientWidth; }))" | grep -qx true ||
    { echo "A's own rows reach past the page at its smallest"; return; }
  clusters=$(/usr/bin/python3 - "$DISPLAY" "$left" <<'PY'
import sys
from PIL import ImageGrab
left = int(sys.argv[2])
band = ImageGrab.grab(xdisplay=sys.argv[1]).crop((left + 200, 34, 800, 78)).convert('RGB')
w, h = band.size
dark = [any(max(band.getpixel((x, y))) < 140 for y in range(h)) for x in range(w)]
clusters, gap = 0, 99
for d in dark:
    if d and gap >= 4:
        clusters += 1
    gap = 0 if d else gap + 1
print(clusters)
PY
)
  [ "$clusters" -ge 3 ] || { echo "A's chat title bar shows $clusters buttons at its smallest"; return; }
  send_border=$(colour_shares 695 540 800 600 187,187,187)
  [ "$send_border" -ge 10 ] || echo "A's 发送 is not on the screen at its smallest ($send_border thousandths)"
}
# Waits for the window, laid out and drawn again at its smallest, to show it all.
a_at_smallest() {
  local lacks deadline
  resize_a "$smallest_size"
  deadline=$((SECONDS + page_wait_s))
  until lacks=$(a_smallest_lacks) && [ -z "$lacks" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$lacks"
    sleep 0.2
  done
  keep_picture two-clients-a-smallest 0 0 800 600
  resize_a "$main_size"
}
a_at_smallest
# ---- end of A's window at its smallest ----

# A starts a meeting from the chat (视频会议, then 发起会议 in its prepare dialog): the gateway invites B through the
# IM server, and B's client opens its prepare dialog for it; A ends the meeting on its page (结束会议), and B's
# dialog goes with the cancellation.
# B's own prepare dialogs: windows of that size of B's process.
b_dialogs() {
  local id b_pid
  b_pid=$(xdotool getwindowpid "$main_b")
  for id in $(windows_of_size "$prepare_size"); do
    [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$b_pid" ] && echo "$id"
  done
  return 0
}
# How many invitations to a meeting of A's B's log has taken.
b_invitations() {
  cat "$run"/second/home/com.vonmirgov/log/vonmircore_*.log |
    grep -c "onNotifyVideoConference meeting_code 8[0-9]*, inviter_id 10001" || true
}
# Waits for B's dialog and for the line of B's log that names A's meeting and A, past $1 lines, saying $2 or $3.
wait_for_b_invitation() {
  local deadline=$((SECONDS + page_wait_s))
  until [ -n "$(b_dialogs)" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$2"
    sleep 0.5
  done
  until [ "$(b_invitations)" -gt "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$3"
    sleep 0.2
  done
}
invited_before=$(b_invitations)
xdotool mousemove --window "$main_a" $meeting_button click 1
start_dialog=$(wait_for_window "$prepare_size" "$start_wait_s")
xdotool mousemove --window "$start_dialog" $start_button click 1
wait_for_b_invitation "$invited_before" "B's client showed no invitation to A's meeting" \
  "B's invitation does not name A's meeting and A"
keep_picture two-clients-b-invited "$b_left" 0 $((b_left + 1440)) 960

# ---- 邀请成员 in the running meeting ----
# B declines (拒绝 in its dialog, in dialog coordinates), and its dialog goes. A's meeting page offers 邀请成员: the
# picker it opens lists B among the recent conversations, and once A picks B there, B's client shows the
# invitation again.
decline_button="167 277"
invited_before=$(b_invitations)
xdotool mousemove --window "$(b_dialogs | head -n 1)" $decline_button click 1
deadline=$((SECONDS + page_wait_s))
until [ -z "$(b_dialogs)" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "B's invitation stayed after B declined it"
  sleep 0.5
done
deadline=$((SECONDS + page_wait_s))
until [ "$(in_a_page /conference/start.html "(() => { const b = document.getElementById('invite'); \
if (!b) return false; b.click(); return true; })()" 2>/dev/null)" = true ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "A's meeting page offers no 邀请成员"
  sleep 1
done
wait_in_a_page /select-user/index.html "!!document.querySelector('#candidates li[data-uid=\"10002\"] input')" ||
  fail "邀请成员 opened no picker listing B"
in_a_page /select-user/index.html "(() => { document.querySelector('#candidates li[data-uid=\"10002\"] input').click(); \
Array.from(document.querySelectorAll('.toolbar button')).find((b) => b.textContent === '确定').click(); \
return true; })()" >/dev/null || fail "A's picker did not take B"
wait_for_b_invitation "$invited_before" "A's 邀请成员 did not reach B" \
  "B's second invitation does not name A's meeting and A"
keep_picture two-clients-b-invited-again "$b_left" 0 $((b_left + 1440)) 960
# ---- end of 邀请成员 ----

deadline=$((SECONDS + page_wait_s))
until [ "$(/usr/bin/python3 "$here/page_dom.py" "$port_a" "/conference/start.html" \
  "(() => { const b = document.querySelector('form button'); if (!b) return false; b.click(); return true; })()" \
  2>/dev/null)" = true ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "A's meeting page offers no 结束会议"
  sleep 1
done
deadline=$((SECONDS + page_wait_s))
until [ -z "$(b_dialogs)" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "B's invitation stayed after A ended the meeting"
  sleep 0.5
done

# ---- A signs out and in again: its page windows still draw ----
# The navigation bar's menu button, the menu's 退出登录 counted from its bottom edge, the confirmation box and its
# 确定; the history dialog, its close button and, in dialog coordinates, its page's search box and list (below the
# line under its title bar).
more_button="39 923"
menu_logout_from_bottom=23
box_size=480x240
box_ok="302 207"
history_size=800x600
history_close="778 15"
history_search_box="1 52 799 110"
history_list="1 110 799 400"
# The share of A's input box, in thousandths, in the colour "r,g,b" $1.
input_box_area="400 800 1436 940"
a_box_shows() {
  colour_shares $input_box_area "$1"
}
# The badges' red (vonmir_ui/ui/im_list_item_delegate.cc), in thousandths of A's navigation bar's 消息 button and of
# its conversation list's first row.
a_unread_badges() {
  echo $(colour_shares 0 80 76 150 255,0,0) $(colour_shares 80 120 422 190 255,0,0)
}
# Twice through the menu and the confirmation, as the user does; the client that comes back the second time
# opens the chat from its row and then its history dialog, whose search box and list draw. The restarted client
# has no debugging port: what the screen shows is the judge. Before it, A pastes a picture into its box without
# sending it, and B writes while A is on its contacts tab: after signing in again, the row's badge for that unread
# message is there again, and the chat opened from the row has the picture in its box.
draft_colour=255,128,0
history_after_signing_in_again() {
  local id deadline dialog box_drawn=0 list_drawn=0 nav row hidden
  /usr/bin/python3 -c "import sys; from PIL import Image; Image.new('RGB', (120, 80), \
tuple(map(int, sys.argv[2].split(',')))).save(sys.argv[1])" "$tmp/draft.png" "$draft_colour"
  if [ -n "$clipboard_pid" ]; then kill "$clipboard_pid" 2>/dev/null || true; fi
  xclip -quiet -selection clipboard -t image/png -i "$tmp/draft.png" >/dev/null 2>&1 &
  clipboard_pid=$!
  deadline=$((SECONDS + page_wait_s))
  until xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the clipboard does not offer the picture A is to paste"
    sleep 0.1
  done
  xdotool windowfocus --sync "$main_a"
  xdotool mousemove --window "$main_a" $input_box click 1
  xdotool key ctrl+v
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_box_shows "$draft_colour")" -ge 10 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the picture A pasted does not show in its box"
    sleep 0.5
  done
  # B writes once A's chat is hidden.
  hidden=$(a_log_count "QEvent::Show or QEvent::Hide is_hide:1")
  xdotool mousemove --window "$main_a" $contacts_tab click 1
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_log_count "QEvent::Show or QEvent::Hide is_hide:1")" -gt "$hidden" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the contacts tab did not hide A's chat"
    sleep 0.2
  done
  b_says "while A is away $$"
  deadline=$((SECONDS + page_wait_s))
  until read -r nav _ <<<"$(a_unread_badges)" && [ "$nav" -ge 5 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's 消息 button shows no badge for B's message while A is away"
    sleep 0.5
  done
  sign_out_and_in a demo demo-pass-1
  sign_out_and_in a demo demo-pass-1
  deadline=$((SECONDS + page_wait_s))
  until read -r _ row <<<"$(a_unread_badges)" && [ "$row" -ge 3 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "B's unread message lost its badge on A's row across signing out and in"
    sleep 0.5
  done
  keep_picture two-clients-a-unread-signed-in-again 0 0 1440 960
  xdotool mousemove --window "$main_a" $first_row click 1
  deadline=$((SECONDS + page_wait_s))
  until [ "$(a_box_shows "$draft_colour")" -ge 10 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the picture in A's box was lost across signing out and in"
    sleep 0.5
  done
  keep_picture two-clients-a-draft-picture-signed-in-again 0 0 1440 960
  deadline=$((SECONDS + page_wait_s))
  dialog=""
  while [ -z "$dialog" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's history dialog did not open after signing in again"
    # The row opens the chat (its title bar says so in the log), whose title bar then has the history button; a
    # click that came too early is made again.
    local titled step
    titled=$(cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep -c "updateTitle" || true)
    xdotool mousemove --window "$main_a" $first_row click 1
    step=$((SECONDS + 5))
    until [ "$(cat "$run"/home/com.vonmirgov/log/vonmircore_*.log | grep -c "updateTitle" || true)" -gt "$titled" ] ||
      [ "$SECONDS" -ge "$step" ]; do
      sleep 0.1
    done
    xdotool mousemove --window "$main_a" $history_button click 1
    step=$((SECONDS + 5))
    while [ -z "$dialog" ] && [ "$SECONDS" -lt "$step" ]; do
      for id in $(xdotool search --onlyvisible --class '^vonmir_launcher$' 2>/dev/null || true); do
        xdotool getwindowgeometry "$id" | grep -q "Geometry: $history_size\$" && dialog=$id && break
      done
      [ -n "$dialog" ] || sleep 0.1
    done
  done
  deadline=$((SECONDS + page_wait_s))
  until read -r box_drawn _ <<<"$(drawn_pixels "$dialog" "$history_search_box")" &&
    read -r _ list_drawn <<<"$(drawn_pixels "$dialog" "$history_list")" &&
    [ "$box_drawn" -ge 1000 ] && [ "$list_drawn" -ge 100 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "A's history dialog stayed blank after signing in again: \
$box_drawn pixels drawn where its search box goes, $list_drawn of text in its list"
    sleep 0.5
  done
  keep_picture two-clients-a-history-signed-in-again 0 0 1440 960
  xdotool mousemove --window "$dialog" $history_close click 1
}
history_after_signing_in_again
# ---- end of A signing out and in again ----

# B signs out and in twice: its script follows it across both restarts.
for _ in 1 2; do
  sign_out_and_in b colleague colleague-pass-2
  [ ! -f "$tmp/second.status" ] && ! grep -q "^The second client has ended" "$tmp/second.out" ||
    fail "B's script ended with B's restart: $(tail -n 5 "$tmp/second.out")"
done

# B's tray exit (SIGKILL to B's client): its script ends with 0, quietly.
b_pid=$(xdotool getwindowpid "$main_b")
kill -KILL "$b_pid"
wait_for_second_end "B's tray exit"
grep -q "^The second client has ended\.$" "$tmp/second.out" || fail "B's script did not say that B ended"

# ---- B's saved sign-in after its tray exit ----
# B did not choose 自动登录, and its tray exit ran no sign-out: the saved last user holds no token. Someone at the
# same desktop account ticks automatic login in that record (as a few lines of code can) and starts B's client on
# B's data, against the same gateway: the login window comes and stays, its automatic login refused, never B's
# main window.
b_record="$run/second/home/com.vonmirgov/userdata/GlobalStorage"
flipped=$("$build/bin/vonmir_demo" --set-last-user-auto-login "$b_record" on) || fail "B's record could not be changed"
echo "$flipped"
[ "${flipped%the record holds no token.}" != "$flipped" ] || fail "B's tray exit left its tokens on disk: $flipped"
b_log_refusals() {
  cat "$run"/second/home/com.vonmirgov/log/vonmircore_*.log 2>/dev/null | grep -c "LoginContentViewUI::setError" ||
    true
}
refusals_before=$(b_log_refusals)
"${second_terminal[@]}" setsid bash -c '. "$0/client_environment.sh" && cd "$1/home" && HOME="$1/home" \
XDG_RUNTIME_DIR="$1/runtime" exec "$1/install/vonmir_launcher"' "$here" "$run/second" >"$tmp/second-again.out" 2>&1 \
  </dev/null &
b_again=$!
deadline=$((SECONDS + start_wait_s))
until [ "$(b_log_refusals)" -gt "$refusals_before" ]; do
  [ -z "$(windows_of_size "$main_size" | grep -vx "$main_a" || true)" ] ||
    fail "B's client started on the changed record signed B in"
  kill -0 "$b_again" 2>/dev/null || fail "B's client started on the changed record ended: $(tail -n 5 "$tmp/second-again.out")"
  [ "$SECONDS" -lt "$deadline" ] || fail "B's client started on the changed record did not come back from its automatic login"
  sleep 0.2
done
b_login=$(wait_for_window "$login_size" "$start_wait_s")
[ "$(xdotool getwindowpid "$b_login")" = "$b_again" ] || fail "the login window is not that of B started again"
[ -z "$(windows_of_size "$main_size" | grep -vx "$main_a" || true)" ] ||
  fail "B's client started on the changed record signed B in"
read -r b_x b_y < <(xdotool getwindowgeometry "$b_login" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
keep_picture two-clients-b-login-after-record-changed "$b_x" "$b_y" $((b_x + 360)) $((b_y + 438))
kill -TERM "$b_again"
deadline=$((SECONDS + start_wait_s))
while pgrep -s "$b_again" >/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "B started again did not end on SIGTERM: $(ps -o pid=,args= -s "$b_again")"
  sleep 0.2
done
# ---- end of B's saved sign-in after its tray exit ----

# B again, at its login window; then A's run stops as on Ctrl+C: B's script says why and ends B.
start_second
wait_for_window "$login_size" "$start_wait_s" >/dev/null
kill -TERM "$run_pgid"
wait_for_second_end "A's run stopped"
grep -q "^The first run (tools/run.sh) has stopped" "$tmp/second.out" || fail "B's script did not say A's run stopped"
# A's run followed A across its restarts: it ends with the client it runs now, and nothing of any client's session
# is left (a client killed from outside, as B's tray exit here, leaves its page engine to end by itself).
deadline=$((SECONDS + start_wait_s))
while kill -0 "$run_pgid" 2>/dev/null || [ -n "$(left_in_sessions $run_sessions)" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "after A's run was stopped, it still runs ($(kill -0 "$run_pgid" 2>/dev/null &&
    echo yes || echo no)) and processes of the clients' sessions are left: $(left_in_sessions $run_sessions)"
  sleep 0.5
done
[ -z "$(client_pids)" ] || fail "a client still runs after both runs ended: $(client_pids)"
kill -KILL -- "-$run_pgid" 2>/dev/null || true
wait "$run_pgid" 2>/dev/null || true
run_pgid=""
echo "B's chat page showed A's text, picture and file, the read marks came back to A, and B saw the recall; A and" \
  "B each signed out and in twice and left nothing of the old client; B's script followed B across its restarts," \
  "ended quietly on its tray exit and by itself once A's run stopped."
