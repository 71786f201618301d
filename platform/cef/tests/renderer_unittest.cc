// The in-process render process: its thread, its own browser and frame objects, contexts per frame across
// navigations and close, process messages both ways, and the page DOM of main frames.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser_test_support.h"
#include "qt_application.h"
#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_renderer_testing.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"

namespace {

using cef_test_support::EventLog;
using cef_test_support::RecordingClient;
using cef_test_support::TextFactory;
using Events = std::vector<std::string>;

using cef_test_support::EnsureApplication;

// Gives the name under which a frame appears in the events and in `contexts`. A main frame is
// "main" whatever its own name; sub-frames go by name, so two of the same name would share one
// entry.
std::string FrameLabel(CefRefPtr<CefFrame> frame) {
  return frame->IsMain() ? "main" : frame->GetName().ToString();
}

// Records the render handler's callbacks; its maps are written on the render thread and read by the test
// after a flush of that thread.
class RecordingRenderer : public CefApp, public CefRenderProcessHandler {
 public:
  // The log is borrowed, not owned, and has to outlive this object. In the fixture `render_log_`
  // is declared before `renderer_` and is therefore destroyed after it.
  explicit RecordingRenderer(EventLog* log) : log_(log) {}

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override { log_->Add("OnRenderThreadCreated"); }
  void OnWebKitInitialized() override { log_->Add("OnWebKitInitialized"); }
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extra_info) override {
    // The dictionary is written out only when there is one, so a browser created without it logs
    // just its id, and one with it logs for instance `OnBrowserCreated 1 {"k":"v"}`.
    log_->Add("OnBrowserCreated " + std::to_string(browser->GetIdentifier()) +
              (extra_info ? " " + cef_testing::ToJson(extra_info) : ""));
    this->browser = browser;
  }
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override {
    log_->Add("OnBrowserDestroyed " + std::to_string(browser->GetIdentifier()));
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    // The context handed in must be the one the frame itself now reports. Otherwise the event ends
    // in " elsewhere" and no longer equals the plain text the tests expect, so each exact
    // comparison checks this as well.
    log_->Add("OnContextCreated " + FrameLabel(frame) + (frame->GetV8Context()->IsSame(context) ? "" : " elsewhere"));
    // Frames are kept by id and contexts by label. A navigation overwrites the context entry, so a
    // test that wants to look at the old context has to copy the reference before it navigates.
    frames[frame->GetIdentifier()] = frame;
    contexts[FrameLabel(frame)] = context;
    // Called after the maps are filled and still inside the callback, on the render thread, so a
    // script the hook executes is in place before the page's "DOMContentLoaded".
    if (on_context_created)
      on_context_created(frame);
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    // A plain event without the suffix proves that the context could still be used during the
    // callback. The tests check separately that it is invalid afterwards.
    log_->Add("OnContextReleased " + FrameLabel(frame) + (context->IsValid() ? "" : " invalid"));
  }
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override {
    // A null node means that nothing has the focus any more and gives "none"; a node gives
    // "editable" or "fixed".
    log_->Add("Focus " + FrameLabel(frame) + (node ? (node->IsEditable() ? " editable" : " fixed") : " none"));
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // The sender is logged as its number: 0 stands for the browser process and 1 for the renderer.
    log_->Add("Renderer got " + message->GetName().ToString() + " " + cef_testing::ToJson(message->GetArgumentList()) +
              " from " + std::to_string(source_process) + " in " + FrameLabel(frame));
    // Kept so that a test can compare this frame with the browser side's and send a reply from it.
    message_frame = frame;
    return true;
  }

  CefRefPtr<CefBrowser> browser;
  std::map<int64_t, CefRefPtr<CefFrame>> frames;
  std::map<std::string, CefRefPtr<CefV8Context>> contexts;
  CefRefPtr<CefFrame> message_frame;
  // Optional hook, run on the render thread. Set it before the browser is created, or the first
  // page's context comes up without it.
  std::function<void(CefRefPtr<CefFrame>)> on_context_created;

 private:
  EventLog* log_;
  IMPLEMENT_REFCOUNTING(RecordingRenderer);
};

