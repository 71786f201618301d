#!/usr/bin/env bash
# Ends with 1 and one line saying so when there is no X display to show the client on (Qt would abort with a
# core status), unless the text walkthrough was asked for.
if [ -z "${VONMIR_RUN_WALKTHROUGH:-}" ] && ! xdpyinfo >/dev/null 2>&1; then
  echo "No X display${DISPLAY:+ at $DISPLAY}: the client needs one; VONMIR_RUN_WALKTHROUGH=1 tools/run.sh runs the text walkthrough instead." >&2
  exit 1
fi
