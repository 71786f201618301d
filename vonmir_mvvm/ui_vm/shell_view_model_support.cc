/*
 * Builds the conversation switch record: the factory makes it from the schema, then the writer
 * overwrites five fields. Factory and writer must be given the same schema, or the names would not
 * match the record.
 */
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

#include <utility>

#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"

namespace client_zell {
namespace shell_vm {

VariantPtr SwitchConversationRecord(const std::string& cid, const std::string& mid, const std::string& created_at) {
  VariantPtr record = ProtoFactory::create(proto_define::swtich_conversation);
  ProtoWriter writer(proto_define::swtich_conversation, record);
  writer.set_string("cid", cid);
  writer.set_string("mid", mid);
  writer.set_string("created_at", created_at);
  writer.set_bool("open_setting", false);
  writer.set_bool("scroll", true);
  return record;
}

}  // namespace shell_vm
}  // namespace client_zell