// Adds console lines to the recorded events and remembers the browser side's frame of the last
// process message.
class ConsoleClient : public RecordingClient {
 public:
  // The base class and this class write to the same log, so console lines and the other client
  // events stand in one common order.
  explicit ConsoleClient(EventLog* log) : RecordingClient(log), log_(log) {}
  bool OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t level, const CefString& message,
                        const CefString& source, int line) override {
    log_->Add("Console " + std::to_string(level) + " " + message.ToString() + " " + source.ToString());
    if (level == LOGSEVERITY_INFO)
      logged.push_back(message.ToString());
    // False leaves the message to CEF's own console output as well.
    return false;
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // Set before the base class handles the message, so the frame is already in place when a test
    // finds the message recorded.
    message_frame = frame;
    return RecordingClient::OnProcessMessageReceived(browser, frame, source_process, message);
  }
  CefRefPtr<CefFrame> message_frame;
  std::vector<std::string> logged;  // console.log and console.info texts, UI thread

 private:
  EventLog* log_;
};

// The runtime started with the renderer as its app, as the client starts it; "app://page/" serves a page.
class RendererTest : public ::testing::Test {
 protected:
  // The order matters: the Qt application must exist before any script context, the runtime before
  // the scheme factory, and both before a test creates its browser.
  void SetUp() override {
    EnsureApplication();
    renderer_ = new RecordingRenderer(&render_log_);
    // There is no `--type` switch among the arguments, so this start takes the browser process's
    // role. The array ends in a null pointer as a real argv does.
    char* argv[] = {const_cast<char*>("/opt/app/run"), nullptr};
    ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), renderer_.get(), nullptr));
    client_ = new ConsoleClient(&log_);
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("app", "", new TextFactory(&log_, "<p>page</p>")));
  }
  // Closes what the test left open, lets the threads finish that work, drops the references to CEF
  // objects and only then shuts down. A test that closed its browser or shut down itself has set
  // `client_->browser` to null, which skips the close.
  void TearDown() override {
    if (client_->browser)
      client_->browser->GetHost()->CloseBrowser(true);
    cef_testing::FlushThread(TID_IO);
    cef_testing::FlushThread(TID_UI);
    cef_testing::FlushThread(TID_RENDERER);
    // CEF wants references to its objects released before `CefShutdown`, and the client outlives
    // that call as a member of the fixture.
    client_->browser = nullptr;
    client_->message_frame = nullptr;
    CefShutdown();
    // Waits for anything still queued on the render thread, since the logs its callbacks write to
    // go away with the fixture.
    cef_testing::FlushThread(TID_RENDERER);
  }

  // Returns once the page has loaded and the render side has caught up, so `renderer_` already
  // holds the frame and its context. Failures are reported with EXPECT, because ASSERT cannot be
  // used in a function that returns a value; the result may then be null.
  CefRefPtr<CefBrowser> CreateAndLoad(const std::string& url) {
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), url, CefBrowserSettings(), nullptr, nullptr));
    EXPECT_TRUE(cef_testing::RunUIUntil([this] { return client_->browser && !client_->browser->IsLoading(); }));
    cef_testing::FlushThread(TID_RENDERER);
    return client_->browser;
  }
  // Loads a URL in one frame and waits for both sides. It empties `log_` but leaves `render_log_`
  // alone, so the caller can check which contexts the navigation released and created.
  void Navigate(CefRefPtr<CefFrame> frame, const std::string& url) {
    // Without this an "OnLoadEnd" left from the previous load would end the wait before the new
    // page had loaded.
    log_.Take();
    frame->LoadURL(url);
    EXPECT_TRUE(cef_testing::RunUIUntil([this] { return log_.Has("OnLoadEnd 200@UI"); }));
    log_.Take();
    cef_testing::FlushThread(TID_RENDERER);
  }
  bool WaitFor(const std::string& event) {
    return cef_testing::RunUIUntil([this, event] { return log_.Has(event); });
  }

  // Runs `code` in the frame's current context on the render thread: the result as text, or "threw: " and
  // the message.
  std::string Run(int64_t frame_id, const std::string& code) {
    // The task writes here by reference, so this relies on `RunOnRenderer` returning only after
    // the task has run.
    std::string out;
    cef_testing::RunOnRenderer([&] {
      // An unknown id makes the map insert a null frame, which ends as "no context" below rather
      // than as a crash.
      CefRefPtr<CefFrame> frame = renderer_->frames[frame_id];
      // Asked for inside the task because a render frame gives out its context on the render
      // thread only.
      CefRefPtr<CefV8Context> context = frame ? frame->GetV8Context() : nullptr;
      if (!context) {
        out = "no context";
        return;
      }
      CefRefPtr<CefV8Value> result;
      CefRefPtr<CefV8Exception> exception;
      if (context->Eval(code, "", 1, result, exception)) {
        // The result is read with its context entered, and every Enter needs its Exit. Results
        // that are not strings are not converted, which is why the scripts wrap theirs in
        // `String(...)` or `join()`.
        context->Enter();
        CefRefPtr<CefV8Value> text = result->IsString() ? result : nullptr;
        out = text ? text->GetStringValue().ToString() : "not a string";
        context->Exit();
      } else {
        out = "threw: " + (exception ? exception->GetMessage().ToString() : std::string());
      }
    });
    return out;
  }
  // Looks the frame up by the browser side's id, which works because both sides use the same ids.
  // `client_->browser` must be set.
  std::string RunMain(const std::string& code) { return Run(client_->browser->GetMainFrame()->GetIdentifier(), code); }

  // Both logs come before the objects that hold pointers to them; members are destroyed in reverse
  // order, so the logs go last.
  EventLog log_;
  EventLog render_log_;
  CefRefPtr<RecordingRenderer> renderer_;
  CefRefPtr<ConsoleClient> client_;
};

