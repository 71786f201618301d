#include "vonmir_jsapi_handlers/browser/base_handler.h"

#include <cstdio>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "cef_jsapi/render/jsapi_sdk_description.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

const int kInvalidArgumentsCode = 306;

void Answer(const CefRefPtr<BaseHandler::Callback>& callback, CefRefPtr<CefListValue> list) {
  if (callback)
    callback->Success(list);
}

// (null) followed by whatever `set_value` puts at index 1.
template <typename SetValue>
void AnswerNullThen(const CefRefPtr<BaseHandler::Callback>& callback, SetValue set_value) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetNull(0);
  set_value(list);
  Answer(callback, list);
}

}  // namespace

void BaseHandler::OutputDebugText(std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void BaseHandler::CallbackInvalidArguments(const std::string& api_path, CefRefPtr<Callback> callback) {
  CallbackErrorResult(callback, kInvalidArgumentsCode, api_path + " invalid arguments");
}

void BaseHandler::CallbackErrorResult(const CefRefPtr<Callback>& callback, int code, const std::string& reason) {
  CefRefPtr<CefDictionaryValue> error = CefDictionaryValue::Create();
  error->SetInt("code", code);
  error->SetString("message", reason);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, error);
  Answer(callback, list);
}

void BaseHandler::CallbackErrorResult(const CefRefPtr<Callback>& callback, int code, const std::wstring& reason) {
  CallbackErrorResult(callback, code, base::WideToUTF8(reason));
}

void BaseHandler::CallbackSucessResult(const CefRefPtr<Callback>& callback) {
  AnswerNullThen(callback, [](CefRefPtr<CefListValue>) {});
}

void BaseHandler::CallbackSucessResult(const CefRefPtr<Callback>& callback, const std::string& value) {
  AnswerNullThen(callback, [&](CefRefPtr<CefListValue> list) { list->SetString(1, value); });
}

void BaseHandler::CallbackSucessResult(const CefRefPtr<Callback>& callback, const char* value) {
  CallbackSucessResult(callback, std::string(value ? value : ""));
}

void BaseHandler::CallbackSucessResult(const CefRefPtr<Callback>& callback, bool value) {
  AnswerNullThen(callback, [&](CefRefPtr<CefListValue> list) { list->SetBool(1, value); });
}

void BaseHandler::CallbackSucessResult(const CefRefPtr<Callback>& callback, const CefRefPtr<CefListValue>& value) {
  AnswerNullThen(callback, [&](CefRefPtr<CefListValue> list) { list->SetList(1, value); });
}

void BaseHandler::CallbackSucessResult(const CefRefPtr<Callback>& callback,
                                       const CefRefPtr<CefDictionaryValue>& value) {
  AnswerNullThen(callback, [&](CefRefPtr<CefListValue> list) { list->SetDictionary(1, value); });
}

std::string BaseHandler::ApiPath(const std::string& sdk_name, const CefString& api_name) {
  return "vonmir." + sdk_name + "." + api_name.ToString();
}

bool BaseHandler::RefuseEmptyApiName(const std::string& path) {
  Trace("[jsapi][error] browser:\"" + path + "\" [falure] api_name is empty() frome render ");
  return false;
}

bool BaseHandler::RefuseUnknownApi(const std::string& path) {
  Trace("[jsapi][error] browser:\"" + path + "\" not find function at OnQuery\r\n");
  return false;
}

void BaseHandler::ReportServed(const std::string& path, bool handled, CefRefPtr<Callback> callback) {
  if (handled) {
    Trace("[jsapi][info] browser:\"" + path + "\" handled [sucessed] at OnQuery");
    return;
  }
  Trace("[jsapi][error] browser:\"" + path + "\" [falure] at OnQuery \"return false;\"");
  CallbackInvalidArguments(path, callback);
}

void BaseHandler::AppendDescribed(std::string& fragment, const char* name, Described described,
                                  const char* return_property) {
  if (described == Described::kNo)
    return;
  if (return_property)
    __add_api_return_property(name, return_property);
  fragment += std::string("\"") + name + "\":" + (described == Described::kSync ? "\"1\"," : "\"0\",");
}

void BaseHandler::FinishDescription(bool& registered, std::string& fragment) {
  fragment.pop_back();
  fragment += "}";
  registered = true;
  __RegisterJsaipSdkItemDescription(fragment);
}

void BaseHandler::Trace(std::string text) {
  LOG(INFO) << text;
  OutputDebugText(text);
}

}  // namespace jsapi_handler
}  // namespace client_zell
