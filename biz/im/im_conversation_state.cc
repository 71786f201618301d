// The facade's write side: changes of one conversation through the engine.
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_result.h"

namespace biz {

void IMConversation::ClearConversationRedPoint(const std::string& cId, const std::string& mid,
                                               const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND, [cId, mid, onSuccess, onFailure] {
      IMConversation::Instance().ClearConversationRedPoint(cId, mid, onSuccess, onFailure);
    });
    return;
  }
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service) return AnswerServiceMissing(onFailure);
  service->ClearRedPoint(cId, mid, DirectSuccess<>(onSuccess), DirectFailure("ClearRedPoint ", onFailure));
}

}  // namespace biz
