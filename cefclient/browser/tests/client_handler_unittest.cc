// The client handler and the browser window over the runtime stand-in, with browsers as real X11 children on
// Xvfb, a page host of the tests' own that records what reaches it, and the page's end of the bridge played
// from the render thread.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "biz/application/app_context.h"
#include "cef_jsapi/tests/bridge_test_support.h"
#include "cefclient/browser/browser_window_std_gtk.h"
#include "cefclient/browser/client_handler_std.h"
#include "cefclient/browser/main_context_impl.h"
#include "cefclient/shared/browser/main_message_loop_std.h"
#include "include/cef_command_line.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/xvfb_environment.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"
// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace client_zell {
namespace {

using jsapi_testing::kAppPage;
using Events = std::vector<std::string>;

// The host is the one SetUp registers for https, so a navigation here loads a real document
// instead of failing.
const char kOtherPage[] = "https://outside.example/other.html";

// The browser window with its client handler in reach, as only a test needs it.
class TestWindow : public BrowserWindowStdGtk {
 public:
  using BrowserWindowStdGtk::BrowserWindowStdGtk;
  // Returns a counted reference, so a caller can keep the handler after the window that made it
  // has been deleted.
  CefRefPtr<ClientHandler> handler() const { return client_handler_; }
};

// The tests' page host: it owns the window, records every notification, and decides navigations and keys as
// the test sets.
class RecordingPage : public BrowserWindow::Delegate {
 public:
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override {
    events.push_back("created");
    created = true;
  }
  void OnBrowserWindowClosing(CefRefPtr<CefBrowser> browser) override {
    // The window's own state is read at the moment of the call, so a test can see that the window
    // already counts as closing when its host is told.
    events.push_back(std::string("closing, window closing ") + (window->IsClosing() ? "yes" : "no"));
  }
  // The browser is looked up before the reset, because the reset deletes the window that is making
  // this call. The flag and the record live in the page host, so they can still be read
  // afterwards. The window must not touch its members once this call returns.
  void OnBrowserWindowDestroyed() override {
    events.push_back(std::string("destroyed, browser ") + (window->GetBrowser() ? "kept" : "gone"));
    destroyed = true;
    window.reset();  // as the page host does
  }
  void OnSetAddress(const std::string& url) override { events.push_back("address " + url); }
  void OnSetTitle(const std::string& title) override { events.push_back("title " + title); }
  // A bool becomes "1" or "0" here, which is the form the expected events use.
  void OnSetFullscreen(bool fullscreen) override { events.push_back("fullscreen " + std::to_string(fullscreen)); }
  void OnAutoResize(const CefSize& size) override {
    events.push_back("resize " + std::to_string(size.width) + "x" + std::to_string(size.height));
  }
  void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) override {
    events.push_back("loading " + std::to_string(is_loading));
  }
  // The key is recorded before the decision, so keys the page host lets through show up in the
  // record too.
  bool OnPreKeyEvent(const CefKeyEvent& event, CefEventHandle os_event, bool* is_keyboard_shortcut) override {
    events.push_back("key " + std::to_string(event.windows_key_code));
    return event.windows_key_code == consumed_key;
  }
  void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) override {
    events.push_back("regions " + std::to_string(regions.size()));
  }
  void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url) override {
    events.push_back("popup " + url);
  }
  // The request is recorded even when it is then blocked. The flag is only ever raised here; for
  // other addresses the caller's value stands.
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect, bool& cancel) override {
    const std::string url = request->GetURL().ToString();
    events.push_back("browse " + url);
    if (blocked.count(url))
      cancel = true;
  }
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override {
    events.push_back("context menu");
  }

  // The events whose text begins with `prefix`, taken out of the record.
  Events Take(const std::string& prefix = "") {
    // Splits the record in two and keeps the order within each part. With "browse a" and "loading
    // 1" recorded, Take("browse") returns the first and leaves the second. The empty prefix
    // matches every event, so a plain Take() empties the record, which is how tests drop the
    // events of opening a page.
    Events taken, kept;
    for (const std::string& e : events)
      (e.compare(0, prefix.size(), prefix) == 0 ? taken : kept).push_back(e);
    events.swap(kept);
    return taken;
  }

  // Owned here, while the window holds a plain pointer back to this object as its delegate. It is
  // null before a window is made and again after the destroyed notification.
  std::unique_ptr<TestWindow> window;
  Events events;
  // Addresses are compared as whole strings, so a blocked page with a different query would still
  // load.
  std::set<std::string> blocked;
  // The default matches no key that the tests send, so keys pass unless a test picks one.
  int consumed_key = -1;
  bool created = false;
  bool destroyed = false;
};

// A family that keeps every query it is given pending.
class HoldingHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  // Returning true claims the query, and the callback is never run, so the query stays pending
  // until the router cancels it.
  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
               CefRefPtr<CefListValue> arguments, CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override {
    return true;
  }
  void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id) override {
    ++canceled;
  }
  int canceled = 0;
};

