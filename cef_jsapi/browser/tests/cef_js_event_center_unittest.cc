/*
 * Tests how the event center spreads an event to its registered receivers, first with recording
 * hosts and then with page hosts that forward events as process messages. Events fired on the UI
 * thread are expected to arrive within the call, those from a worker by a later UI task, in both
 * cases in order. The center is a singleton shared by all these tests, so each one has to undo its
 * registrations.
 */
#include "cef_jsapi/browser/cef_js_event_center.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef_jsapi/cef_message_router_config.h"
#include "cef_jsapi/tests/bridge_test_support.h"
#include "cef_jsapi/tests/log_capture.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"

namespace client_zell {
namespace {

struct Delivery {
  std::string receiver;
  std::string event_name;
  CefRefPtr<CefListValue> arguments;
  bool on_ui_thread;
};

// Several hosts can write to one log, which makes the order between receivers visible. The log is
// not owned and must outlive the host.
class RecordingHost : public JsEventReceiver {
 public:
  RecordingHost(const std::string& name, std::vector<Delivery>* log) : name_(name), log_(log) {}
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    log_->push_back({name_, event_name, arguments, CefCurrentlyOn(TID_UI)});
  }

 private:
  std::string name_;
  std::vector<Delivery>* log_;
};

CefRefPtr<CefListValue> Args(const std::string& text) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, text);
  return list;
}

// Removes after each test what was added through Register. A registration left behind would keep a
// pointer to a host that lived on the finished test's stack.
class CefJsEventCenterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& registration : registered_)
      center_.UnregistrEvent(registration.first, registration.second);
  }
  void Register(const std::string& name, JsEventReceiver* host) {
    center_.RegistrEvent(name, host);
    registered_.emplace_back(name, host);
  }

  CefJsEventCenter& center_ = utility::Singleton<CefJsEventCenter>::Instance();
  std::vector<std::pair<std::string, JsEventReceiver*>> registered_;
};

TEST_F(CefJsEventCenterTest, DeliversToRegisteredHostsInOrder) {
  std::vector<Delivery> log;
  RecordingHost first("first", &log), second("second", &log), other("other", &log);
  Register("im.test.a", &first);
  Register("im.test.a", &second);
  Register("im.test.b", &other);
  Register("im.test.emptied", &other);
  center_.UnregistrEvent("im.test.emptied", &other);
  // Already unregistered by hand, so it leaves the list too; otherwise TearDown would unregister
  // it a second time and cause a warning. The name has now had a host and lost it, unlike
  // "im.test.unknown".
  registered_.pop_back();

  CefRefPtr<CefListValue> args = Args("x");
  center_.FireEvent("im.test.a", args);
  center_.FireEvent("im.test.unknown", Args("y"));
  center_.FireEvent("im.test.emptied", Args("z"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].receiver, "first");
  EXPECT_EQ(log[1].receiver, "second");
  // Compares pointers: the receiver gets the very list that was fired, not a copy.
  EXPECT_EQ(log[0].arguments, args);
}

TEST_F(CefJsEventCenterTest, HostRegisteredTwiceGetsTwoUntilUnregisteredOnce) {
  std::vector<Delivery> log;
  RecordingHost host("host", &log);
  // Registered directly so that TearDown knows of only one of the two registrations. The test
  // removes the other itself, and the count falls from 2 to 1.
  center_.RegistrEvent("im.test.twice", &host);
  Register("im.test.twice", &host);
  center_.FireEvent("im.test.twice", Args("x"));
  EXPECT_EQ(log.size(), 2u);

  center_.UnregistrEvent("im.test.twice", &host);
  log.clear();
  center_.FireEvent("im.test.twice", Args("x"));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(CefJsEventCenterTest, WorkersEventsArriveOnTheUiThreadAfterTheCallInOrder) {
  std::vector<Delivery> log;
  RecordingHost host("host", &log);
  Register("im.test.async", &host);
  CefRefPtr<CefListValue> first = Args("first");
  std::thread([first] {
    CefJsEventCenter& center = utility::Singleton<CefJsEventCenter>::Instance();
    center.FireEvent("im.test.async", first);
    center.FireEvent("im.test.async", Args("second"));
  }).join();
  // Both FireEvent calls have returned by the join, yet nothing has arrived: delivery waits for UI
  // tasks, which run in RunUIUntil below.
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return log.size() == 2; }));
  EXPECT_TRUE(log[0].on_ui_thread);
  EXPECT_EQ(log[0].arguments, first);
  EXPECT_EQ(log[1].arguments->GetString(0).ToString(), "second");
}

