// The base of every JSAPI handler family: the reply helpers that give all families the same answer shapes,
// the common query dispatch with its trace lines, and the family's description fragment.
//
// Answer shapes a page's callback receives:
//   CallbackSucessResult(cb)            [null]              -> (null)
//   CallbackSucessResult(cb, value)     [null, value]       -> (null, value)
//   CallbackErrorResult(cb, code, why)  [{code, message}]   -> ({code, message}); still a success reply, so
//                                                              the query stays pending
//   CallbackInvalidArguments(path, cb)  [{306, path + " invalid arguments"}]
// A list or dictionary handed to a helper becomes part of the reply: the handler leaves it alone afterwards.
//
// A family is a class <Name>Handler derived from this, with no data, a static `cef_declare_sdk_name_`, a static
// `registed_jsapi_sdk_item_description`, the static CreateMessageHandlers(map) and
// RegisterJsaipSdkItemDescription(), and one table of its APIs (Api<Family>) from which
// RegisterSdkDescription builds the fragment and DispatchQuery serves OnQuery.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_BASE_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_BASE_HANDLER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cef_jsapi/browser/cef_message_router_browser_side.h"

namespace client_zell {
namespace jsapi_handler {

class BaseHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  typedef CefMessageRouterBrowserSide::Callback Callback;

  BaseHandler() = default;
  ~BaseHandler() override = default;

  // Writes the text and a line end to standard output.
  void OutputDebugText(std::string& text);
  void CallbackInvalidArguments(const std::string& api_path, CefRefPtr<Callback> callback);

  static void CallbackErrorResult(const CefRefPtr<Callback>& callback, int code, const std::string& reason);
  static void CallbackErrorResult(const CefRefPtr<Callback>& callback, int code, const std::wstring& reason);
  static void CallbackSucessResult(const CefRefPtr<Callback>& callback);
  static void CallbackSucessResult(const CefRefPtr<Callback>& callback, const std::string& value);
  // A text literal would otherwise pick the bool form.
  static void CallbackSucessResult(const CefRefPtr<Callback>& callback, const char* value);
  static void CallbackSucessResult(const CefRefPtr<Callback>& callback, bool value);
  static void CallbackSucessResult(const CefRefPtr<Callback>& callback, const CefRefPtr<CefListValue>& value);
  static void CallbackSucessResult(const CefRefPtr<Callback>& callback, const CefRefPtr<CefDictionaryValue>& value);

  template <typename Family>
  using Member = bool (Family::*)(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback);

  // One row of a family's table, in description and dispatch order. The member returns false, without
  // answering, when it cannot take the call; true when it has answered or will. A row without a member is
  // described but never dispatched; one with `described` false is dispatched but not described.
  template <typename Family>
  struct Api {
    const char* name;
    Member<Family> member;
    const char* return_property = nullptr;  // recorded before the name is described; null: not recorded
    bool described = true;
    bool synchronous = false;  // answered in the render process ("1") rather than sent here ("0")
  };

 protected:
  // "vonmir.<sdk>.<api>".
  static std::string ApiPath(const std::string& sdk_name, const CefString& api_name);

  // A family's OnQuery: the first API of `apis` named `api_name` serves the query; a member's refusal is
  // answered with 306. False, for the router's refusal, when the name is empty or matches none.
  template <typename Family>
  bool DispatchQuery(const std::string& sdk_name, const std::vector<Api<Family>>& apis, CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
    const std::string path = ApiPath(sdk_name, api_name);
    if (api_name.empty())
      return RefuseEmptyApiName(path);
    for (const Api<Family>& api : apis) {
      if (api.member && api_name == CefString(api.name)) {
        Family* family = static_cast<Family*>(this);
        ReportServed(path, (family->*api.member)(browser, frame, query_id, arguments, callback), callback);
        return true;
      }
    }
    return RefuseUnknownApi(path);
  }

  // The trace line of an empty API name, written out; false.
  bool RefuseEmptyApiName(const std::string& path);
  // The trace line of an API the family does not serve, written out; false.
  bool RefuseUnknownApi(const std::string& path);
  // The trace line of a served call, written out; a refusal is answered with 306.
  void ReportServed(const std::string& path, bool handled, CefRefPtr<Callback> callback);

  // Registers the family's fragment and return properties once per process; `registered` is the family's
  // flag. A family always describes at least one function: an empty fragment breaks the whole description.
  template <typename Family>
  static void RegisterSdkDescription(bool& registered, const std::string& sdk_name,
                                     const std::vector<Api<Family>>& apis) {
    if (registered)
      return;
    std::string fragment = ",\"" + sdk_name + "\": {";
    for (const Api<Family>& api : apis) {
      if (!api.described)
        continue;
      if (api.return_property)
        RecordReturnProperty(api.name, api.return_property);
      fragment += std::string("\"") + api.name + "\":" + (api.synchronous ? "\"1\"," : "\"0\",");
    }
    fragment.pop_back();
    fragment += "}";
    registered = true;
    HandOverFragment(fragment);
  }

  // Work on the view that hosts the page: a task on the UI thread finds the page's host and sends it the named
  // one-way event; a page without a host (closed meanwhile, or never hosted) drops it silently.
  static void PostHostEvent(CefRefPtr<CefBrowser> browser, const std::string& event_name,
                            CefRefPtr<CefDictionaryValue> params);

 private:
  static void RecordReturnProperty(const char* api_name, const char* property);
  static void HandOverFragment(std::string& fragment);
  // Logged at info severity and written to standard output.
  void Trace(std::string text);
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_BASE_HANDLER_H_