// Each test gets its own home directory, runtime, message loop, context and top-level X window,
// and all of them are taken down again afterwards. Tests normally open a page with Open(), drive
// it with Navigate() or Query(), and compare what the page host recorded. Only the Qt application
// object is shared between tests.
class ClientHandlerTest : public ::testing::Test {
 protected:
  // Called from SetUp and not from a constructor, so a derived fixture's override takes effect.
  // The values join the command line before the runtime starts.
  virtual std::vector<std::string> Switches() { return {}; }

  void SetUp() override {
    // Qt keeps references to the count and the array for as long as the application object lives,
    // so these must outlast the test that creates it.
    static int qt_argc = 1;
    static char qt_name[] = "vonmir_cefclient_x11_tests";
    static char* qt_argv[] = {qt_name, nullptr};
    // Only one application object may exist in a process, and SetUp runs again for each test.
    if (!QCoreApplication::instance())
      new QCoreApplication(qt_argc, qt_argv);

    // mkdtemp writes the final name into this buffer, so it has to be a writable array.
    char home_template[] = "/tmp/client_handler_XXXXXX";
    ASSERT_TRUE(mkdtemp(home_template));
    home_ = home_template;
    // The old value is copied into a string, because the pointer from getenv may no longer hold
    // once setenv changes the variable.
    old_home_ = getenv("HOME") ? getenv("HOME") : "";
    // HOME is changed before the runtime and the context are created, so that paths built from it
    // fall inside the temporary directory. The console log test depends on that.
    setenv("HOME", home_.c_str(), 1);
    std::filesystem::create_directories(home_ + "/VonmirGovQT/log");

    std::vector<std::string> args = {"/opt/app/run"};
    for (const std::string& s : Switches())
      args.push_back(s);
    // These pointers lead into the strings of `args`, so that vector must not change between here
    // and the end of CefInitialize.
    std::vector<char*> argv;
    for (std::string& s : args)
      argv.push_back(&s[0]);
    // The closing null is not part of the count passed on. With three switches, `args` has four
    // entries and `argv` five.
    argv.push_back(nullptr);
    ASSERT_TRUE(
        CefInitialize(CefMainArgs(static_cast<int>(args.size()), argv.data()), CefSettings(), nullptr, nullptr));
    // Factories can only be registered once the runtime is initialized, and must be in place
    // before the first page loads.
    ASSERT_TRUE(
        CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR, new jsapi_testing::PageFactory()));
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "outside.example", new jsapi_testing::PageFactory()));
    // Installed before any browser exists, so the render side of the very first page is already
    // tracked. Open() and SendFromRenderer() look frames up in it.
    renderer_ = new jsapi_testing::RendererEnd();
    cef_testing::SetRendererApp(renderer_.get());
    loop_.reset(new client::MainMessageLoopStd());
    context_.reset(new MainContextImpl(CefCommandLine::GetGlobalCommandLine(), true));

    // The connection belongs to GDK. TearDown therefore destroys the test's window on it but does
    // not close it.
    display_ = gdk_x11_get_default_xdisplay();
    parent_ = cef_testing::CreateTopLevelWindow(400, 300);
  }

  // The order matters: the browser has to be gone and the queued tasks run before the runtime
  // shuts down, and the context and the loop go only after that.
  void TearDown() override {
    // Does nothing if the test has already closed its page or never opened one.
    Close();
    // IO is flushed first, so that whatever its tasks post to the UI thread is still run by the
    // next flush.
    cef_testing::FlushThread(TID_IO);
    cef_testing::FlushThread(TID_UI);
    CefShutdown();
    context_.reset();
    loop_.reset();
    XDestroyWindow(display_, parent_);
    // Sends the buffered request and waits for the server to handle it; False leaves events in the
    // queue.
    XSync(display_, False);
    setenv("HOME", old_home_.c_str(), 1);
    std::filesystem::remove_all(home_);
  }

  // A page host's window on `url`, its browser created as a child of the test's top-level window and, when
  // `url` is served, its page loaded with a script context.
  CefRefPtr<CefBrowser> Open(const std::string& url = kAppPage, bool served = true) {
    // Starts an empty record. An earlier page should have been closed before this, since it is
    // deleted here together with any window it still has.
    page_.reset(new RecordingPage());
    page_->window.reset(new TestWindow(page_.get(), url));
    // The browser may not exist yet when this returns, hence the wait below.
    page_->window->CreateBrowser(parent_, CefRect(0, 0, 300, 200), CefBrowserSettings(), nullptr, nullptr);
    page_->window->set_xdisplay(display_);
    // Checked with EXPECT, because gtest's ASSERT macros cannot be used in a function that returns
    // a value. Callers that need the browser assert on the result themselves.
    EXPECT_TRUE(cef_testing::RunUIUntil([&] {
      CefRefPtr<CefBrowser> browser = page_->window->GetBrowser();
      // The browser is tested first, as it is null until created. An address that is not served
      // gives no script context, so waiting for the renderer's frame would then time out.
      return browser && !browser->IsLoading() &&
             (!served || renderer_->Frame(browser->GetMainFrame()->GetIdentifier()));
    }));
    // Kept apart from the window, so tests can still question the handler after the window has
    // deleted itself.
    handler_ = page_->window->handler();
    return page_->window->GetBrowser();
  }

  // As the page host closes its page: the window is gone when this returns.
  void Close() {
    // Covers a page that was never opened, a window already deleted by the last notification, and
    // a window without a browser.
    if (!page_ || !page_->window || !page_->window->GetBrowser())
      return;
    page_->window->GetBrowser()->GetHost()->CloseBrowser(false);
    // The wait watches the page host's flag and not the window, because the window no longer
    // exists by the time the flag can be seen.
    EXPECT_TRUE(cef_testing::RunUIUntil([&] { return page_->destroyed; }));
  }

  // Whether a page refuses the focus before its first load has finished, and after. The browser is created
  // at once, on this thread, so that its load cannot have finished before the first request.
  std::pair<bool, bool> FocusRefusals() {
    page_.reset(new RecordingPage());
    page_->window.reset(new TestWindow(page_.get(), kAppPage));
    CefWindowInfo info;
    info.SetAsChild(parent_, CefRect(0, 0, 100, 100));
    // This goes past the window's own CreateBrowser but uses its handler, so the window still
    // learns of the browser and Close() works as usual.
    CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(info, page_->window->handler(), kAppPage,
                                                                      CefBrowserSettings(), nullptr, nullptr);
    const bool before = cef_testing::FireSetFocus(browser, FOCUS_SOURCE_SYSTEM);
    // Not loading is also true before a load has begun, so the presence of a document is required
    // as well.
    EXPECT_TRUE(cef_testing::RunUIUntil([&] { return !browser->IsLoading() && browser->HasDocument(); }));
    return {before, cef_testing::FireSetFocus(browser, FOCUS_SOURCE_SYSTEM)};
  }

  // LoadURL only starts the navigation; Settle lets it run its course. A blocked navigation is not
  // reported here, so callers check the address or the record.
  void Navigate(CefRefPtr<CefFrame> frame, const std::string& url) {
    frame->LoadURL(url);
    Settle();
  }

  // What a page's renderer sends for `vonmir.<sdk>.<api>()`, from the render thread.
  void Query(CefRefPtr<CefFrame> frame, int request_id, const char* sdk, const char* api) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_rpc_msg_id");
    add_cef_protocol_values(message->GetArgumentList(), 1, request_id);
    add_render_vonmir_protocol_values(message->GetArgumentList(), sdk, api);
    // The call's own arguments go in the third slot; an empty list stands for a call without any.
    message->GetArgumentList()->SetList(2, CefListValue::Create());
    SendFromRenderer(frame, message);
  }
  void SendFromRenderer(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message) {
    // Both sides know a frame by the same identifier, which is how the browser's frame leads to
    // its render-side twin. If there is none, the assertion marks the test as failed but leaves
    // only this function.
    CefRefPtr<CefFrame> render_frame = renderer_->Frame(frame->GetIdentifier());
    ASSERT_TRUE(render_frame);
    // The captures are by value, so both objects stay referenced until the task has run on the
    // render thread.
    cef_testing::RunOnRenderer([render_frame, message] { render_frame->SendProcessMessage(PID_BROWSER, message); });
    Settle();
  }
  void Settle() {
    // One round is not enough, as a task may post to a thread that was already flushed. If a
    // renderer task posts to the UI thread, that work is only run by the UI flush of the next
    // round.
    for (int i = 0; i < 4; ++i) {
      cef_testing::FlushThread(TID_IO);
      cef_testing::FlushThread(TID_UI);
      cef_testing::FlushThread(TID_RENDERER);
    }
  }

  std::string home_;
  std::string old_home_;
  CefRefPtr<jsapi_testing::RendererEnd> renderer_;
  std::unique_ptr<client::MainMessageLoopStd> loop_;
  std::unique_ptr<MainContextImpl> context_;
  Display* display_ = nullptr;
  unsigned long parent_ = 0;
  std::unique_ptr<RecordingPage> page_;
  CefRefPtr<ClientHandler> handler_;
};

