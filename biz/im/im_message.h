// The message facade: the engine's message and media services and the two message listeners, registered
// once the engine has authenticated the user.
#ifndef BIZ_IM_IM_MESSAGE_H_
#define BIZ_IM_IM_MESSAGE_H_

#include <memory>

#include "davidi/ovx_services.h"
#include "utility/singleton.h"

namespace biz {

class IMMessageListener;
class IMMessageChangeListener;

class IMMessage : public utility::Singleton<IMMessage> {
 public:
  IMMessage();
  ~IMMessage();

  // File-background thread (moves there when called elsewhere): the first run takes the engine's media and
  // message services and registers both listeners; later runs only log.
  void Initialize();
  // File-background thread: removes both listeners; the services stay held.
  void UnInitialize();

 private:
  bool initialize_ = false;
  std::shared_ptr<ostrel::yorb::OVXMsgService> msg_service_;
  std::shared_ptr<ostrel::yorb::OVXMediaService> media_service_;
  std::shared_ptr<IMMessageListener> message_listener_;
  std::shared_ptr<IMMessageChangeListener> message_change_listener_;
};

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_H_
