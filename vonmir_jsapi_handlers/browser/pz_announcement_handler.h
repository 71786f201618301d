// The `pzAnnouncement` family: described for the edition's pages, served by no announcement service, so both
// calls are refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ANNOUNCEMENT_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ANNOUNCEMENT_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PzAnnouncementHandler : public HandlerFamily<PzAnnouncementHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzAnnouncement"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Refused.
  ApiMember OnList;
  ApiMember OnRead;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ANNOUNCEMENT_HANDLER_H_
