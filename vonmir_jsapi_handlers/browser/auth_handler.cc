#include "vonmir_jsapi_handlers/browser/auth_handler.h"

#include "base/logging.h"
#include "utility/url_for_log.h"

namespace client_zell {
namespace jsapi_handler {

const std::string AuthHandler::cef_declare_sdk_name_ = "auth";
bool AuthHandler::registed_jsapi_sdk_item_description = false;

const AuthHandler::Table& AuthHandler::Apis() {
  typedef AuthHandler F;
  static const Table apis = {
      {"getAuthTmpCode", Described::kAsync, kEmptyProperty, &F::OnGetAuthTmpCode},
  };
  return apis;
}

bool AuthHandler::OnGetAuthTmpCode(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                   CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (arguments && arguments->GetSize() == 1) {
    // Tickets and codes travel in the query and the fragment: the log keeps only what comes before them.
    const std::string url = arguments->GetString(0).ToString();
    LOG(INFO) << "web api GetAuthTmpCode arg: url=" << utility::UrlForLog(url);
  }
  return false;
}

}  // namespace jsapi_handler
}  // namespace client_zell
