// The open-platform answers through the web runtime host's real page host: a Qt page view of the tests' own on
// Xvfb, found by its browser id. A result event fired from a worker reaches that page's renderer as
// "openapi.event.emit"; a notification's host call reaches the view's bound call handler and its answer the
// page; a closed page gets nothing.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "cefclient/browser/qt/cef_widget.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "cefclient/browser/tests/test_page_view.h"
#include "cefclient/shared/tests/shell_harness.h"
#include "include/cef_render_process_handler.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "platform/cef/testing/xvfb_environment.h"

namespace biz {
namespace {

// Runs the open-platform answer path inside a started browser process and checks the exact JSON a
// page's renderer gets. The fixture installs a recording renderer, creates one test view and keeps
// its browser id; a case then fires an event or a host call for that id. Messages pile up in the
// recorder under its lock, and the cases drain them from there to compare. Order matters at both
// ends: the recorder is installed before the view exists, and the view is let go before the
// process is torn down.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::CefWidget;
using client_zell::Variant;
using client_zell::VariantPtr;

using host_testing::EnsureQtApplication;
using host_testing::TestPageView;

// Every page event that reaches a page, as "browser-id arguments".
class RecordingRenderer : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  // Keeps page events alone but returns true for every message, so other messages count as handled
  // and never upset a comparison.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (message->GetName() == "vonmir_jsapi_event_msg_id")
      received_.push_back(std::to_string(browser->GetIdentifier()) + " " +
                          cef_testing::ToJson(message->GetArgumentList()));
    return true;
  }
  // Swapping under the lock empties the list, so each event is handed out once and a second call
  // returns only what came since.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(received_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> received_;
  IMPLEMENT_REFCOUNTING(RecordingRenderer);
};

class OpenServiceWidgetTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    process_.reset(new host_testing::BrowserProcess({"vonmirgov", "--url=about:blank"}));
    ASSERT_TRUE(process_->Initialize());
    renderer_ = new RecordingRenderer();
    cef_testing::SetRendererApp(renderer_);
    client_zell::CefWidgetManager* manager = process_->context->GetCefWidgetManager();
    ASSERT_TRUE(manager);
    int created = 0;
    client_zell::CefWidgetConfig config;
    config.source_bounds = CefRect(0, 0, 10, 10);
    // The callback holds a reference to a local, so SetUp has to wait for it below; only after it
    // has come is the browser's id read.
    config.created_callback = [&created] { ++created; };
    view_ = manager->CreateCefWidget<TestPageView>(
        config, std::function<CefRefPtr<TestPageView>()>([] { return CefRefPtr<TestPageView>(new TestPageView()); }));
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return created == 1; }));
    browser_id_ = view_->GetBrowser()->GetIdentifier();
  }
  void TearDown() override {
    // Null when a case has closed the view itself or SetUp stopped before creating it.
    if (view_) {
      view_->Close(true);
      // Closing finishes later, on the UI loop. One reference left means that only the fixture
      // still holds the view, so clearing the pointer destroys it.
      EXPECT_TRUE(cef_testing::RunUIUntil([&] { return view_->HasOneRef(); }));
      view_ = nullptr;
    }
    // Runs the UI tasks still queued while the process object they may need is alive.
    EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
    process_.reset();
  }

  // The page events received, waiting until `count` have come.
  std::vector<std::string> Received(size_t count) {
    std::vector<std::string> received;
    // Each poll empties the recorder, so events are gathered across polls until there are enough.
    EXPECT_TRUE(cef_testing::RunUIUntil([&] {
      for (const std::string& r : renderer_->Take())
        received.push_back(r);
      return received.size() >= count;
    }));
    // Drains once more after the renderer's queue has run, so a surplus event shows: with two
    // sent, Received(1) can return two entries and the comparison fails.
    cef_testing::FlushThread(TID_RENDERER);
    for (const std::string& r : renderer_->Take())
      received.push_back(r);
    return received;
  }

  std::unique_ptr<host_testing::BrowserProcess> process_;
  CefRefPtr<RecordingRenderer> renderer_;
  CefRefPtr<TestPageView> view_;
  int browser_id_ = 0;
};

TEST_F(OpenServiceWidgetTest, AnswerFromAWorkerReachesThePagesRendererOnce) {
  const int id = browser_id_;
  CefPostTask(TID_FILE_BACKGROUND, [id] {
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetString("language", "zh_CN");
    // The id travels as a CefValue and keeps its type: the integer 12 comes back unquoted, where
    // the string "c-1" in the next case comes back quoted.
    CefRefPtr<CefValue> msg_id = CefValue::Create();
    msg_id->SetInt(12);
    PrivateFireJsEvent(id, msg_id, answer, true, true);
  });
  EXPECT_EQ(Received(1),
            std::vector<std::string>{std::to_string(id) + R"( ["openapi.event.emit",[{"language":"zh_CN","msgId":12,)"
                                                          R"("success":true,"type":"response"}]])"});
}

TEST_F(OpenServiceWidgetTest, HostCallsReachTheViewAndItsAnswerThePage) {
  std::vector<std::string> calls;
  view_->bindHandler(7, nullptr,
                     [&calls](const std::string& name, VariantPtr param, std::function<void(VariantPtr)> reply) {
                       calls.push_back(name + " " + cef_testing::ToJson(client_zell::VariantToLDict(*param)));
                       // Replies before the handler returns; the index 1 comes out beside the
                       // call's msgId in the page event.
                       reply(std::make_shared<Variant>(Variant::Map{{"buttonIndex", Variant(1L)}}));
                     });
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  // The other arguments of the call are null, so this id is what leads to the view.
  params->SetInt("identifier", browser_id_);
  params->SetString("msgId", "c-1");
  CefRefPtr<CefListValue> labels = CefListValue::Create();
  labels->SetString(0, "yes");
  labels->SetString(1, "no");
  // List positions become key suffixes: "yes" at 0 arrives as button_lable_0. Message and title
  // are left out here and reach the handler as empty strings.
  params->SetList("buttonLabels", labels);
  VXOpenService::DeviceNotificationConfirm(nullptr, params, nullptr, nullptr);
  EXPECT_EQ(Received(1), std::vector<std::string>{std::to_string(browser_id_) +
                                                  R"( ["openapi.event.emit",[{"buttonIndex":1,"msgId":"c-1",)"
                                                  R"("success":true,"type":"response"}]])"});
  // Read after the event has come: the handler records the call before it replies, so the entry is
  // already there.
  EXPECT_EQ(calls, std::vector<std::string>{
                       R"(show_confirm {"button_lable_0":"yes","button_lable_1":"no","message":"","title":""})"});
}

TEST_F(OpenServiceWidgetTest, AClosedPageGetsNothing) {
  const int id = browser_id_;
  view_->Close(true);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return view_->HasOneRef(); }));
  view_ = nullptr;
  // Shows that the id no longer finds a widget before the event is fired at it.
  ASSERT_FALSE(CefWidget::GetForBrowser(id));
  PrivateFireJsEvent(id, CefValue::Create(), CefDictionaryValue::Create(), true, true);
  // UI first, then renderer: an event passed on by a UI task would be queued for the renderer by
  // then, and recorded before the check.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  EXPECT_TRUE(renderer_->Take().empty());
}

}  // namespace
}  // namespace biz
