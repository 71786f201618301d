// What a page in the engine asks of the client: a window it opens goes to the client's popup handler, a file
// input asks the client's file dialog and gets the files chosen there, and client script runs in the page.
#include <QApplication>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "cef_jsapi/render/tests/page_bridge_test_support.h"
#include "include/cef_dialog_handler.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"
// Xlib's, which would hide the router callback's method.
#undef Success

namespace {

const std::string kPopupUrl = biz::URL_APP_DESKTOP + "web_content/popup.html";

// Writes what it got into its title. The file input fills the page, so a click anywhere opens the chooser. It
// names itself once it has drawn a frame: a click the engine takes before that is lost.
const char kPage[] = R"PAGE(<!DOCTYPE html><html><head><title>loading</title><script>
  var got = {};
  function report(key, value) { got[key] = value; document.title = 'got ' + JSON.stringify(got); }
  requestAnimationFrame(function() { requestAnimationFrame(function() { document.title = 'calls page'; }); });
</script></head><body style="margin:0">
<input id="files" type="file" multiple style="position:fixed;left:0;top:0;width:100%;height:100%"
       onchange="report('files', Array.prototype.map.call(this.files, function(f) { return f.name + ':' + f.size; }))">
<button id="open" onclick="window.open('POPUP')">open</button>
</body></html>)PAGE";

using webengine_testing::PageServer;
using webengine_testing::Replace;

// The client's side of the calls: the popups it was offered (each refused, as the client opens them itself) and
// the file dialogs it was asked for, answered with `chosen` (none: cancelled).
class CallsClient : public jsapi_testing::PopupRecordingClient, public CefDialogHandler {
 public:
  using PopupRecordingClient::PopupRecordingClient;
  CefRefPtr<CefDialogHandler> GetDialogHandler() override { return this; }
  bool OnFileDialog(CefRefPtr<CefBrowser> browser, FileDialogMode mode, const CefString& title,
                    const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                    int selected_accept_filter, CefRefPtr<CefFileDialogCallback> callback) override {
    dialog_modes.push_back(mode);
    if (chosen.empty())
      callback->Cancel();
    else
      callback->Continue(0, chosen);
    return true;
  }

  std::vector<CefString> chosen;
  std::vector<FileDialogMode> dialog_modes;
};

class PageCallsTest : public jsapi_testing::PageBridgeTest {
 protected:
  void SetUp() override {
    jsapi_testing::PageBridgeTest::SetUp();
    calls_ = new CallsClient(router_.get());
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR,
                                                new PageServer(Replace(kPage, "POPUP", kPopupUrl))));
    window_ = std::make_unique<QWidget>();
    window_->setAttribute(Qt::WA_NativeWindow);
    window_->resize(300, 200);
    window_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    for (auto& browser : calls_->browsers)
      browser->GetHost()->CloseBrowser(true);
    calls_->browsers.clear();
    jsapi_testing::PageBridgeTest::TearDown();
    window_.reset();
  }

  // The page in the engine, in the window, loaded; and the engine's view of it.
  CefRefPtr<CefBrowser> OpenCallsPage(QWebEngineView** view) {
    const QList<QWidget*> before = QApplication::allWidgets();
    CefWindowInfo info;
    info.SetAsChild(window_->winId(), CefRect(0, 0, 300, 200));
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, calls_.get(), jsapi_testing::kAppPage, CefBrowserSettings(),
                                              nullptr, nullptr));
    EXPECT_TRUE(web_view_testing::Pump([&] {
      return !calls_->browsers.empty() && !calls_->browsers.back()->IsLoading() &&
             calls_->titles[calls_->browsers.back()->GetIdentifier()] == "calls page";
    }));
    for (QWidget* widget : QApplication::allWidgets()) {
      if (!before.contains(widget) && qobject_cast<QWebEngineView*>(widget))
        *view = static_cast<QWebEngineView*>(widget);
    }
    return calls_->browsers.empty() ? nullptr : calls_->browsers.back();
  }

  // A real click at (x, y) of the page: the engine takes it as the user's gesture.
  static void Click(QWebEngineView* view, int x, int y) {
    ASSERT_TRUE(web_view_testing::Pump([view] { return view->focusProxy() && view->focusProxy()->isVisible(); }));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  }

  std::string Title(CefRefPtr<CefBrowser> browser) { return calls_->titles[browser->GetIdentifier()]; }

  CefRefPtr<CallsClient> calls_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(PageCallsTest, AFileInputGetsTheFilesTheClientsDialogChose) {
  char pattern[] = "/tmp/page_calls_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  webengine_testing::WriteFile(folder + "/one.txt", "12345");
  webengine_testing::WriteFile(folder + "/two.txt", "1");
  calls_->chosen = {folder + "/one.txt", folder + "/two.txt"};
  QWebEngineView* view = nullptr;
  CefRefPtr<CefBrowser> browser = OpenCallsPage(&view);
  ASSERT_TRUE(browser && view);

  Click(view, 100, 100);
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser).find("files") != std::string::npos; }))
      << Title(browser);
  EXPECT_EQ(Title(browser), R"(got {"files":["one.txt:5","two.txt:1"]})");
  ASSERT_EQ(calls_->dialog_modes.size(), 1u);
  EXPECT_EQ(calls_->dialog_modes[0], FILE_DIALOG_OPEN_MULTIPLE);

  // Cancelled on an emptied input: the page hears no change.
  calls_->chosen.clear();
  browser->GetMainFrame()->ExecuteJavaScript(
      "document.getElementById('files').value = ''; got = {}; document.title = 'again';", "", 0);
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser) == "again"; }));
  Click(view, 100, 100);
  ASSERT_TRUE(web_view_testing::Pump([&] { return calls_->dialog_modes.size() == 2; }));
  web_view_testing::Settle();
  EXPECT_EQ(Title(browser), "again");
  cef_testing::CommandOutput("rm -rf '" + folder + "'");
}

TEST_F(PageCallsTest, AWindowThePageOpensGoesToTheClientsPopupHandler) {
  QWebEngineView* view = nullptr;
  CefRefPtr<CefBrowser> browser = OpenCallsPage(&view);
  ASSERT_TRUE(browser && view);
  // The button sits under the input: script clicks it.
  browser->GetMainFrame()->ExecuteJavaScript("document.getElementById('open').click();", "", 0);
  ASSERT_TRUE(web_view_testing::Pump([&] { return !calls_->popups.empty(); }));
  EXPECT_EQ(calls_->popups, std::vector<std::string>{kPopupUrl});
  // Refused by the client: no browser of its own.
  web_view_testing::Settle();
  EXPECT_EQ(calls_->browsers.size(), 1u);
}

TEST_F(PageCallsTest, ClientScriptRunsInThePageItself) {
  QWebEngineView* view = nullptr;
  CefRefPtr<CefBrowser> browser = OpenCallsPage(&view);
  ASSERT_TRUE(browser && view);
  browser->GetMainFrame()->ExecuteJavaScript(
      "report('script', [location.href, typeof document.getElementById('files'), typeof window.vonmir]);", "", 0);
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser).find("script") != std::string::npos; }));
  EXPECT_EQ(Title(browser),
            std::string(R"(got {"script":[")") + jsapi_testing::kAppPage + R"(","object","function"]})");
}

}  // namespace
