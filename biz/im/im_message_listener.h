// The engine's message events for the message facade: messages added, removed or stored, and changes to
// existing ones. The facade registers one of each at IM sign-in. The engine calls them on its own thread;
// each copies what it was given and hands the delivery to the facade's dispatchers, which run on the
// file-background thread.
#ifndef BIZ_IM_IM_MESSAGE_LISTENER_H_
#define BIZ_IM_IM_MESSAGE_LISTENER_H_

#include <memory>
#include <vector>

#include "davidi/ovx_listeners.h"

namespace biz {

class IMMessageListener : public ostrel::yorb::OVXMsgListener, public std::enable_shared_from_this<IMMessageListener> {
 public:
  // Structured (mention) messages come after the others of their batch, and once more when the mentioned
  // users' names are filled in.
  void OnAddedMessages(const std::vector<ostrel::yorb::OVXNewMessage>& new_messages) override;
  // Only messages marked deleted reach the delete registry.
  void OnRemovedMessages(const std::vector<ostrel::yorb::OVXMessage>& messages) override;
  // Writes the plain text of stored text, file and reply messages into their business info.
  void OnStoredMessages(const std::vector<ostrel::yorb::OVXMessage>& messages) override;

  // File-background thread, after the batch's other messages.
  void OnAddStructMessage(const std::vector<ostrel::yorb::OVXNewMessage>& list);
};

class IMMessageChangeListener : public ostrel::yorb::OVXMsgChangeListener {
 public:
  // The user's own urgent notices carry the status store's figures, and are held back while it has none.
  void OnMsgUnreadCountChanged(const std::vector<ostrel::yorb::OVXMessage>& messages) override;
  void OnMsgReadStatusChanged(const std::vector<ostrel::yorb::OVXMessage>& messages) override;
  void OnMsgExtensionChanged(const std::vector<ostrel::yorb::OVXMessage>& messages) override;
  void OnMsgLocalExtensionChanged(const std::vector<ostrel::yorb::OVXMessage>& messages) override;
  // Urgent notices only: a notice read elsewhere leaves the tray; a sent one's figures come from "readInfo".
  void OnMsgUserExtensionChanged(const std::vector<ostrel::yorb::OVXMessage>& messages) override;
  // Only messages marked recalled reach the recall registry.
  void OnMsgRecalled(const std::vector<ostrel::yorb::OVXMessage>& messages) override;
  void OnMsgStatusChanged(const std::vector<ostrel::yorb::OVXMessage>& messages) override;
  void OnMsgSendMediaProgressChanged(const ostrel::yorb::OVXMsgSendMediaProgress& progress) override;
};

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_LISTENER_H_
