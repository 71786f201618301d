// The page host over the runtime stand-in on a real X server: a small Qt page view of the tests' own creates
// its browser as an X child of its native window, binds view handlers, answers calls, sends page events to
// its own renderer and closes, while the widget manager keeps the registry.
// The page view before Xlib, whose None and Bool macros would break Qt.
#include <gtest/gtest.h>

#include "cefclient/browser/tests/test_page_view.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cef_jsapi/browser/cef_js_event_center.h"
#include "cef_jsapi/tests/log_capture.h"
#include "cefclient/browser/qt/cef_widget.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "cefclient/shared/tests/shell_harness.h"
#include "include/cef_render_process_handler.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "platform/cef/testing/xvfb_environment.h"
#include "utility/process_seam.h"

namespace {

// Runs during static initialisation, so the X server is registered before gtest starts the tests.
// The constant exists for the sake of that call; gtest owns the environment and deletes it.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::CefWidget;
using client_zell::Variant;
using client_zell::VariantPtr;

using host_testing::EnsureQtApplication;
using host_testing::TestPageView;

// The render process's side: every process message that reaches a page, with the page's browser id.
class RecordingRenderer : public CefApp, public CefRenderProcessHandler {
 public:
  // Arguments are kept as JSON text, so a record stays comparable after the message itself is
  // gone.
  struct Received {
    int browser_id;
    std::string name;
    std::string arguments;
  };

  // One object is both the app and its render process handler, so the test's single reference
  // reaches the recordings.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // Messages are recorded on the renderer thread while the test takes them from its own, hence
    // the lock here and in Take.
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(
        {browser->GetIdentifier(), message->GetName().ToString(), cef_testing::ToJson(message->GetArgumentList())});
    return true;
  }
  std::vector<Received> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Received> taken;
    // The swap empties the recorder under the lock, so a message is handed out once. A caller that
    // polls has to gather the results itself.
    taken.swap(received_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<Received> received_;

  IMPLEMENT_REFCOUNTING(RecordingRenderer);
};

class PageHostTest : public testing::Test {
 protected:
  void SetUp() override {
    // Qt widgets need an application object before the first of them is made.
    EnsureQtApplication();
    process_.reset(new host_testing::BrowserProcess({"vonmirgov", "--url=about:blank"}));
    // A failed assertion here makes gtest skip the test body but still run TearDown.
    ASSERT_TRUE(process_->Initialize());
    renderer_ = new RecordingRenderer();
    // Set before the test makes a browser, so that early messages are recorded as well.
    cef_testing::SetRendererApp(renderer_);
    // Borrowed from the main context: the pointer is dead once process_ is reset.
    manager_ = process_->context->GetCefWidgetManager();
    ASSERT_TRUE(manager_);
  }
  void TearDown() override {
    // A test may end the process's runtime itself.
    if (process_) {
      // Tasks already posted to the UI thread get their turn while the context and the manager
      // still exist.
      EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
      process_.reset();
    }
  }

  // A registered page view whose browser is being created; `created` counts its created callback.
  CefRefPtr<TestPageView> CreateView(int* created, int* closing = nullptr) {
    client_zell::CefWidgetConfig config;
    // Deliberately different from the view's own 320 x 200, so that a resize after creation can be
    // told from the initial size.
    config.source_bounds = CefRect(0, 0, 10, 10);
    // Holds the caller's counter by address, so the counter must live until the view has closed.
    config.created_callback = [created] { ++*created; };
    if (closing)
      config.clossing_callback = [closing] { ++*closing; };
    // The manager calls the creator, starts the browser and registers the view, then returns while
    // the browser is still being made. Tests therefore wait for `created` before they use
    // GetBrowser().
    return manager_->CreateCefWidget<TestPageView>(
        config, std::function<CefRefPtr<TestPageView>()>([] { return CefRefPtr<TestPageView>(new TestPageView()); }));
  }

  // The same callbacks for tests that call Create on a view directly; here both counters are
  // required.
  static client_zell::CefWidgetConfig Config(int* created, int* closing) {
    client_zell::CefWidgetConfig config;
    config.source_bounds = CefRect(0, 0, 10, 10);
    config.created_callback = [created] { ++*created; };
    config.clossing_callback = [closing] { ++*closing; };
    return config;
  }

