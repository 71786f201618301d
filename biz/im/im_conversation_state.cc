// The facade's write side: changes of one conversation through the engine.
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_util.h"
#include "biz/im/im_service.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXError;
using ostrel::yorb::OVXMessage;

namespace {

// Wall-clock time in milliseconds since the Unix epoch. It follows the system clock, so a later
// call can give a smaller value after the clock is set back.
int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Answers a caller on the file thread instead of inside the engine's answer. The lambda copies the
// callback, so the caller's reference need not outlive this call.
void PostDone(const IMConversation::DoneCallback& onSuccess) {
  // Calling an empty std::function throws, so a caller that passed nullptr is left unanswered and
  // no task is posted.
  if (!onSuccess)
    return;
  CefPostTask(TID_FILE_BACKGROUND, [onSuccess] { onSuccess(); });
}

// The failing counterpart of PostDone: callback and result are both copied into the task, so a
// local ErrorResult may be passed.
void PostFailure(const IMFailureCallback& onFailure, const ErrorResult& result) {
  if (!onFailure)
    return;
  CefPostTask(TID_FILE_BACKGROUND, [onFailure, result] { onFailure(result); });
}

// The long texts' files of a history being cleared. File thread, but for the engine's answers.
class ClearedLongTexts : public std::enable_shared_from_this<ClearedLongTexts> {
 public:
  // The object has to be owned by a shared_ptr, as make_shared in ClearConversation arranges,
  // because List and DeleteOnceBothAnswered call shared_from_this.
  ClearedLongTexts(std::shared_ptr<ostrel::yorb::OVXMsgService> messages, std::string cid)
      : messages_(std::move(messages)), cid_(std::move(cid)) {}

  // The files the history names now, but those of file sends whose upload has yet to read them.
  void List() {
    // The closure holds the object until the engine answers; ClearConversation's own pointer may
    // be gone by then.
    std::shared_ptr<ClearedLongTexts> self = shared_from_this();
    // The second argument is ignored here: a failed listing gives an empty set, and
    // DeleteOnceBothAnswered does nothing for that.
    ListFiles(true, [self](std::set<std::string> files, bool) {
      std::lock_guard<std::mutex> hold(self->lock_);
      self->files_ = std::move(files);
      self->listed_ = true;
      self->DeleteOnceBothAnswered();
    });
  }
  // Engine's answer: the history is gone.
  void Cleared() {
    // Reached only from the success answer of the clear. When the clear fails, cleared_ stays
    // false and every listed file stays with its message.
    std::lock_guard<std::mutex> hold(lock_);
    cleared_ = true;
    DeleteOnceBothAnswered();
  }