// Browser window: placement and the closing sequence.

TEST_F(ClientHandlerTest, BrowserIsANativeChildThatFollowsTheWidget) {
  // This page host's own window pointer stays null, and its closing notifications would
  // dereference it. That is fine here because no browser is ever created for `unborn`.
  RecordingPage early;
  TestWindow unborn(&early, kAppPage);
  unborn.SetBounds(0, 0, 10, 10);  // no browser yet: nothing to place
  unborn.set_xdisplay(display_);
  // Repeated now that a display is set, so that the missing browser alone has to stop the call.
  unborn.SetBounds(0, 0, 10, 10);
  EXPECT_FALSE(unborn.GetBrowser());
  EXPECT_EQ(1.0f, unborn.GetDeviceScaleFactor());
  // The setter has no effect on this kind of window: the factor still reads 1 afterwards.
  unborn.SetDeviceScaleFactor(2.0f);
  EXPECT_EQ(1.0f, unborn.GetDeviceScaleFactor());

  CefRefPtr<CefBrowser> browser = Open();
  ASSERT_TRUE(browser);
  const std::string id = std::to_string(browser->GetHost()->GetWindowHandle());
  // xwininfo prints window ids in hexadecimal, so the parent's id is formatted the same way for
  // the search.
  std::ostringstream parent_hex;
  parent_hex << "Parent window id: 0x" << std::hex << parent_;
  std::string tree = cef_testing::CommandOutput("xwininfo -children -id " + id);
  EXPECT_NE(tree.find(parent_hex.str()), std::string::npos) << tree;
  std::string info = cef_testing::CommandOutput("xwininfo -id " + id);
  // The line break in the pattern keeps a width such as 3000 from matching.
  EXPECT_NE(info.find("Width: 300\n"), std::string::npos) << info;

  page_->window->SetBounds(0, 0, 640, 480);
  // xwininfo asks the server over a connection of its own, so the resize must have been handled
  // before it runs.
  XSync(display_, False);
  info = cef_testing::CommandOutput("xwininfo -id " + id);
  EXPECT_NE(info.find("Width: 640\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 480\n"), std::string::npos) << info;

  const std::string state = "xprop -id " + id + " _NET_WM_STATE";
  page_->window->Hide();
  XSync(display_, False);
  EXPECT_EQ("_NET_WM_STATE(ATOM) = _NET_WM_STATE_HIDDEN\n", cef_testing::CommandOutput(state));
  page_->window->Show();
  XSync(display_, False);
  // Show leaves the property in place with an empty list. Had it been deleted, xprop would report
  // it as not found.
  EXPECT_EQ("_NET_WM_STATE(ATOM) = \n", cef_testing::CommandOutput(state));
  // The browser has a native window, but this class offers no handle of its own.
  EXPECT_EQ(nullptr, page_->window->GetWindowHandle());
}

