// The conversation facade's listeners on the engine's conversation and group services. IMConversation makes
// them and attaches them after IM sign-in; each event they pass on is copied and posted to the
// file-background thread, where it reaches the facade's dispatchers.
#ifndef BIZ_IM_IM_CONVERSATION_LISTENER_H_
#define BIZ_IM_IM_CONVERSATION_LISTENER_H_

#include "davidi/ovx_listeners.h"

namespace biz {

class IMConvListListener : public ostrel::yorb::OVXConvListListener {};

class IMConvChangeListener : public ostrel::yorb::OVXConvChangeListener {};

class IMGroupChangeListener : public ostrel::yorb::OVXGroupChangeListener {};

class IMGroupMemberChangeListener : public ostrel::yorb::OVXGroupMemberChangeListener {};

}  // namespace biz

#endif  // BIZ_IM_IM_CONVERSATION_LISTENER_H_
