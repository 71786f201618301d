/*
 * Passes a page's call on to a service entry installed from outside, after stamping the parameters
 * with the calling page's identity. SetOpenServiceGate has to run first; until then calls are
 * logged and dropped. OnInvokeAPI returns true on every path and leaves the callback unused, so
 * answers travel only through the gate's two functions.
 */
#include "vonmir_jsapi_handlers/browser/platform_handler.h"

#include <utility>

#include "base/logging.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PlatformHandler::cef_declare_sdk_name_ = "platform";
bool PlatformHandler::registed_jsapi_sdk_item_description = false;

namespace {
PlatformHandler::OpenServiceGate& Gate() {
  static PlatformHandler::OpenServiceGate gate;
  return gate;
}

biz::ErrorResult UnknownApi() {
  biz::ErrorResult error;
  error.setWideReason(L"API NOT EXIST");
  return error;
}
}  // namespace

const PlatformHandler::Table& PlatformHandler::Apis() {
  typedef PlatformHandler F;
  static const Table apis = {
      {"invokeAPI", Described::kAsync, kNoProperty, &F::OnInvokeAPI},
  };
  return apis;
}

void PlatformHandler::SetOpenServiceGate(OpenServiceGate gate) {
  Gate() = std::move(gate);
}

bool PlatformHandler::OnInvokeAPI(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments || !arguments->IsValid() || arguments->GetSize() < 2)
    return true;
  // Kept as a generic value, so the id goes back in whatever type the page chose.
  CefRefPtr<CefValue> msg_id = arguments->GetValue(0);
  const std::string name = arguments->GetString(1).ToString();
  CefRefPtr<CefDictionaryValue> params;
  if (arguments->GetSize() > 2 && arguments->GetType(2) == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> page_params = arguments->GetDictionary(2);
    // A copy, so that the fields set below do not alter the page's arguments; false keeps empty
    // nested containers. A missing third argument, or one that is not a dictionary, leads to a
    // fresh dictionary instead.
    if (page_params && page_params->IsValid())
      params = page_params->Copy(false);
  }
  if (!params)
    params = CefDictionaryValue::Create();
  // The page's own "identifier" and "origin" would let it speak for another page; "instanceId" stays its own.
  params->SetInt("identifier", browser ? browser->GetIdentifier() : 0);
  params->SetString("origin", browser && browser->GetMainFrame() ? browser->GetMainFrame()->GetURL() : CefString());
  params->SetValue("msgId", msg_id);

  // Both functions are needed: invoke runs the call, and fail is what the failure closure uses to
  // reach the page.
  const OpenServiceGate gate = Gate();
  if (!gate.invoke || !gate.fail) {
    LOG(ERROR) << "web api InvokeAPI, open platform not ready";
    return true;
  }
  // A refusal or an unknown name answers the page's listener, which would otherwise wait for ever.
  OpenApiFailure failure = [fail = gate.fail, params](const biz::ErrorResult& error) { fail(params, error); };
  // This one name is answered as unknown here and never reaches the service.
  if (name == "service.request.httpOverVkp") {
    failure(UnknownApi());
    return true;
  }
  gate.invoke(name, params, failure);
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
