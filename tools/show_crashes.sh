#!/usr/bin/env bash
# Prints the reports test programs left in the folder given (one file per program that died of a signal), each
# frame "module(+offset)" followed by its function and line where the module has them.
set -uo pipefail
dir=${1:?usage: tools/show_crashes.sh FOLDER}
shopt -s nullglob
reports=("$dir"/*)
((${#reports[@]})) || exit 0
echo
echo "Test programs that died of a signal (${#reports[@]}):"
for report in "${reports[@]}"; do
  while IFS= read -r line; do
    echo "$line"
    if [[ "$line" =~ ^([^\ \(]+)\(\+(0x[0-9a-f]+)\) ]] && [[ -f "${BASH_REMATCH[1]}" ]]; then
      addr2line -f -C -i -p -e "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" 2>/dev/null | grep -v '^?? ' | sed 's/^/    /'
    fi
  done <"$report"
done
