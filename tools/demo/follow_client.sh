# Sourced by tools/demo/run_local.sh and tools/demo/run_second_client.sh: a client followed across any number of
# restarts. A restart starts the launcher anew through the cleaner, in a session of its own and not as the
# script's child, so the client's processes are found by their program. The sourcing script defines
# client_pids, the processes of its own client.
# The scripts trap Ctrl+C and SIGTERM, and a trap that runs while bash 5.2 reads a command substitution's output
# fails to parse ("unexpected EOF while looking for matching `)'") and ends the script: what the scripts look up
# while they follow the client is read from process substitutions instead.

# Every process of the launcher $1, also one whose file a later copy replaced.
launcher_pids() {
  # find fails on the processes of others and on those that end while it looks: only its finds count.
  { find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname "$1" -o -lname "$1 (deleted)" \) 2>/dev/null ||
    true; } | cut -d/ -f3
}

# Whether a process of the client is left. A restart hands the client from one process to the next (the old one
# ends once the next has started, which then execs the client again), and a look while a process execs may miss
# it: only a second look a moment after a first one that found none says the client has ended.
client_left() {
  local found
  read -r found < <(client_pids) && return 0
  sleep 0.2
  read -r found < <(client_pids)
}

# Sends the signal $1 to the client's processes: with "all" to each, otherwise only to those not sent one yet,
# such as the new process of a restart that was under way when the client was asked to end.
signalled=" "
signal_client() {
  local pid pids="" found
  mapfile -t found < <(client_pids)
  for pid in "${found[@]}"; do
    if [ "${2:-}" = all ] || [ "${signalled#* $pid }" = "$signalled" ]; then
      pids="$pids $pid"
      signalled="$signalled$pid "
    fi
  done
  [ -z "$pids" ] || kill "-$1" $pids 2>/dev/null || true
}
