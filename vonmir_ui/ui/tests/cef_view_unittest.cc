// The page widget on a real X server: its own X child window (name, pid, place inside the widget's native
// window, the browser window inside it), sizes, popups, keys, notifications, closing and a missing display.
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "cef_jsapi/tests/log_capture.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_base/base_router.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace {

// The test framework owns the environment and starts it before the first test. The constant exists
// so that the registration runs during static initialisation.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::ZVCefView;
using web_view_testing::Hex;
using web_view_testing::Pump;
using web_view_testing::Settle;
using web_view_testing::WindowInfo;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Gives each test a page inside a real window. The browser is created asynchronously, so a page
// without one is a normal early state that some tests use on purpose.
class PageWidgetTest : public web_view_testing::WebViewTest {
 protected:
  // A page widget of 320 x 200 in the window, with its browser.
  CefRefPtr<ZVCefView> LivePage() {
    CefRefPtr<ZVCefView> page = CreatePage(window_.get());
    page->setGeometry(0, 0, 320, 200);
    page->show();
    // A failed expectation here does not stop the caller, so the tests assert that the browser
    // exists before they use it.
    EXPECT_TRUE(Pump([&] { return page->GetBrowser() != nullptr; }));
    return page;
  }
};

TEST_F(PageWidgetTest, ChildWindowIsNamedAndStaysAtTheOriginOfTheWidgetAcrossParents) {
  CefRefPtr<ZVCefView> page = LivePage();
  ASSERT_TRUE(page->GetBrowser());
  const unsigned long child = page->GetHandle();
  ASSERT_NE(child, 0u);

  // The properties are read by a separate program, as a window manager would see them. Its error
  // output is merged in so that a failure message shows it.
  const std::string properties =
      cef_testing::CommandOutput("xprop -id " + std::to_string(child) + " _NET_WM_NAME _NET_WM_PID 2>&1");
  EXPECT_TRUE(Has(properties, "_NET_WM_NAME(UTF8_STRING) = \"ZVCefView\"")) << properties;
  EXPECT_TRUE(Has(properties, "_NET_WM_PID(CARDINAL) = " + std::to_string(getpid()))) << properties;

  const std::string browser_window = Hex(page->GetBrowser()->GetHost()->GetWindowHandle());
  std::string info = WindowInfo(child);
  // The offsets below are relative to this parent, so zero means the corner of the widget's own
  // native window, wherever the widget lies in its parent.
  EXPECT_TRUE(Has(info, "Parent window id: " + Hex(page->winId()))) << info;
  EXPECT_TRUE(Has(info, "Relative upper-left X:  0\n")) << info;
  EXPECT_TRUE(Has(info, "Relative upper-left Y:  0\n")) << info;
  // Exactly one child: the browser's window sits directly inside the page's.
  EXPECT_TRUE(Has(info, "1 child:\n     " + browser_window)) << info;

  // Another parent: the child goes along into the widget's native window, at the origin again.
  QWidget other;
  other.resize(500, 400);
  other.show();
  page->setParent(&other);
  page->move(30, 40);
  // Qt hides a widget when its parent changes, so it has to be shown again.
  page->show();
  QApplication::processEvents();
  info = WindowInfo(child);
  // winId() is read afresh, because the widget's native window may be another one after the move.
  // The child window keeps its id.
  EXPECT_TRUE(Has(info, "Parent window id: " + Hex(page->winId()))) << info;
  EXPECT_TRUE(Has(info, "Relative upper-left X:  0\n")) << info;
  EXPECT_TRUE(Has(info, "Relative upper-left Y:  0\n")) << info;
  EXPECT_TRUE(Has(info, browser_window)) << info;
  // Closed while the other parent is alive: Qt deletes children with their parent, and that local
  // is destroyed before the page reference.
  ClosePage(page);
}