 private:
  // The long texts' files the conversation's messages name, those still uploading left out with `skip_uploading`;
  // none, and not `listed`, when the engine could not list them.
  void ListFiles(bool skip_uploading, std::function<void(std::set<std::string>, bool listed)> done) {
    messages_->GetLocalMessages(
        cid_, -1, std::numeric_limits<int32_t>::max(), false, FileMessagesFilter(),
        [skip_uploading, done](const std::vector<OVXMessage>& stored) {
          std::set<std::string> files;
          for (const OVXMessage& msg : stored) {
            std::string file = LongTextFileOf(msg);
            // A file send under way is left out of the first listing, so its file never becomes a
            // candidate for deletion. The second listing passes false and counts it as a message
            // that still names its file. Two messages naming one file give a single entry in the
            // set.
            if (!file.empty() && !(skip_uploading && IMMessage::Instance().FileSendUnderWay(msg.localid)))
              files.insert(std::move(file));
          }
          done(std::move(files), true);
        },
        [done](const OVXError& error) {
          LOG(WARNING) << "ClearConversation: the long texts' files stay, code:" << error.code;
          // The flag matters to the second listing: an empty set alone would read as "no message
          // names a file" and let every candidate be deleted.
          done({}, false);
        });
  }
  // Holding lock_. A file that a message kept through the clear (or stored after it) still names stays.
  void DeleteOnceBothAnswered() {
    // Called by both answers, in whichever order they come; the first one stops here. If the
    // listing gives {a, b} while cleared_ is still false, nothing happens until Cleared calls
    // again. An empty files_ needs no second listing.
    if (!listed_ || !cleared_ || files_.empty())
      return;
    std::shared_ptr<ClearedLongTexts> self = shared_from_this();
    // The task runs after the caller has let go of lock_. Asking the engine right here could
    // deadlock if it answered within the call, since the answer takes lock_ again and std::mutex
    // is not recursive.
    CefPostTask(TID_FILE_BACKGROUND, [self] {
      // The history is listed afresh after the clear, this time with uploading messages included,
      // to learn which names are still in use.
      self->ListFiles(false, [self](const std::set<std::string>& still_named, bool listed) {
        std::set<std::string> files;
        {
          std::lock_guard<std::mutex> hold(self->lock_);
          // The swap takes the candidates out under the lock and leaves files_ empty, so that a
          // later pass finds nothing to delete twice.
          files.swap(self->files_);
        }
        // With candidates {a, b, c} and b still named by a remaining message, a and c are left to
        // delete.
        for (const std::string& file : still_named)
          files.erase(file);
        // Without a second listing nobody knows which files are still named, so all of them are
        // kept.
        if (!listed || files.empty())
          return;
        // The engine's answer may arrive on another thread; the disk work goes back to the file
        // thread, with its own copy of the names.
        CefPostTask(TID_FILE_BACKGROUND, [files] {
          for (const std::string& file : files)
            DeleteLongTextFile(file);
        });
      });
    });
  }

  std::shared_ptr<ostrel::yorb::OVXMsgService> messages_;
  const std::string cid_;
  // Guards listed_, cleared_ and files_, which the engine's two answers change.
  std::mutex lock_;
  // Set once the first listing has answered, even if it failed; files_ is empty in that case.
  bool listed_ = false;
  bool cleared_ = false;
  // Candidates from before the clear. A name is deleted only if the second listing no longer has
  // it.
  std::set<std::string> files_;
};

}  // namespace

// Hides the conversation through the engine; no message or file is deleted here. QuitConversation
// also uses it, without callbacks.
void IMConversation::RemoveConversation(const std::string& cid, const DoneCallback& onSuccess,
                                        const FailureCallback& onFailure) {
  // The pattern of every method below: off the file thread, the same call is posted there with its
  // arguments and this run ends. The rest of the body therefore runs on the file thread only.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::RemoveConversation, &IMConversation::Instance(), cid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->Hide(cid, RepostedSuccess<>(onSuccess), RepostedFailure("RemoveConversation ", onFailure));
}

void IMConversation::ClearConversation(const std::string& cid, const DoneCallback& onSuccess,
                                       const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::ClearConversation, &IMConversation::Instance(), cid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // The engine reports no removal per message here: the files of the history's long texts are listed in the same
  // line of engine calls, just before the clear, which is asked for at once, so that what is sent or received
  // after this call stays. Once both have answered, the files no message names any more go.
  std::shared_ptr<ostrel::yorb::OVXMsgService> messages = IMService::Instance().GetOVXMsgService();
  // Without a message service the clear still goes ahead, and the long texts' files simply stay.
  std::shared_ptr<ClearedLongTexts> long_texts = messages ? std::make_shared<ClearedLongTexts>(messages, cid) : nullptr;
  // This has to come before Clear: a listing made afterwards would no longer find the cleared
  // messages, and their file names would be lost.
  if (long_texts)
    long_texts->List();
  service->Clear(
      cid,
      [cid, onSuccess, long_texts] {
        LOG(INFO) << "ClearConversation success, cid = " << cid;
        // Starts the clean-up without waiting for it: onSuccess reports the cleared history, not
        // the deleted files.
        if (long_texts)
          long_texts->Cleared();
        PostDone(onSuccess);
      },
      RepostedFailure("ClearConversation cid = " + cid + ", ", onFailure));
}

