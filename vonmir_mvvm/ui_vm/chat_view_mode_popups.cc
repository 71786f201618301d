// The chat pane's popups and side panel: the emoticon picker, the @-member picker, the read status of a group
// message and the side panel of a page.
#include <memory>
#include <string>

#include "base/logging.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

namespace client_zell {

namespace {

// Lets the log lines take a null argument, which has no dump to call.
std::string Rendering(const VariantPtr& value) {
  return value ? value->dump() : std::string("pointer nullptr.");
}

// The conversation by its id and kind: its record also holds names and the last message's text, which the log
// does not keep.
std::string ConversationForLog(const VariantPtr& record) {
  if (!record)
    return "pointer nullptr.";
  return "{cid:" + page_args::Text(record, "cid") + "; type:" + page_args::Text(record, "type") + "; }";
}

// The name serves as both of the container's arguments. The result may be null, and the callers
// test it before use.
PopupView* Popup(const char* name) {
  return PopupViewContainer::Instance().getObject(name, name, true);
}

}  // namespace

// True means that the popup was opened. The choice comes later through the "emoji" property, and
// closing without a result sets nothing.
bool ChatViewModel::showEmojiPopup(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  PopupView* popup = Popup("EmojiPopup");
  if (!popup)
    return false;
  // The popup may outlive this chat, so its callback holds the model weakly and locks it for the
  // length of the update.
  const std::weak_ptr<ViewModel> weak = weak_from_this();
  popup->showPopup(args, [weak](VariantPtr result) {
    std::shared_ptr<ViewModel> model = weak.lock();
    if (model && result)
      model->setProperty("emoji", result, true);
  });
  return true;
}

bool ChatViewModel::showMemberAtPopup(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "showMemberAtPopup " << Rendering(args);
  // The loop below uses conv_vt_ directly, so this test must stay ahead of it.
  if (!chat_vm::InGroup(conv_vt_)) {
    LOG(ERROR) << "invalid conv_vt_=" << ConversationForLog(conv_vt_);
    return false;
  }
  PopupView* popup = Popup("MemberAtPopup");
  if (!popup || !args || !args->isMap())
    return false;
  // The open conversation's values replace those sent by the page: a page cid "a" becomes "b" when
  // the conversation has "b". A key that the conversation lacks keeps the page's value.
  for (const char* key : {"cid", "at_all_permission"}) {
    if (conv_vt_->has(key))
      (*args)[key] = conv_vt_->at(key);
  }
  LOG(INFO) << "ChatViewModel showMemberAtPopup at_all_permission:" << Rendering(args);
  const std::weak_ptr<ViewModel> weak = weak_from_this();
  popup->showPopup(args, [weak](VariantPtr result) {
    std::shared_ptr<ViewModel> model = weak.lock();
    if (!model || !result)
      return;
    // The box drops the typed "@" keyword before the mention goes in.
    model->setProperty("delete_before_at_text", std::make_shared<Variant>(), true);
    // Must follow the deletion above; in the other order, the text removed before the cursor would
    // be part of the new mention.
    model->setProperty("member_at", result, true);
  });
  return true;
}

// Returns true even outside a group or without a popup, so the page cannot read from it whether
// anything was shown. The popup yields no result to handle, hence the empty callback.
bool ChatViewModel::openReadStatusViewer(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  if (chat_vm::InGroup(conv_vt_)) {
    if (PopupView* popup = Popup("ReadStatusPopup"))
      popup->showPopup(args, [](VariantPtr) {});
  }
  return true;
}

// A missing view or panel is not an error to the page: the call does nothing and returns true.
bool ChatViewModel::openCreateZellPanel(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  View* view = getView();
  View* panel = view ? view->getChild("SidePanel") : nullptr;
  if (!panel)
    return true;
  auto record = std::make_shared<Variant>(Variant::Map());
  (*record)["side_panel_vm_name"] = Variant("ZellSidePanelViewModel");
  (*record)["window_title"] = Variant(page_args::Text(args, "title"));
  (*record)["show_title"] = Variant(true);
  (*record)["bkcolor"] = Variant(page_args::Text(args, "bkcolor"));
  (*record)["width"] = Variant(540L);
  (*record)["url"] = Variant(page_args::Text(args, "redirect_url"));
  // One event carries the whole record, so the panel gets its view-model name, look and address
  // together.
  panel->notify(base_event::kViewEventReloadWindow, record);
  return true;
}

bool ChatViewModel::closeCreateZellPanel(VariantPtr) {
  CEF_REQUIRE_UI_THREAD();
  View* view = getView();
  // The panel is hidden, not destroyed, and remains a child of the view for the next opening.
  if (View* panel = view ? view->getChild("SidePanel") : nullptr)
    panel->hide();
  return true;
}

}  // namespace client_zell
