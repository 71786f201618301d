/*
 * Answers a page's calls for configuration and passes its header, back and tab requests on to the
 * page's host. The table in Apis ties each call name to the method that serves it. Configuration
 * goes back through the page's callback, at once for getConfig and after a lookup for
 * getConfigByKey, while host requests leave as named events with an optional dictionary. The
 * methods share no changing state, so the calls need no fixed order.
 */
#include "vonmir_jsapi_handlers/browser/pzinfo_handler.h"

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PzinfoHandler::cef_declare_sdk_name_ = "pzinfo";
bool PzinfoHandler::registed_jsapi_sdk_item_description = false;

// The table is built once, on first use, and shared from then on. A new call needs its row here,
// and the name in the row is the one the page uses.
const PzinfoHandler::Table& PzinfoHandler::Apis() {
  typedef PzinfoHandler F;
  static const Table apis = {
      {"getConfig", Described::kAsync, "value", &F::OnGetConfig},
      {"showHeader", Described::kAsync, "value", &F::OnShowHeader},
      {"backNative", Described::kAsync, "value", &F::OnBackNative},
      {"switchSubTab", Described::kAsync, "value", &F::OnSwitchSubTab},
      {"getConfigByKey", Described::kAsync, "value", &F::OnGetConfigByKey},
  };
  return apis;
}

bool PzinfoHandler::OnGetConfig(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                CefRefPtr<Callback> callback) {
  biz::AppContext& context = biz::AppContext::Instance();
  CefRefPtr<CefDictionaryValue> config = CefDictionaryValue::Create();
  // The width goes out as the text "300" while envType below is a number, so a page has to read
  // the two as different types.
  config->SetString("splitWidth", std::to_string(300));
  // Pages always load media over TLS, whatever scheme the file server was configured with.
  config->SetString("host", "https://" + context.server_information().GetMediaHost());
  config->SetInt("envType", context.env_type());
  CallbackSucessResult(callback, config);
  return true;
}

// Needs exactly five arguments; otherwise it returns false before posting or answering anything.
// Their order differs from the order of the keys: ["m1", "News", "n7", "a1", "k9"] gives
// avatar_media_id "m1", title "News", notify_id "n7", app_key "a1" and msg_key "k9".
bool PzinfoHandler::OnShowHeader(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                 CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments || arguments->GetSize() != 5)
    return false;
  CefRefPtr<CefDictionaryValue> header = CefDictionaryValue::Create();
  header->SetString("type", "web_header");
  header->SetString("title", arguments->GetString(1));
  header->SetString("avatar_media_id", arguments->GetString(0));
  header->SetString("notify_id", arguments->GetString(2));
  header->SetString("app_key", arguments->GetString(3));
  header->SetString("msg_key", arguments->GetString(4));
  header->SetString("orgline", "");
  PostPageHostEvent(browser, "show_header", header);
  CallbackSucessResult(callback);
  return true;
}

bool PzinfoHandler::OnBackNative(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                 CefRefPtr<Callback>) {
  // The event name carries the whole request, so there is no dictionary to send.
  PostPageHostEvent(browser, "back_native", nullptr);
  return true;
}

// Only the second argument is used, and its type is checked before it is read as a dictionary. The
// host gets a copy, so the event does not depend on the argument list, and false keeps empty
// children in that copy.
bool PzinfoHandler::OnSwitchSubTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                   CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Without a dictionary there is no switch to describe: the page is still answered, the host told nothing.
  if (arguments && arguments->GetSize() == 2 && arguments->GetType(1) == VTYPE_DICTIONARY)
    PostPageHostEvent(browser, "switch_tab", arguments->GetDictionary(1)->Copy(false));
  CallbackSucessResult(callback);
  return true;
}

bool PzinfoHandler::OnGetConfigByKey(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  LOG(INFO) << "[KPW - CPZInfo] Call GetConfigByKey";
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 2)
    return true;
  const std::string key = arguments->GetString(0).ToString();
  // The lambda holds its own reference to the callback, which keeps it alive until the value
  // arrives, possibly after this method has returned.
  auto on_result = [callback](int, const std::string& value) { CallbackSucessResult(callback, value); };
  auto on_failure = [](const biz::ErrorResult& error) { LOG(ERROR) << "GetConfig Failed, error " << error.reasonA(); };
  biz::ConfigCentreManager& centre = biz::ConfigCentreManager::Instance();
  // The second argument picks where the key is looked up: ["theme", 1] asks for "theme" in the
  // tenant's configuration, 0 in the application's and 2 in the user's. Another number starts no
  // lookup.
  switch (arguments->GetInt(1)) {
    case 0:
      centre.GetAppConfigurationByKey(key, on_result, on_failure, false);
      break;
    case 1:
      centre.GetTenantConfigurationByKey(key, on_result, on_failure, false);
      break;
    case 2:
      centre.GetUserConfigurationByKey(key, on_result, on_failure, false);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