TEST_F(RendererTest, CallbacksComeOnTheRenderThreadWithItsOwnObjects) {
  CefRefPtr<CefDictionaryValue> extra = CefDictionaryValue::Create();
  extra->SetString("k", "v");
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), "app://page/", CefBrowserSettings(), extra,
                                            nullptr));
  // The event below must still show "v": the renderer gets the dictionary as it was when the
  // browser was created.
  extra->SetString("k", "changed");
  ASSERT_TRUE(cef_testing::RunUIUntil([this] { return client_->browser && !client_->browser->IsLoading(); }));
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  CefRefPtr<CefBrowser> browser = client_->browser;
  const std::string id = std::to_string(browser->GetIdentifier());
  EXPECT_EQ((Events{"OnRenderThreadCreated@Renderer", "OnWebKitInitialized@Renderer",
                    "OnBrowserCreated " + id + " {\"k\":\"v\"}@Renderer", "OnContextCreated main@Renderer"}),
            render_log_.Take());

  // The same ids, never the browser side's objects.
  CefRefPtr<CefBrowser> seen = renderer_->browser;
  EXPECT_NE(seen.get(), browser.get());
  EXPECT_EQ(browser->GetIdentifier(), seen->GetIdentifier());
  // A browser has no host in the render process.
  EXPECT_FALSE(seen->GetHost());
  EXPECT_NE(seen->GetMainFrame().get(), browser->GetMainFrame().get());
  EXPECT_EQ(browser->GetMainFrame()->GetIdentifier(), seen->GetMainFrame()->GetIdentifier());
  EXPECT_EQ("app://page/", seen->GetMainFrame()->GetURL().ToString());
  EXPECT_FALSE(browser->GetMainFrame()->GetV8Context());  // only the render side has contexts

  // Off the render thread a render frame has no context to give.
  EXPECT_FALSE(seen->GetMainFrame()->GetV8Context());
}