  static bool Until(const std::function<bool()>& done) { return cef_testing::RunUIUntil(done); }

  std::unique_ptr<host_testing::BrowserProcess> process_;
  CefRefPtr<RecordingRenderer> renderer_;
  client_zell::CefWidgetManager* manager_ = nullptr;
};

// What the X server says of a window, once GDK's connection has sent what it holds.
std::string WindowInfo(unsigned long window) {
  XSync(gdk_x11_get_default_xdisplay(), False);
  const std::string id = std::to_string(window);
  // The second run adds the parent and the children. Error output is merged in, because "No such
  // window" is itself an answer that a test looks for.
  return cef_testing::CommandOutput("xwininfo -id " + id + " 2>&1; xwininfo -tree -id " + id + " 2>&1");
}

// Matches the way xwininfo prints window ids: 4194307 becomes 0x400003.
std::string Hex(unsigned long id) {
  std::ostringstream out;
  out << "0x" << std::hex << id;
  return out.str();
}

TEST_F(PageHostTest, CreatedBrowserIsResizedReportedAndFoundById) {
  int created = 0;
  jsapi_testing::LogCapture log;
  CefRefPtr<TestPageView> view = CreateView(&created);
  // Creation is asynchronous, so right after CreateView there is a browser window but no browser
  // yet.
  EXPECT_FALSE(view->GetBrowser());
  EXPECT_EQ(view->GetHandle(), CefWindowHandle(view->winId()));
  view->Navigate(L"about:blank#too-early");
  EXPECT_EQ(log.Take(), std::vector<std::string>{std::to_string(logging::LOG_WARNING) +
                                                 " CefWidget::Navigate browser.browser() is null\n"});

  ASSERT_TRUE(Until([&] { return created == 1; }));
  CefRefPtr<CefBrowser> browser = view->GetBrowser();
  ASSERT_TRUE(browser);
  // The early navigation was dropped, not queued: the page is the start URL.
  ASSERT_TRUE(Until([&] { return browser->GetMainFrame()->GetURL().ToString() == "about:blank"; }));
  // Both threads run what they hold, so a navigation that had been queued instead of dropped would
  // show in the second check of the URL.
  ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "about:blank");
  // The child was made at 10 x 10 and follows the view's size once created.
  const std::string info = WindowInfo(browser->GetHost()->GetWindowHandle());
  EXPECT_NE(info.find("Width: 320\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 200\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Parent window id: " + Hex(view->winId())), std::string::npos) << info;

  EXPECT_EQ(CefWidget::GetForBrowser(browser->GetIdentifier()).get(), view.get());
  // With one browser in the process, an id 100 higher belongs to no page.
  EXPECT_FALSE(CefWidget::GetForBrowser(browser->GetIdentifier() + 100));

  view->Navigate(L"about:blank#now");
  ASSERT_TRUE(Until([&] { return browser->GetMainFrame()->GetURL().ToString() == "about:blank#now"; }));
  EXPECT_TRUE(log.Take().empty());

  view->Close(true);
  // One reference left means that the manager, the browser and pending tasks have let go of the
  // view, and the test's pointer is the last. The other tests use the same wait as the sign that
  // closing is complete.
  ASSERT_TRUE(Until([&] { return view->HasOneRef(); }));
}

TEST_F(PageHostTest, ConfigStartsAtTheMainUrl) {
  EXPECT_EQ(client_zell::CefWidgetConfig().url, "about:blank");
}

TEST_F(PageHostTest, NavigateWithoutBrowserWindowIsRefused) {
  // Create is not called, so there is not even a browser window. This is logged as an error,
  // unlike the warning for a window whose browser is still being made.
  CefRefPtr<TestPageView> view = new TestPageView();
  jsapi_testing::LogCapture log;
  view->Navigate(L"about:blank");
  EXPECT_EQ(log.Take(), std::vector<std::string>{std::to_string(logging::LOG_ERROR) +
                                                 " CefWidget::Navigate browser_window_ is null\n"});
  EXPECT_FALSE(view->GetBrowser());
}

