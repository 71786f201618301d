// The open-API page script in real pages of the in-process renderer, over the page DOM and its test clock:
// the container description in window.name, requests to the container forwarded through the bridge, other
// targets left to the page's own postMessage, answers turned into "message" events, the init dispatch, and
// Backspace outside text fields.
#include <string>
#include <vector>

#include "biz/biz_others/web_constants.h"
#include "cef_jsapi/cef_jsapi_protocol.h"
#include "cef_jsapi/render/cef_message_router_renderer_side_impl.h"
#include "cef_jsapi/render/tests/page_bridge_test_support.h"
#include "cef_jsapi/render/vonmir_cef_v8_sync_sdk.h"

namespace client_zell {
namespace {

// The client's own local-content origin; the expectations below spell it out.
const std::string kContainer = biz::SCHEME_APP + "://" + biz::DOMAIN_DESKTOP_VONMIR;

// `message` is pasted in as script text, so it can be an object literal or refer to page variables
// such as `seen`. `target` lands between single quotes and must not contain one.
std::string Post(const std::string& message, const std::string& target) {
  return "window.postMessage(" + message + ", '" + target + "')";
}

// Each test opens its page with OpenRecordingPage, which sets the browser that SendEvent needs,
// and then reads what the page heard from `seen` and what the browser side got from the recording
// handler.
class OpenApiScriptTest : public jsapi_testing::PageBridgeTest {
 protected:
  // The base fixture blanks the script for its pages unless this answers true.
  bool RunsOpenApiScript() const override { return true; }

  CefRefPtr<CefFrame> OpenRecordingPage() {
    browser_ = OpenPage();
    CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
    // One comma expression, because Page puts the code inside parentheses; the final 0 is a plain
    // value to turn into JSON. The listener is added after loading, so the init message dispatched
    // at DOMContentLoaded is not in `seen`.
    Page(frame,
         "window.seen = [], window.addEventListener('message', function(e) {"
         "  seen.push({data: e.data, origin: e.origin, fromWindow: e.source === window}); }), 0");
    return frame;
  }
  // The page's "message" events whose data has `member` equal to `value` (script text).
  std::string Seen(CefRefPtr<CefFrame> frame, const std::string& member, const std::string& value) {
    // The check of m.data first keeps a message with null data from throwing in the filter.
    return Page(frame, "seen.filter(function(m) { return m.data && m.data." + member + " === " + value + "; })");
  }
  // Plays the browser process emitting an event: the name and values go to the main frame of the
  // current page, and Flow lets them arrive before the test reads the page.
  void SendEvent(const std::string& name, CefRefPtr<CefListValue> values) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_event_msg_id");
    add_browser_event_protocol_values(message->GetArgumentList(), name, values);
    browser_->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
    Flow();
  }

