// The `pznet` family: a page sends a gateway API call through the directory controller (signed, with the
// user's token, only to paths of the gateway host) and gets the reply broken down; and saves a file, named by
// media id or http(s) URL, where the user picks in the hosting view's save dialog.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_NET_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_NET_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PzNetHandler : public HandlerFamily<PzNetHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pznet"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (path, '{json parameters}'[, {array_string}]): [null, {"errorCode", "errorMessage", "result"}] broken down
  // from the reply, or [{code, message}] when the request failed or the path was refused unsent. Fewer than
  // two arguments: 306.
  ApiMember OnStartRequest;
  // (media id or URL, file name): [null, {"errorCode": "0", "errorMessage": "", "path"}], or -1
  // "download file failed" (also for a scheme other than http and https, with no dialog); -1 "Cancel" when
  // the page has no host or the user cancelled. Another argument count: 306.
  ApiMember OnDownloadfile;

  // The last component of a proposed file name: pages name files, never the folder they land in.
  static std::string LastPathComponent(const std::string& name);
};

// The registry's name for the family.
using PznetHandler = PzNetHandler;

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_NET_HANDLER_H_
