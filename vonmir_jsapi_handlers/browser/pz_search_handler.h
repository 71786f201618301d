// The `pzSearch` family: directory pages search the people and the organisations of the signed-in user's
// tenant through the directory controller. The page's JSON parameters go out as they are, with the user's
// "tenantId" added when the page gave none; the gateway's reply body comes back unread.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_SEARCH_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_SEARCH_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PzSearchHandler : public HandlerFamily<PzSearchHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzSearch"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // ('{json parameters}'): [null, reply body], or [{code, message}] when the request failed. Parameters that
  // do not parse: 306. The tenant comes from the token store, read on the file thread.
  ApiMember OnSearchContact;
  // Refused.
  ApiMember OnSearchGroup;
  // As OnSearchContact, with the current user's tenant read on the UI thread.
  ApiMember OnSearchOrganization;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_SEARCH_HANDLER_H_
