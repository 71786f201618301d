// What the WebEngine backend's tests share: the backend chosen before the Qt application on the tests' Xvfb
// (without the engine's sandbox when they run as root), a client tree whose packed web content holds the test
// pages, the real scheme factories, and page widgets on the backend. Include it after every Qt header.
#ifndef CEF_WEBENGINE_TESTS_WEBENGINE_TEST_SUPPORT_H_
#define CEF_WEBENGINE_TESTS_WEBENGINE_TEST_SUPPORT_H_

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "biz/application/app_context.h"
#include "cefclient/cef_custom/cef_custom_defined.h"
#include "cefclient/cef_custom/client_scheme_handler.h"
#include "cefclient/shared/browser/client_app_browser.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "platform/cef/webengine/webengine_start.h"
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace webengine_testing {

// After the tests' Xvfb: the backend is chosen, then the Qt application is made.
class WebEngineEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    setenv("VONMIR_WEB_BACKEND", "webengine", 1);
    // Chromium refuses to sandbox as root.
    if (geteuid() == 0) {
      setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
      setenv("VONMIR_WEBENGINE_TRUSTED_HOSTS", "127.0.0.1", 1);  // the tests' own loopback server
    }
    CefRefPtr<CefApp> app = new client_zell::ClientAppBrowser();
    ASSERT_TRUE(cef_webengine::PrepareBeforeQtApplication(app));
    host_testing::EnsureQtApplication();
  }
};

// Once per program, whichever test files it has: the Xvfb first.
inline testing::Environment* const kXvfb = testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);
inline testing::Environment* const kEngine = testing::AddGlobalTestEnvironment(new WebEngineEnvironment);

// Serves one page for every address of the scheme and host it is registered for.
class PageServer : public CefSchemeHandlerFactory {
 public:
  explicit PageServer(std::string page) : page_(std::move(page)) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& scheme_name, CefRefPtr<CefRequest> request) override {
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&page_[0], page_.size()));
  }

 private:
  std::string page_;
  IMPLEMENT_REFCOUNTING(PageServer);
};

// `text` with its first `from` replaced by `to`.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  cef_testing::CommandOutput("mkdir -p \"$(dirname '" + path + "')\"");
  std::ofstream(path, std::ios::binary) << bytes;
}

// Page widgets on the backend over a client tree: `pages` (path under the web content folder: bytes) packed
// into the library folder's web content, the real factories registered.
class WebEngineTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/webengine_test_XXXXXX";
    dir_ = mkdtemp(pattern);
    for (const auto& page : Pages())
      WriteFile(dir_ + "/pack/" + biz::WEB_CONTENT + "/" + page.first, page.second);
    cef_testing::CommandOutput("mkdir -p '" + dir_ + "/lib' && cd '" + dir_ + "/pack' && zip -q -r '" + dir_ + "/lib/" +
                               biz::WEB_CONTENT_ZIP_FILE_NAME + "' " + biz::WEB_CONTENT);
    biz::AppContext& context = utility::Singleton<biz::AppContext>::Instance();
    context.set_app_module_path(base::FilePath(dir_ + "/lib"));
    context.set_app_data_path(base::FilePath(dir_ + "/userdata"));
    context.set_tmp_files_dir(base::FilePath(dir_ + "/temp"));
    web_view_testing::WebViewTest::SetUp();
    cef_custom::RegisterSchemeHandlers();
  }
  void TearDown() override {
    web_view_testing::WebViewTest::TearDown();
    cef_testing::CommandOutput("rm -rf '" + dir_ + "'");
  }

  // The test pages, by path under the web content folder.
  virtual std::map<std::string, std::string> Pages() { return {}; }

  static std::string PageUrl(const std::string& path) { return biz::URL_APP_DESKTOP_WEB_CONTENT + path; }

  // A page widget of `width` x `height` at the window's origin, loading `url`, once its browser exists.
  CefRefPtr<client_zell::ZVCefView> OpenPage(const std::string& url, int width = 320, int height = 200) {
    CefRefPtr<client_zell::ZVCefView> page = CreatePage(window_.get(), url);
    page->setGeometry(0, 0, width, height);
    page->show();
    EXPECT_TRUE(web_view_testing::Pump([&] { return page->GetBrowser() != nullptr; }));
    return page;
  }

  // What the X server shows of `window`.
  static QImage Grab(unsigned long window) {
    return QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(window)).toImage();
  }

  std::string dir_;
};

}  // namespace webengine_testing

#endif  // CEF_WEBENGINE_TESTS_WEBENGINE_TEST_SUPPORT_H_
