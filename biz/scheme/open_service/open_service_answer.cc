/*
 * Builds the answers a page gets and sends them as one event on the UI thread. A handler reads the
 * call's frame first and carries it along; its browser id finds the page again and its message id
 * marks the answer. Results and errors both leave through PrivateFireJsEvent, which looks up the
 * host only at the moment of sending.
 */
#include "biz/scheme/open_service/open_service_answer.h"

#include <openssl/evp.h>

#include <utility>

#include "biz/scheme/open_service/open_page_host.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

const char kOpenApiEventEmit[] = "openapi.event.emit";

void PrivateFireJsEvent(int browserId, CefRefPtr<CefValue> msgId, CefRefPtr<CefDictionaryValue> answer, bool success,
                        bool flag) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, [browserId, msgId, answer, success, flag] {
      PrivateFireJsEvent(browserId, msgId, answer, success, flag);
    });
    return;
  }
  CefRefPtr<OpenPageHost> host = FindOpenPageHost(browserId);
  if (!host)
    return;
  if (!answer)
    answer = CefDictionaryValue::Create();
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  answer->SetString("type", "response");
  answer->SetBool("success", success);
  // The caller's value stays usable for further answers; without an id the page gets a null value.
  answer->SetValue("msgId", msgId ? msgId->Copy() : CefValue::Create());
  // Must come after the keys are set: SetDictionary takes over a dictionary that has no owner and
  // makes this reference invalid.
  arguments->SetDictionary(0, answer);
  host->FireJsEvent(kOpenApiEventEmit, arguments);
}

CefRefPtr<CefDictionaryValue> MakeJsEventError(const ErrorResult& error) {
  CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
  body->SetString("errorCode", std::to_string(error.code()));
  body->SetString("errorMessage", CefString(error.reason()));
  CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
  result->SetDictionary("body", body);
  return result;
}

CefRefPtr<CefDictionaryValue> MakeJsEventError(int code, const std::string& message) {
  // The constructor negates the code, unlike setResult in FireJsEventError: 5 here becomes "-5",
  // while 22 there stays "22".
  return MakeJsEventError(ErrorResult(code, message));
}

std::vector<std::string> GetArrayParameter(CefRefPtr<CefDictionaryValue> dictionary, const std::string& key) {
  std::vector<std::string> items;
  // A missing key has the type VTYPE_INVALID, so this test covers it too.
  if (!dictionary || dictionary->GetType(key) != VTYPE_LIST)
    return items;
  CefRefPtr<CefListValue> list = dictionary->GetList(key);
  for (size_t i = 0; i < list->GetSize(); ++i)
    items.push_back(list->GetString(i).ToString());
  return items;
}

std::string MD5String(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr))
    return std::string();
  // The size is passed because the digest may contain zero bytes, which would cut a C string
  // short.
  return std::string(reinterpret_cast<const char*>(digest), size);
}

OpenCallFrame ReadCallFrame(CefRefPtr<CefDictionaryValue> params) {
  OpenCallFrame frame;
  if (!params)
    return frame;
  frame.browser_id = params->GetInt("identifier");
  // A copy of its own: the frame travels to other threads with the call.
  CefRefPtr<CefValue> msg_id = params->GetValue("msgId");
  frame.msg_id = msg_id ? msg_id->Copy() : CefValue::Create();
  return frame;
}

void FireJsEventError(const OpenCallFrame& frame, int code, const std::string& reason) {
  ErrorResult error;
  error.setResult(code, reason);
  PrivateFireJsEvent(frame.browser_id, frame.msg_id, MakeJsEventError(error), false, true);
}

std::function<void(CefRefPtr<CefDictionaryValue>)> MakeHostCallReply(const OpenCallFrame& frame) {
  // The frame is held by value, so the view may reply long after the handler has returned.
  return [frame](CefRefPtr<CefDictionaryValue> answer) {
    if (answer)
      PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer, true, true);
    else
      FireJsEventError(frame, 22, "Close");
  };
}

void PostHostCall(const OpenCallFrame& frame, const std::string& call_name, CefRefPtr<CefDictionaryValue> call,
                  std::function<void(CefRefPtr<CefDictionaryValue>)> reply) {
  CefPostTask(TID_UI, [frame, call_name, call, reply] {
    // Looked up inside the task, since a host found before posting could belong to a page that has
    // closed by now.
    CefRefPtr<OpenPageHost> host = FindOpenPageHost(frame.browser_id);
    if (!host)
      return;
    host->OnCall(call_name, call, reply);
  });
}

}  // namespace biz
