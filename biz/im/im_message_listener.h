// The engine's message events for the message facade: messages added, removed or stored, and changes to
// existing ones. The facade registers one of each at IM sign-in; what each event does joins with the
// message operations, and until then the engine's events are taken and dropped.
#ifndef BIZ_IM_IM_MESSAGE_LISTENER_H_
#define BIZ_IM_IM_MESSAGE_LISTENER_H_

#include "davidi/ovx_listeners.h"

namespace biz {

class IMMessageListener : public ostrel::yorb::OVXMsgListener {};

class IMMessageChangeListener : public ostrel::yorb::OVXMsgChangeListener {};

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_LISTENER_H_