TEST_F(RendererTest, NavigationAndCloseReleaseEveryFramesContextsAndMakeNewOnes) {
  CefRefPtr<CefBrowser> browser = CreateAndLoad("app://page/");
  CefRefPtr<CefFrame> sub = cef_testing::AddSubFrame(browser, "child");
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  // Drops the events of the first load and of the added frame, so that the next comparison sees
  // the navigation alone.
  render_log_.Take();
  // A frame added to a page with a document gets its context at once.
  ASSERT_TRUE(renderer_->contexts["child"]);
  // Copied now because the navigation replaces both entries in the map.
  CefRefPtr<CefV8Context> old_main = renderer_->contexts["main"];
  CefRefPtr<CefV8Context> old_child = renderer_->contexts["child"];
  EXPECT_FALSE(old_main->IsSame(old_child));
  EXPECT_EQ("object", RunMain("typeof window"));
  EXPECT_EQ("undefined", Run(sub->GetIdentifier(), "typeof window"));  // the page DOM is the main frame's only
  RunMain("var kept = 'old page'");

  // The main frame's navigation takes the sub-frame's context along; released while still valid.
  Navigate(browser->GetMainFrame(), "app://page/next");
  // Contexts go child first and come back main first.
  EXPECT_EQ((Events{"OnContextReleased child@Renderer", "OnContextReleased main@Renderer",
                    "OnContextCreated main@Renderer", "OnContextCreated child@Renderer"}),
            render_log_.Take());
  EXPECT_FALSE(old_main->IsValid());
  EXPECT_FALSE(old_child->IsValid());
  EXPECT_TRUE(renderer_->contexts["main"]->IsValid());
  // `typeof` on an undeclared name gives "undefined" instead of throwing, so this shows that the
  // variable went with the old context.
  EXPECT_EQ("undefined", RunMain("typeof kept"));
  EXPECT_EQ("app://page/next", renderer_->frames[browser->GetMainFrame()->GetIdentifier()]->GetURL().ToString());

  // A sub-frame's own navigation touches its context only.
  Navigate(sub, "app://page/inner");
  EXPECT_EQ((Events{"OnContextReleased child@Renderer", "OnContextCreated child@Renderer"}), render_log_.Take());

  CefRefPtr<CefFrame> render_main = renderer_->frames[browser->GetMainFrame()->GetIdentifier()];
  browser->GetHost()->CloseBrowser(true);
  // The close has to finish on the UI thread first; the flush that follows then covers the release
  // work it gave to the render thread.
  ASSERT_TRUE(WaitFor("OnBeforeClose@UI"));
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  EXPECT_EQ((Events{"OnContextReleased child@Renderer", "OnContextReleased main@Renderer",
                    "OnBrowserDestroyed " + std::to_string(browser->GetIdentifier()) + "@Renderer"}),
            render_log_.Take());
  EXPECT_FALSE(render_main->IsValid());
  EXPECT_FALSE(renderer_->contexts["main"]->IsValid());
  // The browser is closed already, so TearDown must not close it again.
  client_->browser = nullptr;
}

// A page committed just before the shutdown still gets its context, and loses it, before CefShutdown returns:
// nothing of it is left to run on the render thread while the process exits.
TEST_F(RendererTest, ShutdownReturnsOnceTheRenderSideHasForgottenItsPages) {
  // Created by hand because `CreateAndLoad` flushes the render thread, and that would hide whether
  // the shutdown itself waits for it.
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), "app://page/", CefBrowserSettings(),
                                            nullptr, nullptr));
  ASSERT_TRUE(cef_testing::RunUIUntil([this] { return client_->browser && !client_->browser->IsLoading(); }));
  client_->browser = nullptr;
  CefShutdown();
  // No flush of the render thread here.
  const Events events = render_log_.Take();
  // An ASSERT, because `back()` below must not be called on an empty list.
  ASSERT_NE(std::find(events.begin(), events.end(), "OnContextCreated main@Renderer"), events.end());
  EXPECT_EQ(events.back(), "OnContextCreated main@Renderer");  // forgotten without callbacks
  EXPECT_FALSE(renderer_->contexts["main"]->IsValid());
}