// Leaves the group first and hides the conversation only once the engine has confirmed, so a
// failed leave keeps it in the list.
void IMConversation::QuitConversation(const std::string& cid, const DoneCallback& onSuccess,
                                      const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::QuitConversation, &IMConversation::Instance(), cid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  ostrel::yorb::OVXGroupLeave leave;
  leave.operator_nick = CurrentUser::GetNick();
  leave.cid = cid;
  service->Leave(
      leave,
      [cid, onSuccess] {
        // A group the user left has no place in the list any more.
        IMConversation::Instance().RemoveConversation(cid, nullptr, nullptr);
        // Does not wait for the hiding, whose outcome goes unreported because it was given no
        // callbacks.
        PostDone(onSuccess);
      },
      RepostedFailure("QuitConversation ", onFailure));
}

// Brings a conversation back by storing a local text message in it and then deleting that message.
// onSuccess comes only after both steps.
void IMConversation::ShowConversation(const std::string& cid, const DoneCallback& onSuccess,
                                      const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::ShowConversation, &IMConversation::Instance(), cid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXMsgService> service = IMService::Instance().GetOVXMsgService();
  if (!service)
    return AnswerServiceMissing(onFailure);
  ostrel::yorb::OVXMsgSendMessage placeholder;
  placeholder.cid = cid;
  placeholder.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  placeholder.content.text_content.text = "show";
  // A failure of either step is the caller's to hear of (the conversation may still be hidden); it writes no line.
  ostrel::yorb::OVXFailureCallback failed = [onFailure](const OVXError& error) {
    PostFailure(onFailure, ErrorResult(error));
  };
  // The delete needs the localid of the stored copy, so it can only be asked for inside this
  // answer. The lambda holds the service for that second call.
  service->SendMessageTolocal(
      placeholder,
      [service, onSuccess, failed](const OVXMessage& stored) {
        service->DeleteLocalMessage(
            stored.cid, {stored.localid}, [onSuccess] { PostDone(onSuccess); }, failed);
      },
      failed);
}

void IMConversation::SetTopConversation(const std::string& cid, bool stickyOnTop, const TopChangedCallback& onSuccess,
                                        const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::SetTopConversation, &IMConversation::Instance(), cid,
                            stickyOnTop, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->SetTop(
      cid, stickyOnTop,
      [cid, stickyOnTop, onSuccess](int64_t top_rank) {
        // Read once, so that the time stored in the extension and the time given to onSuccess are
        // the same.
        int64_t update_at = NowMilliseconds();
        // The stored value is decimal text. It is written without callbacks, so a failure here
        // does not turn the pinning into a failure.
        IMConversation::Instance().UpdateLocalExtension(
            cid, {{"updateAt", base::NumberToString(static_cast<long long>(update_at))}}, nullptr, nullptr);
        // Checked only after the extension update, which is thus made for callers without a
        // callback too.
        if (!onSuccess)
          return;
        // The callback takes the pinned state as a number: 1 when pinned, 0 when unpinned.
        int64_t sticky = stickyOnTop ? 1 : 0;
        CefPostTask(TID_FILE_BACKGROUND,
                    [onSuccess, top_rank, update_at, sticky] { onSuccess(top_rank, update_at, sticky); });
      },
      RepostedFailure(" SetTopConversation ", onFailure));
}

