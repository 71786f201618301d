/*
 * Turns the actions of the forgotten-password page into requests to the login service and the
 * answers into properties of the view-model. actionImpl hands each code to one method, which first
 * reads the texts it needs and starts nothing when one cannot be read. The service's callbacks
 * hold a weak reference and go through PostToUi, so a closed screen is not kept alive by a pending
 * request and properties are set on the UI thread. Failures take the handler built by
 * account_vm::ErrorWithRequest, which gets the request's own arguments. A true result says that
 * the request was started, not that it succeeded.
 */
#include "vonmir_mvvm/ui_vm/find_password_view_model.h"

#include <string>
#include <vector>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/login/login_service.h"
#include "biz/yq/yq_interface.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/account_view_model_support.h"

namespace client_zell {

using Weak = std::weak_ptr<FindPasswordViewModel>;

namespace {

// Reads the account first and stops there if that fails, so on false the name may not have been
// read and callers use neither text.
bool ReadAccountAndName(const VariantPtr& args, std::string* account, std::string* name) {
  return page_args::ReadText(args, "account", account) && page_args::ReadText(args, "name", name);
}

}  // namespace

FindPasswordViewModel::~FindPasswordViewModel() = default;

// False has two meanings here: the code is unknown, or the chosen method refused the arguments.
// The code named for updating the manager info changes nothing on the server side of this class;
// it ends in getManagerInfo, a plain query.
bool FindPasswordViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case find_password_view_mode::kActionCheckUserInfo:
      return checkUserInfo(args);
    case find_password_view_mode::kActionGetAccountData:
      return getAccountData(args);
    case find_password_view_mode::kActionSelectFindMode:
      return selectFindMode(args);
    case find_password_view_mode::kActionResetPassword:
      return resetPassword(args);
    case find_password_view_mode::kActionUpdateManagerInfo:
      return getManagerInfo(args);
    default:
      return false;
  }
}

// Reduces the account's retrieval ways to two flags. A list of "admin" and one other way sets
// both, "admin" alone sets use_manager, and an empty list leaves both false.
bool FindPasswordViewModel::checkUserInfo(VariantPtr args) {
  std::string account;
  std::string name;
  if (!ReadAccountAndName(args, &account, &name))
    return false;
  const Weak weak = WeakSelf(this);
  biz::LoginService::ListRetrievePasswordWays(
      account, name,
      [weak](std::vector<std::string>& ways) {
        // The callback gets the list by reference and the UI task may run after it has returned,
        // so the task carries its own copy.
        const std::vector<std::string> copy = ways;
        PostToUi<FindPasswordViewModel>(weak, [copy](FindPasswordViewModel& model) {
          bool use_mobile = false;
          bool use_manager = false;
          // Every way but the administrator's reaches the account's own mobile.
          for (const std::string& way : copy) {
            if (way == "admin")
              use_manager = true;
            else
              use_mobile = true;
          }
          auto done = std::make_shared<Variant>(Variant::Map());
          (*done)["use_mobile"] = Variant(use_mobile);
          (*done)["use_manager"] = Variant(use_manager);
          model.setProperty("check_info_done", done, true);
        });
      },
      account_vm::ErrorWithRequest(weak, "ListRetrievePasswordWays failed.", args));
  return true;
}

// The click is reported once both texts are read but before the request goes out, so it counts
// whatever the service answers.
bool FindPasswordViewModel::getAccountData(VariantPtr args) {
  std::string account;
  std::string name;
  if (!ReadAccountAndName(args, &account, &name))
    return false;
  biz::YqInterface::Instance().commitPageButtonClicked("Button_clk_phone_lost", "", {});
  const Weak weak = WeakSelf(this);
  biz::LoginService::GetAccountSensitiveData(
      account, name,
      [weak](const biz::stAccountData& data) {
        // Converted inside the callback while data is still valid; the UI task then carries UTF-8
        // strings of its own, the form in which Variant takes them.
        const std::string area_code = base::WideToUTF8(data.areaCode);
        const std::string mobile = base::WideToUTF8(data.mobile);
        PostToUi<FindPasswordViewModel>(weak, [area_code, mobile](FindPasswordViewModel& model) {
          auto done = std::make_shared<Variant>(Variant::Map());
          (*done)["area_code"] = Variant(area_code);
          (*done)["mobile"] = Variant(mobile);
          model.setProperty("get_account_data_done", done, true);
        });
      },
      account_vm::ErrorWithRequest(weak, "GetAccountSensitiveData failed.", args));
  return true;
}