TEST_F(RendererTest, ProcessMessagesBothWaysAreCopiesDeliveredLater) {
  CefRefPtr<CefBrowser> browser = CreateAndLoad("app://page/");
  CefRefPtr<CefFrame> sub = cef_testing::AddSubFrame(browser, "child");
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  render_log_.Take();

  // Browser to renderer: the render side's frame of the same id gets what was sent.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_event_msg_id");
  message->GetArgumentList()->SetString(0, "sent");
  sub->SendProcessMessage(PID_RENDERER, message);
  // Changed after the send; the renderer must still get "sent".
  message->GetArgumentList()->SetString(0, "changed");
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  EXPECT_EQ((Events{"Renderer got vonmir_jsapi_event_msg_id [\"sent\"] from 0 in child@Renderer"}), render_log_.Take());
  EXPECT_NE(renderer_->message_frame.get(), sub.get());
  EXPECT_EQ(sub->GetIdentifier(), renderer_->message_frame->GetIdentifier());

  // Renderer to browser: never inside the send, and the browser side's own frame.
  bool arrived_inside = false;
  cef_testing::RunOnRenderer([&] {
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged");
    reply->GetArgumentList()->SetBool(0, true);
    renderer_->message_frame->SendProcessMessage(PID_BROWSER, reply);
    reply->GetArgumentList()->SetBool(0, false);
    // Looked up while the sending task is still running, so a delivery made directly from within
    // the send would be found here.
    arrived_inside = log_.Has("Message ClientRenderer.FocusedNodeChanged from 1@UI");
  });
  EXPECT_FALSE(arrived_inside);
  ASSERT_TRUE(WaitFor("Message ClientRenderer.FocusedNodeChanged from 1@UI"));
  EXPECT_EQ("[true]", cef_testing::ToJson(client_->last_message->GetArgumentList()));
  EXPECT_EQ(sub.get(), client_->message_frame.get());

  // Focus changes reach the render handler with the render side's frame.
  bool editable = true;
  // A non-null pointer stands for a focused node and carries whether it is editable; null stands
  // for no node. The log is read below without a flush, so the helper has to return after the
  // callbacks.
  cef_testing::FireFocusedNodeChanged(browser, browser->GetMainFrame(), &editable);
  cef_testing::FireFocusedNodeChanged(browser, sub, nullptr);
  EXPECT_EQ((Events{"Focus main editable@Renderer", "Focus child none@Renderer"}), render_log_.Take());
}

TEST_F(RendererTest, ScriptsRunInTheFramesContext) {
  // Run at creation, before the page's "DOMContentLoaded".
  renderer_->on_context_created = [](CefRefPtr<CefFrame> frame) {
    if (frame->IsMain())
      frame->ExecuteJavaScript(
          "var order = [document.readyState];"
          "document.addEventListener('DOMContentLoaded', function () { order.push('loaded ' + document.readyState); "
          "});",
          frame->GetURL(), 0);
  };
  CefRefPtr<CefBrowser> browser = CreateAndLoad("app://page/");
  // The first entry was taken as the context was created, the second when the event fired, at
  // which point the document was already "interactive".
  EXPECT_EQ("loading,loaded interactive", RunMain("order.join()"));

  // From the browser side: recorded, and run in the render side's context.
  browser->GetMainFrame()->ExecuteJavaScript("var fromBrowser = 'ran';", "app://page/", 1);
  // Only the script sent from the browser side is listed; the one the hook ran on the render side
  // is not.
  EXPECT_EQ((std::vector<std::string>{"var fromBrowser = 'ran';"}),
            cef_testing::TakeExecutedScripts(browser->GetMainFrame()));
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  EXPECT_EQ("ran", RunMain("fromBrowser"));

  // What nobody catches goes to the console as an error.
  browser->GetMainFrame()->ExecuteJavaScript("throw new Error('boom');", "app://page/x.js", 1);
  ASSERT_TRUE(WaitFor("Console 4 Uncaught boom app://page/x.js@UI"));
}

TEST_F(RendererTest, ConsoleGoesToTheDisplayHandlerAndWindowNameIsText) {
  CreateAndLoad("app://page/");
  RunMain("console.log('a', 1, {}); console.warn('w'); console.error('e'); console.debug('d');");
  // "d" is logged last, so once it is there the three earlier lines must be there too.
  ASSERT_TRUE(WaitFor("Console 1 d app://page/@UI"));
  EXPECT_TRUE(log_.Has("Console 2 a 1 [object Object] app://page/@UI"));
  EXPECT_TRUE(log_.Has("Console 3 w app://page/@UI"));
  EXPECT_TRUE(log_.Has("Console 4 e app://page/@UI"));
  // Assigning a number to `window.name` stores text, and the bare `name` reads the same property.
  EXPECT_EQ("string 12 12", RunMain("window.name = 12; typeof name + ' ' + name + ' ' + window.name"));
  EXPECT_EQ("true true", RunMain("(window === this) + ' ' + (self === window)"));
}