TEST_F(ClientHandlerTest, ClosingTellsThePageHostLastAndDetachesTheHandler) {
  Open();
  page_->Take();
  CefRefPtr<ClientHandler> handler = handler_;
  ASSERT_EQ(1, handler->GetBrowserCount());
  Close();
  // The whole record is compared, so a repeated or extra notification fails too. By the second
  // event the window has let go of its browser.
  EXPECT_EQ((Events{"closing, window closing yes", "destroyed, browser gone"}), page_->Take());
  EXPECT_FALSE(page_->window);  // deleted inside the last notification
  EXPECT_EQ(nullptr, handler->delegate());
  EXPECT_EQ(0, handler->GetBrowserCount());
  EXPECT_FALSE(handler->message_router());

  // Detached: nothing reaches the page host any more, and navigations go ahead.
  handler->NotifyTitle("late");
  handler->NotifyLoadingState(false, false, false);
  // The null arguments also show that the call stops at the handler, because the recording page
  // host would dereference the request.
  EXPECT_FALSE(handler->NotifyBeforeBrowse(nullptr, nullptr, nullptr, false));
  EXPECT_TRUE(page_->Take().empty());
}

TEST_F(ClientHandlerTest, OtherThreadsReachThePageHostOnlyOnTheMainThread) {
  Open();
  page_->Take();
  CefRefPtr<ClientHandler> handler = handler_;
  // Starts as true, so that false afterwards proves the worker's call gave that answer.
  bool cancel = true;
  // The page host would cancel this address if it were asked, so an uncancelled navigation shows
  // that it was not.
  page_->blocked.insert(kOtherPage);
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(kOtherPage);
  CefRefPtr<CefBrowser> browser = page_->window->GetBrowser();
  std::thread([handler, browser, request, &cancel] {
    handler->NotifyTitle("from a worker");
    // Never posted: off the main thread the navigation goes ahead without asking the page host.
    cancel = handler->NotifyBeforeBrowse(browser, browser->GetMainFrame(), request, false);
  }).join();
  EXPECT_FALSE(cancel);
  // The title is only queued so far; it arrives with the flush of the UI thread below.
  EXPECT_TRUE(page_->Take().empty());
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(Events{"title from a worker"}, page_->Take());

  std::thread([handler] { handler->DetachDelegate(); }).join();
  // Detaching from a worker is posted as well, so the delegate is still set until the UI thread
  // runs.
  EXPECT_NE(nullptr, handler->delegate());
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(nullptr, handler->delegate());
  // The window still holds its browser; closing it tells the page host nothing through the handler.
  page_->window->GetBrowser()->GetHost()->CloseBrowser(false);
  // Close() would not do here: it waits for the destroyed notification, which a detached handler
  // no longer passes on.
  Settle();
  EXPECT_TRUE(page_->Take("destroyed").empty());
  // The notification that normally deletes the window never came, so page and window are dropped
  // by hand. TearDown's Close() then finds no page.
  page_.reset();
}

// The bridge: one router and every family per client handler, from its first browser to its last.

