// The login service's account requests for screens without a signed-in user: account activation, the
// forgotten password and the password change. None signs in or touches the token store.
#include "biz/login/login_service.h"

#include "base/strings/utf_string_conversions.h"
#include "biz/login/login_service_internal.h"
#include "biz/login/orvo_login.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

// static
void LoginService::SendSmsValidCode(const std::string& account, const std::string& type,
                                    const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::SendSmsValidCode, account, type, onSuccess, onFailure))
    return;
  // Both outcomes are posted back to the file-background thread, because the reply arrives on the
  // login server client's thread. The posting lambda is never empty itself, so the null check in
  // OrvoLogin's DeliverDone does not cover `onSuccess`: callers must pass a callable one.
  g_orvo_login_->SendSmsValidCode(
      account, type, [onSuccess] { CefPostTask(TID_FILE_BACKGROUND, [onSuccess] { onSuccess(); }); },
      login_internal::LogThenFailOnFileThread("SendSmsValidCode Failed.", onFailure));
}

// static
void LoginService::ForceChangePassword(const std::string& account, const std::string& new_passwd,
                                       const std::string& old_passwd, const SuccessCallback& onSuccess,
                                       const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::ForceChangePassword, account, new_passwd, old_passwd,
                            onSuccess, onFailure))
    return;
  // Unlike SendSmsValidCode, nothing is posted back here: both callbacks run on the thread that
  // reports the outcome, so a caller that touches windows has to switch threads itself.
  // `onSuccess` goes through unwrapped and may be empty, since DeliverDone checks it.
  g_orvo_login_->ForceChangePassword(account, new_passwd, old_passwd, onSuccess,
                                     login_internal::LogThenFail("ForceChangePassword Failed.", onFailure));
}

// static
void LoginService::SetAccountPassword(const std::string& account, const std::string& newPassword,
                                      const std::string& smsValidCode, const SuccessCallback& onSuccess,
                                      const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::SetAccountPassword, account, newPassword, smsValidCode,
                            onSuccess, onFailure))
    return;
  // The three texts are widened only to fit OrvoLogin's signature, which turns them back into
  // UTF-8 before the request goes out. The callbacks run on the reporting thread, as in
  // ForceChangePassword.
  g_orvo_login_->SetAccountPassword(base::UTF8ToWide(account), base::UTF8ToWide(newPassword),
                                    base::UTF8ToWide(smsValidCode), onSuccess,
                                    login_internal::LogThenFail("SetAccountPassword Failed.", onFailure));
}

// static
void LoginService::ListRetrievePasswordWays(const std::string& account, const std::string& name,
                                            const TextListCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::ListRetrievePasswordWays, account, name, onSuccess,
                            onFailure))
    return;
  g_orvo_login_->ListRetrievePasswordWays(
      account, base::UTF8ToWide(name),
      [onSuccess](const std::vector<std::wstring>& ways) {
        // The callback takes a non-const reference, so it gets a local list that dies when this
        // lambda returns; a receiver that needs it later must copy or move it out. An accepted
        // reply without a list still counts as success and yields an empty one.
        std::vector<std::string> names;
        for (const std::wstring& way : ways)
          names.push_back(base::WideToUTF8(way));
        onSuccess(names);
      },
      login_internal::LogThenFail("ListRetrievePasswordWays Failed.", onFailure));
}

// static
void LoginService::GetAccountAdmins(const std::string& account, const std::string& name,
                                    const AdminsCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::GetAccountAdmins, account, name, onSuccess, onFailure))
    return;
  g_orvo_login_->GetAccountAdmins(
      account, base::UTF8ToWide(name),
      [onSuccess](const std::vector<stAdminContent>& admins) {
        // Each inner list has exactly two entries, the name at index 0 and the organisation at
        // index 1. A missing member arrives as empty text, so an entry with only the name "A"
        // becomes {"A", ""} and the indices still hold.
        std::vector<std::vector<std::string>> pairs;
        for (const stAdminContent& admin : admins)
          pairs.push_back({base::WideToUTF8(admin.name), base::WideToUTF8(admin.org)});
        onSuccess(pairs);
      },
      login_internal::LogThenFail("GetAccountAdmins Failed.", onFailure));
}

// static
void LoginService::GetAccountSensitiveData(const std::string& account, const std::string& name,
                                           const AccountDataCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::GetAccountSensitiveData, account, name, onSuccess,
                            onFailure))
    return;
  // The record goes on as OrvoLogin filled it, with area code and mobile number still wide, unlike
  // the two list requests above. `onSuccess` may be empty here, because DeliverRecord checks it.
  g_orvo_login_->GetAccountSensitiveData(account, base::UTF8ToWide(name), onSuccess,
                                         login_internal::LogThenFail("GetAccountSensitiveData Failed.", onFailure));
}

}  // namespace biz