TEST_F(RendererTest, TimersRunExactlyAsTheClockMoves) {
  CreateAndLoad("app://page/");
  const double start = cef_testing::ScriptClockNow();
  // The cast drops the fraction that `std::to_string` would print for a double, leaving a whole
  // number to compare with `Date.now()`.
  EXPECT_EQ("true", RunMain("String(Date.now() === " + std::to_string(static_cast<int64_t>(start)) + ")"));
  // With n = 3 the clock moves 150 ms for three ticks, then 49 more to 199, just short of the tick
  // due at 200. After the interval is cleared, another 100 ms passes 200 and 250 without a tick.
  for (int n : {0, 1, 3, 20}) {
    SCOPED_TRACE(n);
    RunMain("var ticks = 0; var id = setInterval(function () { ticks++; }, 50);");
    cef_testing::AdvanceScriptClock(n * 50);
    EXPECT_EQ(std::to_string(n), RunMain("String(ticks)"));
    cef_testing::AdvanceScriptClock(49);
    EXPECT_EQ(std::to_string(n), RunMain("String(ticks)"));
    RunMain("clearInterval(id)");
    cef_testing::AdvanceScriptClock(100);
    EXPECT_EQ(std::to_string(n), RunMain("String(ticks)"));
  }

  // A timeout runs once, with the clock at its due time, and in due order with intervals.
  RunMain(
      "var seen = [];"
      "var t0 = Date.now();"
      "setTimeout(function (a) { seen.push('once ' + a + ' ' + (Date.now() - t0)); }, 30, 'x');"
      "var every = setInterval(function () { seen.push('every ' + (Date.now() - t0)); }, 20);"
      "var never = setTimeout(function () { seen.push('never'); }, 10); clearTimeout(never);");
  // In 70 ms the interval is due at 20, 40 and 60 and the timeout at 30, which gives the order
  // below; each callback sees its own due time, not the end of the step.
  cef_testing::AdvanceScriptClock(70);
  EXPECT_EQ("every 20,once x 30,every 40,every 60", RunMain("seen.join()"));
  // The rounds moved the clock by 0, 50, 150 and 1000 ms, plus 49 + 100 in each of the four, and
  // the last part by 70: 1200 + 596 + 70 = 1866.
  EXPECT_EQ(start + 0 * 50 + 1 * 50 + 3 * 50 + 20 * 50 + 4 * 149 + 70, cef_testing::ScriptClockNow());
}

TEST_F(RendererTest, PostMessageDispatchesACopyLaterAndMayBeReplaced) {
  CreateAndLoad("app://page/");
  // "0" because the listener does not run inside `postMessage`. The object is changed after the
  // call, yet the listener sees `a` as 1.
  EXPECT_EQ("0",
            RunMain("var got = [];"
                    "addEventListener('message', function (e) {"
                    "  got.push([e.type, e.data.a, e.origin, e.source === window, e instanceof MessageEvent].join());"
                    "});"
                    "var sent = {a: 1}; postMessage(sent, '*'); sent.a = 2; String(got.length)"));
  EXPECT_EQ("message,1,app://page,true,true", RunMain("got.join()"));

  // Another origin: dropped, with the page's console told.
  RunMain("got = []; postMessage({a: 3}, 'https://elsewhere.example');");
  EXPECT_EQ("", RunMain("got.join()"));
  ASSERT_TRUE(WaitFor(
      "Console 4 Failed to execute 'postMessage' on 'DOMWindow': The target origin provided "
      "('https://elsewhere.example') does not match the recipient window's origin ('app://page'). app://page/@UI"));

  // A replacement is called with the page's arguments and may hand them on.
  EXPECT_EQ("[[{\"m\":1},\"app://page/path\",7]]",
            RunMain("var kept = window.postMessage; var calls = [];"
                    "window.postMessage = function () {"
                    "  calls.push(Array.prototype.slice.call(arguments)); return kept.apply(window, arguments); };"
                    "got = []; postMessage({m: 1}, 'app://page/path', 7); JSON.stringify(calls)"));
  EXPECT_EQ("message,,app://page,true,true", RunMain("got.join()"));
}

