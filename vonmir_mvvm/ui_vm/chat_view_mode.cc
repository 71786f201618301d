/*
 * Runs the chat pane's switch from one conversation to the next and keeps the input box, the IM
 * engine and the chat page in step. Actions enter through actionImpl; switchConversation stores
 * the new record in conv_vt_, from which currentCid later tells the other methods which
 * conversation is on show. Visibility is a separate flag that both the switch and setVisible pass
 * on to the page and the engine. Facade callbacks reach the pane through a weak anchor and a
 * posted task, so a late one finds nothing once the pane is gone.
 */
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"

#include <uuid/uuid.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "biz/im/im_service.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;

constexpr char kChatPageName[] = "chatbox";

// The page's listener gets one argument, the dictionary at index 0. The list takes the payload
// over, so callers fill it completely before this call and do not touch it afterwards.
void FireDictionary(const char* name, CefRefPtr<CefDictionaryValue> payload) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetDictionary(0, payload);
  CefJsEventCenter::Instance().FireEvent(name, arguments);
}

// Null and values of another type count as false, so a malformed visibility argument hides the
// pane.
bool BoolOf(const VariantPtr& value) {
  return value && value->isBool() && value->asBool();
}

}  // namespace

std::string GuidToString(const _GUID& guid) {
  char buffer[64];
  // The text is 38 characters plus the terminator and fits the buffer. The widths pad with zeros,
  // so a Data1 of 0x1A prints as 0000001A.
  snprintf(buffer, sizeof(buffer), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
           guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
           guid.Data4[6], guid.Data4[7]);
  return buffer;
}

_GUID CreateGuid() {
  // The raw copy below is only valid while the struct has no padding; a changed field that alters
  // its size stops the build here.
  static_assert(sizeof(_GUID) == sizeof(uuid_t), "a GUID is the 16 bytes of a UUID");
  uuid_t bytes;
  uuid_generate(bytes);
  _GUID guid;
  memcpy(&guid, bytes, sizeof(guid));
  return guid;
}

// The anchor must exist before the callbacks are registered, as the conversation callback captures
// a weak reference to it.
ChatViewModel::ChatViewModel()
    : anchor_(std::make_shared<Anchor>(Anchor{this})),
      rights_requests_(std::make_unique<LatestRequest>()),
      draft_restores_(std::make_unique<LatestRequest>()) {
  CEF_REQUIRE_UI_THREAD();
  // The object's address is the key for both registrations; the destructor derives the same number
  // to remove them.
  const uint64_t token = reinterpret_cast<uint64_t>(this);
  const std::weak_ptr<Anchor> weak = anchor_;
  biz::IMConversation::Instance().AddConvCallback(
      token, nullptr,
      [weak](const std::vector<OVXConversation>& updated) {
        // The list is copied into the task because the facade's reference need not outlive the
        // callback. The owner is reached only if the anchor still lives when the task runs.
        PostToUi(weak, [updated](Anchor& anchor) {
          for (const OVXConversation& conversation : updated)
            anchor.owner->OnUpdateConversation(conversation);
        });
      },
      nullptr, nullptr, nullptr);
  // These handlers are static or capture nothing, so unlike the conversation callback they need
  // neither the anchor nor a posted task.
  biz::IMMessage::Instance().AddMsgCallback(
      token, &ChatViewModel::OnAddMessage, &ChatViewModel::OnRefreshMessage, &ChatViewModel::OnSendStatusChange,
      &ChatViewModel::OnUserExtentionChange, &ChatViewModel::OnMessageUnreadCountChanged, [](const OVXMessage&) {},
      &ChatViewModel::OnRecallMessage, &ChatViewModel::OnDeleteMessage);
}

ChatViewModel::~ChatViewModel() {
  CEF_REQUIRE_UI_THREAD();
  // Goes first, so that an update arriving while the registrations are being removed, or already
  // posted, no longer finds an owner.
  anchor_.reset();
  const uint64_t token = reinterpret_cast<uint64_t>(this);
  biz::IMConversation::Instance().RemoveConvCallback(token);
  biz::IMMessage::Instance().RemoveMsgCallback(token);
  reply_state_.reset();
  conv_vt_.reset();
}

