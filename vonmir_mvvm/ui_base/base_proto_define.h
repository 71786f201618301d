// The schemas that screens exchange requests in.
#ifndef VONMIR_MVVM_UI_BASE_BASE_PROTO_DEFINE_H_
#define VONMIR_MVVM_UI_BASE_BASE_PROTO_DEFINE_H_

#include "vonmir_mvvm/ui_base/base_proto.h"

namespace client_zell {
namespace proto_define {

// Which conversation the messages page is to show, and how: sent to "MainView.IMView" as its event 1011. Flat:
// eleven strings (empty), "uid" (signed, 0) and seven flags (false).
extern const Proto swtich_conversation;

}  // namespace proto_define
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_BASE_BASE_PROTO_DEFINE_H_
