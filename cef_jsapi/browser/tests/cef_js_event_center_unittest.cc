#include "cef_jsapi/browser/cef_js_event_center.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace client_zell {
namespace {

struct Delivery {
  std::string receiver;
  std::string event_name;
  std::shared_ptr<const base::ListValue> arguments;
  bool on_ui_thread;
};

class RecordingHost : public JsEventReceiver {
 public:
  RecordingHost(const std::string& name, std::vector<Delivery>* log) : name_(name), log_(log) {}
  void FireJsEvent(const std::string& event_name, std::shared_ptr<const base::ListValue> arguments) override {
    log_->push_back({name_, event_name, arguments, CefCurrentlyOn(TID_UI)});
  }

 private:
  std::string name_;
  std::vector<Delivery>* log_;
};

std::shared_ptr<const base::ListValue> Args(const std::string& text) {
  auto list = std::make_shared<base::ListValue>();
  list->AppendString(text);
  return list;
}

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

  auto args = Args("x");
  center_.FireEvent("im.test.a", args);
  center_.FireEvent("im.test.unknown", Args("y"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].receiver, "first");
  EXPECT_EQ(log[1].receiver, "second");
  EXPECT_EQ(log[0].arguments, args);
}

TEST_F(CefJsEventCenterTest, UnregisterRemovesOneRegistration) {
  std::vector<Delivery> log;
  RecordingHost host("host", &log);
  center_.RegistrEvent("im.test.twice", &host);
  Register("im.test.twice", &host);
  center_.FireEvent("im.test.twice", Args("x"));
  EXPECT_EQ(log.size(), 2u);

  center_.UnregistrEvent("im.test.twice", &host);
  log.clear();
  center_.FireEvent("im.test.twice", Args("x"));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(CefJsEventCenterTest, EventFiredElsewhereArrivesOnTheUiThread) {
  std::vector<Delivery> log;
  RecordingHost host("host", &log);
  Register("im.test.async", &host);
  auto args = Args("from worker");
  std::thread([args] { utility::Singleton<CefJsEventCenter>::Instance().FireEvent("im.test.async", args); }).join();
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !log.empty(); }));
  EXPECT_TRUE(log[0].on_ui_thread);
  EXPECT_EQ(log[0].arguments, args);
}

}  // namespace
}  // namespace client_zell
