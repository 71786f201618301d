/*
 * Each page action is checked on the UI thread and handed to biz::LoginService, whose callbacks
 * come back as properties through PostToUi. The callbacks hold the view-model only weakly, so a
 * running request does not keep the screen alive. Failures go through PostError, which lets
 * ErrorRecord choose the text on the UI thread; the one exception is a login that needs a second
 * factor, which goes on to account_vm::RequestSecondFactorInfo. A true return says that a request
 * was started, not that it succeeded.
 */
#include "vonmir_mvvm/ui_vm/login_view_mode.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "biz/biz_others/i18n_manager.h"
#include "biz/login/last_user.h"
#include "biz/login/login_service.h"
#include "biz/yq/yq_interface.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/account_view_model_support.h"

namespace client_zell {

bool LoginViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case login_view_mode::kActionGetLastUser:
      return getLastUser(args);
    case login_view_mode::kActionAutoLogin:
      return setAutoLogin(args);
    case login_view_mode::kActionLogin:
      return login(args);
    default:
      return false;
  }
}

bool LoginViewModel::getLastUser(VariantPtr) {
  const std::weak_ptr<LoginViewModel> weak = WeakSelf(this);
  biz::LoginService::GetHistoryUser(
      [weak](const std::shared_ptr<biz::LastUser>& user) {
        // The task captures the shared pointer itself, so the user record lives until the UI
        // thread has read it.
        PostToUi<LoginViewModel>(weak, [user](LoginViewModel& model) {
          auto info = std::make_shared<Variant>(Variant::Map());
          (*info)["login_type"] = Variant(static_cast<int64_t>(user->login_type()));
          (*info)["account"] = Variant(user->account());
          (*info)["mobile_number"] = Variant(user->mobile_number());
          (*info)["auto_login"] = Variant(user->auto_login());
          model.setProperty("last_login_info", info, true);
        });
      },
      // The login service finishes an automatic login like any other: nothing to show.
      [] {}, [weak](const biz::ErrorResult& error) { PostError(weak, error); });
  return true;
}

bool LoginViewModel::setAutoLogin(VariantPtr) {
  return false;
}

bool LoginViewModel::login(VariantPtr args) {
  std::string account;
  std::string password;
  bool auto_login = false;
  // All three values are read before the click is reported, so a refused request leaves no click
  // record either.
  if (!page_args::ReadText(args, "account", &account) || !page_args::ReadText(args, "password", &password) ||
      !page_args::ReadBool(args, "auto_login", &auto_login)) {
    return false;
  }
  const std::weak_ptr<LoginViewModel> weak = WeakSelf(this);
  biz::YqInterface::Instance().commitPageButtonClicked(LoginClickName(account), "", {});
  // The password screen signs in by account text alone.
  biz::LoginService::LoginRequest(account, "", "", password, auto_login, biz::LoginService::SuccessCallback(),
                                  [weak](const biz::ErrorResult& error) {
                                    // The service reports a needed second factor as a failure, so
                                    // this reason has to be picked out before the general error
                                    // path; otherwise the user would see an error instead of the
                                    // next login step.
                                    if (account_vm::ReasonText(error) == biz::kLoginNeedSmsVerify)
                                      account_vm::RequestSecondFactorInfo(weak);
                                    else
                                      PostError(weak, error);
                                  });
  return true;
}

void LoginViewModel::parseError(const biz::ErrorResult& error) {
  PostError(WeakSelf(this), error);
}

void LoginViewModel::PostError(const std::weak_ptr<LoginViewModel>& weak, const biz::ErrorResult& error) {
  // The reference belongs to the caller and may be gone when the UI task runs, so the task carries
  // its own copy.
  const biz::ErrorResult copy = error;
  PostToUi<LoginViewModel>(weak,
                           [copy](LoginViewModel& model) { model.setProperty("error", ErrorRecord(copy), true); });
}

VariantPtr LoginViewModel::ErrorRecord(const biz::ErrorResult& error) {
  VariantPtr record = account_vm::FailureRecord(error, true);
  biz::I18NManager& texts = biz::I18NManager::Instance();
  const std::string network = texts.GetLocalizedString("pc_loginview_network_exception");
  // A reason that is present stays as FailureRecord left it, apart from the unfilled case. Without
  // one, the unsigned subtraction tests for codes 5 to 7 in one comparison: 7 gives 2 and passes,
  // while 4 wraps round to 4294967295 and fails.
  if (!error.reason().empty()) {
    // A result nobody filled in: the failure happened before any server answered.
    if (error.reasonA() == "-1" && error.inter_code() == -1)
      (*record)["reason"] = Variant(network);
  } else if (static_cast<uint32_t>(error.inter_code()) - 5u <= 2u) {
    // libcurl could not resolve the proxy or the host, or could not connect.
    (*record)["reason"] = Variant(network);
  } else {
    (*record)["reason"] =
        Variant(texts.GetLocalizedString("pc_loginview_login") + texts.GetLocalizedString("pc_error_failed"));
  }
  return record;
}

const char* LoginViewModel::LoginClickName(const std::string& account) {
  const char* first = account.data();
  const char* last = first + account.size();
  // from_chars takes a minus sign but no plus sign; one plus before a digit is allowed.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
    ++first;
  int64_t number = 0;
  const auto parsed = std::from_chars(first, last, number);
  // The number must fill the whole text. "+86" loses its plus and counts as whole; "12ab" stops at
  // the "a", a lone "+" does not parse, and 9223372036854775808 is out of range, so these three
  // report the phone click.
  const bool whole = first != last && parsed.ec == std::errc() && parsed.ptr == last;
  return whole ? "Button_clk_login" : "Button_clk_phone_login";
}

}  // namespace client_zell
