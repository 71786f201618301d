#include "vonmir_mvvm/ui_vm/tray_popup_dialog_model.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "base/strings/string_number_conversions.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_util.h"
#include "biz/login/login_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;

constexpr int kFetchCount = 2000;
constexpr char kHiddenBizType[] = "23";

uint64_t Token(const TrayPopupDialogModel* self) {
  return reinterpret_cast<uint64_t>(self);
}

// The peer's display name; false for a single conversation without two numeric member ids.
bool SingleTitle(const OVXConversation& conversation, std::string* title) {
  if (conversation.userids.size() < 2)
    return false;
  int64_t first = 0;
  int64_t second = 0;
  if (!base::StringToInt64(conversation.userids[0].uid, &first) ||
      !base::StringToInt64(conversation.userids[1].uid, &second))
    return false;
  const int64_t peer = first == biz::CurrentUser::GetOpenId() ? second : first;
  *title = biz::ContactManager::Instance().GetNickByUid(peer);
  return true;
}

}  // namespace

TrayPopupDialogModel::TrayPopupDialogModel() {
  biz::IMConversation::Instance().AddConvCallback(
      Token(this),
      [this](const std::vector<OVXConversation>& conversations) {
        for (const OVXConversation& conversation : conversations)
          addConversation(conversation);
      },
      [this](const std::vector<OVXConversation>& conversations) {
        for (const OVXConversation& conversation : conversations)
          updateConversation(conversation);
      },
      [this](const std::vector<std::string>& cids) {
        for (const std::string& cid : cids)
          removeConversation(cid);
      },
      [](const std::vector<std::string>&) {}, nullptr);
}

TrayPopupDialogModel::~TrayPopupDialogModel() {
  biz::IMConversation::Instance().RemoveConvCallback(Token(this));
}

bool TrayPopupDialogModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case tray_popup_dialog_mode::kActionConvItemActive:
      return onConvItemActive(args);
    case tray_popup_dialog_mode::kActionFetchConversation:
      return fetchConversation(args);
    default:
      return false;
  }
}

void TrayPopupDialogModel::activate() {
  activate_ = true;
}

void TrayPopupDialogModel::inactivate() {
  activate_ = false;
}

bool TrayPopupDialogModel::onConvItemActive(VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  if (!value || !value->isString() || value->asConstString().empty())
    return true;
  const std::string cid = value->asConstString();
  View* im_view = View::getViewFromPath("MainView.IMView");
  if (!im_view)
    return true;
  if (ViewController* tray = ViewRouter::Instance().getObject("TrayView", true))
    tray->notify(tray_view::kViewEventShowMainView, nullptr);
  im_view->notify(im_view::kViewEventSwitchConversation, shell_vm::SwitchConversationRecord(cid));
  return true;
}

bool TrayPopupDialogModel::fetchConversation(VariantPtr) {
  if (!biz::LoginService::Instance().islogined())
    return true;
  const std::weak_ptr<ViewModel> weak = weak_from_this();
  biz::IMConversation::Instance().GetConversations(
      kFetchCount,
      [weak](const std::vector<OVXConversation>& conversations, bool) {
        auto self = std::static_pointer_cast<TrayPopupDialogModel>(weak.lock());
        if (!self)
          return;
        for (const OVXConversation& conversation : conversations)
          self->addConversation(conversation);
      },
      nullptr);
  return true;
}

void TrayPopupDialogModel::addConversation(const OVXConversation& conversation) {
  postItem(conversation, tray_popup_dialog::kViewActionAddConv);
}

void TrayPopupDialogModel::updateConversation(const OVXConversation& conversation) {
  postItem(conversation, tray_popup_dialog::kViewActionUpdateConv);
}

void TrayPopupDialogModel::postItem(const OVXConversation& conversation, int event) {
  const OVXConversation copy = conversation;
  const std::weak_ptr<ViewModel> weak = weak_from_this();
  auto show = [weak, copy, event] {
    PostToUi(weak, [copy, event](ViewModel& model) {
      VariantPtr item = static_cast<TrayPopupDialogModel&>(model).privateUpdateConv(copy);
      if (!item)
        return;
      if (View* view = model.getView())
        view->notify(event, item);
    });
  };
  if (copy.type != ostrel::yorb::CONV_TYPE_SINGLE) {
    show();
    return;
  }
  // The peer's profile lands in the cache that the title is read from.
  biz::ContactManager::Instance().GetUserProfileByIds(
      {biz::getPearUid(copy)}, [show](const std::list<biz::ContactManager::UserProfilePtr>&) { show(); }, nullptr);
}

VariantPtr TrayPopupDialogModel::privateUpdateConv(const OVXConversation& conversation) {
  CEF_REQUIRE_UI_THREAD();
  // A group disbanded or left, like a conversation without unread messages, offers nothing to open: the
  // conversation list no longer holds it.
  const bool gone = conversation.status == ostrel::yorb::CONV_STATUS_DISMISSED ||
                    conversation.status == ostrel::yorb::CONV_STATUS_KICKED ||
                    conversation.status == ostrel::yorb::CONV_STATUS_OFFLINE;
  if (conversation.red_point == 0 || conversation.mute_notification || gone) {
    removeConversation(conversation.cid);
    return nullptr;
  }
  if (conversation.biz_type == kHiddenBizType)
    return nullptr;
  std::string title;
  if (conversation.type == ostrel::yorb::CONV_TYPE_GROUP)
    title = conversation.title;
  else if (!SingleTitle(conversation, &title))
    return nullptr;
  auto item = std::make_shared<Variant>(Variant::Map());
  (*item)["conv_id"] = Variant(conversation.cid);
  (*item)["conv_name"] = Variant(title);
  (*item)["msg_count"] = Variant(std::to_string(conversation.red_point));
  return item;
}

void TrayPopupDialogModel::removeConversation(const std::string& cid) {
  if (!CefCurrentlyOn(TID_UI)) {
    PostToUi(weak_from_this(),
             [cid](ViewModel& model) { static_cast<TrayPopupDialogModel&>(model).removeConversation(cid); });
    return;
  }
  auto removal = std::make_shared<Variant>(Variant::Map());
  (*removal)["conv_id"] = Variant(cid);
  if (View* view = getView())
    view->notify(tray_popup_dialog::kViewActionRemoveConv, removal);
}

}  // namespace client_zell
