#!/usr/bin/env bash
# Builds the tree with sanitizers in a build directory of its own and runs every test there.
#   tools/sanitize.sh address   AddressSanitizer with UndefinedBehaviorSanitizer (build-asan)
#   tools/sanitize.sh thread    ThreadSanitizer (build-tsan)
# Extra arguments go to CTest (for example -R PATTERN). Any report fails the test it came from.
# TARGETS="name ..." builds only those targets (and what they need) instead of the whole tree; run only their tests
# then, with -R.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

KIND=${1:-address}
shift || true
case "$KIND" in
  address) BUILD_DIR=${BUILD_DIR:-build-asan} ;;
  thread) BUILD_DIR=${BUILD_DIR:-build-tsan} ;;
  *)
    echo "usage: tools/sanitize.sh address|thread [ctest arguments]" >&2
    exit 2
    ;;
esac

cmake -S . -B "$BUILD_DIR" -G Ninja -DVONMIR_SANITIZE="$KIND" >/dev/null
build=(nice cmake --build "$BUILD_DIR")
if [[ -n "${TARGETS:-}" ]]; then
  read -r -a targets <<<"$TARGETS"
  build+=(--target "${targets[@]}")
fi
"${build[@]}" -- -j4 -l 12

# Reports end the program with SIGABRT: the test main then shows the standard error it held back.
SUPP=$ROOT/tools/sanitizer_suppressions
# Without the runtime's watch on dynamic TLS: GCC 12's takes a block that glibc's malloc put 16 bytes into a page for
# the header glibc 2.19 had, and its leak check then reads a wild range at exit ("Tracer caught signal 11"), as with
# Qt WebEngine's TLS once the page backend is loaded. The leak check still reads every thread's stack and static TLS.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="abort_on_error=1:halt_on_error=1:print_stacktrace=1:suppressions=$SUPP/ubsan.supp"
# ThreadSanitizer leaves out what the C library's functions do when a library not built with it calls them (Qt, GLib,
# ZeroMQ, Chromium inside Qt WebEngine): their plain accesses are unseen anyway, and many of their locks are futexes
# it does not see, so their allocations, frees and copies between their own threads read as races (Qt's file dialog
# hands its file data from its worker thread to the UI thread that way). Our code's accesses, and its calls of those
# functions, are checked.
export TSAN_OPTIONS="abort_on_error=1:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$SUPP/tsan.supp"

cd "$BUILD_DIR"
# The sanitizers' dlopen interceptor searches as their own runtime library, without the run path of the client
# library that loads the page backend: the build's libraries are named here instead.
export LD_LIBRARY_PATH="$PWD/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
nice ctest --output-on-failure -j4 "$@"
