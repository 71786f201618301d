/*
 * Resolves a target text to a conversation through a chain of callbacks. The lookup's success and
 * the creation's success end in the same lambda, so a caller cannot tell a found conversation from
 * a new one. Only a failed lookup makes the text be read as user ids, whose count decides between
 * a single chat, a group and giving up.
 */
#include "biz/im/im_message_target.h"

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation.h"

namespace biz {

using ostrel::yorb::OVXConversation;

std::vector<int64_t> TargetUserIds(const std::string& target) {
  std::vector<int64_t> uids;
  for (const std::string& piece : base::SplitString(target, ":", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    int64_t uid = 0;
    // The result is ignored on purpose, as the value is written even when the parse stops early:
    // "12::34x" gives 12 and 34.
    base::StringToInt64(piece, &uid);  // best effort: the piece's leading number
    uids.push_back(uid);
  }
  return uids;
}

void FindOrCreateConversation(const std::string& target, bool log_lookup_failure,
                              const std::function<void(const OVXConversation& conv)>& onResolved,
                              const std::function<void(const ErrorResult& error)>& onFailure) {
  auto on_created = [onResolved](const OVXConversation& conv) {
    if (onResolved)
      onResolved(conv);
  };
  auto on_create_failed = [target, onFailure](const ErrorResult& error) {
    LOG(ERROR) << "[conv_event] CreateSingleConv failed: cid=" << target << " error=" << error.reasonA();
    if (onFailure)
      onFailure(error);
  };
  // Any lookup error leads here, whatever its reason; the error itself is kept for the case that
  // no id is found.
  auto on_not_found = [target, log_lookup_failure, on_created, on_create_failed, onFailure](const ErrorResult& error) {
    if (log_lookup_failure)
      LOG(ERROR) << "GetConversation failed, cid=" << target << " error=" << error.reasonA();
    const std::vector<int64_t> uids = TargetUserIds(target);
    if (uids.size() == 1) {
      IMConversation::Instance().CreateSingleConversation(uids.front(), on_created, on_create_failed);
    } else if (uids.size() > 1) {
      IMConversation::Instance().CreateGroupConversation(uids, std::string(), std::string(), on_created,
                                                         on_create_failed);
    } else if (onFailure) {
      // Nothing to create: the caller still hears that the target is unknown.
      onFailure(error);
    }
  };
  // The lambdas own copies of the target and callbacks, so they do not depend on the caller's
  // references.
  IMConversation::Instance().GetConversation(target, on_created, on_not_found);
}

}  // namespace biz
