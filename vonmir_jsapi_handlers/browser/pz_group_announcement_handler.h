// The `pzGroupAnnouncement` family: a group's latest announcement, which the client never holds.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_GROUP_ANNOUNCEMENT_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_GROUP_ANNOUNCEMENT_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PzGroupAnnouncementHandler : public HandlerFamily<PzGroupAnnouncementHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzGroupAnnouncement"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // [null, "{}"]: the empty object as a text; no argument is read.
  ApiMember OnLatest;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_GROUP_ANNOUNCEMENT_HANDLER_H_
