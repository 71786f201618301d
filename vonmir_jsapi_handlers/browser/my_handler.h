// The `my` family: the signed-in user's open id, two region questions and the device-management watermark.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_MY_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_MY_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class MyHandler : public HandlerFamily<MyHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "my"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // No argument: [null, the open id as decimal text]; text because pages lose 64-bit numbers.
  ApiMember OnGetMyOpenId;
  // [null, true].
  ApiMember OnGetUserIsFromChina;
  ApiMember OnGetUserIsRegFromChina;
  // [null, the watermark dictionary], or [null, {"code": 2, "message": "guard not active"}] before the
  // device-management server delivered one.
  ApiMember OnGetWaterMarkConfig;
  // Taken, never answered.
  ApiMember OnGetProfileExtension;
  ApiMember OnSetLocale;

  // Refused.
  ApiMember OnGetLocale;
  ApiMember OnGetOrgLogoByOrgId;
  ApiMember OnGetOrgNameByOrgId;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_MY_HANDLER_H_