TEST_F(PageHostTest, EventsReachOnlyTheFiringHostsOwnRenderer) {
  int created = 0;
  CefRefPtr<TestPageView> first = CreateView(&created);
  CefRefPtr<TestPageView> second = CreateView(&created);
  // Nothing goes out before the browser exists.
  second->FireJsEvent("early", CefListValue::Create());
  ASSERT_TRUE(Until([&] { return created == 2; }));

  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetInt(0, 1);
  arguments->SetString(1, "x");
  // Goes straight to the host, while the next event takes the way through the event centre; both
  // must end in the same message form.
  second->FireJsEvent("im.message.sendStatusChange", arguments);
  // The same list again, through the event centre.
  client_zell::CefJsEventCenter& centre = client_zell::CefJsEventCenter::Instance();
  centre.RegistrEvent("centre.event", second.get());
  // This event carries a new, empty list, which arrives as [] in the second message.
  centre.FireEvent("centre.event", CefListValue::Create());
  // The centre is a shared instance that outlasts this test, so the host is taken out before it
  // closes.
  centre.UnregistrEvent("centre.event", second.get());

  std::vector<RecordingRenderer::Received> received;
  // Take empties the recorder at every poll, so the predicate gathers what it gets before it looks
  // at the count.
  ASSERT_TRUE(Until([&] {
    for (const RecordingRenderer::Received& r : renderer_->Take())
      received.push_back(r);
    return received.size() >= 2;
  }));
  // Two messages have arrived, but a third could still be under way. Flushing the renderer thread
  // and taking once more lets the exact count also rule out the early event and a copy sent to the
  // first view.
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  for (const RecordingRenderer::Received& r : renderer_->Take())
    received.push_back(r);
  ASSERT_EQ(received.size(), 2u);
  const int id = second->GetBrowser()->GetIdentifier();
  EXPECT_EQ(received[0].browser_id, id);
  EXPECT_EQ(received[0].name, "vonmir_jsapi_event_msg_id");
  // The message holds the event name and then the event's arguments as one nested list, so 1 and
  // "x" stay together.
  EXPECT_EQ(received[0].arguments, "[\"im.message.sendStatusChange\",[1,\"x\"]]");
  EXPECT_EQ(received[1].browser_id, id);
  EXPECT_EQ(received[1].arguments, "[\"centre.event\",[]]");

  first->Close(true);
  second->Close(true);
  ASSERT_TRUE(Until([&] { return first->HasOneRef() && second->HasOneRef(); }));
}

TEST_F(PageHostTest, HandlerFamiliesReachTheWidgetOfTheirBrowser) {
  int created = 0;
  CefRefPtr<TestPageView> view = CreateView(&created);
  ASSERT_TRUE(Until([&] { return created == 1; }));
  // The handlers refer to `seen` and are bound until unbindHandler below, so it must outlive the
  // binding.
  std::vector<std::string> seen;
  view->bindHandler(
      7,
      [&](const std::string& name, VariantPtr param) { seen.push_back(name + " " + param->asMap()["cid"].asString()); },
      [](const std::string& name, VariantPtr param, std::function<void(VariantPtr)> reply) {
        // Echoing the call's name ties the answer to the call: "ask" comes back as
        // {"answer":"ask"}.
        reply(std::make_shared<Variant>(Variant::Map{{"answer", Variant(name)}}));
      });
  // Installs the lookup through which FindPageHost turns a browser id into its widget; without it
  // the handler families have no way to the view.
  client_zell::InstallJsapiPageHosts();
  const int id = view->GetBrowser()->GetIdentifier();
  EXPECT_FALSE(client_zell::jsapi_handler::FindPageHost(id + 100));
  CefRefPtr<client_zell::jsapi_handler::PageHost> host = client_zell::jsapi_handler::FindPageHost(id);
  ASSERT_TRUE(host);
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("cid", "c1");
  host->OnHandlerEvent("clear_reply_msg", params);
  std::string answer;
  host->OnCall("ask", params, [&](CefRefPtr<CefDictionaryValue> reply) { answer = cef_testing::ToJson(reply); });
  // No wait is needed: on this thread both the event and the call reach the handler, and the
  // answer comes back, before the calls return.
  EXPECT_EQ(seen, std::vector<std::string>{"clear_reply_msg c1"});
  EXPECT_EQ(answer, R"({"answer":"ask"})");
  // Released before the wait below, which needs `view` to be the last reference.
  host = nullptr;
  // The lookup is shared state, so it is cleared for the tests that follow.
  client_zell::jsapi_handler::SetPageHostLookup(nullptr);
  view->unbindHandler(7);
  view->Close(true);
  ASSERT_TRUE(Until([&] { return view->HasOneRef(); }));
}

