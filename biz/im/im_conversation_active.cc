// The conversation the chat view shows: the engine is told, so that its new messages raise no red point,
// and showing it marks it read up to its last message.
#include "base/logging.h"
#include "biz/im/im_conversation.h"

namespace biz {

std::string IMConversation::GetActiveCid() {
  std::lock_guard<std::recursive_mutex> lock(active_cid_lock_);
  return active_cid_;
}

void IMConversation::SetActiveCid(const std::string& cid, bool visible) {
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  const std::string engine_cid = visible ? cid : std::string();
  bool tell_engine = false;
  {
    std::lock_guard<std::recursive_mutex> lock(active_cid_lock_);
    LOG(INFO) << "[im_conversation] IMConversation::SetActiveCid new cid = " << cid
              << ", old active_cid_ = " << active_cid_;
    bool changed = cid != active_cid_;
    active_cid_ = cid;
    // An unchanged cid is told again only when the engine was told otherwise (the view was hidden) or not
    // at all.
    bool engine_knows = engine_told_.lock() == service && engine_cid == engine_active_cid_;
    tell_engine = service && (changed || !engine_knows);
    if (tell_engine) {
      engine_active_cid_ = engine_cid;
      engine_told_ = service;
    }
  }
  if (tell_engine) {
    LOG(INFO) << "[im_conversation] OVXService SetActiveCid";
    service->SetActiveCid(engine_cid);
  }
  if (!visible)
    return;
  GetConversation(
      cid,
      [](const ostrel::yorb::OVXConversation& conv) {
        IMConversation::Instance().ClearConversationRedPoint(conv.cid, conv.last_msg.mid, nullptr, nullptr);
      },
      nullptr);
}

}  // namespace biz