class CountingDelegate : public ClientHandler::Delegate {
 public:
  // Browsers are kept in order of creation, and the references last beyond closing, so an index
  // stays valid for the whole test.
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override { browsers.push_back(browser); }
  void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override {}
  void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override { ++closed; }
  void OnSetAddress(const std::string& url) override {}
  void OnSetTitle(const std::string& title) override {}
  void OnSetFullscreen(bool fullscreen) override {}
  void OnAutoResize(const CefSize& new_size) override {}
  void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) override {}
  void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) override {}
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override {}
  void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url) override {}
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect) override {
    // Lets every navigation go ahead.
    return false;
  }

  std::vector<CefRefPtr<CefBrowser>> browsers;
  int closed = 0;
};

TEST_F(ClientHandlerTest, TwoBrowsersShareOneRouterWithEveryFamilyUntilTheLastCloses) {
  // Declared before the handler so that it is destroyed after it, as the handler is given a plain
  // pointer to it.
  CountingDelegate delegate;
  CefRefPtr<ClientHandler> handler = new ClientHandlerStd(&delegate, kAppPage);
  EXPECT_FALSE(handler->message_router());
  CefWindowInfo info;
  info.SetAsChild(parent_, CefRect(0, 0, 100, 100));
  for (int i = 0; i < 2; ++i)
    CefBrowserHost::CreateBrowser(info, handler, kAppPage, CefBrowserSettings(), nullptr, nullptr);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return delegate.browsers.size() == 2; }));
  EXPECT_EQ(2, handler->GetBrowserCount());
  CefRefPtr<CefMessageRouterBrowserSide> router = handler->message_router();
  ASSERT_TRUE(router);

  // Every family stands under its name: the router refuses a second handler for any of them.
  const std::vector<std::string> names = vonmir_runner::RegisteredSdkNames();
  // Pins the length of the list, because the loops over it would pass without checking anything if
  // it were empty.
  EXPECT_EQ(39u, names.size());
  HoldingHandler probe;
  for (const std::string& name : names)
    EXPECT_FALSE(router->AddHandler(name, &probe)) << name;

  delegate.browsers[0]->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return delegate.closed == 1; }));
  // With one of two browsers left, the router must be the same object and not a replacement.
  EXPECT_EQ(router, handler->message_router());
  EXPECT_FALSE(router->AddHandler("app", &probe));

  delegate.browsers[1]->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return delegate.closed == 2; }));
  EXPECT_FALSE(handler->message_router());
  // Every family was taken off the router it was on.
  for (const std::string& name : names) {
    // The test's own reference keeps the old router alive, so it can be tried after the handler
    // has dropped it. Each accepted probe is removed at once, so the router keeps no pointer to
    // this local object.
    EXPECT_TRUE(router->AddHandler(name, &probe)) << name;
    router->RemoveHandler(name);
  }

  // A later browser gets a fresh router.
  CefBrowserHost::CreateBrowser(info, handler, kAppPage, CefBrowserSettings(), nullptr, nullptr);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return delegate.browsers.size() == 3; }));
  ASSERT_TRUE(handler->message_router());
  // The old router is still referenced here, so a new one cannot share its address and the
  // comparison means something.
  EXPECT_NE(router, handler->message_router());
  delegate.browsers[2]->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return delegate.closed == 3; }));
  // The delegate is a local object, so it is detached before it goes out of scope.
  handler->DetachDelegate();
}

TEST_F(ClientHandlerTest, PendingQueriesEndOnlyWhenAMainFrameNavigationGoesAhead) {
  CefRefPtr<CefBrowser> browser = Open();
  CefRefPtr<CefMessageRouterBrowserSide> router = handler_->message_router();
  HoldingHandler holding;
  ASSERT_TRUE(router->AddHandler("holding", &holding));
  Query(browser->GetMainFrame(), 1, "holding", "wait");
  // Without a pending query the later counts of zero would prove nothing, so the test stops here
  // if there is none.
  ASSERT_EQ(1, router->GetPendingCount(browser, &holding));
  page_->Take();

  // The page host keeps an in-app link from loading: the page and its queries stay.
  page_->blocked.insert(kOtherPage);
  Navigate(browser->GetMainFrame(), kOtherPage);
  EXPECT_EQ((Events{std::string("browse ") + kOtherPage}), page_->Take("browse"));
  // Queries may not be ended when a navigation is merely requested, but only once the page host
  // has let it pass.
  EXPECT_EQ(1, router->GetPendingCount(browser, &holding));
  EXPECT_EQ(kAppPage, browser->GetMainFrame()->GetURL().ToString());

  // A sub-frame's navigation leaves the main frame's queries alone.
  CefRefPtr<CefFrame> sub = cef_testing::AddSubFrame(browser, "child");
  // This address is not in the blocked set, so the sub-frame's navigation does go ahead.
  Navigate(sub, "https://outside.example/sub.html");
  EXPECT_EQ(1, router->GetPendingCount(browser, &holding));

  // The main frame really leaves: its queries end.
  page_->blocked.clear();
  Navigate(browser->GetMainFrame(), kOtherPage);
  EXPECT_EQ(0, router->GetPendingCount(browser, &holding));
  // The one query is cancelled exactly once, not just dropped from the count.
  EXPECT_EQ(1, holding.canceled);
  EXPECT_EQ(kOtherPage, browser->GetMainFrame()->GetURL().ToString());
  // Taken off while the handler still exists, since the router holds a pointer to this local
  // object.
  router->RemoveHandler("holding");
}

