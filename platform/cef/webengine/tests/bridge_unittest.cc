// The page in the engine reaches the client's page code through the bridge: a call gets its family's answer,
// a listener gets the event, a page of another origin gets the origin rule's refusal, and a cross-origin
// frame inside the page reaches neither the SDK object nor the channel. An idle page's channel keeps no timer.
#include <httplib.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/base_paths.h"
#include "base/path_service.h"
#include "cef_jsapi/cef_jsapi_protocol.h"
#include "cef_jsapi/render/vonmir_cef_v8_sync_sdk.h"
#include "cef_jsapi/render/tests/page_bridge_test_support.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"
// Xlib's, which would hide the router callback's method.
#undef Success

namespace {

// Reports what its callbacks and its frame got in its title.
const char kPage[] = R"(<!DOCTYPE html><html><head><title>bridge page</title><script>
  var got = {};
  function report(key, value) { got[key] = value; document.title = 'got ' + JSON.stringify(got); }
  vonmir.event.register(function() { report('event', Array.prototype.slice.call(arguments)); });
  report('early', [vonmir.app.getBrowserId(), vonmir.app.getVersion()]);
  vonmir.message.listMessage({depth: {more: 1}}, function() {
    report('call', Array.prototype.slice.call(arguments));
    report('getters', [vonmir.app.getBrowserId(), vonmir.app.getVersion(), vonmir.util.tempDir()]);
  });
  window.addEventListener('message', function(e) { report('frame', e.data); });
</script></head><body><iframe src="FRAME"></iframe></body></html>)";

const char kFrame[] = R"(<!DOCTYPE html><html><body><script>
  parent.postMessage({vonmir: typeof window.vonmir,
                      channel: typeof qt !== 'undefined' && !!(qt && qt.webChannelTransport)}, '*');
</script></body></html>)";

using webengine_testing::PageServer;
using webengine_testing::Replace;

class BridgeTest : public jsapi_testing::PageBridgeTest {
 protected:
  void SetUp() override {
    jsapi_testing::PageBridgeTest::SetUp();
    http_.set_keep_alive_max_count(1);  // the engine's idle connections would hold up the server's stop
    port_ = http_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    const std::string frame_url = "http://127.0.0.1:" + std::to_string(port_) + "/frame.html";
    page_ = Replace(kPage, "FRAME", frame_url);
    http_.Get("/frame.html",
              [](const httplib::Request&, httplib::Response& response) { response.set_content(kFrame, "text/html"); });
    http_.Get("/page.html", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(page_, "text/html");
    });
    listener_ = std::thread([this] { http_.listen_after_bind(); });
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR, new PageServer(page_)));
    window_ = std::make_unique<QWidget>();
    window_->setAttribute(Qt::WA_NativeWindow);
    window_->resize(300, 200);
    window_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    jsapi_testing::PageBridgeTest::TearDown();
    window_.reset();
    http_.stop();
    listener_.join();
  }

  // A page in the engine, in the window, once the model has committed it.
  CefRefPtr<CefBrowser> OpenEnginePage(const std::string& url) {
    const size_t before = client_->browsers.size();
    CefWindowInfo info;
    info.SetAsChild(window_->winId(), CefRect(0, 0, 300, 200));
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), nullptr, nullptr));
    EXPECT_TRUE(web_view_testing::Pump([&] {
      return client_->browsers.size() > before && !client_->browsers.back()->IsLoading() &&
             page_renderer_->Frame(client_->browsers.back()->GetMainFrame()->GetIdentifier());
    }));
    return client_->browsers.back();
  }

  // The page's title once it holds every one of `keys`.
  std::string TitleWith(CefRefPtr<CefBrowser> browser, const std::vector<std::string>& keys) {
    std::string title;
    web_view_testing::Pump([&] {
      title = client_->titles[browser->GetIdentifier()];
      for (const std::string& key : keys) {
        if (title.find("\"" + key + "\":") == std::string::npos)
          return false;
      }
      return true;
    });
    return title;
  }

  httplib::Server http_;
  int port_ = 0;
  std::string page_;
  std::thread listener_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(BridgeTest, CallAndEventReachThePageAndNotItsCrossOriginFrame) {
  CefRefPtr<CefBrowser> browser = OpenEnginePage(jsapi_testing::kAppPage);
  ASSERT_TRUE(web_view_testing::Pump([&] { return handler_.queries.size() == 1; }));
  EXPECT_EQ(handler_.queries[0], R"(listMessage [{"depth":{"more":1}}])");

  CefRefPtr<CefListValue> answer = CefListValue::Create();
  answer->SetNull(0);
  answer->SetString(1, "cid-7");
  handler_.callbacks[0]->Success(answer);
  CefRefPtr<CefProcessMessage> event = CefProcessMessage::Create("vonmir_jsapi_event_msg_id");
  CefRefPtr<CefListValue> values = CefListValue::Create();
  values->SetInt(0, 1);
  values->SetString(1, "x");
  client_zell::add_browser_event_protocol_values(event->GetArgumentList(), "openapi.event.emit", values);
  browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, event);

  const std::string title = TitleWith(browser, {"call", "event", "frame"});
  EXPECT_NE(title.find(R"("call":[null,"cid-7"])"), std::string::npos) << title;
  EXPECT_NE(title.find(R"("event":[)"), std::string::npos) << title;
  EXPECT_NE(title.find(R"("frame":{"vonmir":"undefined","channel":false})"), std::string::npos) << title;
}

