// What every open-platform handler answers a page with: the result event, the error dictionary, and the small
// readers of the parameter dictionary. Namespace functions, usable from any handler file.
#ifndef BIZ_SCHEME_OPEN_SERVICE_OPEN_SERVICE_ANSWER_H_
#define BIZ_SCHEME_OPEN_SERVICE_OPEN_SERVICE_ANSWER_H_

#include <functional>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/scheme/open_service/print_value.h"
#include "include/cef_values.h"

namespace biz {

// The page event that carries every answer of the service.
extern const char kOpenApiEventEmit[];  // "openapi.event.emit"

// Any thread; moves itself to the UI thread. Sets "type" "response", "success" and a copy of `msgId` on
// `answer` itself (overwriting the handler's keys of those names) and fires "openapi.event.emit" [answer] on
// the page host of `browserId`; dropped when that page is gone. A null answer counts as empty. `flag` is carried
// along without effect.
void PrivateFireJsEvent(int browserId, CefRefPtr<CefValue> msgId, CefRefPtr<CefDictionaryValue> answer, bool success,
                        bool flag);

// {"body": {"errorCode": the code as decimal text, "errorMessage": the wide reason}}.
CefRefPtr<CefDictionaryValue> MakeJsEventError(const ErrorResult& error);
// The code is negated on the way, as every producer's code is: (5, m) reaches the page as "-5".
CefRefPtr<CefDictionaryValue> MakeJsEventError(int code, const std::string& message);

// The items of the list under `key`, each read as text (empty for a non-text item); empty for anything else.
std::vector<std::string> GetArrayParameter(CefRefPtr<CefDictionaryValue> dictionary, const std::string& key);

// The 16 raw bytes of the standard MD5 digest of `text`.
std::string MD5String(const std::string& text);

// The frame's two values of every call: the page's browser id and its message id (any value, copied).
struct OpenCallFrame {
  int browser_id = 0;
  CefRefPtr<CefValue> msg_id;
};
OpenCallFrame ReadCallFrame(CefRefPtr<CefDictionaryValue> params);

// Sends `error` (setResult of `code` and `reason`: the code kept as given) as a failure result event.
void FireJsEventError(const OpenCallFrame& frame, int code, const std::string& reason);

// The reply function of a host call that closes the page's call: the host's dictionary as the success result,
// no dictionary as code 22 "Close".
std::function<void(CefRefPtr<CefDictionaryValue>)> MakeHostCallReply(const OpenCallFrame& frame);

// Any thread. Makes the host call in a later turn of the UI loop, even from the UI thread; a page closed
// meanwhile gets neither the call nor an answer.
void PostHostCall(const OpenCallFrame& frame, const std::string& call_name, CefRefPtr<CefDictionaryValue> call,
                  std::function<void(CefRefPtr<CefDictionaryValue>)> reply);

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_OPEN_SERVICE_ANSWER_H_
