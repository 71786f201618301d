// The family `search`: the search pages set the placeholder and the focus of the hosting view's search box,
// search message contents and group titles in the engine's local search, and read the main search's jump model.
//
// Every method runs on the UI thread and returns at once. The search box's events go to the hosting view in a
// task posted to the UI thread and are never answered. Message searches answer on the file-background thread,
// group searches from the UI thread, where conversation dictionaries are made.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_SEARCH_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_SEARCH_HANDLER_H_

#include <cstdint>
#include <string>

#include "davidi/ovx_types.h"
#include "vonmir_jsapi_handlers/browser/base_handler.h"

// The names the client does not serve, each by its own method, in the table's order.
// clang-format off
#define VONMIR_SEARCH_REFUSED(X) \
  X(OnSetKeyword)            \
  X(OnGetKeyword)            \
  X(OnSearchAlias)           \
  X(OnSearchUser)            \
  X(OnSearchSingleChatUser)  \
  X(OnSearchFunction)        \
  X(OnJumpMainSearch)        \
  X(OnDetectSearchLevel)     \
  X(OnFtsFullSyncIndex)      \
  X(OnCleanFtsDB)            \
  X(OnSearchRecommendUser)   \
  X(OnGetRecommendGroupData) \
  X(OnBatchDecryptTextMsg)
// clang-format on

namespace client_zell {
namespace jsapi_handler {

class SearchHandler : public HandlerFamily<SearchHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "search"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // The search box. (text, ...): "set_place_holder" with the first argument read as text; no argument is
  // answered 306 "SetPlaceholder".
  ApiMember OnSetPlaceholder;
  // Any arguments: "set_focus" false, or true.
  ApiMember OnCloseSearch;
  ApiMember OnFocusInput;

  // (keyword, offset, size, options): [null, [message...]] or the error list. Another count is refused.
  ApiMember OnSearchMessage;
  // As searchMessage, also finding structured messages with texts: [null, {"MsgList", "total"}].
  ApiMember OnSearchMessageEx;
  // (keyword, offset, max_num, {"startCreatedAt"}): [null, [conversation...]] or the error list.
  ApiMember OnSearchGroup;
  static bool SearchGroupImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                              CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback);
  // Any arguments: [null, [model]], the model {} while none is set.
  ApiMember OnGetMainSearchCurrentJumpModel;

  // Every API the client does not serve: false, so the page gets 306 for its path.
  VONMIR_SEARCH_REFUSED(VONMIR_JSAPI_MEMBER)

  // The engine's parameters of a message search from the page's four arguments. The time window is all time
  // but for the option texts that hold numbers; `with_structs` adds structured messages to a text search.
  static ostrel::yorb::OVXSearchChatContentParams MessageSearchParams(const CefRefPtr<CefListValue>& arguments,
                                                                      bool with_structs);

 private:
  // "set_focus" to the page's host.
  static void PostFocus(CefRefPtr<CefBrowser> browser, bool focus);
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_SEARCH_HANDLER_H_
