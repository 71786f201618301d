/*
 * Drives sign-in and sign-out across the login server, the token store, the encryption service and
 * the IM engine. A password login stores its result first, then starts the IM login from the ids
 * and token in the store; the main window is asked for only when the IM connection reports itself
 * authenticated. Sign-out goes the other way: the IM engine first, then the store, whose logout
 * handler leads back here to show the login window. Work on the store is posted to the
 * file-background thread, window notices to the UI thread.
 */
#include "biz/login/login_service.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/application/application.h"
#include "biz/application/device_info.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_authorization.h"
#include "biz/im/im_login_hooks.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_service_internal.h"
#include "biz/login/orvo_login.h"
#include "biz/yq/yq_interface.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/thread_post.h"

namespace biz {

const char kLoginNeedSmsVerify[] = "Login_need_sms_verify";

// Held only while LoginRequest posts or starts a login; it is not held when the server's reply is
// handled.
std::mutex login_mutex_;

std::shared_ptr<OrvoLogin> LoginService::g_orvo_login_ = std::make_shared<OrvoLogin>();

namespace login_internal {

void LogFailure(const char* text, const ErrorResult& error) {
  LOG(ERROR) << text << error.debugString();
}

// The returned callback keeps the pointer `text`, not a copy, so pass a string literal.
// `onFailure` may be empty and runs on the thread that reports the error.
FailureCallback LogThenFail(const char* text, FailureCallback onFailure) {
  return [text, onFailure](const ErrorResult& error) {
    LogFailure(text, error);
    if (onFailure)
      onFailure(error);
  };
}

FailureCallback LogThenFailOnFileThread(const char* text, FailureCallback onFailure) {
  return [text, onFailure](const ErrorResult& error) {
    LogFailure(text, error);
    // The error is copied into the task because the reference may be gone by the time the task
    // runs.
    CefPostTask(TID_FILE_BACKGROUND, [onFailure, error] {
      if (onFailure)
        onFailure(error);
    });
  };
}

// Callers recognise the owed SMS step by this reason text, as the error reaches them through the
// ordinary failure callback.
ErrorResult NeedSmsVerifyResult() {
  ErrorResult result;
  result.setReason(std::string(kLoginNeedSmsVerify));
  return result;
}

void SaveLastUser(int32_t login_type, const std::string& text) {
  // Saving builds a new last user, so an empty text would replace the saved one with a record that
  // has no name to sign in by.
  if (text.empty()) {
    LOG(WARNING) << "[BIZ_LOGIN]"
                 << "SaveLastUserData skipped: no account text for login type " << login_type;
    return;
  }
  KPWAuthManager::Instance().SaveLastUserData(login_type, text);
}

}  // namespace login_internal

using login_internal::LogFailure;

namespace {

// The text the engine and the encryption service know a user by.
std::string Decimal(int64_t value) {
  return base::NumberToString(static_cast<long long>(value));
}

// `text` as a counted string for the encryption service; the text must outlive the call.
crypto_string CountedString(std::string& text) {
  crypto_string counted;
  // Points into `text` without copying, which is why the parameter is a non-const reference. "42"
  // gives a pointer to '4' and length 2; an empty text gives null and 0.
  counted.p_str = text.empty() ? nullptr : &text[0];
  counted.p_len = text.size();
  return counted;
}

}  // namespace

LoginService::LoginService() = default;

LoginService::~LoginService() = default;

// static
void LoginService::InstallHooks() {
  // StartLoginIM calls this at every sign-in. The hooks capture nothing of a particular user, so
  // installing them again changes nothing in what they do.
  KPWAuthManager& store = KPWAuthManager::Instance();
  store.SetRefresher([](const std::string& refresh_token) { LoginService::NotifyRefreshOrvoToken(refresh_token); });
  store.SetLogoutHandler([] { LoginService::Instance().OnLogout(); });
  // The signed-in user's own profile and plain mobile number come from the directory.
  store.SetProfileSource(
      [](KPWAuthManager::ProfileCallback onProfile, KPWAuthManager::FailureCallback onFailure) {
        CKPWContactController::Instance().GetCurrentUserProfile(std::move(onProfile), onFailure);
      },
      [](const std::string& employee_code, const std::string& tenant_id,
         KPWAuthManager::PropertiesCallback onProperties, KPWAuthManager::FailureCallback onFailure) {
        CKPWContactController::Instance().GetPropertyValuesPlainText(employee_code, tenant_id, std::move(onProperties),
                                                                     onFailure);
      });

  ImLoginHooks hooks;
  hooks.on_im_will_login = [](const std::string& uid) { Application::Instance().OnIMWillLogin(uid); };
  hooks.on_im_login_success = [] { Application::Instance().OnIMLoginSuccess(); };
  hooks.on_connection_status_changed = [](ostrel::yorb::OVXConnectionStatus status) {
    LoginService::Instance().OnConnectionStatusChanged(status);
  };
  hooks.on_kickout = [](const std::string& message) { LoginService::Instance().OnKickout(message); };
  hooks.exchange_im_token = [](const std::string& login_token,
                               const std::function<void(const ostrel::yorb::OVXAuthToken&)>& on_tokens,
                               const std::function<void(int32_t, const std::string&)>& on_failure) {
    // The exchange may answer after this hook has returned, so both callbacks are captured as
    // copies. The token pair is repacked into the engine's type, and the wide failure reason
    // becomes UTF-8.
    LoginService::GetVonmirToken(
        login_token,
        [on_tokens](stRefreshTokenResult& result) {
          on_tokens(ostrel::yorb::OVXAuthToken{result.accessToken, result.refreshToken});
        },
        [on_failure](const ErrorResult& error) { on_failure(error.code(), base::WideToUTF8(error.reason())); });
  };
  SetImLoginHooks(hooks);
}

// static
void LoginService::LoginRequest(const std::string& account, const std::string& area_code, const std::string& phone,
                                const std::string& password, bool auto_login, const SuccessCallback& onSuccess,
                                const FailureCallback& onFailure) {
  std::lock_guard<std::mutex> lock(login_mutex_);
  // On any other thread the call posts itself with the same arguments and returns; the part below
  // runs only on the file-background thread.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::LoginRequest, account, area_code, phone, password,
                            auto_login, onSuccess, onFailure))
    return;
  // Must come before the request: it drops the previous pairs and marks both types pending, so
  // token tasks wait for this login's result.
  KPWAuthManager::Instance().OnLogin(auto_login);
  auto onResult = [onFailure, onSuccess, account, phone](const stLoginResult& result) {
    CefPostTask(TID_FILE_BACKGROUND, [result, onFailure, onSuccess, account, phone] {
      KPWAuthManager& store = KPWAuthManager::Instance();
      // The result has to be stored before the next check, because NeedSmsVerify() reads the
      // second-factor state that this call records.
      store.OnLoginWithPasswordResult(result);
      if (store.NeedSmsVerify()) {
        if (onFailure)
          onFailure(login_internal::NeedSmsVerifyResult());
      } else {
        OrvoLoginResponseSucced(onSuccess, onFailure);
      }
      // The account name wins when both texts are given: "li" with a phone number saves type 0 and
      // "li". With an empty account it is type 1 and the phone number; if both are empty,
      // SaveLastUser logs and skips.
      if (!account.empty())
        login_internal::SaveLastUser(0, account);
      else
        login_internal::SaveLastUser(1, phone);
    });
  };
  auto onError = [onFailure](const ErrorResult& error) {
    // The caller's callback runs first, on the thread the error arrived on; the store is told
    // afterwards in a task of its own.
    LogFailure("LoginRequest Failed.", error);
    if (onFailure)
      onFailure(error);
    CefPostTask(TID_FILE_BACKGROUND, [error] { LoginService::OrvoLoginResponseFailed(error); });
  };
  g_orvo_login_->Login(account, area_code, phone, password, onResult, onError);
}