TEST_F(ClientHandlerTest, PopupsReachThePageHostOnceAndNeverOpen) {
  CefRefPtr<CefBrowser> browser = Open();
  page_->Take();
  struct Case {
    bool window_open;  // else a click with a disposition
    cef_window_open_disposition_t disposition;
    Events events;
  };
  const std::string url = "https://outside.example/new.html";
  // Both tab dispositions are cancelled without a word to the page host, while a popup or a new
  // window is cancelled and reported once. The disposition in the first row serves only as a trace
  // label, as a window.open does not use it.
  const Case cases[] = {
      {true, WOD_UNKNOWN, {"popup " + url}},     {false, WOD_NEW_FOREGROUND_TAB, {}},
      {false, WOD_NEW_BACKGROUND_TAB, {}},       {false, WOD_NEW_POPUP, {"popup " + url}},
      {false, WOD_NEW_WINDOW, {"popup " + url}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposition);
    const bool cancelled = c.window_open ? cef_testing::FirePopup(browser, url, true)
                                         : cef_testing::FireCtrlClick(browser, url, c.disposition);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(c.events, page_->Take());
  }
  // A cancelled popup must not load in the current page instead.
  EXPECT_EQ(kAppPage, browser->GetMainFrame()->GetURL().ToString());
}

TEST_F(ClientHandlerTest, RendererCrashReloadsTheStartPageOnlyAfterLeavingIt) {
  struct Case {
    std::string start_url;
    std::string current_url;  // where the page went before the crash; empty: nowhere
    bool reloads;
  };
  // Differs in letter case and carries a query, yet still counts as the start page, so a crash
  // there causes no reload.
  const std::string upper_start = "APP://DESKTOP.VONMIRGOV.EXAMPLE/web_content/index.html?again";
  // A reload needs a start page other than the crash address or an empty one, and a current
  // address that has moved away from it. Only the third row meets both.
  const Case cases[] = {
      {kAppPage, "", false},        {kAppPage, upper_start, false},
      {kAppPage, kOtherPage, true}, {"chrome://crash", kOtherPage, false},
      {"", kOtherPage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start_url + " then " + c.current_url);
    CefRefPtr<CefBrowser> browser = Open(c.start_url, c.start_url == kAppPage);
    if (!c.current_url.empty())
      Navigate(browser->GetMainFrame(), c.current_url);
    // Clears the navigations made so far, so that a "browse" event seen later can only come from
    // the crash.
    page_->Take();
    cef_testing::FireRendererCrash(browser);
    Settle();
    EXPECT_EQ(c.reloads ? Events{"browse " + c.start_url} : Events{}, page_->Take("browse"));
    // Each case opens a page of its own, and TearDown would close only the last of them.
    Close();
  }
}

TEST_F(ClientHandlerTest, FocusedNodeMessageIsConsumedAndDecidesTheSpaceBar) {
  CefRefPtr<CefBrowser> browser = Open();
  // Reports the focus the way a renderer does, with the editable flag in the first slot, and
  // returns once the browser side has handled it.
  auto focused = [&](bool editable) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged");
    message->GetArgumentList()->SetBool(0, editable);
    SendFromRenderer(browser->GetMainFrame(), message);
  };
  struct Case {
    bool editable;
    int key;
    bool consumed;
  };
  // The space bar is consumed only while the focus is outside an editable field, and another key
  // passes in the same place. The last row shows that the page host's claim wins even inside a
  // field.
  const Case cases[] = {
      {false, 0x20, true},
      {true, 0x20, false},
      {false, 0x42, false},
      {true, 0x41, true},  // the page host takes it first
  };
  page_->consumed_key = 0x41;
  for (const Case& c : cases) {
    focused(c.editable);
    // The answer has to be the same for all four event types, so that a consumed key does not
    // leave its release or character behind.
    for (cef_key_event_type_t type : {KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR}) {
      SCOPED_TRACE(std::to_string(c.editable) + " " + std::to_string(c.key) + " type " + std::to_string(type));
      CefKeyEvent event;
      event.type = type;
      event.windows_key_code = c.key;
      event.focus_on_editable_field = c.editable;
      EXPECT_EQ(c.consumed, cef_testing::FireKeyEvent(browser, event, nullptr, nullptr));
    }
  }
  // Four cases with four event types each make 16 calls, including those for keys that the page
  // host does not take.
  EXPECT_EQ(16u, page_->Take("key ").size());  // the page host is asked first, every time

  // Messages the bridge does not take: the focus report is handled, anything else is not.
  CefRefPtr<CefProcessMessage> report = CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged");
  report->GetArgumentList()->SetBool(0, false);
  // Called directly, because the return value cannot be seen when a message travels through the
  // renderer.
  EXPECT_TRUE(handler_->OnProcessMessageReceived(browser, browser->GetMainFrame(), PID_RENDERER, report));
  EXPECT_FALSE(handler_->OnProcessMessageReceived(browser, browser->GetMainFrame(), PID_RENDERER,
                                                  CefProcessMessage::Create("ClientRenderer.Other")));
}

