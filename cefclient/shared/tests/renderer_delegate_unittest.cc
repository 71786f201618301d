/*
 * Drives the renderer's process handler directly, without a browser or a started runtime, by
 * calling its callbacks in the order a render process would. RecordingFrame catches the focus
 * messages the handler sends towards the browser process, and RecordingBridge notes the contexts
 * and answers the messages passed on to it. The bridge factory and the recorded crash keys are
 * global, so the tests that touch them put them back before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cefclient/renderer/renderer_bridge.h"
#include "cefclient/shared/renderer/client_app_renderer.h"
#include "platform/cef/testing/cef_browser_testing.h"

namespace {

using client_zell::renderer::BridgeMessageNames;
using client_zell::renderer::RendererBridge;

// A frame that keeps what is sent through it.
class RecordingFrame : public CefFrame {
 public:
  bool IsValid() override { return true; }
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  int64_t GetIdentifier() override { return 1; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void LoadURL(const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  // The ASSERTs return before the push, so only a well-formed message, with one bool argument,
  // enters the list. A malformed one fails here and is missing from the list as well.
  void SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message) override {
    EXPECT_EQ(PID_BROWSER, target);
    ASSERT_EQ("ClientRenderer.FocusedNodeChanged", message->GetName().ToString());
    ASSERT_EQ(1u, message->GetArgumentList()->GetSize());
    ASSERT_EQ(VTYPE_BOOL, message->GetArgumentList()->GetType(0));
    sent.push_back(message->GetArgumentList()->GetBool(0));
  }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

  // The reported editability values in the order they were sent; empty means the frame was never
  // used for a report.
  std::vector<bool> sent;

 private:
  IMPLEMENT_REFCOUNTING(RecordingFrame);
};

// A focus target that differs only in whether it can be edited; the tag name follows from that.
class Node : public CefDOMNode {
 public:
  explicit Node(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }
  bool IsElement() override { return true; }
  CefString GetElementTagName() override { return editable_ ? "INPUT" : "BUTTON"; }

 private:
  bool editable_;
  IMPLEMENT_REFCOUNTING(Node);
};

CefRefPtr<CefDOMNode> Field() {
  return new Node(true);
}
CefRefPtr<CefDOMNode> Button() {
  return new Node(false);
}

// Each call makes a new application object, so no focus state carries over from an earlier
// handler. The returned reference has to keep the handler alive, since the local one to the
// application ends here.
CefRefPtr<CefRenderProcessHandler> NewRenderer() {
  CefRefPtr<CefApp> app = new client::ClientAppRenderer();
  return app->GetRenderProcessHandler();
}

// The handler remembers the last editability and sends a message only when it flips. The memory
// starts as not editable, so a button focused first sends nothing, and a null node counts as not
// editable too.
TEST(RendererDelegate, FocusChangesAreReportedOnlyWhenEditabilityChanges) {
  struct Step {
    int frame;  // 0 or 1: two browsers of one render process
    CefRefPtr<CefDOMNode> node;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<bool> sent0;
    std::vector<bool> sent1;
  };
  // In the last case the state is shared between the frames. Field in frame 0 sends true there;
  // Field in frame 1 changes nothing; Button in frame 1 sends false there; Field in frame 0 sends
  // true again. Frame 0 thus ends with two values and frame 1 with one.
  const Case cases[] = {
      {"field to field", {{0, Field()}, {0, Field()}}, {true}, {}},
      {"field, button, nothing", {{0, Field()}, {0, Button()}, {0, nullptr}}, {true, false}, {}},
      {"first focus not editable", {{0, Button()}, {0, nullptr}}, {}, {}},
      {"one flag for two browsers", {{0, Field()}, {1, Field()}, {1, Button()}, {0, Field()}}, {true, true}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<CefRenderProcessHandler> renderer = NewRenderer();
    CefRefPtr<RecordingFrame> frames[] = {new RecordingFrame, new RecordingFrame};
    for (const Step& step : c.steps)
      renderer->OnFocusedNodeChanged(nullptr, frames[step.frame], step.node);
    EXPECT_EQ(c.sent0, frames[0]->sent);
    EXPECT_EQ(c.sent1, frames[1]->sent);
  }
}

// The bridge a factory hands out: answers the two bridge names it was built with.
class RecordingBridge : public RendererBridge {
 public:
  explicit RecordingBridge(const BridgeMessageNames& names) : names(names) {}
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) override {
    events.push_back("created");
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) override {
    events.push_back("released");
  }
  // The result shows whether the renderer passes on the bridge's answer. The cancel name is not
  // claimed here, although the bridge receives it with the others.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string name = message->GetName();
    return name == names.jsapi_rpc_message_id || name == names.jsapi_event_message_id;
  }

  BridgeMessageNames names;
  std::vector<std::string> events;

 private:
  IMPLEMENT_REFCOUNTING(RecordingBridge);
};

// The factory must be set before OnWebKitInitialized, which calls it once; OnRenderThreadCreated
// does not. The three message names reach the bridge through the factory's argument.
TEST(RendererDelegate, BridgeIsBuiltAtEngineStartAndGetsContextsAndMessages) {
  CefRefPtr<RecordingBridge> bridge;
  int built = 0;
  client_zell::renderer::SetRendererBridgeFactory([&](const BridgeMessageNames& names) {
    ++built;
    bridge = new RecordingBridge(names);
    return bridge;
  });

  CefRefPtr<CefRenderProcessHandler> renderer = NewRenderer();
  renderer->OnRenderThreadCreated(CefListValue::Create());
  EXPECT_EQ(0, built);
  renderer->OnWebKitInitialized();
  // Fatal on purpose: without a built bridge the pointer read in the next lines would be null.
  ASSERT_EQ(1, built);
  EXPECT_EQ("vonmir_jsapi_rpc_msg_id", bridge->names.jsapi_rpc_message_id);
  EXPECT_EQ("vonmir_jsapi_rpc_msg_cancel_id", bridge->names.jsapi_rpc_message_cancel_id);
  EXPECT_EQ("vonmir_jsapi_event_msg_id", bridge->names.jsapi_event_message_id);

  renderer->OnContextCreated(nullptr, nullptr, nullptr);
  renderer->OnContextReleased(nullptr, nullptr, nullptr);
  EXPECT_EQ((std::vector<std::string>{"created", "released"}), bridge->events);

  for (const char* name : {"vonmir_jsapi_rpc_msg_id", "vonmir_jsapi_event_msg_id"})
    EXPECT_TRUE(renderer->OnProcessMessageReceived(nullptr, nullptr, PID_BROWSER, CefProcessMessage::Create(name)));
  // A name the bridge does not know comes back as unhandled; the focus message only travels
  // towards the browser.
  EXPECT_FALSE(renderer->OnProcessMessageReceived(nullptr, nullptr, PID_BROWSER,
                                                  CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged")));
  EXPECT_FALSE(renderer->GetLoadHandler());
  // The factory captures this test's local variables by reference, so it must be gone before they
  // are. Clearing it also sets up the case below, where no bridge is built.
  client_zell::renderer::SetRendererBridgeFactory(nullptr);

  // Without a bridge nothing is handled and nothing breaks.
  CefRefPtr<CefRenderProcessHandler> bare = NewRenderer();
  bare->OnWebKitInitialized();
  bare->OnContextCreated(nullptr, nullptr, nullptr);
  EXPECT_FALSE(bare->OnProcessMessageReceived(nullptr, nullptr, PID_BROWSER,
                                              CefProcessMessage::Create("vonmir_jsapi_rpc_msg_id")));
}

// The keys are set in OnRenderThreadCreated and carry the renderer's suffix. The run with
// reporting off comes first because recorded keys stay until they are cleared.
TEST(RendererDelegate, CrashKeysOnlyWithCrashReporting) {
  NewRenderer()->OnRenderThreadCreated(CefListValue::Create());
  EXPECT_TRUE(cef_testing::GetCrashKeys().empty());

  cef_testing::SetCrashReportingEnabled(true);
  NewRenderer()->OnRenderThreadCreated(CefListValue::Create());
  // Switched off before the comparison, which still works because the keys have already been
  // recorded.
  cef_testing::SetCrashReportingEnabled(false);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"testkey_small1", "value1_small_renderer"},   {"testkey_small2", "value2_small_renderer"},
      {"testkey_medium1", "value1_medium_renderer"}, {"testkey_medium2", "value2_medium_renderer"},
      {"testkey_large1", "value1_large_renderer"},   {"testkey_large2", "value2_large_renderer"},
  };
  EXPECT_EQ(expected, cef_testing::GetCrashKeys());
  // No runtime was started, so no shutdown forgets them for the next test.
  cef_testing::ClearRecords();
}

}  // namespace