bool FindPasswordViewModel::selectFindMode(VariantPtr args) {
  if (!args || !args->isString())
    return false;
  // No service is asked. The task shares ownership of args, so the value lives until the property
  // is set, after this action has returned.
  PostToUi<FindPasswordViewModel>(WeakSelf(this), [args](FindPasswordViewModel& model) {
    // The exact text "mobile" picks the phone button's report; every other string, an empty one
    // included, is reported as the administrator's. The property gets the text unchanged either
    // way.
    const bool mobile = args->asConstString() == "mobile";
    biz::YqInterface::Instance().commitPageButtonClicked(mobile ? "Button_clk_phone_lost" : "Button_clk_admin_lost", "",
                                                         {});
    model.setProperty("mode", args, true);
  });
  return true;
}

bool FindPasswordViewModel::getManagerInfo(VariantPtr args) {
  std::string account;
  std::string name;
  if (!ReadAccountAndName(args, &account, &name))
    return false;
  const Weak weak = WeakSelf(this);
  biz::LoginService::GetAccountAdmins(
      account, name,
      [weak](const std::vector<std::vector<std::string>>& admins) {
        // Built before the callback returns, because admins is a reference; the UI task needs just
        // the shared record.
        VariantPtr info = ManagerInfo(admins);
        PostToUi<FindPasswordViewModel>(
            weak, [info](FindPasswordViewModel& model) { model.setProperty("manager_info", info, true); });
      },
      account_vm::ErrorWithRequest(weak, "GetAccountAdmins failed.", args));
  return true;
}

// Each row holds the name at index 0 and the organisation at index 1. {{"A", "B"}, {"C", "D"}}
// gives manager "A" and org "B"; {{"A"}} gives org ""; an empty list gives two empty texts.
VariantPtr FindPasswordViewModel::ManagerInfo(const std::vector<std::vector<std::string>>& admins) {
  std::string manager;
  std::string org;
  if (!admins.empty()) {
    // Each column is checked by itself, so a short or empty row is not read past its end.
    if (admins[0].size() > 0)
      manager = admins[0][0];
    if (admins[0].size() > 1)
      org = admins[0][1];
  }
  auto info = std::make_shared<Variant>(Variant::Map());
  (*info)["manager"] = Variant(manager);
  (*info)["org"] = Variant(org);
  return info;
}

bool FindPasswordViewModel::resetPassword(VariantPtr args) {
  std::string account;
  std::string old_password;
  std::string new_password;
  if (!page_args::ReadText(args, "account", &account) || !page_args::ReadText(args, "old_password", &old_password) ||
      !page_args::ReadText(args, "new_password", &new_password)) {
    return false;
  }
  const Weak weak = WeakSelf(this);
  // The call passes the new password ahead of the old one. Both are plain strings, so the compiler
  // would not notice a swap.
  biz::LoginService::ForceChangePassword(
      account, new_password, old_password,
      [weak] {
        PostToUi<FindPasswordViewModel>(weak, [](FindPasswordViewModel& model) {
          // The outcome under "error" is set ahead of "reset_password_done" in the same task, so
          // no other UI task comes between the two.
          model.setProperty("error", account_vm::SuccessRecord(), true);
          model.setProperty("reset_password_done", nullptr, true);
        });
      },
      account_vm::ErrorWithRequest(weak, "ForceChangePassword failed.", args));
  return true;
}

}  // namespace client_zell