TEST_F(ClientHandlerTest, DisplayNotificationsReachThePageHost) {
  CefRefPtr<CefBrowser> browser = Open();
  // The navigation is offered to the page host before loading starts, and the address follows only
  // once loading is under way.
  EXPECT_EQ((Events{"created", "browse " + kAppPage, "loading 1", "address " + kAppPage, "loading 0"}), page_->Take());

  cef_testing::FireTitleChange(browser, "Inbox");
  cef_testing::FireFullscreenModeChange(browser, true);
  EXPECT_TRUE(cef_testing::FireAutoResize(browser, CefSize(20, 30)));
  CefDraggableRegion region;
  region.bounds = CefRect(0, 0, 5, 5);
  region.draggable = 1;
  cef_testing::FireDraggableRegions(browser, {region});
  cef_testing::FireTakeFocus(browser, true);
  // False lets the drag go on; neither this nor the focus request above leaves an event in the
  // record.
  EXPECT_FALSE(cef_testing::FireDragEnter(browser, "https://outside.example/", DRAG_OPERATION_COPY));
  EXPECT_EQ((Events{"title Inbox", "fullscreen 1", "resize 20x30", "regions 1"}), page_->Take());

  // Only the main frame's address is the page's.
  Navigate(cef_testing::AddSubFrame(browser, "child"), "https://outside.example/sub.html");
  EXPECT_TRUE(page_->Take("address").empty());
}

// Policies wired into the runtime's callbacks.

TEST_F(ClientHandlerTest, ConsoleMessagesAppendRecordsToTheConsoleLog) {
  CefRefPtr<CefBrowser> browser = Open();
  const std::string path = home_ + "/VonmirGovQT/log/console.log";
  ASSERT_EQ(path, context_->GetConsoleLogPath());
  // Returning false lets the runtime do its own console output in addition to the log record.
  EXPECT_FALSE(cef_testing::FireConsoleMessage(browser, LOGSEVERITY_INFO, "hello", "app://x/a.js", 7));
  EXPECT_FALSE(cef_testing::FireConsoleMessage(browser, LOGSEVERITY_DEFAULT, "", "app://x/b.js", 0));
  // A source shows by its origin and path, as every page address the client logs.
  EXPECT_FALSE(cef_testing::FireConsoleMessage(browser, LOGSEVERITY_FATAL, "bad", "app://x/c.js?ticket=t#f", 12));
  // The browser is still open at this point, so every record must have reached the file by the
  // time its callback returned. Binary mode keeps the comparison exact.
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(
      "Level: Info\nMessage: hello\nSource: app://x/a.js\nLine: 7\n-----------------------\n"
      "Level: Message: \nSource: app://x/b.js\nLine: 0\n-----------------------\n"
      "Level: Message: bad\nSource: app://x/c.js\nLine: 12\n-----------------------\n",
      bytes);
}

TEST_F(ClientHandlerTest, RequestDecisionsAreTheSafeOnes) {
  CefRefPtr<CefBrowser> browser = Open();
  for (bool is_proxy : {true, false}) {
    auto auth =
        cef_testing::FireAuth(browser, "https://outside.example/", is_proxy, "proxy.example", 3128, "r", "basic");
    // Neither handled nor answered means that the runtime's own default applies, for proxies and
    // servers alike.
    EXPECT_FALSE(auth->handled);
    EXPECT_FALSE(auth->answered());
  }
  for (const char* url : {"https://outside.example/", "https://self-signed.example/"}) {
    auto certificate = cef_testing::FireCertificateError(browser, ERR_CERT_AUTHORITY_INVALID, url);
    EXPECT_FALSE(certificate->handled);
    EXPECT_FALSE(certificate->answered());
  }
  // The bound itself is still allowed and one more is refused. The refusal is an explicit answer,
  // unlike the requests above, which are left unanswered.
  auto at_bound = cef_testing::FireQuotaRequest(browser, kAppPage, 20971520);
  auto above = cef_testing::FireQuotaRequest(browser, kAppPage, 20971521);
  EXPECT_TRUE(at_bound->handled && at_bound->allowed);
  EXPECT_TRUE(above->handled && above->answered() && !above->allowed);

  // Without "ssl-client-certificate" the runtime chooses.
  auto certificate = cef_testing::FireSelectClientCertificate(browser, false, "outside.example", 443, {"Alice"});
  EXPECT_FALSE(certificate->handled);
  EXPECT_FALSE(certificate->answered());

  // The last address shows that an upper-case scheme gets no different treatment.
  for (const char* url : {"spotify:track:1", "mailto:someone@example.org", "SPOTIFY:x"})
    EXPECT_FALSE(cef_testing::FireProtocolExecution(browser, url)) << url;

  auto download = cef_testing::FireDownload(browser, "https://outside.example/f.zip", "f.zip");
  // Exactly one answer is given, with the path the context chooses for the suggested name, and the
  // user still sees the save dialog.
  EXPECT_EQ(1, download->calls);
  EXPECT_EQ(context_->GetDownloadPath("f.zip"), download->first);
  EXPECT_TRUE(download->show_dialog);
}