TEST_F(PageHostTest, CloseTellsTheManagerOnceBothSidesAreDone) {
  int created = 0;
  int closing = 0;
  CefRefPtr<TestPageView> view = CreateView(&created, &closing);
  // Closed before its browser exists: only the window side is done, and the host stays registered.
  view->Close(false);
  // The one notice is from Close itself. Creation is not cancelled: the browser still arrives and
  // the view can still be found by its id.
  EXPECT_EQ(closing, 1);
  ASSERT_TRUE(Until([&] { return created == 1; }));
  CefRefPtr<CefBrowser> browser = view->GetBrowser();
  ASSERT_TRUE(browser);
  const int id = browser->GetIdentifier();
  EXPECT_EQ(CefWidget::GetForBrowser(id).get(), view.get());
  // The bare window id is noted now, since the browser cannot be asked for it once it is gone.
  const ::Window child = static_cast<::Window>(browser->GetHost()->GetWindowHandle());
  // The test's own reference must not keep the browser alive through the close.
  browser = nullptr;

  // Starts again at zero, so that the notices of the second Close are counted apart from the early
  // one.
  closing = 0;
  view->Close(false);
  ASSERT_TRUE(Until([&] { return view->HasOneRef(); }));
  EXPECT_FALSE(view->GetBrowser());
  EXPECT_FALSE(CefWidget::GetForBrowser(id));
  // Close, the browser window's closing notice, and its destruction.
  EXPECT_EQ(closing, 3);
  // Asking the X server shows that the child window is really destroyed and not just forgotten by
  // the host.
  const std::string info = WindowInfo(child);
  EXPECT_NE(info.find("No such window"), std::string::npos) << info;
}

