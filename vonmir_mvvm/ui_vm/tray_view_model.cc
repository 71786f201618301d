#include "vonmir_mvvm/ui_vm/tray_view_model.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_zell_controller.h"
#include "biz/db/key_value_store.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/login/login_service.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/json_parse.h"
#include "utility/rapidjson_helper.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXMessage;
using shell_vm::ViewModelWeak;

constexpr char kAtAllKey[] = "10";
constexpr char kZellIdKey[] = "zellId";

uint64_t Token(const TrayViewModel* self) {
  return reinterpret_cast<uint64_t>(self);
}

std::string UserExtension(const OVXMessage& message, const std::string& key, bool* found) {
  auto it = message.user_extension.find(key);
  *found = it != message.user_extension.end();
  return *found ? it->second : std::string();
}

// The first attachment's reply text, or false when the custom content holds no attachment.
bool ReplyContent(const OVXMessage& message, std::string* text) {
  const std::string& json = message.content.custom_content.binary_data;
  rapidjson::Document doc;
  if (utility::ParseJson(json, doc) != utility::JsonParseResult::kOk || !doc.IsObject() ||
      !doc.HasMember("attachments"))
    return false;
  biz::ReplyMsgAttachments reply;
  if (!rapid_json::JsonStrToClass(json, reply) || reply.attachments.empty())
    return false;
  *text = reply.attachments[0].extension.replyContent;
  return true;
}

void OnZellAnswer(const ViewModelWeak& weak, const biz::MessageBoxZellTrayNotify& notice, VariantPtr answer) {
  CEF_REQUIRE_UI_THREAD();
  ViewModelPtr model = weak.lock();
  if (!model || !answer || !answer->isMap() || !answer->has("result"))
    return;
  const Variant& result = answer->at("result");
  const bool right = (result.isInt64() && result.asInt64() == 1) || (result.isUint64() && result.asUint64() == 1);
  if (!right)
    return;
  std::string cid;
  std::string mid;
  std::string created_at;
  page_args::ReadText(answer, "cid", &cid);
  page_args::ReadText(answer, "mid", &mid);
  page_args::ReadText(answer, "created_at", &created_at);
  View* im_view = View::getViewFromPath("MainView.IMView");
  if (!im_view)
    return;
  if (!notice.mid_.empty() || notice.zellid_.empty()) {
    im_view->notify(im_view::kViewEventSwitchConversation, shell_vm::SwitchConversationRecord(cid, mid, created_at));
  } else {
    auto page = std::make_shared<Variant>(Variant::Map());
    (*page)["url"] = Variant(biz::WebContentManager::Instance().GetHtmlPath("zellList"));
    (*page)["show_title"] = Variant(false);
    im_view->notify(im_view::kViewEventShowWebView, page);
  }
  if (View* tray = model->getView())
    tray->notify(tray_view::kViewEventShowMainView, nullptr);
}

void OpenZellDialog(const ViewModelWeak& weak, const biz::MessageBoxZellTrayNotify& notice,
                    const std::string& created_at) {
  PostToUi(weak, [weak, notice, created_at](ViewModel&) {
    biz::I18NManager& texts = biz::I18NManager::Instance();
    auto record = std::make_shared<Variant>(Variant::Map());
    (*record)["cid"] = Variant(notice.cid_);
    (*record)["mid"] = Variant(notice.mid_);
    (*record)["zellid"] = Variant(notice.zellid_);
    (*record)["show"] = Variant(notice.show_);
    (*record)["type"] = Variant(static_cast<long>(notice.type_));
    (*record)["action_type"] = Variant(static_cast<long>(notice.action_type_));
    (*record)["version"] = Variant(static_cast<long>(notice.version_));
    (*record)["window_title"] = Variant(notice.title_);
    (*record)["content"] = Variant(notice.sub_title_);
    (*record)["left_btn_txt"] = Variant(texts.GetLocalizedString("vx_zell_notification_confirm_zell"));
    (*record)["right_btn_txt"] = Variant(texts.GetLocalizedString("vx_zell_notification_confirm_switch_conv"));
    (*record)["created_at"] = Variant(created_at);
    DialogView* dialog = DialogContainer::Instance().getObject("ZellNotifyDialog", true);
    if (!dialog)
      return;
    dialog->showDialog(record, [weak, notice](VariantPtr answer) { OnZellAnswer(weak, notice, answer); });
  });
}

}  // namespace

TrayViewModel::TrayViewModel() {
  // Both registries wait in their removal for a callback under way, so the callbacks may hold `this`.
  biz::IMMessage::Instance().AddMsgCallback(
      Token(this), [this](const OVXMessage& message) { onAddMessage(message); }, nullptr, nullptr, nullptr, nullptr,
      [this](const OVXMessage& message) { onReadStatusChange(message); }, nullptr, nullptr);
  biz::MessageBoxManager::Instance().registerZellObserver(
      this, [this](const biz::MessageBoxZellTrayNotify& notice) { onZellNotify(notice); });
}

TrayViewModel::~TrayViewModel() {
  biz::IMMessage::Instance().RemoveMsgCallback(Token(this));
  biz::MessageBoxManager::Instance().registerZellObserver(this, nullptr);
}

bool TrayViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  if (code == tray_view_mode::kActionHoverIcon)
    return onHoverIcon(args);
  return false;
}

void TrayViewModel::activate() {
  activate_ = true;
}

