// The `externalContact` family: described for the pages; the client has no external contacts, so every call
// is refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_EXTERNAL_CONTACT_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_EXTERNAL_CONTACT_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class ExternalContactHandler : public HandlerFamily<ExternalContactHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "externalContact"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Refused.
  ApiMember OnListContacts;
  ApiMember OnListVisibleScopes;
  ApiMember OnGetLabelGroupModels;
  ApiMember OnListExtContactFields;
  ApiMember OnAddContacts;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_EXTERNAL_CONTACT_HANDLER_H_
