/*
 * Carries the QR login between the screen and the login service: fetches a code, asks for its
 * state and exchanges it for tokens. Each action checks its arguments, starts a service call and
 * returns; the answer is copied and posted to the UI thread, where it becomes a property of the
 * view-model. The code under way is not stored here, so the screen has to pass it with each check
 * and with the exchange.
 */
#include "vonmir_mvvm/ui_vm/login_qrcode_view_model.h"

#include <string>

#include "base/logging.h"
#include "biz/login/login_service.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/account_view_model_support.h"

namespace client_zell {

// kActionSetAutoLoginStatus has no case and falls to the default, which returns false.
bool LoginQrcodeViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case login_qrcode_view_mode::kActionGetQrcode:
      return getQrcode(args);
    case login_qrcode_view_mode::kActionCheckLoginStatus:
      return checkLoginStatus(args);
    case login_qrcode_view_mode::kActionGetQrLoginAccessToken:
      return getQrLoginAccessToken(args);
    default:
      return false;
  }
}

bool LoginQrcodeViewModel::getQrcode(VariantPtr) {
  const std::weak_ptr<LoginQrcodeViewModel> weak = WeakSelf(this);
  biz::LoginService::GenerateQrcode(
      [weak](biz::GenerateQrcodeResult& result) {
        // The result arrives by reference and the UI task runs later, so the task carries its own
        // copy.
        const biz::GenerateQrcodeResult copy = result;
        PostToUi<LoginQrcodeViewModel>(weak, [copy](LoginQrcodeViewModel& model) {
          auto done = std::make_shared<Variant>(Variant::Map());
          (*done)["login_code"] = Variant(copy.qrloginCode);
          (*done)["login_url"] = Variant(copy.qrloginUrl);
          (*done)["expires_int"] = Variant(static_cast<int64_t>(copy.expiresIn));
          model.setProperty("set_qrcode_done", done, true);
        });
      },
      [](const biz::ErrorResult& error) { LOG(ERROR) << "GenerateQrCode failed. " << error.debugString(); });
  // True says that the request was started; a failure to get a code sets no property.
  return true;
}

bool LoginQrcodeViewModel::checkLoginStatus(VariantPtr args) {
  std::string qrcode;
  // Without a readable "qrcode" no request goes out and the action returns false, the same answer
  // as for an unknown action.
  if (!page_args::ReadText(args, "qrcode", &qrcode))
    return false;
  const std::weak_ptr<LoginQrcodeViewModel> weak = WeakSelf(this);
  biz::LoginService::CheckQrloginStatus(
      qrcode,
      [weak, qrcode](biz::CheckQrloginResult& result) {
        const biz::CheckQrloginResult copy = result;
        PostToUi<LoginQrcodeViewModel>(weak, [copy, qrcode](LoginQrcodeViewModel& model) {
          auto status = std::make_shared<Variant>(Variant::Map());
          // The code polled: the screen may show another by the time the answer comes.
          (*status)["qrcode"] = Variant(qrcode);
          (*status)["status"] = Variant(copy.status);
          (*status)["name"] = Variant(copy.name);
          (*status)["avatar"] = Variant(copy.avatar);
          // The record names its code so that the screen can match it: if A was polled and B is
          // shown by now, the answer still says A.
          model.setProperty("set_login_status", status, true);
        });
      },
      // The screen's next poll tries again.
      [](const biz::ErrorResult& error) { LOG(ERROR) << "CheckQrloginStatus failed. " << error.debugString(); });
  return true;
}

bool LoginQrcodeViewModel::getQrLoginAccessToken(VariantPtr args) {
  std::string qrcode;
  bool auto_login = false;
  // Both arguments are required; a missing "auto_login" is not taken as false but stops the
  // exchange.
  if (!page_args::ReadText(args, "qrcode", &qrcode) || !page_args::ReadBool(args, "auto_login", &auto_login))
    return false;
  const std::weak_ptr<LoginQrcodeViewModel> weak = WeakSelf(this);
  // On success the login service stores the tokens and signs in to IM itself.
  biz::LoginService::GetQrloginAccessToken(
      qrcode, auto_login, biz::LoginService::SuccessCallback(), [weak](const biz::ErrorResult& error) {
        // The success callback is empty, so this view-model sets a property only on failure.
        LOG(INFO) << "GetQrloginAccessToken Error " << error.code() << ", " << account_vm::ReasonText(error);
        const biz::ErrorResult copy = error;
        PostToUi<LoginQrcodeViewModel>(weak, [copy](LoginQrcodeViewModel& model) {
          // The service reports a needed SMS check as an error, yet for the user it is the next
          // step of the login. It is told apart by its reason text and leads to the second factor,
          // without setting "error" here.
          if (account_vm::ReasonText(copy) == biz::kLoginNeedSmsVerify) {
            account_vm::RequestSecondFactorInfo(WeakSelf<ViewModel>(&model));
            return;
          }
          // The extra action is added before the record is published, so the screen gets the
          // failure and the way back to the QR code together.
          VariantPtr record = account_vm::FailureRecord(copy, false);
          (*record)["extra_action"] = Variant("gobackQrLogin");
          model.setProperty("error", record, true);
        });
      });
  return true;
}

}  // namespace client_zell
