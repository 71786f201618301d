// The reply bar: a reply to a message of the page becomes the pending reply state, shown as the page's footer
// bar with a markdown quotation; the next text sent goes as that reply. A drop clears it and hides the bar.
#include <memory>
#include <string>

#include "biz/contact/current_user.h"
#include "biz/im/im_message.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

constexpr char kFooterBarEvent[] = "im.conversation.footerBarVisibilityChange";

void FireFooterBar(const std::string& cid, bool show, CefRefPtr<CefDictionaryValue> extension) {
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("cid", cid);
  payload->SetBool("isShow", show);
  payload->SetString("type", "replyMsg");
  payload->SetDictionary("extension", extension);
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetDictionary(0, payload);
  CefJsEventCenter::Instance().FireEvent(kFooterBarEvent, arguments);
}

// What the quotation lookup found, carried to the UI thread.
struct Quotation {
  std::string mid;
  std::string sender_id;
  int64_t created_at = 0;
  std::string content;
  std::string name;
};

}  // namespace

void ChatViewModel::dropReply(const std::string& cid) {
  reply_state_.reset();
  FireFooterBar(cid, false, CefDictionaryValue::Create());
}

bool ChatViewModel::setReplyState(VariantPtr request) {
  CEF_REQUIRE_UI_THREAD();
  if (!request || !request->isMap())
    return true;
  std::string cid;
  page_args::ReadText(request, "cid", &cid);
  // A request without "clear" holds "clear" false from here on.
  Variant& clear = (*request)["clear"];
  if (clear.isBool() && clear.asBool()) {
    dropReply(cid);
    return true;
  }
  std::string mid;
  page_args::ReadText(request, "mid", &mid);
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  biz::IMMessage::Instance().MessageConvertToMarkdown(
      cid, mid,
      [weak, request, cid](const std::string&, const std::string& mid, const std::string& sender_id, long created_at,
                           const std::string& content, const std::string& name) {
        const Quotation quotation{mid, sender_id, created_at, content, name};
        PostToUi(weak, [request, cid, quotation](ChatViewModel& model) {
          ChatViewModel* chat = &model;
          // The user has left the conversation meanwhile: a reply into it would go from the next one.
          if (chat->currentCid() != cid)
            return;
          chat->reply_state_ = request;
          Variant& state = *request;
          state["content"] = Variant(quotation.content);
          state["created_at"] = Variant(static_cast<long>(quotation.created_at));
          state["sender_id"] = Variant(quotation.sender_id);
          state["name"] = Variant(quotation.name);
          CefRefPtr<CefDictionaryValue> extension = CefDictionaryValue::Create();
          extension->SetString("mdStr", quotation.content);
          extension->SetString("cid", cid);
          extension->SetString("msgId", quotation.mid);
          extension->SetString("createdAt", std::to_string(quotation.created_at));
          FireFooterBar(cid, true, extension);
          if (quotation.sender_id != std::to_string(biz::CurrentUser::GetOpenId())) {
            auto mention = std::make_shared<Variant>(Variant::Map());
            (*mention)["member_at"] = Variant(quotation.name);
            (*mention)["uid"] = Variant(quotation.sender_id);
            chat->setProperty("member_at", mention, true);
          }
        });
      },
      nullptr);
  return true;
}

}  // namespace client_zell
