/*
 * Carries the arguments of one device-management request to the worker thread and makes the
 * matching call on the manager there. The constructors take their arguments by value and move them
 * into the item, so it does not depend on the caller's variables once it is queued. Where an item
 * has a completion, DoWork calls it after the SDK step and on the same thread, so a slow
 * completion holds up the items behind it.
 */
#include "biz/login/guard_work.h"

#include <utility>

#include "biz/login/guard_manager.h"

namespace biz {

GuardInitWork::GuardInitWork(int64_t uid, std::string server_id, int32_t port)
    : uid_(uid), server_id_(std::move(server_id)), port_(port) {}

void GuardInitWork::DoWork(GuardManager* guard) {
  guard->DoInit(uid_, server_id_, port_);
}

GuardActivateWork::GuardActivateWork(std::string token, std::string tenant_id, std::function<void()> finish_func)
    : token_(std::move(token)), tenant_id_(std::move(tenant_id)), finish_func_(std::move(finish_func)) {}

void GuardActivateWork::DoWork(GuardManager* guard) {
  guard->DoActivate(token_, tenant_id_);
  // Called without a test, unlike the push and logout completions, so it must hold a target: an
  // empty std::function throws when called.
  finish_func_();
}

CProcessPushJsonWork::CProcessPushJsonWork(std::string content, bool forward, std::function<void()> finish_func)
    : content_(std::move(content)), forward_(forward), finish_func_(std::move(finish_func)) {}

void CProcessPushJsonWork::DoWork(GuardManager* guard) {
  if (forward_)
    guard->DoProcessPushJson(content_);
  if (finish_func_)
    finish_func_();
}

CGetWatermarkConfigWork::CGetWatermarkConfigWork(std::function<void(const std::string&)> finish_func)
    : finish_func_(std::move(finish_func)) {}

void CGetWatermarkConfigWork::DoWork(GuardManager* guard) {
  finish_func_(guard->DoGetWatermarkConfig());
}

CContainsSensitiveWordsWork::CContainsSensitiveWordsWork(std::string text, std::function<void(bool)> finish_func)
    : text_(std::move(text)), finish_func_(std::move(finish_func)) {}

void CContainsSensitiveWordsWork::DoWork(GuardManager* guard) {
  finish_func_(guard->DoContainsSensitiveWords(text_));
}

GuardLogoutWork::GuardLogoutWork(std::function<void()> finish_func) : finish_func_(std::move(finish_func)) {}

void GuardLogoutWork::DoWork(GuardManager* guard) {
  guard->DoLogout();
  if (finish_func_)
    finish_func_();
}

}  // namespace biz