TEST_F(CefJsEventCenterTest, UnregisteringWhatIsNotThereWarns) {
  std::vector<Delivery> log;
  RecordingHost host("host", &log), other("other", &log);
  // Makes the name known with a different host, so the second call below fails on the host and the
  // first on the name.
  Register("im.test.known", &other);
  // Starts after the registration, so it collects only what the two failing calls log.
  jsapi_testing::LogCapture lines;
  center_.UnregistrEvent("im.test.never", &host);
  center_.UnregistrEvent("im.test.known", &host);
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{"1 not find event: \"im.test.never\" in map_event_widgets_\n",
                                                    "1 not find event: \"im.test.known\" in widgets\n"}));
}

// A page host as the page widget is: each event becomes one event message from its browser's main frame.
class PageHost : public JsEventReceiver {
 public:
  explicit PageHost(CefRefPtr<CefBrowser> browser) : browser_(browser) {}
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    // A missing browser or main frame drops the event silently.
    CefRefPtr<CefFrame> frame = browser_ ? browser_->GetMainFrame() : nullptr;
    if (!frame)
      return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(MakeVonmirMessageRouterConfig().jsapi_event_message_id);
    CefRefPtr<CefListValue> message_arguments = message->GetArgumentList();
    // Fills the message's own argument list in place, so nothing has to be set back on the
    // message.
    CefJsEventCenter::MakeEventPackage(message_arguments, event_name, arguments);
    frame->SendProcessMessage(PID_RENDERER, message);
  }

 private:
  CefRefPtr<CefBrowser> browser_;
};

class EventDeliveryTest : public jsapi_testing::BridgeTest {};

TEST_F(EventDeliveryTest, WorkersEventsReachEachPageInOrder) {
  CefRefPtr<CefBrowser> first = Open(jsapi_testing::kAppPage);
  CefRefPtr<CefBrowser> second = Open(jsapi_testing::kAppPage);
  PageHost first_host(first), second_host(second);
  CefJsEventCenter& center = utility::Singleton<CefJsEventCenter>::Instance();
  center.RegistrEvent("im.message.sendStatusChange", &first_host);
  center.RegistrEvent("im.message.sendStatusChange", &second_host);
  center.RegistrEvent("im.message.sendStatusChange", &second_host);
  std::thread([] {
    CefJsEventCenter& center = utility::Singleton<CefJsEventCenter>::Instance();
    center.FireEvent("im.message.sendStatusChange", Args("one"));
    center.FireEvent("im.message.sendStatusChange", Args("two"));
  }).join();
  // Six messages: two events for the first page's single registration, and two events times two
  // registrations for the second page.
  std::vector<std::string> received = Replies(6);
  // This fixture does not track registrations, so each is removed here, before the hosts go out of
  // scope; the second host needs two removals.
  center.UnregistrEvent("im.message.sendStatusChange", &first_host);
  center.UnregistrEvent("im.message.sendStatusChange", &second_host);
  center.UnregistrEvent("im.message.sendStatusChange", &second_host);

  auto event = [](CefRefPtr<CefBrowser> browser, const char* text) {
    // For browser 1 and "one" this gives: 1 vonmir_jsapi_event_msg_id
    // ["im.message.sendStatusChange",["one"]].
    return std::to_string(browser->GetIdentifier()) +
           " vonmir_jsapi_event_msg_id [\"im.message.sendStatusChange\",[\"" + text + "\"]]";
  };
  std::vector<std::string> at_first, at_second;
  // Splits the messages by page, since only the order within a page is checked. The space after
  // the id keeps browser 1 from also matching messages of browser 12.
  for (const std::string& message : received)
    (message.rfind(std::to_string(first->GetIdentifier()) + " ", 0) == 0 ? at_first : at_second).push_back(message);
  EXPECT_EQ(at_first, (std::vector<std::string>{event(first, "one"), event(first, "two")}));
  // Registered twice, the second page gets each event twice.
  EXPECT_EQ(at_second, (std::vector<std::string>{event(second, "one"), event(second, "one"), event(second, "two"),
                                                 event(second, "two")}));
}

TEST(EventPackageTest, NameThenACopyOfTheArguments) {
  CefRefPtr<CefListValue> message_arguments = CefListValue::Create();
  CefRefPtr<CefListValue> arguments = Args("x");
  CefJsEventCenter::MakeEventPackage(message_arguments, "im.message.sendStatusChange", arguments);
  // Changing the source afterwards shows that the package holds a copy: the JSON still reads "x".
  arguments->SetString(0, "changed");
  EXPECT_EQ(cef_testing::ToJson(message_arguments), R"(["im.message.sendStatusChange",["x"]])");
}

}  // namespace
}  // namespace client_zell
