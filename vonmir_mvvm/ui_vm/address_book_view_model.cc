/*
 * Carries a conversation choice from the contacts page to the message page. An action's value is
 * checked for its texts, rebuilt as a switch record and sent as an event to the view found by
 * path, so the two pages need no direct link.
 */
#include "vonmir_mvvm/ui_vm/address_book_view_model.h"

#include <string>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

const char kMessagePage[] = "MainView.IMView";

// Accepts null, which lets the handlers log a value before they have checked it.
std::string PayloadText(const VariantPtr& value) {
  return value ? value->dump() : std::string("pointer nullptr.");
}

}  // namespace

bool AddressBookViewModel::actionImpl(int action, VariantPtr value) {
  switch (action) {
    case base_view_mode::kActionRegisterWebEvent:
      return registerWebEvent(value);
    case address_book_view_model::kActionSwitchConversation:
      return switchConversation(value);
    default:
      return false;
  }
}

bool AddressBookViewModel::registerWebEvent(VariantPtr value) {
  LOG(ERROR) << "AddressBookViewModel registerWebEvent unimplement. " << PayloadText(value);
  return true;
}

bool AddressBookViewModel::switchConversation(VariantPtr value) {
  LOG(INFO) << "AddressBookViewModel::switchConversation " << PayloadText(value);
  std::string cid;
  std::string mid;
  std::string created_at;
  // True means the action was recognised, not that a conversation opened, so an incomplete record
  // is logged and still answered true.
  if (!page_args::ReadText(value, "cid", &cid) || !page_args::ReadText(value, "mid", &mid) ||
      !page_args::ReadText(value, "created_at", &created_at)) {
    LOG(ERROR) << "AddressBookViewModel::switchConversation: incomplete record";
    return true;
  }
  // The page is looked up on each call and not kept, since it may not exist at that moment.
  if (View* im_view = View::getViewFromPath(kMessagePage))
    im_view->notify(im_view::kViewEventSwitchConversation, shell_vm::SwitchConversationRecord(cid, mid, created_at));
  return true;
}

}  // namespace client_zell