// Answers through onFailure alone: an unknown conversation, an unsupported operation or the
// engine's own error. onSuccess is carried through the repost but not called.
void IMConversation::MoveToHeadConversation(const std::string& cid, const std::function<void(int64_t)>& onSuccess,
                                            const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::MoveToHeadConversation, &IMConversation::Instance(),
                            cid, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->GetLocalConversations(
      {cid},
      [onFailure](const std::vector<OVXConversation>& convs) {
        // The lookup serves only to tell an unknown conversation from the unsupported move.
        if (convs.empty()) {
          LOG(ERROR) << "GetLocalConversations result.size() = " << convs.size();
          ErrorResult not_found;
          not_found.setResult(564, I18NManager::Instance().GetLocalizedString("RAVOK_CONVERSATION_NOT_FOUND"));
          return PostFailure(onFailure, not_found);
        }
        // The engine orders the list (pinned first, then by the latest change); there is no head to move to.
        PostFailure(onFailure, ErrorResult(BIZ_ERROR_NOT_SUPPORT, "MoveToHeadConversation not supported"));
      },
      RepostedFailure("MoveToHeadConversation ", onFailure));
}

// Takes the draft before the conversation id, the reverse of UpdateDraftText. Both are strings, so
// the compiler does not notice swapped arguments.
void IMConversation::UpdateDraft(const std::string& draft, const std::string& cId, const DoneCallback& onSuccess,
                                 const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateDraft, &IMConversation::Instance(), draft, cId,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->UpdateDraftMessage(cId, draft, DirectSuccess<>(onSuccess), DirectFailure("UpdateDraftText ", onFailure));
}

void IMConversation::UpdateDraftText(const std::string& cid, const std::string& strDraft, const DoneCallback& onSuccess,
                                     const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateDraftText, &IMConversation::Instance(), cid,
                            strDraft, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->UpdateDraftMessage(cid, strDraft, RepostedSuccess<>(onSuccess),
                              RepostedFailure("UpdateDraftText ", onFailure));
}

void IMConversation::ClearConversationRedPoint(const std::string& cId, const std::string& mid,
                                               const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::ClearConversationRedPoint,
                            &IMConversation::Instance(), cId, mid, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->ClearRedPoint(cId, mid, DirectSuccess<>(onSuccess), DirectFailure("ClearRedPoint ", onFailure));
}

// Any status other than 0 mutes, negative ones included: 2 becomes true, 0 becomes false.
void IMConversation::UpdateNotificationOffStatus(const std::string& cid, int status, const DoneCallback& onSuccess,
                                                 const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateNotificationOffStatus,
                            &IMConversation::Instance(), cid, status, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->Mute(cid, status != 0, RepostedSuccess<>(onSuccess),
                RepostedFailure("UpdateNotificationOffStatus ", onFailure));
}

void IMConversation::UpdateLocalExtension(const std::string& cid, const std::map<std::string, std::string>& local_ext,
                                          const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateLocalExtension, &IMConversation::Instance(),
                            cid, local_ext, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // onSuccess goes to the engine as it is, with no move to the file thread here, while failures
  // are posted there. SetTopConversation passes null for both.
  service->UpdateLocalExtension(cid, local_ext, onSuccess,
                                [onFailure](const OVXError& error) { PostFailure(onFailure, ErrorResult(error)); });
}

void IMConversation::UpdateConversationLocalExtensionField(const std::string& cid, const std::string& key,
                                                           const std::string& value, const DoneCallback& onSuccess,
                                                           const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateConversationLocalExtensionField,
                            &IMConversation::Instance(), cid, key, value, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // An empty value is refused like an empty id or key, so this method cannot blank a field. A
  // missing service is answered before this check.
  if (cid.empty() || key.empty() || value.empty()) {
    // Without a failure callback the refusal is silent: not even the log line is written.
    if (!onFailure)
      return;
    LOG(ERROR) << "UpdateConversationLocalExtensionField fail due to param empty";
    ErrorResult empty;
    empty.setResult(-1, "failed due to param empty");
    return PostFailure(onFailure, empty);
  }
  service->UpdateLocalExtensionByKeys(cid, {{key, value}}, RepostedSuccess<>(onSuccess),
                                      RepostedFailure("UpdateConversationLocalExtensionField ", onFailure));
}

}  // namespace biz
