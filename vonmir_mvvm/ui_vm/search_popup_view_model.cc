/*
 * Checks the search result picked in the page and forwards it as a conversation switch record. The
 * three texts are read first and the record is built only when all of them are there, so no
 * partial record leaves here. False means a refused result or a code without handler; true does
 * not say that the message page was found.
 */
#include "vonmir_mvvm/ui_vm/search_popup_view_model.h"

#include <string>

#include "base/logging.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

bool SearchPopupViewModel::actionImpl(int code, VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  if (code == seach_popup_view_model::kActionSwitchConversation)
    return switchConversation(value);
  return false;
}

bool SearchPopupViewModel::switchConversation(VariantPtr value) {
  std::string cid;
  std::string mid;
  std::string created_at;
  // The page's call always fills all three; anything else did not come from it.
  if (!page_args::ReadText(value, "cid", &cid) || !page_args::ReadText(value, "mid", &mid) ||
      !page_args::ReadText(value, "created_at", &created_at)) {
    LOG(ERROR) << "SearchPopupViewModel: incomplete search result";
    return false;
  }
  if (View* im_view = View::getViewFromPath("MainView.IMView"))
    im_view->notify(im_view::kViewEventSwitchConversation, shell_vm::SwitchConversationRecord(cid, mid, created_at));
  return true;
}

}  // namespace client_zell