TEST_F(PageWidgetTest, BrowserFollowsTheWidgetAndTheChildFollowsTheArguments) {
  CefRefPtr<ZVCefView> page = LivePage();
  ASSERT_TRUE(page->GetBrowser());
  // The two windows part here: the child takes the 123 x 77 passed in, while the browser inside it
  // takes the widget's 320 x 200.
  page->nativeResize(123, 77);
  const std::string browser = WindowInfo(page->GetBrowser()->GetHost()->GetWindowHandle());
  EXPECT_TRUE(Has(browser, "Width: 320\n")) << browser;
  EXPECT_TRUE(Has(browser, "Height: 200\n")) << browser;
  const std::string child = WindowInfo(page->GetHandle());
  EXPECT_TRUE(Has(child, "Width: 123\n")) << child;
  EXPECT_TRUE(Has(child, "Height: 77\n")) << child;

  // Brings the child back to the widget's size, undoing the explicit one. The line break in the
  // searched text keeps 320 from matching a longer number.
  page->forceUpdateCef();
  const std::string forced = WindowInfo(page->GetHandle());
  EXPECT_TRUE(Has(forced, "Width: 320\n")) << forced;
  EXPECT_TRUE(Has(forced, "Height: 200\n")) << forced;
  ClosePage(page);
}

TEST_F(PageWidgetTest, ResizeBeforeTheBrowserLandsOnceItExists) {
  CefRefPtr<ZVCefView> page = CreatePage(window_.get());
  page->setGeometry(0, 0, 100, 60);
  page->show();
  // Nothing has turned the loop since the page was made, so the next resize is certain to come
  // before the browser.
  ASSERT_FALSE(page->GetBrowser());
  page->QWidget::resize(260, 150);
  QApplication::processEvents();
  ASSERT_TRUE(Pump([&] { return page->GetBrowser() != nullptr; }));
  // The retry runs from the Qt loop at the widget's size of then.
  page->QWidget::resize(280, 170);
  // The size that lands is 280 x 170, the current one, and not the 260 x 150 of the early request.
  // The X window may follow later, hence the wait.
  ASSERT_TRUE(Pump([&] { return Has(WindowInfo(page->GetHandle()), "Width: 280\n"); }));
  const std::string child = WindowInfo(page->GetHandle());
  EXPECT_TRUE(Has(child, "Height: 170\n")) << child;
  const std::string browser = WindowInfo(page->GetBrowser()->GetHost()->GetWindowHandle());
  EXPECT_TRUE(Has(browser, "Width: 280\n")) << browser;
  EXPECT_TRUE(Has(browser, "Height: 170\n")) << browser;
  ClosePage(page);
}

// No resize follows the browser's arrival here, so 240 x 130 can come only from the request made
// before it.
TEST_F(PageWidgetTest, ResizeRequestedOnlyBeforeTheBrowserStillLands) {
  CefRefPtr<ZVCefView> page = CreatePage(window_.get());
  page->setGeometry(0, 0, 100, 60);
  page->show();
  ASSERT_FALSE(page->GetBrowser());
  page->QWidget::resize(240, 130);
  ASSERT_TRUE(Pump([&] { return Has(WindowInfo(page->GetHandle()), "Width: 240\n"); }));
  EXPECT_TRUE(page->GetBrowser());
  EXPECT_TRUE(Has(WindowInfo(page->GetHandle()), "Height: 130\n"));
  ClosePage(page);
}

// corvel_shell as the page widget would start it, never started.
class RecordingSeam : public utility::ProcessSeam {
 public:
  // The shell is looked for beside this executable: the directory /opt/vonmirgov/ stays and the
  // file name becomes corvel_shell.
  std::string ExecutablePath() override { return "/opt/vonmirgov/vonmirgov"; }
  // Reports success without starting anything, so the caller carries on as after a real start.
  bool StartDetached(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return true;
  }
  // Opening a popup must never end the process, so a call fails the test.
  void KillSelf() override { ADD_FAILURE() << "KillSelf"; }
  void Sleep(std::chrono::milliseconds) override {}

  std::vector<std::vector<std::string>> started;
};

// The workbench view the work-tab rule reaches, as the view router finds it.
std::vector<std::pair<int, std::string>>& WorkbenchNotices() {
  // Static because the views stay with the router after the test that registers them; a list local
  // to the test would be gone by then.
  static std::vector<std::pair<int, std::string>> notices;
  return notices;
}

