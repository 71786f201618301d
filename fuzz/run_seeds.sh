#!/usr/bin/env bash
# Runs a fuzz target of the ordinary build (its plain main, fuzz/seed_driver.cc) over its seeds.
#   fuzz/run_seeds.sh PROGRAM_DIR TARGET
set -euo pipefail
program=$1/$2
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
bash "$(dirname "$0")/make_seeds.sh" "$program" "$corpus" >/dev/null
"$program" "$corpus"