// The handler's own result is passed on, so false can also come from a known code whose request
// was turned down, as keepDraft does without an open conversation.
bool ChatViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  using namespace chat_view_mode;
  switch (code) {
    case base_view_mode::kActionRegisterWebEvent:
      return registerWebEvent(args);
    case base_view_mode::kActionSetBrowserID:
      return onSetBrowserID(args);
    case kActionShowEmojiPopup:
      return showEmojiPopup(args);
    case kActionShowMemberAtPopup:
      return showMemberAtPopup(args);
    case kActionSwitchConversation:
      return switchConversation(args);
    case kActionSendText:
      return sendText(args);
    case kActionSendFiles:
      return sendFiles(args);
    case kActionCreateConference:
      return createConference(args);
    case kActionSetReplyState:
      return setReplyState(args);
    case kActionSendForward:
      return sendForward(args);
    case kActionCopyMessage:
      return copyMessage(args);
    case kActionAddMembers:
      return addMembers(args);
    case kActionAddGroupAdmin:
      return addGroupAdmin(args);
    case kActionAddSilencedMember:
      return addSilencedMember(args);
    case kActionAddSilencedWhiteMember:
      return addSilencedWhiteMember(args);
    case kActionSelectUsers:
      return selectUsers(args);
    case kActionSaveImage:
      return saveImage(args);
    case kActionDownload:
      return download(args);
    case kActionOpenImageViewer:
      return openImageViewer(args);
    case kActionOpenVideoViewer:
      return openVideoViewer(args);
    case kActionOpenReadStatusViewer:
      return openReadStatusViewer(args);
    case kActionOpenCreateZellPanel:
      return openCreateZellPanel(args);
    case kActionCloseCreateZellPanel:
      return closeCreateZellPanel(args);
    case kActionSetVisible:
      return setVisible(args);
    case kActionKeepDraft:
      return keepDraft(args);
    case kActionCancelDownload:
      return cancelDownload(args);
    case kActionCancelUpload:
      return cancelUpload(args);
    default:
      return false;
  }
}

void ChatViewModel::activate() {
  CEF_REQUIRE_UI_THREAD();
  activate_ = true;
  biz::IMService::Instance().SetChatViewActived(true);
}

void ChatViewModel::inactivate() {
  CEF_REQUIRE_UI_THREAD();
  activate_ = false;
  biz::IMService::Instance().SetChatViewActived(false);
}

// The two callbacks are moved into the one branch that answers; for other events they are dropped
// uncalled.
void ChatViewModel::onEvent(int event, VariantPtr args, vonmir_jsapi_pivot::CEFBROWSERID browser_id, int thread_id,
                            vonmir_jsapi_pivot::SuccessCallBack success, vonmir_jsapi_pivot::FailureCallBack failure) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "CefViewModel::onEvent " << event;
  if (event == vonmir_jsapi_pivot::MessageEventUpdateMessageFilePath)
    UpdateMessageFilePath(args, std::move(success), std::move(failure));
}

bool ChatViewModel::registerWebEvent(VariantPtr args) {
  LOG(ERROR) << "UnImplementd function.";
  return true;
}

bool ChatViewModel::onSetBrowserID(VariantPtr id) {
  CEF_REQUIRE_UI_THREAD();
  vonmir_jsapi_pivot::JSApiPivotCore& core = vonmir_jsapi_pivot::JSApiPivotCore::Instance();
  // A value of another type unregisters just as null does.
  if (!id || !id->isInt64()) {
    core.removeObject(this);
    return true;
  }
  const auto browser_id = static_cast<vonmir_jsapi_pivot::CEFBROWSERID>(id->asInt64());
  // The entry under an earlier browser would otherwise stay and route that id here.
  if (getBrowserId() != vonmir_jsapi_pivot::kInvalidID && getBrowserId() != browser_id)
    core.removeObject(this);
  // The id is stored before the object is added, so the pivot finds this object already carrying
  // its new id.
  setBrowserId(browser_id);
  core.addObject(this);
  return true;
}

// Empty when there is no record, or its "cid" is missing or not text; callers take empty as no
// conversation on show.
std::string ChatViewModel::currentCid() const {
  if (!conv_vt_ || !conv_vt_->isMap() || !conv_vt_->has("cid") || !conv_vt_->at("cid").isString())
    return std::string();
  return conv_vt_->at("cid").asConstString();
}

