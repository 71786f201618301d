// The view hosting one page in the families' tests: it records the events and calls it gets (calls are
// answered by `on_call` inside the call, or later through the kept replies), and passes the page events it is
// registered for on to its page, as the page widget does.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_RECORDING_PAGE_HOST_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_RECORDING_PAGE_HOST_H_

#include <functional>
#include <string>
#include <vector>

#include "cef_jsapi/browser/cef_js_event_center.h"
#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace family_testing {

class RecordingPageHost : public client_zell::jsapi_handler::PageHost, public client_zell::JsEventReceiver {
 public:
  explicit RecordingPageHost(CefRefPtr<CefBrowser> browser) : browser_(browser) {}

  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) override {
    if (on_event)
      on_event(event_name);
    events.push_back(event_name + " " + (params ? cef_testing::ToJson(params) : "null"));
  }
  void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) override {
    calls.push_back(call_name + " " + (params ? cef_testing::ToJson(params) : "null"));
    replies.push_back(reply);
    if (on_call)
      on_call(call_name, reply);
  }
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_event_msg_id");
    CefRefPtr<CefListValue> items = message->GetArgumentList();
    client_zell::CefJsEventCenter::MakeEventPackage(items, event_name, arguments);
    browser_->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
  }

  std::function<void(const std::string& event_name)> on_event;             // before the event is recorded
  std::function<void(const std::string& call_name, Reply reply)> on_call;  // answers inside the call
  std::vector<std::string> events;                                         // "name dictionary-as-JSON"
  std::vector<std::string> calls;
  std::vector<Reply> replies;

 private:
  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(RecordingPageHost);
};

}  // namespace family_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_RECORDING_PAGE_HOST_H_
