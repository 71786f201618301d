#include "biz/contact/current_user.h"

#include "base/strings/utf_string_conversions.h"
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

}  // namespace biz