// Serves as both the main view and the workbench view inside it. The flag makes just the workbench
// one record, so a notice sent to the main view by mistake leaves no trace and the test fails.
class RecordingView : public client_zell::View {
 public:
  explicit RecordingView(bool workbench) : workbench_(workbench) {}
  using View::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(client_zell::VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int event, client_zell::VariantPtr args) override {
    // The null check comes first, and notices that carry no redirectUrl are dropped.
    if (workbench_ && args && args->isMap() && args->has("redirectUrl"))
      WorkbenchNotices().push_back({event, args->at("redirectUrl").asConstString()});
  }
  Info info() override { return Info(); }
  View* getChild(std::string name) override { return name == "WorkbenchView" ? workbench_view.get() : nullptr; }

  client_zell::ViewPtr workbench_view;

 private:
  bool workbench_;
};

class MainController : public client_zell::ViewController {
 public:
  void create(client_zell::VariantPtr) override {
    // Held by its concrete type until the workbench view is attached, since the base type has no
    // such field.
    auto main = std::make_shared<RecordingView>(false);
    main->workbench_view = std::make_shared<RecordingView>(true);
    view_ = main;
  }
};

TEST_F(PageWidgetTest, PopupsOpenAWorkTabOrRefuseTheMeetingOrGoToTheShell) {
  // The router is shared by the whole process, so a repeated run of this test must not register
  // the controller again.
  static bool registered = [] {
    client_zell::ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "MainView", [] { return std::make_shared<MainController>(); });
    client_zell::ViewRouter::Instance().getObject("MainView", true)->create(nullptr);
    return true;
  }();
  (void)registered;
  char pattern[] = "/tmp/web_views_i18n_XXXXXX";
  // mkdtemp writes the final name into the array, which is why the pattern is not a constant.
  const std::string dir = mkdtemp(pattern);
  // The stream is a temporary: it closes at the end of this statement, so the file is complete
  // before Initialize reads it.
  std::ofstream(dir + "/zh_CN.json") << R"({"pc_error_not_impl": "Not available yet"})";
  ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir), "zh_CN"));
  std::vector<std::pair<std::string, int>> toasts;
  client_zell::SetPageToastHook([&toasts](const std::string& message, int type) { toasts.push_back({message, type}); });
  RecordingSeam seam;
  utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
  CefRefPtr<ZVCefView> page = LivePage();
  ASSERT_TRUE(page->GetBrowser());

  struct Case {
    const char* url;
    const char* work_tab;  // the tab's address, or null
    bool toast;
    bool shell;
  };
  // A meeting link counts only at the start of the address. The fourth case carries one inside its
  // query and goes to the shell like a plain page, while the third starts with it and gets the
  // toast.
  const Case cases[] = {
      {"https://apps.gov.example/report?xvtab=true", "https://apps.gov.example/report?xvtab=true", false, false},
      // Both rules match: the work tab wins, and the in-app link it is goes no further.
      {"lyrn://lyrnclient/action/avmeeting/live?room=1&xvtab=true", nullptr, false, false},
      {"lyrn://lyrnclient/action/avmeeting/live?room=1", nullptr, true, false},
      {"https://apps.gov.example/?next=lyrn://lyrnclient/action/avmeeting/live", nullptr, false, true},
      {"https://apps.gov.example/plain", nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WorkbenchNotices().clear();
    toasts.clear();
    seam.started.clear();
    jsapi_testing::LogCapture log;
    EXPECT_TRUE(cef_testing::FirePopup(page->GetBrowser(), c.url, true));
    // Lets posted work finish; without it the checks for empty lists could pass too early.
    Settle();
    if (c.work_tab) {
      ASSERT_EQ(WorkbenchNotices().size(), 1u);
      EXPECT_EQ(WorkbenchNotices()[0], std::make_pair(1011, std::string(c.work_tab)));
    } else {
      EXPECT_TRUE(WorkbenchNotices().empty());
    }
    bool opened_as_link = false;
    for (const std::string& line : log.Take())
      opened_as_link |= Has(line, "HandleOpenLink hit");
    // The link handler is entered for both addresses with xvtab=true, even the in-app one that
    // opens no tab, and for no other.
    EXPECT_EQ(opened_as_link, std::string(c.url).find("xvtab=true") != std::string::npos);
    if (c.toast) {
      EXPECT_EQ(toasts, (std::vector<std::pair<std::string, int>>{{"Not available yet", 1}}));
    } else {
      EXPECT_TRUE(toasts.empty());
    }
    if (c.shell) {
      // The address is one separate argument, so its special characters need no quoting.
      EXPECT_EQ(seam.started, (std::vector<std::vector<std::string>>{{"/opt/vonmirgov/corvel_shell", c.url}}));
    } else {
      EXPECT_TRUE(seam.started.empty());
    }
  }
  // The seam and the toast list are locals, so the global pointers to them are taken back before
  // they go.
  utility::SetProcessSeamForTesting(previous);
  client_zell::SetPageToastHook(nullptr);
  ClosePage(page);
  std::system(("rm -rf " + dir).c_str());
}

