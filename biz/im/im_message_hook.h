// The hook of the engine's message service: every message the client sends passes its pre-send step (a bound
// handler, then end-to-end encryption by content type), every message received or read back passes its
// receive and query steps (decryption). The IM engine service installs a new one with each IM manager.
#ifndef BIZ_IM_IM_MESSAGE_HOOK_H_
#define BIZ_IM_IM_MESSAGE_HOOK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "davidi/ovx_listeners.h"
#include "davidi/ovx_types.h"

namespace biz {

// Finishes an outgoing message before it leaves; must call `done` exactly once, from any thread.
using ProccessHandler =
    std::function<void(ostrel::yorb::OVXMessage& msg, std::function<void(ostrel::yorb::OVXMessage&)> done)>;

extern const char kProccessHandlerTokenKey[];  // "proccess_handler_token"

class IMMessageHook : public ostrel::yorb::OVXMsgServiceHook {
 public:
  IMMessageHook();
  ~IMMessageHook() override;

  // Binds `handler` to the message of `msg` (through its local extension); callable from any thread. The
  // handler runs at most once, on the file-background thread, when the engine hands that message over.
  void BindProccessHandler(ostrel::yorb::OVXMsgSendMessage& msg, ProccessHandler handler);

  // Engine thread: only posts; the listener hears the outcome from the file-background thread (or from the
  // handler's thread). While encryption is in force for the user, a message that must travel encrypted and
  // does not encrypt fails instead of leaving in the clear.
  void PreSendMessage(const ostrel::yorb::OVXMessage& msg,
                      const std::shared_ptr<ostrel::yorb::OVXMsgHookPreSendMsgListener>& listener) override;
  // Synchronous on the engine's thread: the decrypted messages, which replace those the engine holds; the others
  // (plain ones among them) stay as they were. A media message whose media is not at hand (MediaAtHand) is left
  // out at once: its fetch and decryption run on the downloads' threads, and IMMessage::OnMessageRefresh then
  // hands on the completed copy (nothing, when they failed).
  std::vector<ostrel::yorb::OVXMessage> PreReceiveMessage(
      const std::vector<ostrel::yorb::OVXMessage>& sur_msg) override;
  std::vector<ostrel::yorb::OVXMessage> PreQueryMessage(const std::vector<ostrel::yorb::OVXMessage>& sur_msg) override;

  void PreSendMessageProccess(const ostrel::yorb::OVXMessage& msg,
                              const std::shared_ptr<ostrel::yorb::OVXMsgHookPreSendMsgListener>& listener);

 private:
  // Takes the handler bound to `msg` out of the table; empty when there is none.
  ProccessHandler TakeHandler(const ostrel::yorb::OVXMessage& msg);

  std::unordered_map<uint64_t, ProccessHandler> proccess_handlers_;
};

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_HOOK_H_
