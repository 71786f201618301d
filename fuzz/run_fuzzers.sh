#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each from a seed corpus made from the tests' fixtures (fuzz/make_seeds.sh). The test command builds
# the same targets without libFuzzer and runs each over its seeds only.
#
#   fuzz/run_fuzzers.sh [TARGET...]     every target when none is named
#   FUZZ_SECONDS=60     how long each target runs; fuzz_picture, which decodes a few inputs a second, ten times as
#                       long (FUZZ_PICTURE_SECONDS)
#   FUZZ_BUILD_DIR=build-fuzz
#   FUZZ_JOBS=4         build parallelism (the load limit stays at 12)
#
# The corpus grows in $FUZZ_BUILD_DIR/corpus/TARGET; what a target finds (crash-*, timeout-*, oom-*,
# leak-*) lands in $FUZZ_BUILD_DIR/findings/TARGET with the run's log beside it. Exit status 1 when any
# target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_PICTURE_SECONDS=${FUZZ_PICTURE_SECONDS:-$((FUZZ_SECONDS * 10))}
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_JOBS=${FUZZ_JOBS:-4}

ALL_TARGETS=(fuzz_ini_file fuzz_url fuzz_json_base fuzz_reply_envelope fuzz_login_reply fuzz_msgpack fuzz_media_id
             fuzz_encrypt_container fuzz_fts_tokenizer fuzz_fts_task_text fuzz_picture fuzz_picture_walk
             fuzz_decoder_request fuzz_decoder_answer fuzz_jsapi_dispatch)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${ALL_TARGETS[@]}")

# Debian's clang and its runtime libraries (libFuzzer and the sanitizers): not in the default set-up.
if ! command -v clang++ >/dev/null || ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev >/dev/null
fi
[ -d build-deps ] || bash tools/setup.sh

sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer"
cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja -DVONMIR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$FUZZ_BUILD_DIR" --target "${targets[@]}" -- -j"$FUZZ_JOBS" -l 12

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
# Undefined behaviour stops the run too, except where tools/sanitizer_suppressions/ubsan.supp names third-party code.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tools/sanitizer_suppressions/ubsan.supp}
found=()
for target in "${targets[@]}"; do
  corpus="$FUZZ_BUILD_DIR/corpus/$target"
  findings="$FUZZ_BUILD_DIR/findings/$target"
  mkdir -p "$corpus" "$findings"
  bash fuzz/make_seeds.sh "$FUZZ_BUILD_DIR/fuzz/$target" "$corpus"
  seconds=$FUZZ_SECONDS
  options=(-max_len=4096)
  asan=$ASAN_OPTIONS
  case "$target" in
    # The renderer stand-in's script engines keep their pointers in heaps of their own that a leak check between
    # inputs cannot read, so it reports their strings; the check at exit, after the client ended, still runs. Its
    # seeds are long nested calls: libFuzzer's length control would keep the inputs far shorter for minutes.
    fuzz_jsapi_dispatch) options=(-detect_leaks=0 -max_len=16384 -len_control=0) ;;
    # Each decode is checked against the memory the budget allows, so freed memory must not linger in
    # AddressSanitizer's quarantine; pictures with many frames or a long comment need room, which libFuzzer's
    # length control would keep the inputs under a few kilobytes from for far longer than the run.
    fuzz_picture)
      seconds=$FUZZ_PICTURE_SECONDS
      options=(-max_len=65536 -len_control=0)
      asan="$ASAN_OPTIONS:quarantine_size_mb=16"
      ;;
  esac
  echo "== $target: ${seconds}s"
  if ! ASAN_OPTIONS="$asan" "$FUZZ_BUILD_DIR/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 "${options[@]}" -artifact_prefix="$findings/" "$corpus" \
      >"$findings/run.log" 2>&1; then
    found+=("$target")
    echo "   found something: $findings (see run.log)"
  fi
  tail -n 12 "$findings/run.log" | grep -E "^stat::(number_of_executed_units|new_units_added)" || true
done

if [ ${#found[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${found[*]}"
  exit 1
fi
echo "fuzzing found nothing in ${#targets[@]} target(s)"