  CefRefPtr<CefBrowser> browser_;
};

TEST_F(OpenApiScriptTest, WindowNameDescribesTheContainerAndTheConsoleSaysInjected) {
  // Set before the page opens, because the script reads the version once, while it builds
  // window.name. It is a process-wide variable and is put back at the end.
  g_cur_version_for_child_process = "2.3.4.5";
  CefRefPtr<CefFrame> frame = OpenRecordingPage();
  EXPECT_EQ(Page(frame, "typeof window.name"), R"("string")");
  EXPECT_EQ(Page(frame, "JSON.parse(window.name)"),
            std::string(R"({"hostOrigin":"app://desktop.vonmirgov.example","containerId":)") +
                std::to_string(browser_->GetIdentifier()) + R"(,"hostVersion":"2.3.4.5","language":""})");
  Flow();
  // Comparing the whole list also proves that the script ran once in this page and logged nothing
  // else.
  EXPECT_EQ(client_->console, std::vector<std::string>{std::to_string(browser_->GetIdentifier()) + " injected"});
  g_cur_version_for_child_process = "";
}

// Three requests must get through and two other messages must not. The numeric agentId 123 becomes
// "123", one that is text already stays as it is, and a body without the member gets none.
TEST_F(OpenApiScriptTest, RequestsToTheContainerBecomeInvokeApiCallsWithTheAgentIdAsText) {
  CefRefPtr<CefFrame> frame = OpenRecordingPage();
  // The replaced postMessage returns nothing for a container request; its answer comes later as an
  // event.
  EXPECT_EQ(Page(frame, Post("{type: 'request', msgId: 'm1', methodName: 'getConfig', body: {agentId: 123, a: 1}}",
                             kContainer)),
            "undefined");
  // With no type at all the message still counts as a request.
  Page(frame,
       Post("{msgId: 2, methodName: 'device.notification.toast', body: {text: 'hi', agentId: 'x'}}", kContainer));
  Page(frame, Post("{msgId: 3, methodName: 'getLanguageSetting', body: {}}", kContainer));
  // Neither a request nor the init answer: nothing happens.
  Page(frame, Post("{type: 'event', msgId: 4, methodName: 'getConfig', body: {}}", kContainer));
  // This id is not the one the init message carried, so even a response has no effect.
  Page(frame, Post("{type: 'response', msgId: 5, methodName: 'getConfig', body: {}}", kContainer));
  Flow();
  // The keys of each body come out in ascending order, not in script order: {agentId, a} is
  // recorded as a, agentId. The message ids keep their type, text for "m1" and numbers for 2 and
  // 3.
  EXPECT_EQ(handler_.queries, (std::vector<std::string>{
                                  R"(invokeAPI ["m1","getConfig",{"a":1,"agentId":"123"}])",
                                  R"(invokeAPI [2,"device.notification.toast",{"agentId":"x","text":"hi"}])",
                                  R"(invokeAPI [3,"getLanguageSetting",{}])",
                              }));
  // The page's own listeners hear none of these.
  EXPECT_EQ(Page(frame, "seen.filter(function(m) { return m.data.methodName !== 'SYS_openAPIContainerInit'; })"), "[]");
}

TEST_F(OpenApiScriptTest, SlidePanelRequestsLeaveFiftyMillisecondsLater) {
  CefRefPtr<CefFrame> frame = OpenRecordingPage();
  Page(frame, Post("{msgId: 9, methodName: 'biz.util.openSlidePanel', body: {url: 'https://a.example/'}}", kContainer));
  Flow();
  EXPECT_TRUE(handler_.queries.empty());
  // One millisecond short of the delay. The Flow after it matters: a request sent too early would
  // reach the handler there and fail the check.
  cef_testing::AdvanceScriptClock(49);
  Flow();
  EXPECT_TRUE(handler_.queries.empty());
  // Completes the 50 ms, and the request must now leave exactly once.
  cef_testing::AdvanceScriptClock(1);
  Flow();
  EXPECT_EQ(handler_.queries,
            std::vector<std::string>{R"(invokeAPI [9,"biz.util.openSlidePanel",{"url":"https://a.example/"}])"});
}

// Only an exact match with the container origin is intercepted; every other target, "*" included,
// reaches the browser's own function with its original arguments.
TEST_F(OpenApiScriptTest, OtherTargetsGoToThePagesOwnPostMessage) {
  CefRefPtr<CefFrame> frame = OpenRecordingPage();
  Page(frame, Post("{msgId: 6, methodName: 'getConfig'}", "*"));
  Flow();
  EXPECT_TRUE(handler_.queries.empty());
  // The page is loaded from the container's origin itself, so a message it posts to itself shows
  // the same origin as one from the container.
  EXPECT_EQ(Seen(frame, "msgId", "6"),
            R"([{"data":{"msgId":6,"methodName":"getConfig"},"origin":"app://desktop.vonmirgov.example",)"
            R"("fromWindow":true}])");
  // The page's own refusals too: a foreign origin is logged and dropped, a malformed one throws.
  Page(frame, Post("{msgId: 7}", "https://outside.example"));
  // The exception of the wrapped function must pass through to the caller, so a page can't tell
  // the replacement from the original by its errors.
  EXPECT_EQ(Page(frame,
                 "(function() { try { window.postMessage(1, 'nonsense'); return 'sent'; }"
                 " catch (e) { return e.name; } })()"),
            R"("SyntaxError")");
  Flow();
  EXPECT_TRUE(handler_.queries.empty());
  EXPECT_EQ(Seen(frame, "msgId", "7"), "[]");
  // The first line is the script's own "injected", the second the refused origin; the "*" message
  // and the SyntaxError add none.
  ASSERT_EQ(client_->console.size(), 2u);
  EXPECT_NE(client_->console[1].find("The target origin provided ('https://outside.example')"), std::string::npos);
}

// The event's first value becomes the message data as it is, with the container as origin and the
// window as source.
TEST_F(OpenApiScriptTest, AnswersArriveAsMessagesFromTheContainer) {
  CefRefPtr<CefFrame> frame = OpenRecordingPage();
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetString("type", "response");
  answer->SetBool("success", true);
  answer->SetString("msgId", "m1");
  answer->SetString("language", "zh_CN");
  CefRefPtr<CefListValue> values = CefListValue::Create();
  values->SetDictionary(0, answer);
  SendEvent("openapi.event.emit", values);
  // The same values under another event name must not show up, so the list below holds one
  // message, not two.
  SendEvent("im.message.sendStatusChange", values);
  EXPECT_EQ(Seen(frame, "type", "'response'"),
            R"([{"data":{"language":"zh_CN","msgId":"m1","success":true,"type":"response"},)"
            R"("origin":"app://desktop.vonmirgov.example","fromWindow":true}])");
}

// The page is told that the container is ready again and again until it replies with the same
// message id.
TEST_F(OpenApiScriptTest, InitIsDispatchedEveryFiftyMillisecondsUntilThePageAnswersIt) {
  CefRefPtr<CefFrame> frame = OpenRecordingPage();
  // Ticks at 50 and 100 ms give the two messages counted next; the dispatch at load time came
  // before the recorder.
  cef_testing::AdvanceScriptClock(100);
  EXPECT_EQ(Page(frame, "seen.length"), "2");
  // The message id depends on the clock, so it is removed from a copy before the comparison and
  // only its type is checked.
  EXPECT_EQ(Page(frame,
                 "seen.map(function(m) { var d = Object.assign({}, m.data); delete d.msgId;"
                 " return [d, m.origin, m.fromWindow, typeof m.data.msgId]; })[0]"),
            R"([{"type":"request","containerId":11111111,"methodName":"SYS_openAPIContainerInit","body":{}},)"
            R"("app://desktop.vonmirgov.example",true,"number"])");
  // Repeats reuse one id, so an answer to any of them matches.
  EXPECT_EQ(Page(frame, "seen[0].data.msgId === seen[1].data.msgId"), "true");

  // An answer to another message id does not stop it; the right one does.
  Page(frame, Post("{type: 'response', msgId: seen[0].data.msgId + 1}", kContainer));
  // The third tick still comes, which shows that the wrong id left the timer running.
  cef_testing::AdvanceScriptClock(50);
  EXPECT_EQ(Page(frame, "seen.length"), "3");
  Page(frame, Post("{type: 'response', msgId: seen[0].data.msgId}", kContainer));
  // Time for ten more ticks, none of which may fire once the timer is cleared.
  cef_testing::AdvanceScriptClock(500);
  EXPECT_EQ(Page(frame, "seen.length"), "3");
  Flow();
  // Init messages and their answers stay inside the page.
  EXPECT_TRUE(handler_.queries.empty());
}

// The script cancels the key only when the event's target is the body itself, so text fields keep
// their Backspace, and a div is left alone too.
TEST_F(OpenApiScriptTest, BackspaceIsBlockedOnTheBodyOnly) {
  OpenRecordingPage();
  // A key identifier takes precedence over the key code: "U+0041" with code 8 is let through,
  // while "Backspace" with code 0 is blocked.
  struct Case {
    const char* tag;
    const char* key_identifier;
    int key_code;
    bool prevented;
  } cases[] = {
      {"body", "U+0008", 8, true},  {"body", "Backspace", 0, true}, {"body", "", 8, true},
      {"body", "U+0041", 8, false}, {"body", "", 65, false},        {"input", "U+0008", 8, false},
      {"textarea", "", 8, false},   {"div", "U+0008", 8, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cef_testing::DispatchKeyDown(browser_, c.tag, c.key_identifier, c.key_code), c.prevented)
        << c.tag << " " << c.key_identifier << " " << c.key_code;
  }
}

}  // namespace
}  // namespace client_zell
