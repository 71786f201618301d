// Where a forward or a share goes: the conversation a target names, created when the engine has none. A
// target is a conversation id, or user ids joined by ":" (one id: a single chat, several: a group).
#ifndef BIZ_IM_IM_MESSAGE_TARGET_H_
#define BIZ_IM_IM_MESSAGE_TARGET_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "davidi/davidi.h"

namespace biz {

class ErrorResult;

// Each ":"-separated piece of `target` as its leading number (0 for a piece without one); empty pieces are
// dropped, blanks are kept.
std::vector<int64_t> TargetUserIds(const std::string& target);

// Looks `target` up through the conversation facade and, when the lookup fails, creates the conversation
// its user ids name; a failed creation is logged. Exactly one of the two callbacks runs, on the
// file-background thread: `onFailure` with the creation's failure, or with the lookup's when `target` names
// no user at all. `log_lookup_failure` adds the line of a failed lookup.
void FindOrCreateConversation(const std::string& target, bool log_lookup_failure,
                              const std::function<void(const ostrel::yorb::OVXConversation& conv)>& onResolved,
                              const std::function<void(const ErrorResult& error)>& onFailure);

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_TARGET_H_
