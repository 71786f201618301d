#!/usr/bin/env bash
# What the installed client costs when it is started exactly as tools/run.sh starts it (the run's environment,
# client_environment.sh: pages shown by Qt WebEngine; run_local.sh: the local gateway, the launcher from its
# installation folder), on a private X server. For each build folder given, in turn:
#  - memory of the whole process tree (the launcher, the engine's processes, the client's picture decoders):
#    resident and proportional (smaps_rollup's Rss and Pss summed), the launcher alone, the engine's processes
#    and renderers among them, and the picture decoders' resident memory;
#    at the login window, at the main window after the demo sign-in (once the account's avatar has arrived),
#    and with a chat open (the second demo user writes from another device; its conversation opened from the
#    list shows the message);
#  - idle at the untouched login and main windows: wake-ups a second (voluntary context switches, of the UI
#    thread and of every thread of the tree) and CPU (per cent of one core, the whole tree) over 30 s.
# With --detail also the launcher's largest mappings, by file (anonymous ones by kind).
#   tools/demo/measure_memory.sh [--detail] BUILD_DIR...
# Give several build folders (repeated, to interleave them) to compare them in one run. Needs Xvfb, xdotool and
# the distribution's python3 with PIL. Not a test: the figures go into the README.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
detail=
if [ "${1:-}" = --detail ]; then
  detail=--detail
  shift
fi
[ $# -ge 1 ] || { echo "usage: $0 [--detail] BUILD_DIR..." >&2; exit 2; }
if [ $# -gt 1 ]; then
  # One process each, with its own X server and clean-up.
  for build in "$@"; do
    bash "$0" $detail "$build"
  done
  exit 0
fi
build=$(cd "$1" && pwd)
account=demo
password=demo-pass-1
login_size=360x438
main_size=1440x960
# In main window coordinates: the first row of the conversation list and the chat page's area; the page's
# received bubble colour (resources/web/chat/chat.css), and enough of it for a bubble with a line of text.
first_row="250 160"
page_area="423 84 1436 766"
received_rgb="242 243 245"
bubble_pixels=400
settle_s=5
idle_s=30
wait_s=120

. "$here/private_display.sh" memory
fail() {
  echo "FAILED: $*" >&2
  print_tails "$tmp/run.out" "$tmp/peer.out"
  exit 1
}

start_private_display "$wait_s"
. "$here/client_environment.sh"
setsid bash "$here/run_local.sh" "$build" "$run" >"$tmp/run.out" 2>&1 </dev/null &
run_pgid=$!
echo "== $build (its checkout at $(git -C "$build/.." log -1 --format=%h 2>/dev/null || echo "no commit"))"

# Resident and proportional memory of the tree under $1, the launcher's own, and how many processes.
report_memory() {
  local root=$1 what=$2 pid renderers pids
  pids=$(tree_pids "$root")
  renderers=$(renderer_count "$root")
  for pid in $pids; do
    # The client's picture decoders are in the tree: counted, and told apart.
    decoder=0
    [ "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)")" = vonmir_picture_decoder ] && decoder=1
    awk -v pid="$pid" -v decoder="$decoder" '/^(Rss|Pss):/ { v[$1] = $2 } END { print pid, v["Rss:"] + 0, v["Pss:"] + 0, decoder }' \
      "/proc/$pid/smaps_rollup" 2>/dev/null || true
  done | awk -v root="$root" -v what="$what" -v renderers="$renderers" '
    { rss += $2; pss += $3; n++; if ($1 == root) { own_rss = $2; own_pss = $3 } if ($4) { dec++; dec_rss += $2 } }
    END { printf "%-13s whole tree %6.1f MiB resident, %6.1f MiB proportional; %d processes (%d renderers, %d picture decoders at %.1f MiB resident); launcher %.1f MiB resident, %.1f proportional\n",
          what, rss / 1024, pss / 1024, n, renderers, dec, dec_rss / 1024, own_rss / 1024, own_pss / 1024 }'
  [ "$detail" = --detail ] || return 0
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "") ? "[anonymous]" : $6; next }
       /^Rss:/ { rss[name] += $2 }
       END { for (n in rss) if (rss[n] >= 512) printf "  %8.1f MiB  %s\n", rss[n] / 1024, n }' \
    "/proc/$root/smaps" | sort -rn
}

# For every thread of the tree under $1: "tid voluntary-switches"; then "cpu TICKS" for the tree's processes.
counters() {
  local pid task
  for pid in $(tree_pids "$1"); do
    for task in /proc/"$pid"/task/*; do
      awk -v tid="${task##*/}" '/^voluntary_ctxt_switches:/ { print tid, $2 }' "$task/status" 2>/dev/null || true
    done
    # utime and stime: fields 14 and 15, counted after the parenthesised command name.
    sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print "cpu", $12 + $13 }' || true
  done
}

# Wake-ups a second and CPU over idle_s seconds of the untouched client under $1.
report_idle() {
  local root=$1 what=$2 before after
  before=$(counters "$root")
  sleep "$idle_s"
  after=$(counters "$root")
  awk -v root="$root" -v what="$what" -v s="$idle_s" -v tick="$(getconf CLK_TCK)" '
    FNR == NR { if ($1 == "cpu") cpu0 += $2; else was[$1] = $2; next }
    { if ($1 == "cpu") { cpu1 += $2; next }
      d = $2 - was[$1]; all += d; if ($1 == root) ui = d }
    END { printf "%-13s idle %ds: UI thread %.1f wake-ups/s, whole tree %.1f wake-ups/s, CPU %.2f %% of a core\n",
          what, s, ui / s, all / s, (cpu1 - cpu0) / tick / s * 100 }' <(echo "$before") <(echo "$after")
}

login=$(wait_for_window "$login_size" "$wait_s")
pid=$(xdotool getwindowpid "$login")
sleep "$settle_s"
report_memory "$pid" "login window"
report_idle "$pid" "login window"

type_sign_in "$login" "$account" "$password"
main=$(wait_for_window "$main_size" "$wait_s")
xdotool windowmove "$main" 0 0
deadline=$((SECONDS + wait_s))
until find "$run/home" -type f -name '@demo-avatar' 2>/dev/null | grep -q .; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the demo account's avatar did not arrive"
  sleep 0.1
done
sleep "$settle_s"
report_memory "$pid" "main window"
report_idle "$pid" "main window"

# The second demo user writes from another device; its conversation, opened from the list, shows the message.
mkdir -p "$tmp/peer/home"
(cd "$tmp/peer/home" && HOME="$tmp/peer/home" "$build/bin/vonmir_demo" --install "$run/install" \
  --ca-file "$run/gateway-ca.pem" --peer-im-token-key-file "$run/im-token-key" --sign-in "$account" "$password") \
  >"$tmp/peer.out" 2>&1 || fail "the second user's messages did not go out"
deadline=$((SECONDS + wait_s))
until [ "$(pixels_of $page_area $received_rgb)" -ge "$bubble_pixels" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the chat showed no message"
  xdotool mousemove --window "$main" $first_row click 1
  sleep 1
done
sleep "$settle_s"
report_memory "$pid" "chat open"

# Ended here, quietly: the shell would announce the kill.
{
  kill -KILL -- "-$run_pgid" || true
  wait "$run_pgid" || true
} 2>/dev/null
run_pgid=""