TEST_F(BridgeTest, SynchronousGettersAnswerAtOnceAndAsTheOriginAllows) {
  g_cur_version_for_child_process = "5.1.0.7";
  CefRefPtr<CefBrowser> browser = OpenEnginePage(jsapi_testing::kAppPage);
  ASSERT_TRUE(web_view_testing::Pump([&] { return handler_.queries.size() == 1; }));
  CefRefPtr<CefListValue> answer = CefListValue::Create();
  answer->SetNull(0);
  handler_.callbacks[0]->Success(answer);
  std::string title = TitleWith(browser, {"early", "getters"});
  const std::string id = std::to_string(browser->GetIdentifier());
  // Before the channel: only the browser id is known.
  EXPECT_NE(title.find(R"("early":[)" + id + ",null]"), std::string::npos) << title;
  base::FilePath temp;
  ASSERT_TRUE(base::PathService::Get(base::DIR_TEMP, &temp));
  EXPECT_NE(title.find(R"("getters":[)" + id + R"(,"5.1.0.7",")" + temp.value() + R"("])"), std::string::npos) << title;

  // Another origin learns no directory.
  browser = OpenEnginePage("http://127.0.0.1:" + std::to_string(port_) + "/page.html");
  title = TitleWith(browser, {"getters"});
  EXPECT_NE(title.find(R"("getters":[)" + std::to_string(browser->GetIdentifier()) + R"(,"5.1.0.7",null])"),
            std::string::npos)
      << title;
  g_cur_version_for_child_process = CefString();
}

// Counts the timer events of the objects a web channel owns (its publisher of property updates), on Qt's main thread.
class ChannelTimers : public QObject {
 public:
  ChannelTimers() { QCoreApplication::instance()->installEventFilter(this); }
  ~ChannelTimers() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && watched->parent() && watched->parent()->inherits("QWebChannel"))
      ++fired;
    return false;
  }
  int fired = 0;
};

// Once the page is up and idle, its channel has nothing to send and keeps no timer running: the client's UI thread
// sleeps while the pages are still.
TEST_F(BridgeTest, AnIdlePageKeepsNoTimerOfTheChannelRunning) {
  CefRefPtr<CefBrowser> browser = OpenEnginePage(jsapi_testing::kAppPage);
  ASSERT_TRUE(web_view_testing::Pump([&] { return handler_.queries.size() == 1; }));
  CefRefPtr<CefListValue> answer = CefListValue::Create();
  answer->SetNull(0);
  handler_.callbacks[0]->Success(answer);
  ASSERT_NE(TitleWith(browser, {"call", "getters"}).find("\"call\""), std::string::npos);

  // Qt's timer for property updates fires every 50 ms while it runs.
  ChannelTimers timers;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  web_view_testing::Pump([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(0, timers.fired);

  // The channel still carries events and answers both ways.
  CefRefPtr<CefProcessMessage> event = CefProcessMessage::Create("vonmir_jsapi_event_msg_id");
  CefRefPtr<CefListValue> values = CefListValue::Create();
  values->SetInt(0, 1);
  client_zell::add_browser_event_protocol_values(event->GetArgumentList(), "openapi.event.emit", values);
  browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, event);
  EXPECT_NE(TitleWith(browser, {"event"}).find("\"event\":["), std::string::npos);
}

TEST_F(BridgeTest, PageOfAnotherOriginGetsTheRefusal) {
  CefRefPtr<CefBrowser> browser = OpenEnginePage("http://127.0.0.1:" + std::to_string(port_) + "/page.html");
  const std::string title = TitleWith(browser, {"call"});
  // The client's page code hands a refusal to the callback as its error object.
  EXPECT_NE(title.find(R"("call":[{"code":-1,"msg":"The query has been canceled"},{}])"), std::string::npos) << title;
  EXPECT_TRUE(handler_.queries.empty());
}

}  // namespace
