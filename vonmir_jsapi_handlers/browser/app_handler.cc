#include "vonmir_jsapi_handlers/browser/app_handler.h"

#include "base/logging.h"
#include "biz/im/im_service.h"

namespace client_zell {
namespace jsapi_handler {

const std::string AppHandler::cef_declare_sdk_name_ = "app";
bool AppHandler::registed_jsapi_sdk_item_description = false;

namespace {
// The IM service holds the chat-view flag; it exists from load so the first question finds it.
biz::IMService& g_im_service_at_load = biz::IMService::Instance();
}  // namespace

const AppHandler::Table& AppHandler::Apis() {
  typedef AppHandler F;
  static const Table apis = {
      {"getenv", Described::kSync, kNoProperty, &F::OnGetenv},
      {"getBrowserId", Described::kSync, kNoProperty, &F::OnGetBrowserId},
      {"getVersion", Described::kSync, kNoProperty, &F::OnGetVersion},
      {"getLanguage", Described::kAsync, "language", &F::OnGetLanguage},
      {"getFontSize", Described::kAsync, "fontSize", &F::OnGetFontSize},
      {"openPath", Described::kAsync, kEmptyProperty, &F::OnOpenPath},
      {"getFilePathByUrl", Described::kAsync, kEmptyProperty, &F::OnGetFilePathByUrl},
      {"getWebAppVisibilityState", Described::kAsync, kEmptyProperty, &F::OnGetWebAppVisibilityState},
      {"hasMicroApp", Described::kAsync, kEmptyProperty, &F::OnHasMicroApp},
  };
  return apis;
}

bool AppHandler::OnGetWebAppVisibilityState(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // An integer, not a boolean: the pages compare it with 1.
  CefRefPtr<CefListValue> answer = CefListValue::Create();
  answer->SetNull(0);
  answer->SetInt(1, biz::IMService::Instance().IsChatViewActived() ? 1 : 0);
  callback->Success(answer);
  return true;
}

bool AppHandler::OnHasMicroApp(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                               CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments || arguments->GetSize() == 0)
    return true;
  LOG(WARNING) << "OnHasMicroApp "
               << "[jsapi][warning] hasMicroApp, need todo";
  CallbackSucessResult(callback, false);
  return true;
}

VONMIR_JSAPI_REFUSED(AppHandler, OnGetenv)
VONMIR_JSAPI_REFUSED(AppHandler, OnGetBrowserId)
VONMIR_JSAPI_REFUSED(AppHandler, OnGetVersion)
VONMIR_JSAPI_REFUSED(AppHandler, OnGetLanguage)
VONMIR_JSAPI_REFUSED(AppHandler, OnGetFontSize)
VONMIR_JSAPI_REFUSED(AppHandler, OnOpenPath)
VONMIR_JSAPI_REFUSED(AppHandler, OnGetFilePathByUrl)

}  // namespace jsapi_handler
}  // namespace client_zell
