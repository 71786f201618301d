/*
 * Builds the conversation-switching schema from two small field helpers, pairing each field's kind
 * with a default of that same kind.
 */
#include "vonmir_mvvm/ui_base/base_proto_define.h"

namespace client_zell {
namespace proto_define {

namespace {

ProtoField StrField() {
  return {ProtoFieldType_Str, Variant(""), {}};
}

ProtoField BoolField() {
  return {ProtoFieldType_Bool, Variant(false), {}};
}

}  // namespace

// The default of "uid" is written 0L so that the long constructor stores an int64_t, matching its
// Int64 kind. The table is filled by code run at start-up, so initializers of globals in other
// files must not read it.
const Proto swtich_conversation = {{
    {"type", StrField()},
    {"cid", StrField()},
    {"parent_cid", StrField()},
    {"created_at", StrField()},
    {"mid", StrField()},
    {"last_mid", StrField()},
    {"draft", StrField()},
    {"last_draft", StrField()},
    {"title", StrField()},
    {"orgline", StrField()},
    {"avatar_media_id", StrField()},
    {"uid", {ProtoFieldType_Int64, Variant(0L), {}}},
    {"is_multi_conv", BoolField()},
    {"is_multi_sub_conv", BoolField()},
    {"is_mute_all", BoolField()},
    {"at_all_permission", BoolField()},
    {"open_setting", BoolField()},
    {"scroll", BoolField()},
    {"next", BoolField()},
}};

}  // namespace proto_define
}  // namespace client_zell
