// The custom scheme of the packed pages and the nine handler factories that answer the app scheme and the
// local virtual hosts with one local file each, from disk (a picture only as pages may be given it) or from the
// packed web content.
#ifndef CEFCLIENT_CEF_CUSTOM_CLIENT_SCHEME_HANDLER_H_
#define CEFCLIENT_CEF_CUSTOM_CLIENT_SCHEME_HANDLER_H_

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "cefclient/cef_custom/cef_zip_archive2.h"
#include "include/cef_scheme.h"

namespace cef_custom {

// Every process, when the runtime asks for custom schemes: the app scheme as standard and CORS-enabled.
// `cookieable_schemes` is left as it is.
void RegisterCustomSchemes(CefSchemeRegistrar* registrar, std::vector<CefString>& cookieable_schemes);
// Browser process, UI thread, once after the runtime started: opens the packed web content, then registers
// the nine factories.
void RegisterSchemeHandlers();

std::string GetUrlWithoutQueryOrFragment(const std::string& url);
// The runtime's type for the URL's last extension; "text/html" when there is none or it is unknown.
std::string GetMimeType(const std::string& url);

// Copies of the application context's folders at the moment of the call.
base::FilePath GetResourceDir();
base::FilePath GetUserFilesDir();
base::FilePath GetTmpFilesDir();
base::FilePath GetCurrentUserFilesDir();
base::FilePath GetUserAudioPath();
base::FilePath GetGifEmotionPath();
base::FilePath GetAvatarPath();

class ClientSchemeHandlerFactory : public CefSchemeHandlerFactory {
 public:
  explicit ClientSchemeHandlerFactory(const std::string& base_url);

  // Replaces the process's archive with the one beside the client library.
  static void InitZipArchive();

  // IO thread, possibly several requests at once. No handler for anything it cannot serve.
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& scheme_name, CefRefPtr<CefRequest> request) override;

 private:
  static CefRefPtr<CefZipArchive2> zip_archive_;
  const std::string base_url_;

  IMPLEMENT_REFCOUNTING(ClientSchemeHandlerFactory);
};

}  // namespace cef_custom

#endif  // CEFCLIENT_CEF_CUSTOM_CLIENT_SCHEME_HANDLER_H_
