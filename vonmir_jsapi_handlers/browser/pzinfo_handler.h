// The `pzinfo` family: the edition's pages read their layout and server configuration and configuration-centre
// values, and ask the view that hosts them for a native header, the way back and a sub-tab switch.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZINFO_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZINFO_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PzinfoHandler : public HandlerFamily<PzinfoHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzinfo"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // [null, {"splitWidth": "300", "host": "https://" + media host, "envType"}]; no argument is read.
  ApiMember OnGetConfig;
  // (mediaId, name, notifyId, appKey, msgKey): "show_header" to the host, then [null]; another count: 306.
  ApiMember OnShowHeader;
  // "back_native" to the host; never answered.
  ApiMember OnBackNative;
  // (tab_name, dictionary): "switch_tab" with a copy of the dictionary. [null] for any count; no dictionary
  // sends nothing.
  ApiMember OnSwitchSubTab;
  // (key, scope 0 application, 1 tenant, 2 user): [null, value] when the configuration centre answers; any other
  // count or scope, or a failed lookup, is never answered.
  ApiMember OnGetConfigByKey;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZINFO_HANDLER_H_