TEST_F(PageHostTest, ASecondCreateClosesTheFirstBrowserWhichTellsTheHostNothing) {
  struct Case {
    const char* name;
    bool first_browser_made;  // the second Create comes after the first browser exists, or while it is made
  };
  const Case cases[] = {{"after the first browser exists", true}, {"while the first browser is made", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int created = 0;
    int closing = 0;
    CefRefPtr<TestPageView> view = CreateView(&created, &closing);
    CefRefPtr<CefBrowser> first;
    if (c.first_browser_made) {
      ASSERT_TRUE(Until([&] { return created == 1; }));
      first = view->GetBrowser();
      ASSERT_TRUE(first);
    }
    // From here the counter stands for the second Create alone. In the case where the first
    // browser is still being made, a callback from it would push the count to 2.
    created = 0;
    // Called on the view directly, because the manager has already registered it; going through
    // CreateCefWidget would make another view.
    view->Create(view->GetXdisplay(), view->GetHandle(), Config(&created, &closing), CefBrowserSettings(),
                 "about:blank");
    if (first) {
      // The old browser's page goes on for a moment: nothing of it may reach the host.
      first->GetMainFrame()->LoadURL("about:blank#old");
      ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
    }
    ASSERT_TRUE(Until([&] { return created == 1; }));
    CefRefPtr<CefBrowser> second = view->GetBrowser();
    ASSERT_TRUE(second);
    // Only the second browser's window stays in the view.
    ASSERT_TRUE(Until([&] { return WindowInfo(view->winId()).find(" 1 child:") != std::string::npos; }));
    // A single child could also be the old window, so its id is compared with the second
    // browser's.
    EXPECT_NE(WindowInfo(view->winId()).find(Hex(second->GetHost()->GetWindowHandle())), std::string::npos);
    EXPECT_EQ(CefWidget::GetForBrowser(second->GetIdentifier()).get(), view.get());
    if (first) {
      // The replaced browser's id no longer leads to the view, even though the test still holds
      // that browser.
      EXPECT_FALSE(CefWidget::GetForBrowser(first->GetIdentifier()));
      EXPECT_NE(first->GetIdentifier(), second->GetIdentifier());
    }
    // Late notices from the first browser get their turn before the counters are read.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(created, 1);
    // Both configurations count into the same variable, so zero means that replacing a browser is
    // not reported as a close, whichever callback would have carried it.
    EXPECT_EQ(closing, 0);

    view->Close(true);
    ASSERT_TRUE(Until([&] { return view->HasOneRef(); }));
  }
}

TEST_F(PageHostTest, AHostThatOutlivesTheManagerNoLongerReachesIt) {
  CefRefPtr<TestPageView> view = new TestPageView();
  // The view is made while the manager exists and is used after it is gone, so a pointer kept from
  // its construction would dangle by now.
  process_.reset();

  bool cancel = false;
  // These calls are normally passed on to the manager. With nobody left to decide, they return
  // quietly and `cancel` keeps the value it came with.
  view->OnBeforeBrowse(nullptr, nullptr, CefRequest::Create(), false, cancel);
  EXPECT_FALSE(cancel);
  view->OnBeforePopup(nullptr, nullptr, "https://example.test/");
  view->OnBrowserCreated(nullptr);
  // Both halves of closing, the view's side and the browser window's, are completed here without a
  // manager to tell.
  view->Close(true);
  view->OnBrowserWindowDestroyed();
  // None of the calls left a further reference to the view behind.
  EXPECT_TRUE(view->HasOneRef());
}

// Records what would be started, and starts nothing.
class RecordingSeam : public utility::ProcessSeam {
 public:
  // The manager takes the folder of this path to find its helper, which gives the
  // /opt/vonmirgov/bin/corvel_shell expected below.
  std::string ExecutablePath() override { return "/opt/vonmirgov/bin/vonmirgov"; }
  bool StartDetached(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return true;
  }
  // No path in this test may end the process, so reaching this is a failure.
  void KillSelf() override { ADD_FAILURE() << "KillSelf"; }
  void Sleep(std::chrono::milliseconds duration) override {}

  std::vector<std::vector<std::string>> started;
};

// The page's popups, navigations and focus reach the manager's policies through the client handler, the
// browser window and the host.
TEST_F(PageHostTest, PagePopupsNavigationsAndFocusReachTheManager) {
  int created = 0;
  CefRefPtr<TestPageView> view = CreateView(&created);
  ASSERT_TRUE(Until([&] { return created == 1; }));
  CefRefPtr<CefBrowser> browser = view->GetBrowser();
  // The start page has to be in place first, or its own load could mix with the navigations tested
  // below.
  ASSERT_TRUE(Until([&] { return browser->GetMainFrame()->GetURL().ToString() == "about:blank"; }));
  const int id = browser->GetIdentifier();

  RecordingSeam seam;
  utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
  EXPECT_TRUE(cef_testing::FirePopup(browser, "https://example.test/$(id)", true));
  // The seam is a local object known by its address, so the previous one is put back before the
  // test moves on.
  utility::SetProcessSeamForTesting(previous);
  // The whole URL is one element of the argument list, and $(id) arrives as it was written, not
  // expanded.
  EXPECT_EQ(seam.started,
            (std::vector<std::vector<std::string>>{{"/opt/vonmirgov/bin/corvel_shell", "https://example.test/$(id)"}}));

  // The wait that lets a page navigation through, then a local file that stays refused.
  for (const std::wstring& url : {std::wstring(L"about:blank#next"), std::wstring(L"FILE:///etc/hostname")}) {
    // The first URL commits and becomes the page's address. The second is cancelled, so the
    // address must still be the first one after the same wait. Its capital letters show that the
    // scheme is compared without regard to case.
    view->Navigate(url);
    // The flushes go from the UI thread to the IO thread and back, so both the request and its
    // result get their turn.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "about:blank#next");
  }

  std::vector<std::string> heard;
  manager_->RegisterObserver(
      &heard, [&heard](std::string name, int browser_id) { heard.push_back(name + " " + std::to_string(browser_id)); });
  // The page's request for focus is not refused, so one call yields "set_focus" and then
  // "got_focus" with the same browser id.
  EXPECT_FALSE(cef_testing::FireSetFocus(browser, FOCUS_SOURCE_SYSTEM));
  // The address of `heard` is the key it was registered under, and the callback refers to it, so
  // it is withdrawn before the variable ends.
  manager_->UnregisterObserver(&heard);
  EXPECT_EQ(heard, (std::vector<std::string>{"set_focus " + std::to_string(id), "got_focus " + std::to_string(id)}));

  view->Close(true);
  ASSERT_TRUE(Until([&] { return view->HasOneRef(); }));
}

}  // namespace