TEST_F(ClientHandlerTest, MediaOnlyForTheClientsOwnContentAndTheConferenceSite) {
  const std::string ini = home_ + "/general.ini";
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // it is read below.
  std::ofstream(ini) << "[com]\nenv=0\n[svr0]\nwebmeeting=https://meeting.vonmirgov.example\n";
  ASSERT_TRUE(biz::AppContext::Instance().server_information().InitByConfigFile(ini, biz::DISTRIBUTION));
  // The rows for the conference site mean nothing unless this host was really read, so the test
  // stops otherwise.
  ASSERT_EQ("https://meeting.vonmirgov.example", biz::AppContext::Instance().server_information().GetWebMeetingHost());
  CefRefPtr<CefBrowser> browser = Open();
  const uint32_t mic = CEF_MEDIA_PERMISSION_DEVICE_AUDIO_CAPTURE;
  const uint32_t all = mic | CEF_MEDIA_PERMISSION_DEVICE_VIDEO_CAPTURE | CEF_MEDIA_PERMISSION_DESKTOP_AUDIO_CAPTURE |
                       CEF_MEDIA_PERMISSION_DESKTOP_VIDEO_CAPTURE;
  struct Case {
    std::string origin;
    uint32_t asked;
    uint32_t granted;
  };
  // A request gets everything it asked for or nothing. Letter case and the default port 443 make
  // no difference for the conference site, but plain http or port 8443 does. In the two lookalike
  // rows the conference name is only a prefix or the user part, and the real host lies under
  // outside.example.
  const Case cases[] = {
      {"app://desktop.vonmirgov.example/", all, all},
      {"https://meeting.vonmirgov.example/", all, all},
      {"https://MEETING.vonmirgov.example:443", mic, mic},
      {"http://desktop.vonmirgov.example", mic, mic},
      {"http://meeting.vonmirgov.example/", mic, 0},
      {"https://meeting.vonmirgov.example:8443/", mic, 0},
      {"https://meeting.vonmirgov.example.outside.example/", mic, 0},
      {"https://meeting.vonmirgov.example@outside.example/", mic, 0},
      {"https://outside.example/", all, 0},
      {"", mic, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    auto answer = cef_testing::FireMediaAccessRequest(browser, browser->GetMainFrame(), c.origin, c.asked);
    EXPECT_TRUE(answer->handled);
    // A refusal is also answered, once and with an empty mask, so the request is not left hanging.
    EXPECT_EQ(1, answer->calls);
    EXPECT_EQ(c.granted, answer->media);
  }
}

TEST_F(ClientHandlerTest, WithoutSwitchesNoEmulationAndFocusIsNeverRefused) {
  EXPECT_EQ(std::make_pair(false, false), FocusRefusals());
  CefRefPtr<CefBrowser> browser = page_->window->GetBrowser();
  // Without the offline switch, no command at all is sent over DevTools.
  EXPECT_TRUE(cef_testing::GetDevToolsCalls(browser).empty());
  EXPECT_FALSE(browser->GetHost()->IsMouseCursorChangeDisabled());
}

class SwitchedClientHandlerTest : public ClientHandlerTest {
 protected:
  // Each switch has its own visible effect: emulated network conditions, a fixed mouse cursor, and
  // focus refused at first.
  std::vector<std::string> Switches() override {
    return {"--offline", "--mouse-cursor-change-disabled", "--no-activate"};
  }
};

TEST_F(SwitchedClientHandlerTest, NoActivateRefusesFocusOnlyUntilTheFirstLoadFinishes) {
  // The refusal has to end with the first load, or the page could never take the focus.
  EXPECT_EQ(std::make_pair(true, false), FocusRefusals());
}

TEST_F(SwitchedClientHandlerTest, OfflineIsEmulatedAtCreationAndForEveryMainFrameDocument) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_TRUE(browser->GetHost()->IsMouseCursorChangeDisabled());
  // The runtime numbers the calls; what matters is the method and its parameters.
  auto calls = [&] {
    Events methods;
    // Drops everything up to the first space, so a record such as "3 Network.x {}" becomes
    // "Network.x {}". A record without a space would stay whole, because npos plus one wraps to
    // zero.
    for (const std::string& call : cef_testing::GetDevToolsCalls(browser))
      methods.push_back(call.substr(call.find(' ') + 1));
    return methods;
  };
  // Compared as text, so the order of the keys and the form of the numbers count as well.
  const std::string emulate =
      "Network.emulateNetworkConditions "
      "{\"downloadThroughput\":0.0,\"latency\":0.0,\"offline\":true,\"uploadThroughput\":0.0}";
  // One call comes from creating the browser and one from its first document; the navigation below
  // adds the third.
  EXPECT_EQ((Events{emulate, emulate}), calls());
  Navigate(browser->GetMainFrame(), kOtherPage);
  EXPECT_EQ((Events{emulate, emulate, emulate}), calls());
}

}  // namespace
}  // namespace client_zell
