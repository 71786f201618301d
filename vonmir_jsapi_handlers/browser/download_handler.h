// The `download` family: a page hands the download of a message's file to the view that hosts it, which asks
// where to save it and fetches it; the page hears nothing back. Editing is answered with fixed answers.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_DOWNLOAD_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_DOWNLOAD_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class DownloadHandler : public HandlerFamily<DownloadHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "download"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (url, option): the host event "download_file" with the file's 11 fields; never answered. Under two
  // arguments it is refused.
  ApiMember OnCreateTask;
  // Refused.
  ApiMember OnCancelTask;
  // (anything): [null, false]; refused without an argument.
  ApiMember OnCanEdit;
  // [null].
  ApiMember OnEditFile;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_DOWNLOAD_HANDLER_H_
