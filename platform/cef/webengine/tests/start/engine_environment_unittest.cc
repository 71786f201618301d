// The engine started as the client starts it: its settings go into the process environment at the runtime's
// process start, before any thread; the first page, shown with the client's threads running, leaves the
// environment as it was, while the engine has its settings (its debugging port answers on loopback, Qt loads
// no GL integration on a display without direct rendering); and the programs the client starts get the
// environment without the engine's variables.
#include <httplib.h>

#include <QWidget>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "biz/biz_others/web_constants.h"
#include "include/cef_app.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "utility/child_environment.h"
#include "platform/cef/webengine/tests/engine_processes.h"
#include "testing/loopback_port.h"
// Last: it brings Xlib.
#include "vonmir_ui/ui/tests/web_view_test_support.h"

extern char** environ;

namespace {

const char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
const char kDebugging[] = "QTWEBENGINE_REMOTE_DEBUGGING";
const char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";
const char kPage[] = "<!DOCTYPE html><html><head><title>start page</title></head><body>start</body></html>";

int g_debugging_port = 0;

// As the client's entry does it: the runtime's process start, with what it sets in the environment kept as the
// process's own, then the Qt application.
class ClientStart : public testing::Environment {
 public:
  void SetUp() override {
    setenv("VONMIR_WEB_BACKEND", "webengine", 1);
    // Chromium refuses to sandbox as root.
    if (geteuid() == 0) {
      setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
      setenv("VONMIR_WEBENGINE_TRUSTED_HOSTS", "127.0.0.1", 1);
    }
    for (const char* name : {kFlags, kDebugging, kGlIntegration})
      unsetenv(name);
    // Let go of at once, for the engine to listen on.
    int fd = -1;
    g_debugging_port = testing_net::BindUnusedLoopbackPort(&fd);
    ASSERT_GT(g_debugging_port, 0);
    close(fd);
    std::vector<std::string> args = {"vonmirgov", "--remote-debugging-port=" + std::to_string(g_debugging_port)};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    utility::OwnEnvironmentChanges runtime_environment;
    ASSERT_EQ(-1, CefExecuteProcess(CefMainArgs(static_cast<int>(args.size()), argv.data()), nullptr, nullptr));
    runtime_environment.Keep();
    host_testing::EnsureQtApplication();
  }
};

testing::Environment* const kXvfb = testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);
testing::Environment* const kStart = testing::AddGlobalTestEnvironment(new ClientStart);

class PageServer : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&page_[0], page_.size()));
  }

 private:
  std::string page_ = kPage;
  IMPLEMENT_REFCOUNTING(PageServer);
};

std::vector<std::string> Entries(char** environment) {
  std::vector<std::string> entries;
  for (char** entry = environment; entry && *entry; ++entry)
    entries.push_back(*entry);
  return entries;
}

// What one list has that the other lacks, each line marked with its side.
std::string Difference(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::string text;
  for (const std::string& entry : before) {
    if (std::find(after.begin(), after.end(), entry) == after.end())
      text += "\n- " + entry;
  }
  for (const std::string& entry : after) {
    if (std::find(before.begin(), before.end(), entry) == before.end())
      text += "\n+ " + entry;
  }
  return text;
}

// The pages the engine's debugging port lists, as its JSON text; empty when it does not answer. The engine
// answers from the main thread, which goes on turning meanwhile.
std::string DebuggingPortPages() {
  std::future<std::string> answer = std::async(std::launch::async, [] {
    httplib::Client client("127.0.0.1", g_debugging_port);
    httplib::Result result = client.Get("/json/list");
    return result && result->status == 200 ? result->body : std::string();
  });
  web_view_testing::Pump([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return answer.get();
}

bool ProcessHasMapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(part) != std::string::npos)
      return true;
  }
  return false;
}

class EngineStartTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    // The client's settings name the same port as its command line.
    host_testing::EnsureQtApplication();
    process_.reset(new host_testing::BrowserProcess({"vonmirgov", "--url=about:blank"}));
    process_->settings.remote_debugging_port = g_debugging_port;
    ASSERT_TRUE(process_->Initialize());
    manager_ = process_->context->GetCefWidgetManager();
    ASSERT_TRUE(manager_);
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR, new PageServer()));
    window_.reset(new QWidget());
    window_->resize(400, 300);
    window_->show();
    QApplication::processEvents();
  }

  // Shows a page in the engine; true once the engine's debugging port lists `count` of them.
  bool ShowPage(size_t count = 1) {
    CefRefPtr<client_zell::ZVCefView> page = CreatePage(window_.get(), PageUrl());
    page->setGeometry(0, 0, 320, 200);
    page->show();
    pages_.push_back(page);
    return web_view_testing::Pump([count] { return Count(DebuggingPortPages(), "start page") == count; });
  }

  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
      ++count;
    return count;
  }

  static std::string PageUrl() {
    return std::string(biz::SCHEME_APP) + "://" + biz::DOMAIN_DESKTOP_VONMIR + "/start.html";
  }

  void TearDown() override {
    for (const auto& page : pages_)
      ClosePage(page);
    pages_.clear();
    web_view_testing::WebViewTest::TearDown();
  }

  std::vector<CefRefPtr<client_zell::ZVCefView>> pages_;
};

TEST_F(EngineStartTest, FirstPageLeavesTheEnvironmentAsItWasWhileTheEngineHasItsSettings) {
  char** const array = environ;
  const std::vector<std::string> before = Entries(environ);

  ASSERT_TRUE(ShowPage()) << "the engine's debugging port on 127.0.0.1:" << g_debugging_port << " lists no page";

  EXPECT_EQ(array, environ);
  EXPECT_EQ(before, Entries(environ)) << Difference(before, Entries(environ));
  // Xvfb offers no direct rendering: Qt took no GL integration, so no GL driver is in the process.
  for (const char* part : {"xcb-glx-integration", "xcb-egl-integration", "_dri.so", "libGLX_mesa"})
    EXPECT_FALSE(ProcessHasMapped(part)) << part;
  // The engine's switches: a second page of the site shares the first one's renderer.
  ASSERT_TRUE(ShowPage(2));
  EXPECT_TRUE(web_view_testing::Pump([] { return webengine_testing::EngineRenderers() == 1; }))
      << webengine_testing::EngineRenderers();
  EXPECT_EQ(before, Entries(environ)) << Difference(before, Entries(environ));
}

TEST_F(EngineStartTest, ProgramsTheClientStartsGetTheEnvironmentWithoutTheEngines) {
  ASSERT_TRUE(ShowPage());
  utility::ChildEnvironment child;
  for (const char* name : {kFlags, kDebugging, kGlIntegration, "force_s3tc_enable"}) {
    EXPECT_NE(nullptr, getenv(name)) << name;
    for (const std::string& entry : child.entries())
      EXPECT_NE(0u, entry.rfind(std::string(name) + "=", 0)) << entry;
  }
  const std::vector<std::string>& entries = child.entries();
  EXPECT_NE(entries.end(), std::find(entries.begin(), entries.end(), "VONMIR_WEB_BACKEND=webengine"));
}

}  // namespace