TEST_F(PageWidgetTest, EscapeCodesSignalForEveryEventTypeAndNothingIsConsumed) {
  CefRefPtr<ZVCefView> page = LivePage();
  ASSERT_TRUE(page->GetBrowser());
  QSignalSpy escapes(page.get(), &ZVCefView::escapePrePress);
  QSignalSpy presses(page.get(), &ZVCefView::escapePressed);
  struct Case {
    int native_key_code;
    cef_key_event_type_t type;
    int signals;
    int pressed;  // the key going down
  };
  // Codes 9 and 128 give one escapePrePress for each listed event type, but escapePressed only on
  // the two key-down types. Codes 36 and 0 give neither.
  const Case cases[] = {
      {9, KEYEVENT_RAWKEYDOWN, 1, 1}, {9, KEYEVENT_KEYDOWN, 1, 1},      {9, KEYEVENT_KEYUP, 1, 0},
      {9, KEYEVENT_CHAR, 1, 0},       {128, KEYEVENT_RAWKEYDOWN, 1, 1}, {128, KEYEVENT_KEYUP, 1, 0},
      {128, KEYEVENT_CHAR, 1, 0},     {36, KEYEVENT_KEYDOWN, 0, 0},     {0, KEYEVENT_RAWKEYDOWN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.native_key_code << " of type " << c.type);
    escapes.clear();
    presses.clear();
    CefKeyEvent event;
    event.native_key_code = c.native_key_code;
    event.type = c.type;
    // Starts as true so that the check below can tell that the call leaves it untouched.
    bool shortcut = true;
    EXPECT_FALSE(page->OnPreKeyEvent(event, nullptr, &shortcut));
    EXPECT_TRUE(shortcut);
    EXPECT_EQ(escapes.count(), c.signals);
    EXPECT_EQ(presses.count(), c.pressed);
  }
  // The same on the runtime's own road: a press and its release, two signals and one press, and the page gets the
  // key.
  escapes.clear();
  presses.clear();
  CefKeyEvent press;
  // The type stays at its default of zero, which is KEYEVENT_RAWKEYDOWN, so this is a key going
  // down.
  press.native_key_code = 9;
  CefKeyEvent release = press;
  release.type = KEYEVENT_KEYUP;
  EXPECT_FALSE(cef_testing::FireKeyEvent(page->GetBrowser(), press, nullptr, nullptr));
  EXPECT_FALSE(cef_testing::FireKeyEvent(page->GetBrowser(), release, nullptr, nullptr));
  EXPECT_EQ(escapes.count(), 2);
  EXPECT_EQ(presses.count(), 1);
  ClosePage(page);
}

