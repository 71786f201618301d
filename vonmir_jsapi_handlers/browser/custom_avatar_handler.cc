#include "vonmir_jsapi_handlers/browser/custom_avatar_handler.h"

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

const int kCanceledCode = 50;
const char kCanceledMessage[] = "user cancel select";

// Any thread: the view reports where its upload does.
void AnswerSelection(const CefRefPtr<BaseHandler::Callback>& callback, CefRefPtr<CefDictionaryValue> report) {
  int code = kCanceledCode;
  std::string message = kCanceledMessage;
  if (report && report->HasKey("result")) {
    if (report->GetBool("result")) {
      // The page's success carries no data: one empty dictionary, not the usual leading null.
      CefRefPtr<CefListValue> done = CefListValue::Create();
      done->SetDictionary(0, CefDictionaryValue::Create());
      callback->Success(done);
      return;
    }
    code = report->GetInt("code");
    message = report->GetString("reason").ToString();
  }
  callback->Failure(code, message);
}

}  // namespace

const std::string CustomAvatarHandler::cef_declare_sdk_name_ = "customAvatar";
bool CustomAvatarHandler::registed_jsapi_sdk_item_description = false;

const CustomAvatarHandler::Table& CustomAvatarHandler::Apis() {
  typedef CustomAvatarHandler F;
  static const Table apis = {
      {"select", Described::kAsync, kEmptyProperty, &F::onSelect},
  };
  return apis;
}

bool CustomAvatarHandler::onSelect(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                   CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 1)
    return true;
  const std::string cid = arguments->GetString(0).ToString();
  CefPostTask(TID_UI, [browser, callback, cid] {
    CefRefPtr<PageHost> host = FindPageHost(browser->GetIdentifier());
    if (!host) {
      // Without a view nobody would ever report: the page hears the same as for a picker left empty.
      callback->Failure(kCanceledCode, kCanceledMessage);
      return;
    }
    CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
    params->SetString("cid", cid);
    host->OnCall("group_select_custom_avatar", params,
                 [callback](CefRefPtr<CefDictionaryValue> report) { AnswerSelection(callback, report); });
  });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
