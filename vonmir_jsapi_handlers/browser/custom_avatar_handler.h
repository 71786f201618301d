// The `customAvatar` family: a page has the user choose, crop and upload a new picture for a group. The view
// that hosts the page does the work; the family forwards the group's id and turns the view's report into the
// page's answer.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_CUSTOM_AVATAR_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_CUSTOM_AVATAR_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class CustomAvatarHandler : public HandlerFamily<CustomAvatarHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "customAvatar"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (cid): the host call "group_select_custom_avatar" {"cid"}. Its "result" true answers [{}]; false fails
  // with its "code" and "reason"; anything else, or no host, fails with 50 "user cancel select". Another
  // argument count is taken and never answered.
  ApiMember onSelect;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_CUSTOM_AVATAR_HANDLER_H_
