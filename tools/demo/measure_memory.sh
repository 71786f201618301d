#!/usr/bin/env bash
# Memory of the installed client, started as tools/run.sh starts it (run_local.sh: the local gateway, the
# launcher from its installation folder) on a private X server: resident memory 3 s after the login window
# maps, then 3 s after the main window has replaced it following the demo sign-in (and the account's avatar
# has arrived). Prints both figures; with --detail also where the memory lies, by mapping.
#   tools/demo/measure_memory.sh BUILD_DIR [--detail]
# Needs Xvfb and xdotool. Not a test: the figures go into the README.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
detail=${2:-}
account=demo
password=demo-pass-1
login_size=360x438
main_size=1440x960
settle_s=3
wait_s=120

. "$here/private_display.sh" memory
fail() {
  echo "FAILED: $*" >&2
  tail -n 20 "$tmp/run.out" >&2 || true
  exit 1
}

start_private_display "$wait_s"
setsid bash "$here/run_local.sh" "$build" "$run" >"$tmp/run.out" 2>&1 </dev/null &
run_pgid=$!

# Resident memory and its kinds; with --detail the largest mappings, grouped by file (anonymous ones by kind).
report() {
  local pid=$1 what=$2
  awk -v what="$what" '/^(Rss|Pss|Anonymous|Shared_Clean|Private_Dirty):/ { v[$1] = $2 }
    END { printf "%-12s %6.1f MiB resident (PSS %.1f, anonymous %.1f, shared clean %.1f MiB)\n", what,
          v["Rss:"] / 1024, v["Pss:"] / 1024, v["Anonymous:"] / 1024, v["Shared_Clean:"] / 1024 }' \
    "/proc/$pid/smaps_rollup"
  echo "             threads: $(ls "/proc/$pid/task" | wc -l)"
  [ "$detail" = --detail ] || return 0
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "") ? "[anonymous]" : $6; next }
       /^Rss:/ { rss[name] += $2 }
       END { for (n in rss) if (rss[n] >= 512) printf "  %8.1f MiB  %s\n", rss[n] / 1024, n }' \
    "/proc/$pid/smaps" | sort -rn
}

login=$(wait_for_window "$login_size" "$wait_s")
pid=$(xdotool getwindowpid "$login")
sleep "$settle_s"
report "$pid" "login window"

type_sign_in "$login" "$account" "$password"
wait_for_window "$main_size" "$wait_s" >/dev/null
deadline=$((SECONDS + wait_s))
until find "$run/home" -type f -name '@demo-avatar' 2>/dev/null | grep -q .; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the demo account's avatar did not arrive"
  sleep 0.1
done
sleep "$settle_s"
report "$pid" "main window"

kill -KILL -- "-$run_pgid" 2>/dev/null || true
wait "$run_pgid" 2>/dev/null || true
run_pgid=""
