// The facade's read side: conversations as the engine keeps them, passed on unchanged and in its order.
#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_result.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXConversation;

namespace {

// A page from offset 0 of the engine's listing; has-more is always false.
ostrel::yorb::OVXConversationsCallback RepostedFirstPage(const IMConversation::ConversationPageCallback& onSuccess) {
  // The callback is tested when the engine answers, not when the wrapper is built, so the query
  // runs even if nobody wants its result.
  return [onSuccess](const std::vector<OVXConversation>& convs) {
    if (!onSuccess)
      return;
    // convs is captured by value: it arrives as a reference to the engine's vector, and the task
    // runs later.
    CefPostTask(TID_FILE_BACKGROUND, [onSuccess, convs] { onSuccess(convs, false); });
  };
}

}  // namespace

// Asks for at most count conversations from the start of the listing. There is no offset to
// continue from, so a caller that wants more has to ask again with a larger count, and the
// has-more flag tells it nothing about what lies beyond.
void IMConversation::GetConversations(int count, const ConversationPageCallback& onSuccess,
                                      const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::GetConversations, &IMConversation::Instance(), count,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->ListLocalConversationsWithOffset(0, count, RepostedFirstPage(onSuccess),
                                            RepostedFailure("GetConversations ", onFailure));
}

// Differs from GetConversations only in the engine listing it reads. Its failures carry the same
// "GetConversations " tag, as do those of GetConversationsById, so the log line alone does not
// tell the three apart.
void IMConversation::GetAllConversations(int count, const ConversationPageCallback& onSuccess,
                                         const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::GetAllConversations, &IMConversation::Instance(),
                            count, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->ListAllStatusLocalConvs(0, count, RepostedFirstPage(onSuccess),
                                   RepostedFailure("GetConversations ", onFailure));
}

void IMConversation::GetConversationsById(const std::vector<std::string>& cids, const ConversationsCallback& onSuccess,
                                          const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::GetConversationsById, &IMConversation::Instance(),
                            cids, onSuccess, onFailure))
    return;
  LOG(INFO) << "GetConversations by cids, size=" << cids.size();
  // Nothing asked for, nothing found: answered rather than left waiting.
  if (cids.empty())
    return RepostedSuccess(onSuccess)(std::vector<OVXConversation>());
  // The service is needed only from here on, so an empty request succeeds with an empty list even
  // before IM sign-in, while a non-empty one fails with -1.
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->GetConversations(cids, RepostedSuccess(onSuccess), RepostedFailure("GetConversations ", onFailure));
}

// Relies on the engine to report a missing conversation; no result is inspected here, unlike in
// GetLocalConversation.
void IMConversation::GetConversation(const std::string& cid, const ConversationCallback& onSuccess,
                                     const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::GetConversation, &IMConversation::Instance(), cid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->GetConversation(cid, RepostedSuccess(onSuccess), RepostedFailure("GetConvById ", onFailure));
}

// The engine call used here takes a list of ids and returns a list, so one id is sent and the
// first entry taken. An empty list counts as success for the engine but is turned into a failure
// for the caller.
void IMConversation::GetLocalConversation(const std::string& cid, const ConversationCallback& onSuccess,
                                          const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::GetLocalConversation, &IMConversation::Instance(),
                            cid, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->GetLocalConversations(
      {cid},
      [cid, onSuccess, onFailure](const std::vector<OVXConversation>& convs) {
        if (!convs.empty()) {
          if (!onSuccess)
            return;
          // Only the one conversation is copied into the task, not the vector, which belongs to
          // the engine's call.
          OVXConversation first = convs.front();
          CefPostTask(TID_FILE_BACKGROUND, [onSuccess, first] { onSuccess(first); });
          return;
        }
        // Without a failure callback the miss passes silently: the log line is written in the task
        // below, which is then not posted.
        if (!onFailure)
          return;
        // Reached only when the list is empty, so the logged size is 0.
        size_t size = convs.size();
        CefPostTask(TID_FILE_BACKGROUND, [cid, size, onFailure] {
          LOG(ERROR) << "GetLocalConversations result.size() = " << size << ", cid = " << cid;
          ErrorResult not_found;
          // Code 564 marks an absent conversation, as opposed to -1 for a missing service. The
          // text is looked up inside the task, so on the file-background thread and only when it
          // is delivered.
          not_found.setResult(564, I18NManager::Instance().GetLocalizedString("RAVOK_CONVERSATION_NOT_FOUND"));
          onFailure(not_found);
        });
      },
      RepostedFailure("GetLocalConversations ", onFailure));
}

// The exception among these queries: engine answers are handed over directly, on the thread the
// engine uses, so callers must not assume the file-background thread. Only the missing-service
// answer comes from there.
void IMConversation::GetSubConversationsById(const std::string& cid, const ConversationsCallback& onSuccess,
                                             const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::GetSubConversationsById, &IMConversation::Instance(),
                            cid, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXMultiConvService> service = multi_conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->GetLocalChildConversation(
      cid,
      [cid, onSuccess](const std::vector<OVXConversation>& convs) {
        // A conversation with no children is not an error: the empty list is passed on as a
        // success, unlike in GetLocalConversation.
        if (!onSuccess)
          return;
        LOG(ERROR) << "GetSubConvsByEntranceId success  cid = " << cid;
        onSuccess(convs);
      },
      DirectFailure("GetSubConvsByEntranceId ", onFailure));
}

}  // namespace biz