TEST_F(PageWidgetTest, BrowserNotificationsBecomeSignals) {
  CefRefPtr<ZVCefView> page = LivePage();
  ASSERT_TRUE(page->GetBrowser());
  std::vector<std::string> titles;
  // A lambda takes the std::string directly; QSignalSpy would need it registered as a Qt metatype.
  QObject::connect(page.get(), &ZVCefView::titleChanged,
                   [&titles](const std::string& title) { titles.push_back(title); });
  QSignalSpy fullscreen(page.get(), &ZVCefView::requestFullscreenMode);
  QSignalSpy loading(page.get(), &ZVCefView::loadingStateChanged);

  cef_testing::FireTitleChange(page->GetBrowser(), "Report");
  cef_testing::FireFullscreenModeChange(page->GetBrowser(), true);
  page->Navigate(L"about:blank#next");
  // Loading is reported more than once, so the wait is for a latest report whose first value is
  // false.
  ASSERT_TRUE(Pump([&] { return loading.count() > 0 && !loading.last().at(0).toBool(); }));
  EXPECT_EQ(titles, std::vector<std::string>{"Report"});
  ASSERT_EQ(fullscreen.count(), 1);
  EXPECT_TRUE(fullscreen.at(0).at(0).toBool());
  EXPECT_EQ(loading.last().size(), 3);

  // A new dialog handler comes from each call. Both temporaries live to the end of the statement,
  // so the second cannot reuse the first one's address.
  EXPECT_NE(page->GetDialogHandler().get(), page->GetDialogHandler().get());
  EXPECT_FALSE(page->GetContextMenuHandler());
  ClosePage(page);
}

TEST_F(PageWidgetTest, CloseTurnsTheLoopTwiceAndTheLastDestroyCallbackRuns) {
  CefRefPtr<ZVCefView> page = LivePage();
  ASSERT_TRUE(page->GetBrowser());
  int first = 0;
  int second = 0;
  page->SetDestroyCallBack([&first] { ++first; });
  // Replaces the first callback instead of joining it. By the time it runs, the page has already
  // let go of its browser.
  page->SetDestroyCallBack([&second, &page] {
    ++second;
    EXPECT_FALSE(page->GetBrowser());
  });
  // A task that posts another: only a second turn runs the latter.
  bool inner_ran = false;
  // One loop turn runs the outer task, which merely queues the inner one. The flag is checked
  // straight after Close, with no pumping between, so Close itself must have turned the loop
  // twice.
  CefPostTask(TID_UI, cef_base::Closure([&inner_ran] {
                CefPostTask(TID_UI, cef_base::Closure([&inner_ran] { inner_ran = true; }));
              }));
  // Taken from its parent first, so that from here on references alone hold the page.
  page->setParent(nullptr);
  page->Close(true);
  EXPECT_TRUE(inner_ran);
  // Once the test holds the last reference, the browser side has dropped its own.
  ASSERT_TRUE(Pump([&] { return page->HasOneRef(); }));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(PageWidgetTest, WithoutAnXServerTheWidgetMakesNoWindowAndSaysSo) {
  // Copied into a string because the pointer from getenv need not stay valid once the variable is
  // unset.
  const std::string display = getenv("DISPLAY");
  unsetenv("DISPLAY");
  jsapi_testing::LogCapture log;
  CefRefPtr<ZVCefView> page = new ZVCefView(window_.get());
  // Restored as soon as the constructor is done, since just that step has to fail and later tests
  // need the display.
  setenv("DISPLAY", display.c_str(), 1);
  std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(Has(lines[0], std::to_string(logging::LOG_ERROR) + " ")) << lines[0];
  EXPECT_TRUE(Has(lines[0], "XOpenDisplay")) << lines[0];
  EXPECT_EQ(page->GetXdisplay(), 0u);
  EXPECT_EQ(page->GetHandle(), 0u);
  // Nothing here may reach Xlib.
  page->show();
  // These calls would normally touch the child window; with no display and a handle of 0 they must
  // do nothing in X.
  page->QWidget::resize(200, 100);
  page->nativeResize(50, 50);
  page->SetNativeFocus();
  page->update();
  QWidget other;
  page->setParent(&other);
  Settle();
  // Detached before the other parent leaves scope, which would delete the page as its child.
  page->setParent(nullptr);
}

}  // namespace
