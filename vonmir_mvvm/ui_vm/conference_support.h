// What the prepare dialog's and the meeting window's view-models share: dialogs by name, the error box of a
// failed conference call, the picker's chosen ids as the gateway's member text, and ids in decimal. UI thread
// but for Decimal and PickedUids.
#ifndef VONMIR_MVVM_UI_VM_CONFERENCE_SUPPORT_H_
#define VONMIR_MVVM_UI_VM_CONFERENCE_SUPPORT_H_

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "biz/biz_others/i18n_manager.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {
namespace conference_support {

// The dialog container's one dialog of that name, made when absent.
inline DialogView* TakeDialog(const char* name) {
  return DialogContainer::Instance().getObject(name, name, true);
}

inline std::string Decimal(int64_t value) {
  char text[32];
  snprintf(text, sizeof(text), "%" PRId64, value);
  return text;
}

// The shared message box with `content`; its answer is not needed.
inline void ShowErrorBox(const std::string& content) {
  DialogView* box = TakeDialog("MsgBoxDialog");
  if (!box)
    return;
  Variant::Map request;
  request["window_title"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_common_error_notify"));
  request["content"] = Variant(content);
  request["left_btn_txt"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_common_ok"));
  request["right_btn_txt"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_common_close"));
  box->doModal(std::make_shared<Variant>(request), [](VariantPtr) {});
}

// The picker's {"ids": {"uids": [...]}} as "id,id,...", in array order; "" without them.
inline std::string PickedUids(const VariantPtr& result) {
  std::string members;
  if (!page_args::Has(result, "ids"))
    return members;
  const Variant& ids = result->at("ids");
  if (!ids.isMap() || !ids.has("uids") || !ids.at("uids").isArray())
    return members;
  for (const Variant& uid : ids.at("uids").asConstArray()) {
    if (!members.empty())
      members += ",";
    members += uid.isString() ? uid.asConstString() : std::string();
  }
  return members;
}

}  // namespace conference_support
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CONFERENCE_SUPPORT_H_
