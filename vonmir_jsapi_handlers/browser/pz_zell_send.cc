/*
 * Builds an urgent notice from a chat message and posts it for the native side. MsgToZell fills a
 * shared job and posts three tasks; each gathers its part, writes its own fields of the job and
 * then calls SendZellMessage, where the third arrival builds the form and posts it. A part that
 * fails returns without counting, so that notice is not posted. A refusal in the reply goes to a
 * replaceable toast hook kept behind a lock. FillCreator, Seal and Form also serve the page's
 * send, which runs its steps in sequence and needs no count.
 */
#include "vonmir_jsapi_handlers/browser/pz_zell_send.h"

#include <list>
#include <mutex>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_zell_controller.h"
#include "biz/contact/user_profile.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "rapidjson/document.h"
#include "utility/base64.h"
#include "utility/json_parse.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

// A function-local static is built on first use, so the lock and the hook are ready even for a
// call made while other files' statics are being initialised.
std::mutex& ToastLock() {
  static std::mutex lock;
  return lock;
}

// The reference gives no protection of its own: read or replace the hook only while holding
// ToastLock.
ZellToastHook& Toast() {
  static ZellToastHook hook;
  return hook;
}

void ShowToast(const std::string& message, int type) {
  // The hook is copied under the lock and called after its release, so a hook that itself calls
  // SetZellToastHook does not deadlock. A hook replaced in between can therefore still run once
  // more.
  ZellToastHook hook;
  {
    std::lock_guard<std::mutex> hold(ToastLock());
    hook = Toast();
  }
  if (!hook) {
    LOG(WARNING) << "[Zell] no toast for: " << message;
    return;
  }
  hook(message, type);
}

// Only a content that says "success" false is a refusal here; anything unreadable is let go.
void OnNativeReply(int code, const std::string& reply) {
  LOG(INFO) << "[Zell] SendZellMessage: " << code << ", " << reply;
  rapidjson::Document doc;
  if (utility::ParseJson(reply, doc) != utility::JsonParseResult::kOk || !doc.IsObject() || !doc.HasMember("content"))
    return;
  const rapidjson::Value& content = doc["content"];
  // Success is assumed until the content holds a boolean false:
  // {"content":{"success":false,"responseMessage":"Busy"}} shows "Busy", while {"content":{}}
  // shows nothing.
  bool success = true;
  std::string message;
  if (content.IsObject()) {
    if (content.HasMember("success") && content["success"].IsBool())
      success = content["success"].GetBool();
    if (content.HasMember("responseMessage") && content["responseMessage"].IsString())
      message = content["responseMessage"].GetString();
  }
  if (!success)
    ShowToast(message, 1);
}

}  // namespace

ZellToastHook SetZellToastHook(ZellToastHook hook) {
  std::lock_guard<std::mutex> hold(ToastLock());
  // After the swap the parameter holds the previous hook, so returning it lets a caller put it
  // back later.
  std::swap(Toast(), hook);
  return hook;
}

void CCreateZellTasks::ComposeBody(const ostrel::yorb::OVXMessage& message, std::string& body, std::string& type) {
  ComposeMessageBody(message, body, type);
}

void CCreateZellTasks::FillCreator() {
  dc.account_id = std::to_string(biz::CurrentUser::GetOpenId());
  dc.account_name = biz::CurrentUser::GetNick();
  dc.account_org_id = biz::CurrentUser::GetEmployeeCode();
  dc.account_org_name = biz::CurrentUser::GetOrgLine();
}

// The output is written only when the result is 0, so test the result before using it. The cipher
// buffer is released here on success and failure alike, after the Base64 copy has been made.
int CCreateZellTasks::Seal(const std::string& cid, const std::string& text, std::string* sealed) {
  cs_buffer_* cipher = nullptr;
  const int result = encrypt_text(cid.c_str(), text.c_str(), &cipher);
  if (result == 0)
    *sealed = cipher ? utility::base64_encode(cipher->p_buf, static_cast<unsigned int>(cipher->p_size)) : "";
  crypto_buffer_free(cipher);
  return result;
}

// Reads fields from all three parts, so on the native path it may run only once they have
// finished. Each field is a one-element list.
std::map<std::string, std::vector<std::string>> CCreateZellTasks::Form(bool with_text_type) const {
  std::map<std::string, std::vector<std::string>> form = {
      {"body", {body}},           {"bodyType", {bodyType}},      {"notifyType", {notifyType}},
      {"creator", {dc.ToJson()}}, {"receivers", {drs.ToJson()}}, {"source", {ds.ToJson()}},
  };
  if (with_text_type)
    form["textType"] = {textType};
  return form;
}

