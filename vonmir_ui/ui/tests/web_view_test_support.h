// What the web view tests share: Qt on the tests' Xvfb, a started browser process with its widget manager,
// a pump that turns both the runtime's UI queue and the Qt loop (the page widget retries its resizes from Qt
// timers), what the X server says of a window, a test page served for the client's own addresses, and the
// named events that reach each page's render process. Include it after every Qt header: it brings Xlib.
#ifndef VONMIR_UI_UI_TESTS_WEB_VIEW_TEST_SUPPORT_H_
#define VONMIR_UI_UI_TESTS_WEB_VIEW_TEST_SUPPORT_H_

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cefclient/browser/qt/cef_widget.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "cefclient/browser/tests/test_page_view.h"
#include "cefclient/shared/tests/shell_harness.h"
#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_scheme.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "platform/cef/testing/xvfb_environment.h"
#include "vonmir_ui/ui/cef_view.h"

namespace web_view_testing {

// Turns the runtime's UI queue and the Qt loop until `done()` holds; false after a minute.
inline bool Pump(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    CefDoMessageLoopWork();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A few turns of both loops, for what should have happened by now.
inline void Settle() {
  ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CefDoMessageLoopWork();
  }
}

// Where the X server has a native widget, on the screen: what a user sees, which Qt learns only from later
// events. Empty for a widget without a window of its own.
inline QRect ServerGeometry(const QWidget* widget) {
  cef_testing::ServerRect rect;
  if (!widget->internalWinId() || !cef_testing::WindowOnScreen(widget->internalWinId(), &rect))
    return QRect();
  return QRect(rect.x, rect.y, rect.width, rect.height);
}

// Whether Qt agrees with the server on where a native widget is: until then Qt can still be reading configure
// events the server sent before the last change, with their old geometry.
inline bool AgreesWithServer(const QWidget* widget) {
  return ServerGeometry(widget) == QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Once a native widget is at `size` for the server and Qt alike.
inline bool Placed(const QWidget* widget, const QSize& size) {
  return Pump([&] { return widget->size() == size && AgreesWithServer(widget); });
}

// Once a native widget is at `geometry`, in its parent, for the server and Qt alike.
inline bool PlacedAt(const QWidget* widget, const QRect& geometry) {
  return Pump([&] { return widget->geometry() == geometry && AgreesWithServer(widget); });
}

inline std::string Hex(unsigned long id) {
  std::ostringstream out;
  out << "0x" << std::hex << id;
  return out.str();
}

// xwininfo's answer on the window, and its tree.
inline std::string WindowInfo(unsigned long window) {
  const std::string id = std::to_string(window);
  return cef_testing::CommandOutput("xwininfo -id " + id + " 2>&1; xwininfo -tree -id " + id + " 2>&1");
}

// Answers every request with the one test page at `path` (below the source tree).
class FilePageFactory : public CefSchemeHandlerFactory {
 public:
  explicit FilePageFactory(std::string path) : path_(std::move(path)) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    std::ifstream file(std::string(VONMIR_SOURCE_DIR) + "/" + path_);
    std::ostringstream page;
    page << file.rdbuf();
    std::string bytes = page.str();
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&bytes[0], bytes.size()));
  }

 private:
  std::string path_;
  IMPLEMENT_REFCOUNTING(FilePageFactory);
};

// The render process's side: the named events that reach each page, as "<browser id> <JSON of the event's items>".
class RecordingRenderer : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(std::to_string(browser->GetIdentifier()) + " " +
                        cef_testing::ToJson(message->GetArgumentList()));
    return true;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(received_);
    return taken;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> received_;
  IMPLEMENT_REFCOUNTING(RecordingRenderer);
};

// Qt on Xvfb, a shown window for the pages, and a browser process whose widget manager registers page widgets.
class WebViewTest : public testing::Test {
 protected:
  void SetUp() override {
    host_testing::EnsureQtApplication();
    process_.reset(new host_testing::BrowserProcess({"vonmirgov", "--url=about:blank"}));
    ASSERT_TRUE(process_->Initialize());
    manager_ = process_->context->GetCefWidgetManager();
    ASSERT_TRUE(manager_);
    window_.reset(new QWidget());
    window_->resize(400, 300);
    window_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    window_.reset();
    Settle();
    process_.reset();
  }

  // A page widget on `parent`, its browser being created and the widget registered, as owners do it.
  template <typename T = client_zell::ZVCefView>
  CefRefPtr<T> CreatePage(QWidget* parent, const std::string& url = "about:blank") {
    client_zell::CefWidgetConfig config;
    config.url = url;
    return manager_->CreateCefWidget<T>(config, std::function<CefRefPtr<T>()>([parent] { return new T(parent); }));
  }

  // Closes the page and waits until only the caller's reference is left.
  template <typename T>
  void ClosePage(const CefRefPtr<T>& page) {
    page->setParent(nullptr);
    page->Close(true);
    ASSERT_TRUE(Pump([&] { return page->HasOneRef(); }));
  }

  std::unique_ptr<host_testing::BrowserProcess> process_;
  client_zell::CefWidgetManager* manager_ = nullptr;
  std::unique_ptr<QWidget> window_;
};

}  // namespace web_view_testing

#endif  // VONMIR_UI_UI_TESTS_WEB_VIEW_TEST_SUPPORT_H_
