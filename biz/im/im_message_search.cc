// Message search over the engine's search service, the markdown quotation of a message, and the business
// info (tag and searchable text) of stored messages.
#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_util.h"
#include "biz/im/im_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXError;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgService;

// Runs the engine's search for search_param and answers through one of the two callbacks, each
// brought back to the file-background thread. A call made on another thread is posted there first,
// and this pass ends.
void IMMessage::SearchMessage(const std::string& keyword, const ostrel::yorb::OVXSearchChatContentParams& search_param,
                              const SearchCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::SearchMessage, &IMMessage::Instance(), keyword,
                            search_param, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXSearchService> service = IMService::Instance().GetOVXSearchService();
  if (!service) {
    LOG(ERROR) << "[BIZ_IM]"
               << "msg service is nullptr";
    AnswerServiceMissing(onFailure);
    return;
  }
  // results arrives by reference, so the posted task captures its own copy and does not depend on
  // how long the engine keeps the list. Without an onSuccess nothing is posted, which also spares
  // that copy.
  auto on_results = [onSuccess](const std::vector<ostrel::yorb::OVXSearchChatResult>& results, int32_t total) {
    if (!onSuccess)
      return;
    CefPostTask(TID_FILE_BACKGROUND, [onSuccess, results] { onSuccess(results); });
  };
  // The error is logged before the null test, so a failed search leaves a trace in the log even
  // when the caller passed no onFailure.
  auto on_error = [onFailure](const OVXError& error) {
    LOG(ERROR) << "[BIZ_IM]"
               << "SearchChatContent fail:"
               << " code:" << error.code << " reason:" << error.reason;
    if (!onFailure)
      return;
    CefPostTask(TID_FILE_BACKGROUND, [onFailure, error] { onFailure(ErrorResult(error)); });
  };
  service->SearchChatContent(search_param, on_results, on_error);
}

// Works in three steps, each started by the answer to the one before: GetMessageById finds the
// message, GetUserProfileById finds its sender, and on_profile builds the quotation. The lambdas
// hold cid, mid and both callbacks by value because this method may have returned by the time they
// run.
void IMMessage::MessageConvertToMarkdown(const std::string& cid, const std::string& mid,
                                         const MarkdownCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::MessageConvertToMarkdown, &IMMessage::Instance(), cid, mid,
                            onSuccess, onFailure))
    return;
  if (!MsgServiceOrFail(onFailure))
    return;
  auto on_message = [cid, mid, onSuccess, onFailure](const OVXMessage& msg) {
    // A user the directory does not know quotes without a heading.
    auto on_profile = [cid, mid, msg, onSuccess, onFailure](const std::shared_ptr<UserProfile>& profile) {
      const int type = getContentType(msg);
      // The type is tested only once the profile lookup has answered, so a picture whose sender
      // lookup fails reports that lookup's error and not the -1 given here.
      if (type != static_cast<int>(MessageContentType::CONTENT_TYPE_TEXT) &&
          type != static_cast<int>(MessageContentType::CONTENT_TYPE_ROBOT_MARKDOWN)) {
        // Quoting a picture or a file is ordinary use: only texts become quotations.
        LOG(INFO) << "MessageConvertToMarkdown unsupport msg type:" << type;
        ErrorResult error;
        error.setResult(-1, "msg type unsupport markdown.");
        if (onFailure)
          onFailure(error);
        return;
      }
      const std::string nick = profile ? profile->nick() : std::string();
      // Mentions show by name before the text is cut.
      std::string text = getContentText(msg);
      // A message without text skips the mention step but is still quoted: onSuccess gets whatever
      // QuoteMarkdown makes of an empty text.
      if (!text.empty())
        convertOpenId2Name(text, getAtOpenMap(msg));
      const std::string markdown = QuoteMarkdown(nick, text);
      if (onSuccess)
        onSuccess(cid, mid, getSenderUid(msg), static_cast<long>(getCreateAt(msg)), markdown, nick);
    };
    auto on_profile_failure = [onFailure](const ErrorResult& error) {
      if (onFailure)
        onFailure(error);
    };
    ContactManager::Instance().GetUserProfileById(getSenderUidNumber(msg), on_profile, on_profile_failure);
  };
  GetMessageById(cid, mid, on_message, onFailure);
}

// Hands the whole list to the engine in one call, so one pair of callbacks answers for the batch
// and not for each message. An empty list is passed on as well.
void IMMessage::UpdateLocalMessagesBizInfo(const std::vector<ostrel::yorb::OVXMsgBizUpdateInfo>& update_infos,
                                           const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::UpdateLocalMessagesBizInfo, &IMMessage::Instance(),
                            update_infos, onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  service->UpdateLocalMessagesBizInfo(update_infos, DirectSuccess(onSuccess), FailureWrapper(std::string(), onFailure));
}

}  // namespace biz
