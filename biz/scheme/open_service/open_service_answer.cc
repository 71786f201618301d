#include "biz/scheme/open_service/open_service_answer.h"

#include <openssl/evp.h>

#include <utility>

#include "base/logging.h"
#include "biz/scheme/open_service/open_page_host.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

const char kOpenApiEventEmit[] = "openapi.event.emit";

namespace {

void PrintValue(CefRefPtr<CefValue> value) {
  switch (value ? value->GetType() : VTYPE_INVALID) {
    case VTYPE_BOOL:
      LOG(INFO) << (value->GetBool() ? "true" : "false");
      break;
    case VTYPE_INT:
      LOG(INFO) << value->GetInt();
      break;
    case VTYPE_DOUBLE:
      LOG(INFO) << value->GetDouble();
      break;
    case VTYPE_STRING:
      LOG(INFO) << value->GetString().ToString();
      break;
    case VTYPE_DICTIONARY:
      KTPrintValue(value->GetDictionary());
      break;
    case VTYPE_LIST:
      KTPrintValue(value->GetList());
      break;
    default:
      LOG(INFO) << "unknow-------";
      break;
  }
}

}  // namespace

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
  answer->SetValue("msgId", msgId ? msgId->Copy() : CefValue::Create());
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
  return MakeJsEventError(ErrorResult(code, message));
}

std::vector<std::string> GetArrayParameter(CefRefPtr<CefDictionaryValue> dictionary, const std::string& key) {
  std::vector<std::string> items;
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
  return std::string(reinterpret_cast<const char*>(digest), size);
}

void KTPrintValue(CefRefPtr<CefDictionaryValue> dictionary) {
  CefDictionaryValue::KeyList keys;
  if (!dictionary || !dictionary->GetKeys(keys))
    return;
  LOG(INFO) << "{";
  for (const CefString& key : keys) {
    LOG(INFO) << key.ToString() << ": ";
    PrintValue(dictionary->GetValue(key));
    LOG(INFO) << ",";
  }
  LOG(INFO) << "}";
}

void KTPrintValue(CefRefPtr<CefListValue> list) {
  if (!list)
    return;
  LOG(INFO) << "[";
  for (size_t i = 0; i < list->GetSize(); ++i) {
    PrintValue(list->GetValue(i));
    LOG(INFO) << ",";
  }
  LOG(INFO) << "]";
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
    CefRefPtr<OpenPageHost> host = FindOpenPageHost(frame.browser_id);
    if (!host)
      return;
    host->OnCall(call_name, call, reply);
  });
}

}  // namespace biz
