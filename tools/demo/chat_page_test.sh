#!/usr/bin/env bash
# The chat page in the run command's client with its pages shown by Qt WebEngine, as tools/run.sh chooses: the
# demo account signs in on a private X server; the second demo user (10002) writes to it through the same IM
# server from another device (the walkthrough program); opened from the conversation list, the chat page shows
# the message received, as a received bubble, and then a message typed into the input box, as a sent one. The
# page engine and a GL driver are not loaded at the login window; with the chat open the engine runs one
# renderer for the client's own pages (two at most), and no GL driver. The last screenshot is kept as
# BUILD_DIR/tests/client_pages/client-chat.png.
#   tools/demo/chat_page_test.sh BUILD_DIR
# Needs Xvfb, xdotool and the distribution's python3 with PIL: without them it skips (exit 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
account=demo
password=demo-pass-1
login_size=360x438
main_size=1440x960
# In window coordinates: the first row of the conversation list, the chat page's area, the input box.
first_row="250 160"
page_area="423 84 1436 766"
input_box="900 860"
# The page's bubble colours (resources/web/chat/chat.css): received, sent.
received_rgb="242 243 245"
sent_rgb="214 228 255"
# Enough of a colour for a bubble with a line of text.
bubble_pixels=400
xvfb_wait_s=30
start_wait_s=120
page_wait_s=120

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (tools/setup.sh installs it)"; exit 77; }
done
/usr/bin/python3 -c "import PIL.ImageGrab" 2>/dev/null || { echo "skipped: /usr/bin/python3 has no PIL"; exit 77; }

. "$here/private_display.sh" chat_page

fail() {
  echo "FAILED: $*" >&2
  print_tails "$tmp/run.out" "$tmp/peer.out" "$run"/home/com.vonmirgov/log/vonmircore_*.log
  exit 1
}

start_private_display "$xvfb_wait_s"
# The run command's environment, as tools/run.sh sets it.
. "$here/client_environment.sh"
setsid bash "$here/run_local.sh" "$build" "$run" >"$tmp/run.out" 2>&1 </dev/null &
run_pgid=$!

login=$(wait_for_window "$login_size" "$start_wait_s")
client_pid=$(xdotool getwindowpid "$login")
# The page engine loads when the first page is about to show: the login window has neither it nor a GL driver.
loaded=$(libraries_loaded "$client_pid" "$page_engine|$gl_driver")
[ -z "$loaded" ] || fail "the login window loaded the page engine or a GL driver: $loaded"
type_sign_in "$login" "$account" "$password"
main=$(wait_for_window "$main_size" "$start_wait_s")
xdotool windowmove "$main" 0 0

# The second demo user writes from another device: the conversation comes into the list.
mkdir -p "$tmp/peer/home"
(cd "$tmp/peer/home" && HOME="$tmp/peer/home" "$build/bin/vonmir_demo" --install "$run/install" \
  --ca-file "$run/gateway-ca.pem" --peer-im-token-key-file "$run/im-token-key" --sign-in "$account" "$password") \
  >"$tmp/peer.out" 2>&1 || fail "the second user's messages did not go out"

# Waits until the page shows a bubble more of the colour r g b than `before` pixels of it, clicking at x y (when
# given) meanwhile: the conversation opens once its row is there.
wait_for_bubble() {
  local before=$1 rgb=$2 click=${3:-} deadline=$((SECONDS + page_wait_s))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(pixels_of $page_area $rgb)" -ge $((before + bubble_pixels)) ] && return 0
    [ -n "$click" ] && xdotool mousemove --window "$main" $click click 1
    sleep 1
  done
  return 1
}
wait_for_bubble 0 "$received_rgb" "$first_row" || fail "the chat page showed no received message"
# The client's own pages share one renderer process (the engine may keep a second one spare), the pages
# nobody has given a document have none, and without direct rendering (Xvfb) nothing loads a GL driver.
renderers=$(renderer_count "$client_pid")
[ "$renderers" -le 2 ] || fail "the main window with a chat open runs $renderers renderer processes"
gl=$(libraries_loaded "$client_pid" "$gl_driver")
[ -z "$gl" ] || fail "the main window loaded a GL driver: $gl"

# The demo user's own message from the other device is there already: one bubble more.
sent_before=$(pixels_of $page_area $sent_rgb)
xdotool mousemove --window "$main" $input_box click 1
xdotool type --delay 20 "sent from the test"
xdotool key Return
wait_for_bubble "$sent_before" "$sent_rgb" || fail "the chat page showed no sent message"

mkdir -p "$build/tests/client_pages"
/usr/bin/python3 -c "import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).crop((0, 0, 1440, 960)).save(sys.argv[2])" \
  "$DISPLAY" "$build/tests/client_pages/client-chat.png"
# Ended here, quietly: the clean-up's own kill would be announced.
kill -KILL -- "-$run_pgid" 2>/dev/null || true
wait "$run_pgid" 2>/dev/null || true
run_pgid=""
echo "The chat page showed the message received and the message sent."
