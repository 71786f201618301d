/*
 * Answers questions about the logged-in user by forwarding to KPWAuthManager, and holds just the
 * avatar id itself. Reads that go into the current account's record take the shared account lock,
 * while the avatar id has its own mutex.
 */
#include "biz/contact/current_user.h"

#include <mutex>

#include "base/strings/utf_string_conversions.h"
#include "biz/contact/org_line.h"
#include "biz/login/kpw_auth_manager.h"

namespace biz {

int64_t CurrentUser::GetOpenId() {
  return KPWAuthManager::Instance().GetUid();
}

int64_t CurrentUser::GetTenantId() {
  return KPWAuthManager::Instance().GetTenantId();
}

std::string CurrentUser::GetAccount() {
  return KPWAuthManager::Instance().GetAccount();
}

std::string CurrentUser::GetNick() {
  return base::WideToUTF8(KPWAuthManager::Instance().GetUserName());
}

std::string CurrentUser::GetEmployeeCode() {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  return KPWAuthManager::Instance().GetCurrentLoginAccount()->employee_code;
}

std::string CurrentUser::GetOrgLine() {
  std::string long_line;
  std::string short_line;
  // Under the account lock: the profile may arrive on another thread meanwhile.
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  const auto account = KPWAuthManager::Instance().GetCurrentLoginAccount();
  // Without an employee account both lines stay empty, so the caller gets an empty string.
  if (account->gov_employee_account_)
    MainOrganisationLines(*account->gov_employee_account_, long_line, short_line);
  return short_line;
}

void CurrentUser::setAvatarMediaId(const std::string& media_id) {
  std::lock_guard<std::mutex> lock(avatar_mutex_);
  avatar_media_id = media_id;
}

std::string CurrentUser::avatarMediaId() {
  // The returned copy is made before the lock is released, so a concurrent setAvatarMediaId cannot
  // change it.
  std::lock_guard<std::mutex> lock(avatar_mutex_);
  return avatar_media_id;
}

}  // namespace biz