// Moves the pane to the record's conversation. The order matters: the old cid is read before
// conv_vt_ is replaced, the old draft is stored before the new one is fetched, and the box is
// filled last. Selecting the same conversation again repeats the page events and the flags but
// leaves drafts alone. A null or non-map record changes nothing.
bool ChatViewModel::switchConversation(VariantPtr record) {
  CEF_REQUIRE_UI_THREAD();
  if (!record || !record->isMap())
    return true;
  // Has to be read before conv_vt_ takes the new record, or the draft would be filed under the
  // wrong conversation.
  const std::string previous = currentCid();
  if (PopupView* picker = PopupViewContainer::Instance().getObject("MemberAtPopup", "MemberAtPopup", true))
    picker->hide();

  ProtoReader reader(proto_define::swtich_conversation, record);
  const std::string cid = reader.get_string("cid");
  // A reply started in one conversation must not go out from the next one.
  if (reply_state_) {
    std::string reply_cid;
    if (reply_state_->isMap() && reply_state_->has("cid") && reply_state_->at("cid").isString())
      reply_cid = reply_state_->at("cid").asConstString();
    // A reply for the conversation being selected again survives. One without a text "cid"
    // compares as empty and is dropped on a switch to a real cid.
    if (reply_cid != cid)
      dropReply(reply_cid);
  }

  conv_vt_ = record;
  // Answers still on their way were asked for the earlier record and would set its rights on this
  // one.
  rights_requests_->Drop();
  const std::string parent_cid = reader.get_string("parent_cid");
  const std::string draft = reader.get_string("draft");
  const std::string type = reader.get_string("type");
  const std::string last_draft = reader.get_string("last_draft");
  const bool at_all_permission = reader.get_bool("at_all_permission");
  const std::string mid = reader.get_string("mid");
  const std::string created_at = reader.get_string("created_at");
  // Read from the record itself: the list sends it beside the schema's fields.
  const bool mute_all =
      record->has("is_mute_all") && record->at("is_mute_all").isBool() && record->at("is_mute_all").asBool();

  CefRefPtr<CefDictionaryValue> active = CefDictionaryValue::Create();
  active->SetString("cid", cid);
  active->SetString("messageId", mid);
  active->SetString("keyword", "");
  active->SetString("createdAt", created_at);
  active->SetString("activeStartAt", "0");
  active->SetString("notifyActiveStartAt", "0");
  active->SetBool("isDelay", false);
  FireDictionary("im.conversation.activeChange", active);
  appVisibilityChange(std::make_shared<Variant>(visiable_));

  // Selecting the conversation on show again leaves the box's text where it is.
  const bool handover = previous != cid;
  biz::IMConversation& conversations = biz::IMConversation::Instance();
  std::string box_text = draft;
  if (handover) {
    // On the first switch there is no conversation to leave, so "last_draft" is not stored
    // anywhere.
    if (!previous.empty()) {
      conversations.UpdateDraft(last_draft, previous, nullptr, nullptr);
      drafts_left_[previous] = last_draft;
      keepDraftPictures(previous, page_args::Member(record, "last_draft_pictures"));
    }
    // What this pane left here is newer than any record of the list.
    auto left = drafts_left_.find(cid);
    // Leaving A with "hi" stores "hi" under A. On a quick return to A that text wins over the
    // record's "draft", even an empty one, and the entry is erased because the box holds the text
    // again.
    if (left != drafts_left_.end()) {
      box_text = left->second;
      drafts_left_.erase(left);
    }
    // The box owns the text from here on, so the engine's copy is emptied until keepDraft or the
    // next switch writes it back.
    conversations.UpdateDraft("", cid, nullptr, nullptr);
  }
  conversations.SetActiveCid(cid, visiable_);

  if (handover) {
    setProperty("draft", std::make_shared<Variant>(box_text), true);
    // Follows the text because each picture's place is a byte offset in it.
    restoreDraftPictures(cid);
  }
  setProperty("type", std::make_shared<Variant>(type), true);
  // A conversation with a parent id counts as "multi", whatever its "type" says.
  setProperty("multi", std::make_shared<Variant>(!parent_cid.empty()), true);
  setProperty("can_at_all", std::make_shared<Variant>(at_all_permission), true);
  // A record without a boolean "is_mute_all" leaves talking allowed.
  setProperty("can_talk", std::make_shared<Variant>(!mute_all), true);
  return true;
}

bool ChatViewModel::setVisible(VariantPtr visible) {
  CEF_REQUIRE_UI_THREAD();
  const bool value = BoolOf(visible);
  // An unchanged value sends nothing, so the page and the engine hear of real changes only. The
  // flag starts as false, so a first call with false also ends here.
  if (value == visiable_)
    return true;
  visiable_ = value;
  appVisibilityChange(std::make_shared<Variant>(visiable_));
  // Before the first switch only the flag and the page event change; switchConversation hands the
  // flag to the engine later.
  if (conv_vt_) {
    const std::string cid = currentCid();
    LOG(INFO) << "setVisible " << (visiable_ ? 1 : 0);
    biz::IMConversation::Instance().SetActiveCid(cid, visiable_);
  }
  return true;
}

bool ChatViewModel::keepDraft(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  const std::string cid = currentCid();
  // Without an open conversation there is no key to store the draft under.
  if (cid.empty())
    return false;
  // Leaves drafts_left_ alone, as that map covers conversations the pane has left, not the one on
  // show.
  biz::IMConversation::Instance().UpdateDraft(page_args::Text(args, "draft"), cid, nullptr, nullptr);
  keepDraftPictures(cid, page_args::Member(args, "pictures"));
  return true;
}

// Only reports to the page and does not change visiable_, so callers set the flag first.
bool ChatViewModel::appVisibilityChange(VariantPtr visible) {
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("appName", kChatPageName);
  payload->SetInt("visibilityState", BoolOf(visible) ? 1 : 0);
  FireDictionary("app.webApp.visibilityChange", payload);
  return true;
}

}  // namespace client_zell