// static
void LoginService::OrvoLoginResponseSucced(const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  // The login result must already be in the store, since the IM login takes the user id, tenant id
  // and token from there.
  StartLoginIM(onSuccess, onFailure);
}

// static
void LoginService::OrvoLoginResponseFailed(const ErrorResult& error) {
  LOG(ERROR) << "[BIZ_LOGIN]"
             << "OrvoLoginResponseFailed(), err_code:" << error.debugString();
  KPWAuthManager::Instance().OnLoginFailed();
}

// static
void LoginService::StartLoginIM(const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  // Comes first because the profile fetch on the next lines goes through the source installed
  // here, and the IM login reports back through the IM hooks.
  InstallHooks();
  KPWAuthManager& store = KPWAuthManager::Instance();
  store.GetCurrentUserProfile();

  // Named locals rather than temporaries: the counted strings below point into them until
  // activate_crypto returns. The success callback takes copies, so it reports the user of this
  // sign-in even if the store has changed by then.
  std::string uid = Decimal(store.GetUid());
  std::string tid = Decimal(store.GetTenantId());
  const std::string nick = base::WideToUTF8(store.GetUserName());
  std::string ksid = CDeviceInfor::GetDeviceHardID();
  std::string token = store.GetToken(kTokenTypeOrvo);

  // The IM login goes on whatever the encryption service answers: messages wait for its keys, not the login.
  service_activate_param param;
  param.tid = CountedString(tid);
  param.uid = CountedString(uid);
  param.ksid = CountedString(ksid);
  param.token = CountedString(token);
  param.new_protocal = true;
  activate_crypto(&param);

  auto ok = [onSuccess, tid, nick, uid] {
    CefPostTask(TID_FILE_BACKGROUND, [onSuccess, tid, nick, uid] {
      if (onSuccess)
        onSuccess();
      YqInterface& usage = YqInterface::Instance();
      usage.set_tenant_id(tid);
      usage.set_user_info(nick, uid);
      usage.commitAppLanuchDetect();
    });
  };
  // Unlike success, a failure is passed on directly, on whichever thread the IM side reports it.
  auto fail = [onFailure](const ErrorResult& error) {
    if (onFailure)
      onFailure(error);
  };
  ImAuthorization::Instance().StartLoginIM(uid, ok, fail);
}