void TrayViewModel::inactivate() {
  activate_ = false;
}

// static
std::string TrayViewModel::ReplaceMentions(std::string text, const std::map<std::string, std::string>& at) {
  for (const auto& entry : at) {
    const std::string from = "@" + entry.first + " ";
    const std::string to = "@" + entry.second + " ";
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
      text.replace(pos, from.size(), to);
  }
  return text;
}

void TrayViewModel::PlaySound(const std::string& cid, const std::string& msg_type) {
  if (!biz::UserStorage::Instance().GetBoolItem("message_voice", false))
    return;
  const ViewModelWeak weak = weak_from_this();
  biz::IMConversation::Instance().GetConversation(
      cid,
      [weak, msg_type](const ostrel::yorb::OVXConversation& conversation) {
        if (conversation.mute_notification)
          return;
        PostToUi(weak, [msg_type](ViewModel& model) {
          auto sound = std::make_shared<Variant>(Variant::Map());
          (*sound)["type"] = Variant(msg_type);
          model.setProperty("play_sound", sound, true);
        });
      },
      [cid](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetConversation failed, cid=" << cid << " error=" << error.reasonA();
      });
}

void TrayViewModel::onAddMessage(const OVXMessage& message) {
  PlaySound(message.cid, "message");
  if (!biz::UserStorage::Instance().GetBoolItem("message_notify", false))
    return;
  int64_t sender = 0;
  base::StringToInt64(message.sender.uid, &sender);
  const std::string title = biz::ContactManager::Instance().GetNickByUid(sender);
  const int64_t own = biz::CurrentUser::GetOpenId();
  if (sender == own)
    return;
  const std::map<std::string, std::string> at = biz::getAtOpenMap(message);
  if (!at.count(std::to_string(own)) && !at.count(kAtAllKey))
    return;

  std::string text;
  if (message.content.content_type == ostrel::yorb::CONTENT_TYPE_STRUCT) {
    if (message.display_style == ostrel::yorb::DISPLAY_STYLE_SYSTEM)
      return;
    for (const auto& element : message.content.struct_content.elements) {
      if (element.element_type == ostrel::yorb::ELEMENT_TYPE_TEXT) {
        text += ReplaceMentions(element.text_content.text, at);
      } else if (element.element_type == ostrel::yorb::ELEMENT_TYPE_UID) {
        auto name = at.find(element.uid_element.uid.uid);
        text += "@" + (name == at.end() ? std::string() : name->second);
      }
    }
  } else if (message.content.content_type == ostrel::yorb::CONTENT_TYPE_CUSTOM &&
             message.content.custom_content.type == biz::kMsgContentTypeReply) {
    std::string reply;
    if (!ReplyContent(message, &reply))
      return;
    text = ReplaceMentions(reply, at);
  } else {
    return;
  }

  // A message reported again right after its own balloon gives no second one.
  if (message.localid == last_notify_msg_id_)
    return;
  last_notify_msg_id_ = message.localid;
  PostToUi(weak_from_this(), [title, text](ViewModel& model) {
    auto balloon = std::make_shared<Variant>(Variant::Map());
    (*balloon)["title"] = Variant(title);
    (*balloon)["text"] = Variant(text);
    model.setProperty("notify_msg", balloon, true);
  });
}

void TrayViewModel::onReadStatusChange(const OVXMessage& message) {
  bool found = false;
  const std::string zell_id = UserExtension(message, kZellIdKey, &found);
  if (!found)
    return;
  auto args = std::make_shared<std::map<std::string, std::vector<std::string>>>();
  (*args)[kZellIdKey] = {zell_id};
  biz::CKPWZellController::Instance().MarkZellAsRead(args, nullptr, nullptr);
}

void TrayViewModel::onZellNotify(const biz::MessageBoxZellTrayNotify& notice) {
  const ViewModelWeak weak = weak_from_this();
  const biz::MessageBoxZellTrayNotify copy = notice;
  if (copy.mid_.empty() && !copy.zellid_.empty()) {
    OpenZellDialog(weak, copy, std::string());
    return;
  }
  biz::IMMessage::Instance().GetMessageById(
      copy.cid_, copy.mid_,
      [weak, copy](const OVXMessage& message) {
        std::shared_ptr<TrayViewModel> self = std::static_pointer_cast<TrayViewModel>(weak.lock());
        if (!self)
          return;
        self->PlaySound(message.cid, "zell");
        bool has_zell = false;
        UserExtension(message, kZellIdKey, &has_zell);
        if (!has_zell)
          return;
        if (message.sender.uid == std::to_string(biz::CurrentUser::GetOpenId()))
          return;
        bool has_status = false;
        const std::string status = UserExtension(message, "selfReadStatus", &has_status);
        if (status != "unread" && copy.show_)
          return;
        OpenZellDialog(weak, copy, std::to_string(message.created_at));
      },
      [](const biz::ErrorResult& error) { LOG(ERROR) << "GetMessageById fail, error=" << error.reasonA(); });
}

bool TrayViewModel::onHoverIcon(VariantPtr position) {
  LOG(INFO) << "onHoverIcon Pos:" << (position ? position->dump() : std::string("pointer nullptr."));
  if (biz::LoginService::Instance().islogined()) {
    if (DialogView* popup = DialogContainer::Instance().getObject("TrayPopupDialog", true))
      popup->showDialog(position, nullptr);
  }
  return true;
}

}  // namespace client_zell