TEST_F(RendererTest, KeyDownPassesCaptureTargetAndBubble) {
  CefRefPtr<CefBrowser> browser = CreateAndLoad("app://page/");
  // The page stops Backspace outside text fields from its capturing window listener.
  RunMain(
      "var order = [];"
      "addEventListener('keydown', function (e) {"
      "  order.push('capture ' + e.eventPhase);"
      "  if (e.target.tagName.toLowerCase() !== 'body') return;"
      "  var key = e.keyIdentifier !== undefined ? e.keyIdentifier : e.keyCode;"
      "  if (key === 'U+0008' || key === 'Backspace' || key === 8) e.preventDefault();"
      "}, true);"
      "addEventListener('keydown', function (e) { order.push('bubble ' + e.eventPhase); });"
      "document.body.addEventListener('keydown', function (e) { order.push('body ' + e.eventPhase); });");
  struct Case {
    const char* tag;
    const char* key_identifier;
    int key_code;
    bool prevented;
  };
  // Only Backspace on the body is prevented, in either letter case of the tag. Text fields and the
  // div leave the listener early, and key 65 on the body is not Backspace.
  for (const Case& c :
       {Case{"body", "U+0008", 8, true}, Case{"BODY", "", 8, true}, Case{"input", "U+0008", 8, false},
        Case{"textarea", "", 8, false}, Case{"body", "U+0041", 65, false}, Case{"div", "U+0008", 8, false}}) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.key_identifier);
    EXPECT_EQ(c.prevented, cef_testing::DispatchKeyDown(browser, c.tag, c.key_identifier, c.key_code));
  }
  // `order` has collected all the cases; its first three entries belong to the first one. Phase 1
  // is capturing, 2 at the target, 3 bubbling.
  EXPECT_EQ("capture 1,body 2,bubble 3", RunMain("order.slice(0, 3).join()"));

  // Stopped while capturing: the target never hears of it.
  RunMain(
      "order = []; addEventListener('keydown', function (e) { e.stopPropagation(); }, {capture: true});"
      "document.body.addEventListener('keydown', function () { order.push('body'); });");
  // The listeners from the first part are still registered. The first capturing one still logs,
  // since `stopPropagation` does not silence other listeners on the same node, but the body and
  // the bubbling listener stay quiet.
  cef_testing::DispatchKeyDown(browser, "body", "", 13);
  EXPECT_EQ("capture 1", RunMain("order.join()"));
}

// Not a test: prints what the probe page (its inline script) logs in the stand-in, each line after "probe: ", for
// platform/cef/tools/compare_page_shim.sh, which compares it with a real browser's log of the same page.
TEST_F(RendererTest, DISABLED_PageShimProbe) {
  // Path of the page to probe. The test's DISABLED_ prefix keeps it out of normal runs, so it has
  // to be asked for explicitly.
  const char* path = std::getenv("VONMIR_PAGE_SHIM_PROBE");
  ASSERT_TRUE(path);
  std::ifstream in(path);
  std::stringstream page;
  page << in.rdbuf();
  const std::string text = page.str();
  const size_t start = text.find("<script>");
  const size_t end = text.find("</script>");
  // Also catches a file that could not be read, as its text is then empty and has no tags.
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
  // 8 is the length of "<script>". With the tag at 10 and its end at 30, this takes the 12
  // characters from 18 on. A script tag with attributes would not be found.
  const std::string script = text.substr(start + 8, end - start - 8);
  // As the page's own script in its head: before "DOMContentLoaded".
  renderer_->on_context_created = [script](CefRefPtr<CefFrame> frame) {
    if (frame->IsMain())
      frame->ExecuteJavaScript(script, frame->GetURL(), 1);
  };
  CreateAndLoad(std::string("file://") + path);
  auto done = [this] {
    return std::find(client_->logged.begin(), client_->logged.end(), "done") != client_->logged.end();
  };
  // Moves the script clock by at most 100 steps of 10 ms, one second of page time, and stops early
  // once the page has logged "done". The flush brings the console lines of each step to the client
  // before the next check.
  for (int step = 0; step < 100 && !done(); ++step) {
    cef_testing::AdvanceScriptClock(10);
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }
  // Prints whatever was logged even if "done" never came, leaving it to the comparison to show the
  // difference.
  for (const std::string& line : client_->logged)
    std::printf("probe: %s\n", line.c_str());
}

}  // namespace