void LoginService::OnConnectionStatusChanged(ostrel::yorb::OVXConnectionStatus status) {
  CEF_REQUIRE_FILE_BACKGROUND_THREAD();
  // Only the authenticated state has an effect; the others are just logged.
  if (status == ostrel::yorb::CS_AUTHED)
    OnLoginFinish();
  LOG(INFO) << "connection status changed: " << static_cast<int>(status);
}

// Opens the main window once per sign-in. The first authentication finds the flag false, sets it
// and notifies; later ones find it true and stop, until OnLogout() resets it.
void LoginService::OnLoginFinish() {
  // A reconnection authenticates again within the same sign-in: the main window is already open.
  if (is_logined_.exchange(true)) {
    LOG(INFO) << "[BIZ_LOGIN]"
              << "im connection authenticated again";
    return;
  }
  CefPostTask(TID_UI, [] {
    LoginService::Instance().NotifyObservers([](LoginServiceObserver& observer) { observer.OnShowMainView(); });
  });
}

// static
void LoginService::Logout(const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::Logout, onSuccess, onFailure))
    return;
  auto ok = [onSuccess] {
    CefPostTask(TID_FILE_BACKGROUND, [onSuccess] {
      // The tokens are forgotten only after the IM engine has logged out. If that fails, the store
      // is left untouched and the user stays signed in there.
      KPWAuthManager::Instance().OnLogout();
      if (onSuccess)
        onSuccess();
    });
  };
  ImAuthorization::Instance().LogoutIM(ok, login_internal::LogThenFailOnFileThread("Logout Failed.", onFailure));
}

// Reached through the logout handler that InstallHooks() gives the store. Clearing the flag lets
// the next sign-in open the main window again.
void LoginService::OnLogout() {
  is_logined_ = false;
  // A next user signing in to this process must find nothing of this one's.
  Application::Instance().OnSignOut();
  CefPostTask(TID_UI, [] {
    LoginService::Instance().NotifyObservers([](LoginServiceObserver& observer) { observer.OnShowLoginView(); });
  });
}

void LoginService::AddObserver(const std::weak_ptr<LoginServiceObserver>& observer) {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  // Only a weak reference is kept, so registering does not keep a window alive. Duplicates are not
  // filtered: an observer added twice is notified twice.
  observers_.push_back(observer);
}

// Also sweeps out entries whose observer is gone. An observer calling this from its own destructor
// has already expired and is dropped that way.
void LoginService::RemoveObserver(const LoginServiceObserver* observer) {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                  [observer](const std::weak_ptr<LoginServiceObserver>& entry) {
                                    std::shared_ptr<LoginServiceObserver> live = entry.lock();
                                    return !live || live.get() == observer;
                                  }),
                   observers_.end());
}

void LoginService::NotifyObservers(const std::function<void(LoginServiceObserver&)>& notify) {
  // Strong references are collected under the lock and called after it is released. Observers
  // therefore stay alive during the round and may add or remove observers from the callback
  // without deadlock; one removed meanwhile can still get this notice.
  std::vector<std::shared_ptr<LoginServiceObserver>> live;
  {
    std::lock_guard<std::mutex> lock(observers_mutex_);
    for (const auto& entry : observers_)
      if (std::shared_ptr<LoginServiceObserver> observer = entry.lock())
        live.push_back(std::move(observer));
  }
  if (live.empty())
    LOG(WARNING) << "[BIZ_LOGIN]"
                 << "no window to show: nobody observes the login service";
  for (const auto& observer : live)
    notify(*observer);
}

void LoginService::ResetForTesting() {
  is_logined_ = false;
  std::lock_guard<std::mutex> lock(observers_mutex_);
  observers_.clear();
}

}  // namespace biz