void CCreateZellTasks::ComposeMessage(CCreateZellTasksPtr job) {
  biz::IMMessage::Instance().GetMessageById(
      job->cid, job->mid,
      [job](const ostrel::yorb::OVXMessage& message) {
        std::string body;
        std::string type;
        ComposeBody(message, body, type);
        // A kind without a body ends the part here, uncounted, so no notice goes out for it.
        if (body.empty())
          return;
        job->bodyType = type;
        // The plain text stands here only until Seal overwrites it. If sealing fails, the part
        // returns uncounted, the count stops at 2 at most, and the plain text is not posted.
        job->body = body;
        if (job->textType == "plaintext") {
          SendZellMessage(job);
          return;
        }
        if (const int result = Seal(message.cid, body, &job->body)) {
          LOG(ERROR) << "Encryption Failed: " << result;
          return;
        }
        SendZellMessage(job);
      },
      [](const biz::ErrorResult& error) { LOG(ERROR) << "GetMessageById fail, error=" << error.reasonA(); });
}

void CCreateZellTasks::ComposeSource(CCreateZellTasksPtr job) {
  biz::IMConversation::Instance().GetConversation(
      job->cid,
      [job](const ostrel::yorb::OVXConversation& conversation) {
        // The creator is filled first because a conversation that is not a group takes its source
        // name from the creator's name.
        job->FillCreator();
        job->ds.source_id = job->cid;
        job->ds.source_name =
            conversation.type == ostrel::yorb::CONV_TYPE_GROUP ? conversation.title : job->dc.account_name;
        job->ds.AddMid("msgId", job->mid);
        SendZellMessage(job);
      },
      [](const biz::ErrorResult& error) { LOG(ERROR) << "GetConvById fail, error=" << error.reasonA(); });
}

void CCreateZellTasks::ComposeReceiver(CCreateZellTasksPtr job) {
  // Without ids there is nothing to look up, so the part counts at once with the receivers as they
  // are.
  if (job->uids.empty()) {
    SendZellMessage(job);
    return;
  }
  biz::ContactManager::Instance().GetUserProfileByIds(
      job->uids,
      [job](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
        for (const biz::ContactManager::UserProfilePtr& profile : profiles) {
          // A null profile is only skipped, but one whose JSON does not parse ends the whole part
          // uncounted. Of three profiles, one null leaves two receivers; one unreadable stops the
          // notice.
          if (!profile)
            continue;
          ZZellReceiver receiver;
          if (ReceiverOf(*profile, &receiver))
            return;
          job->drs.receiver_list.push_back(receiver);
        }
        SendZellMessage(job);
      },
      [](const biz::ErrorResult& error) { LOG(ERROR) << "GetUserProfile fail, error=" << error.debugString(); });
}

// fetch_add returns the old count, so the parts see 1, 2 and 3 after adding one. They write
// separate fields and touch none after this call, and the sequentially consistent increments make
// those writes visible to the one that sends. Each part may call this once at most: a second call
// could post a form with another part still unfilled.
void CCreateZellTasks::SendZellMessage(CCreateZellTasksPtr job) {
  // Only the increment that completes the third part sends; its own result decides.
  if (job->status.fetch_add(1, std::memory_order_seq_cst) + 1 != 3)
    return;
  auto form = std::make_shared<std::map<std::string, std::vector<std::string>>>(job->Form(true));
  biz::CKPWZellController::Instance().SendZellMessage(form, &OnNativeReply, nullptr);
}

void PzzellHandler::MsgToZell(const std::vector<int64_t>& uids, const std::string& cid, const std::string& mid,
                              const std::string& type) {
  auto job = std::make_shared<CCreateZellTasks>();
  job->cid = cid;
  job->mid = mid;
  job->notifyType = type;
  job->textType = "ciphertext";
  job->uids = uids;
  job->drs = ZZellReceivers();
  // The fields above have to be set before the first post, since a task may start on the other
  // thread at once. The tasks and their success callbacks share ownership of the job, which keeps
  // it alive until the last of them is gone.
  CefPostTask(TID_FILE_BACKGROUND, [job] { CCreateZellTasks::ComposeMessage(job); });
  CefPostTask(TID_FILE_BACKGROUND, [job] { CCreateZellTasks::ComposeSource(job); });
  CefPostTask(TID_FILE_BACKGROUND, [job] { CCreateZellTasks::ComposeReceiver(job); });
}

}  // namespace jsapi_handler
}  // namespace client_zell
