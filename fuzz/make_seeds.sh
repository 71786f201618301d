#!/usr/bin/env bash
# Writes the seed corpus of one fuzz target from the tests' fixtures, for fuzz/run_fuzzers.sh and fuzz/run_seeds.sh.
#   fuzz/make_seeds.sh TARGET_PROGRAM CORPUS_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
program=$1
corpus=$2
target=$(basename "$program")

# Which tests' fixtures seed which target.
seed_sources() {
  case "$1" in
    fuzz_ini_file) echo utility/tests/ini_file_unittest.cc resources/general.ini ;;
    fuzz_url) echo utility/tests/url_parser_unittest.cc utility/tests/url_codec_unittest.cc \
      utility/tests/url_host_unittest.cc biz/pvnet/tests/log_redaction_unittest.cc ;;
    fuzz_json_base) echo base/tests/json_unittest.cc utility/tests/json_helper_unittest.cc resources/app.json \
      resources/i18n/*.json biz/biz_others/testdata/i18n/*.json ;;
    fuzz_reply_envelope) echo biz/pvnet/tests/gateway_protocol_unittest.cc utility/tests/json_parse_unittest.cc \
      biz/im/message_box/tests/*.cc biz/contact/tests/zzell_status_store_unittest.cc ;;
    fuzz_login_reply) echo biz/login/tests/orvo_login_unittest.cc biz/login/tests/reply_redaction_unittest.cc ;;
    fuzz_msgpack) echo --media-bytes biz/biz_others/tests/media_id_*_unittest.cc ;;
    fuzz_media_id) echo biz/biz_others/tests/media_id_*_unittest.cc ;;
    fuzz_encrypt_container) echo biz/im/tests/im_encrypt_container_unittest.cc ;;
    fuzz_fts_tokenizer) echo sqlite/tests/fts/mobile_tokenizer_unittest.cc ;;
    fuzz_fts_task_text) echo sqlite/tests/fts/background_indexing_unittest.cc ;;
    # Pictures are made by fuzz/seed_pictures.py instead; the channel's targets put their own before them.
    fuzz_picture | fuzz_picture_walk | fuzz_decoder_request | fuzz_decoder_answer) ;;
    # The dispatch target writes its own seeds: each API name of each family with typical argument lists.
    fuzz_jsapi_dispatch) ;;
    *) echo "unknown fuzz target: $1" >&2; return 1 ;;
  esac
}

mkdir -p "$corpus"
sources=$(seed_sources "$target")
# shellcheck disable=SC2086
[ -z "$sources" ] || python3 fuzz/seed_corpus.py "$corpus" $sources
case "$target" in
  fuzz_picture | fuzz_picture_walk) /usr/bin/python3 fuzz/seed_pictures.py "$corpus" ;;
  fuzz_decoder_request | fuzz_decoder_answer) /usr/bin/python3 fuzz/seed_channel.py "$target" "$corpus" ;;
  fuzz_jsapi_dispatch) FUZZ_JSAPI_SEEDS="$corpus" "$program" ;;
esac
