/*
 * Carries a message picked in the chat history over to the message page, then raises the main
 * window. No state is kept between picks.
 */
#include "vonmir_mvvm/ui_vm/history_message_dialog_view_model.h"

#include <string>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

bool HistoryMessageDialogViewModel::actionImpl(int code, VariantPtr value) {
  switch (code) {
    case base_view_mode::kActionRegisterWebEvent:
      return registerWebEvent(value);
    case history_message_dialog_view_mode::kActionSwitchConversation:
      return switchConversation(value);
    default:
      return false;
  }
}

// True marks the code as handled; the value is not read.
bool HistoryMessageDialogViewModel::registerWebEvent(VariantPtr value) {
  return true;
}

// The result is true even for an incomplete pick, which shows up just in the log.
bool HistoryMessageDialogViewModel::switchConversation(VariantPtr value) {
  std::string cid;
  std::string mid;
  std::string created_at;
  // The history page always sends all three; a record without them would open no conversation.
  if (page_args::ReadText(value, "cid", &cid) && page_args::ReadText(value, "mid", &mid) &&
      page_args::ReadText(value, "created_at", &created_at)) {
    // The view is looked up for each pick instead of being kept, so one that is gone gives null
    // and is skipped.
    if (View* im_view = View::getViewFromPath("MainView.IMView"))
      im_view->notify(im_view::kViewEventSwitchConversation, shell_vm::SwitchConversationRecord(cid, mid, created_at));
  } else {
    LOG(ERROR) << "HistoryMessageDialogViewModel: incomplete pick";
  }
  if (View* main = View::getViewFromPath("MainView"))
    main->show();
  return true;
}

}  // namespace client_zell
