#!/bin/sh
# Compares the stand-in's page DOM with a real browser's, outside the tests: the probe page's inline script logs
# what a page sees (window.name, postMessage and its dispatch, MessageEvent fields, timer ticks) in headless
# chromium (Debian's "chromium" package) and in the stand-in, and the two logs must be the same.
# Usage: compare_page_shim.sh [build folder]  (default: build/ of the checkout)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
page=$here/page_shim_probe.html
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

chromium --headless --no-sandbox --disable-gpu --virtual-time-budget=10000 --dump-dom "file://$page" 2>/dev/null |
  sed -n '/<pre id="log">/,/<\/pre>/p' | sed 's/.*<pre id="log">//; s/<\/pre>.*//' |
  sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' >"$work/browser.log"

VONMIR_PAGE_SHIM_PROBE=$page "$build/tests/vonmir_cef_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='RendererTest.DISABLED_PageShimProbe' | sed -n 's/^probe: //p' >"$work/stand-in.log"

if diff -u "$work/browser.log" "$work/stand-in.log"; then
  echo "same log ($(wc -l <"$work/browser.log") lines)"
else
  exit 1
fi
