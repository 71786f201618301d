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
// A family is a class <Name>Handler derived from HandlerFamily<<Name>Handler>, with no data, a static
// `cef_declare_sdk_name_`, a static `registed_jsapi_sdk_item_description` and its table of APIs, `Apis()`: the
// one table gives both its description fragment and its OnQuery. A row whose member does nothing but refuse
// is defined with VONMIR_JSAPI_REFUSED.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_BASE_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_BASE_HANDLER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cef_jsapi/browser/cef_message_router_browser_side.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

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

  // How a row's name reaches pages: not described (a query naming it is still dispatched when the row has a
  // member), described "0" (sent here as a query) or described "1" (answered in the render process).
  enum class Described { kNo, kAsync, kSync };

  // A row's return property: none recorded, the name recorded with the empty text, or the property's name.
  static constexpr const char* kNoProperty = nullptr;
  static constexpr const char* kEmptyProperty = "";

  // Every member that serves an API has this signature. It returns false, without answering, when it cannot
  // take the call; true when it has answered, will answer, or never answers.
  typedef bool ApiMember(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback);

  // One row of a family's table. Rows keep the description's order, which is also the order of the dispatch.
  // A name may have two rows (described twice); the first row with a member serves its queries.
  template <typename Family>
  struct ApiRow {
    const char* name;
    Described described;
    const char* return_property;  // kNoProperty, kEmptyProperty or a property name
    ApiMember Family::*member;    // null: not dispatched; a query naming no other row is cancelled
  };
  template <typename Family>
  using ApiTable = std::vector<ApiRow<Family>>;

 protected:
  // "vonmir.<sdk>.<api>".
  static std::string ApiPath(const std::string& sdk_name, const CefString& api_name);

  // A family's OnQuery: the first row named `api_name` that has a member serves the query; a member's refusal
  // is answered with 306. False, for the router's refusal, when the name is empty or matches no such row.
  template <typename Family>
  bool DispatchQuery(const std::string& sdk_name, const ApiTable<Family>& apis, CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
    const std::string path = ApiPath(sdk_name, api_name);
    if (api_name.empty())
      return RefuseEmptyApiName(path);
    for (const ApiRow<Family>& api : apis) {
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
  static void RegisterSdkDescription(bool& registered, const std::string& sdk_name, const ApiTable<Family>& apis) {
    if (registered)
      return;
    std::string fragment = ",\"" + sdk_name + "\": {";
    for (const ApiRow<Family>& api : apis)
      AppendDescribed(fragment, api.name, api.described, api.return_property);
    FinishDescription(registered, fragment);
  }

 private:
  // Records the row's return property and appends its entry, when the row is described.
  static void AppendDescribed(std::string& fragment, const char* name, Described described,
                              const char* return_property);
  // Closes the fragment, sets the flag, then hands the fragment over.
  static void FinishDescription(bool& registered, std::string& fragment);
  // Logged at info severity and written to standard output.
  void Trace(std::string text);
};

// The shape every family shares, built from its table. `Family` derives from this and names
// `cef_declare_sdk_name_`, `registed_jsapi_sdk_item_description` and `static const ApiTable<Family>& Apis()`.
template <typename Family>
class HandlerFamily : public BaseHandler {
 public:
  typedef ApiTable<Family> Table;

  // A new instance under the family's name, replacing an entry of that name; the map's owner owns it.
  static void CreateMessageHandlers(vonmir_runner::MessageHandlerMap& map) {
    map[Family::cef_declare_sdk_name_] = new Family();
  }
  // The family's fragment and return properties, once per process.
  static void RegisterJsaipSdkItemDescription() {
    RegisterSdkDescription(Family::registed_jsapi_sdk_item_description, Family::cef_declare_sdk_name_, Family::Apis());
  }
  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
               CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) override {
    return DispatchQuery(Family::cef_declare_sdk_name_, Family::Apis(), browser, frame, query_id, api_name, arguments,
                         callback);
  }
};

// Declares a family's member of the ApiMember signature.
#define VONMIR_JSAPI_MEMBER(Member) ApiMember Member;

// Defines a family's member that reads no argument and refuses every call, so the page gets 306 rather than
// the cancellation a name outside the dispatch gets.
#define VONMIR_JSAPI_REFUSED(Family, Member)                                                        \
  bool Family::Member(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>, \
                      CefRefPtr<Callback>) {                                                        \
    return false;                                                                                   \
  }

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_BASE_HANDLER_H_
