// The side panel's view-models between recording views: what each action code does and returns for each
// family member, where the page's requests go (the panel's owner, the main window, the message page), and the
// conversation settings view-model's page events from IM's file-background thread, delivered on the UI thread
// to a recording page, until it is released.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/im/im_conversation.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/conv_setting_side_panel_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"
#include "vonmir_ui/testing/test_views.h"

namespace client_zell {
namespace {

using ostrel::yorb::OVXConversation;
using ui_testing::TestView;
using vm_test::Json;

// Every page event it got, as "name JSON", and whether each came on the UI thread.
class RecordingPage : public JsEventReceiver {
 public:
  void FireJsEvent(const std::string& name, CefRefPtr<CefListValue> arguments) override {
    // The arguments become text on arrival, so a test compares whole events in order as plain
    // strings, such as im.conversation.memberCountChange [{"cId":"g:78","memberCount":41}].
    events.push_back(name + " " + cef_testing::ToJson(arguments));
    all_on_ui = all_on_ui && CefCurrentlyOn(TID_UI);
  }
  std::vector<std::string> events;
  // Starts true and stays false after one event off the UI thread, so it proves something only
  // once events is known not to be empty.
  bool all_on_ui = true;
};

// SetUp and TearDown both walk this one list, so a name added here is registered and unregistered
// together.
const char* const kFiredEvents[] = {"im.conversation.computedIconChange", "im.conversation.titleChange",
                                    "im.conversation.memberCountChange"};

// Title and icon are derived from the cid, so an expected event can be written out by hand: "g:77"
// gives "title of g:77" and "icon of g:77".
OVXConversation Conversation(const std::string& cid, ostrel::yorb::OVXConvType type) {
  OVXConversation conversation;
  conversation.cid = cid;
  conversation.type = type;
  conversation.title = "title of " + cid;
  conversation.icon = "icon of " + cid;
  return conversation;
}

// Both threads drained: what the file thread posted to the UI thread has run.
void Drain() {
  // The file thread goes first because its tasks may post to the UI thread; flushed the other way
  // round, those late posts could still be waiting. A failed ASSERT here leaves only Drain, not
  // the test that called it.
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
}

class SidePanelViewModelsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The result is dropped: the call is made for its effect alone, before a test asks the factory
    // for a view-model.
    ViewModeCreator::Instance();
    main_ = ui_testing::Controller("MainView");
    main_->create(nullptr);
    // Whatever is already recorded or attached is cleared, since the tests count events exactly
    // and look the two child views up by name.
    main_->view()->events.clear();
    main_->view()->children.clear();
    main_->view()->children["IMView"] = std::make_shared<TestView>();
    main_->view()->children["ScheduleView"] = std::make_shared<TestView>();
    // Kept out of main_'s children on purpose: it is the owner that is not the schedule view.
    chat_pane_ = std::make_shared<TestView>();
    for (const char* name : kFiredEvents)
      CefJsEventCenter::Instance().RegistrEvent(name, &page_);
  }

  // page_ is registered by address and dies with the fixture, so it has to be unregistered here
  // first.
  void TearDown() override {
    for (const char* name : kFiredEvents)
      CefJsEventCenter::Instance().UnregistrEvent(name, &page_);
    main_->view()->children.clear();
    Drain();
  }

  // A new view-model of `name` bound to a panel view whose parent is `owner`.
  ViewModelPtr InPanel(const std::string& name, const std::shared_ptr<TestView>& owner) {
    ViewModelPtr model = ViewModeFactory::Instance().createObject(name);
    EXPECT_TRUE(model);
    auto panel = std::make_shared<TestView>();
    // The owner is passed as a weak_ptr, so something else must keep it alive: the fixture holds
    // chat_pane_, and main_'s children hold the schedule view.
    panel->View::create(std::weak_ptr<View>(owner), nullptr);
    panel->bind(model);
    // Keeps the panel alive after this returns; a test releases its panels by clearing panels_.
    panels_.push_back(panel);
    return model;
  }

  TestView* Schedule() { return main_->view()->children["ScheduleView"].get(); }
  // A borrowed pointer, not to be asked for once a test has erased "IMView".
  TestView* Messages() { return main_->view()->children["IMView"].get(); }

  ui_testing::TestController* main_ = nullptr;
  std::shared_ptr<TestView> chat_pane_;
  std::vector<std::shared_ptr<TestView>> panels_;
  RecordingPage page_;
};

TEST_F(SidePanelViewModelsTest, EachMemberAnswersItsOwnCodesAndHandsTheSameRecordToItsTarget) {
  const auto schedule_owner = main_->view()->children["ScheduleView"];
  struct Case {
    const char* model;
    // Picks the panel's parent: the ScheduleView under main_ when true, chat_pane_ when false.
    bool schedule_owned;
    int code;
    // True means the code was accepted, not that something was delivered: the schedule member
    // answers 256 with true in the chat pane too, where no target gets an event.
    bool result;
    // Where the record went: "owner", "main", "im" or "" for nowhere.
    const char* target;
    int event;
  };
  const Case cases[] = {
      {"SidePanelViewModel", false, 1001, true, "", 0},
      {"SidePanelViewModel", false, 256, false, "", 0},
      {"SidePanelViewModel", false, 1004, false, "", 0},
      {"SidePanelViewModel", false, 1000, false, "", 0},
      {"ZellSidePanelViewModel", false, 1001, true, "", 0},
      {"ZellSidePanelViewModel", false, 256, true, "owner", 1025},
      {"ZellSidePanelViewModel", false, 1005, false, "", 0},
      {"ZellSidePanelViewModel", false, 1009, false, "", 0},
      {"ScheduleSidePanelViewModel", true, 1001, true, "", 0},
      {"ScheduleSidePanelViewModel", true, 256, true, "owner", 1015},
      // In the chat pane's panel 1015 would send a text message: dropped.
      {"ScheduleSidePanelViewModel", false, 256, true, "", 0},
      {"ScheduleSidePanelViewModel", true, 1004, false, "", 0},
      {"ConvSettingSidePanelViewModel", false, 1001, true, "", 0},
      {"ConvSettingSidePanelViewModel", false, 1004, true, "main", 1013},
      {"ConvSettingSidePanelViewModel", false, 1005, true, "owner", 1021},
      {"ConvSettingSidePanelViewModel", false, 1006, true, "owner", 1022},
      {"ConvSettingSidePanelViewModel", false, 1007, true, "owner", 1023},
      {"ConvSettingSidePanelViewModel", false, 1008, true, "owner", 1024},
      {"ConvSettingSidePanelViewModel", false, 256, true, "owner", 1025},
      {"ConvSettingSidePanelViewModel", false, 1000, false, "", 0},
      {"ConvSettingSidePanelViewModel", false, 1002, false, "", 0},
      {"ConvSettingSidePanelViewModel", false, 1003, false, "", 0},
      {"ConvSettingSidePanelViewModel", false, 1010, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.code));
    const std::shared_ptr<TestView>& owner = c.schedule_owned ? schedule_owner : chat_pane_;
    // The views are shared by all rows, so each row starts from empty records; otherwise one row's
    // event would be counted in the next.
    owner->events.clear();
    main_->view()->events.clear();
    Messages()->events.clear();
    ViewModelPtr model = InPanel(c.model, owner);
    auto record = vm_test::MapOf({{"cid", Variant("11:12")}, {"browser_id", Variant(4711L)}});
    EXPECT_EQ(c.result, model->actionImpl(c.code, record));
    const std::string target = c.target;
    // Both counts are checked in every row, so a record sent twice or to the wrong view fails as
    // well. For code 1004 of the conversation settings, the owner must have 0 events and the main
    // window 1.
    EXPECT_EQ(target == "owner" ? 1u : 0u, owner->events.size());
    EXPECT_EQ(target == "main" ? 1u : 0u, main_->view()->events.size());
    EXPECT_TRUE(Messages()->events.empty());
    const auto& events = target == "owner" ? owner->events : main_->view()->events;
    // A wrong count above does not stop the loop, so the emptiness check keeps events[0] from
    // being read when nothing arrived.
    if (!target.empty() && !events.empty()) {
      EXPECT_EQ(c.event, events[0].first);
      // Compares addresses: the target must get the very record passed in, not an equal copy.
      EXPECT_EQ(record.get(), events[0].second.get());
    }
  }
}

// Code 1009 is tested apart from the table because its target gets a newly built record instead of
// the caller's.
TEST_F(SidePanelViewModelsTest, SwitchingSendsTheMessagePageANewRecordAndNeedsNoMessagePage) {
  ViewModelPtr model = InPanel("ConvSettingSidePanelViewModel", chat_pane_);
  auto request = vm_test::MapOf({{"cid", Variant("g:900")}, {"title", Variant("kept out")}});
  EXPECT_TRUE(model->actionImpl(1009, request));
  ASSERT_EQ(1u, Messages()->events.size());
  EXPECT_EQ(1011, Messages()->events[0].first);
  VariantPtr sent = Messages()->events[0].second;
  EXPECT_NE(request.get(), sent.get());
  EXPECT_EQ("g:900", sent->at("cid").asConstString());
  // The request holds none of these three flags, so their values come from the view-model.
  EXPECT_FALSE(sent->at("open_setting").asBool());
  EXPECT_TRUE(sent->at("scroll").asBool());
  EXPECT_TRUE(sent->at("next").asBool());
  // The request's title "kept out" must not be carried over; only the cid is.
  EXPECT_EQ("", sent->at("title").asConstString());

  // Without the message page, or with a record that is no map, nothing happens and the answer is true.
  main_->view()->children.erase("IMView");
  EXPECT_TRUE(model->actionImpl(1009, request));
  EXPECT_TRUE(model->actionImpl(1009, std::make_shared<Variant>(7L)));
  // Without a browser id, or with one no page has, registering succeeds and registers nothing.
  EXPECT_TRUE(model->actionImpl(1001, vm_test::MapOf({})));
  EXPECT_TRUE(model->actionImpl(1001, vm_test::MapOf({{"browser_id", Variant(987654L)}})));
}

// The models are made without InPanel, so they never had a panel. SidePanelViewModel is left out
// because it answers 256 with false.
TEST_F(SidePanelViewModelsTest, ARequestWhosePanelIsGoneIsDroppedQuietly) {
  for (const char* name : {"ZellSidePanelViewModel", "ScheduleSidePanelViewModel", "ConvSettingSidePanelViewModel"}) {
    SCOPED_TRACE(name);
    ViewModelPtr model = ViewModeFactory::Instance().createObject(name);
    EXPECT_TRUE(model->actionImpl(256, vm_test::MapOf({})));
  }
}

TEST_F(SidePanelViewModelsTest, GroupUpdatesAndMemberCountsBecomePageEventsOnTheUiThreadWhileItLives) {
  ViewModelPtr model = InPanel("ConvSettingSidePanelViewModel", chat_pane_);
  // Only the group yields events, an icon change and then a title change; the single conversation
  // "5:6" yields none.
  biz::IMConversation::Instance().OnRefreshConversation(
      {Conversation("5:6", ostrel::yorb::CONV_TYPE_SINGLE), Conversation("g:77", ostrel::yorb::CONV_TYPE_GROUP)});
  // "g:78" was not in the refresh, so a count change is reported without one.
  biz::IMConversation::Instance().OnGroupMemberCountChanged("g:78", 41);
  Drain();
  EXPECT_EQ((std::vector<std::string>{
                R"(im.conversation.computedIconChange [{"cId":"g:77","computedIcon":"icon of g:77"}])",
                R"(im.conversation.titleChange [{"cId":"g:77","title":"title of g:77"}])",
                R"(im.conversation.memberCountChange [{"cId":"g:78","memberCount":41}])",
            }),
            page_.events);
  EXPECT_TRUE(page_.all_on_ui);

  // Released: both subscriptions are gone.
  page_.events.clear();
  // The test's own references are in two places, the bound panel and the local pointer, and both
  // must go before the view-model can be released.
  panels_.clear();
  model.reset();
  // page_ is still registered here, so its silence shows that the view-model stopped listening.
  biz::IMConversation::Instance().OnRefreshConversation({Conversation("g:77", ostrel::yorb::CONV_TYPE_GROUP)});
  biz::IMConversation::Instance().OnGroupMemberCountChanged("g:77", 3);
  Drain();
  EXPECT_TRUE(page_.events.empty());
}

TEST_F(SidePanelViewModelsTest, TheSmallMembersTakeNoConversationChanges) {
  ViewModelPtr model = InPanel("SidePanelViewModel", chat_pane_);
  ViewModelPtr zell = InPanel("ZellSidePanelViewModel", chat_pane_);
  // The same kinds of change make the conversation settings view-model fire three events; here
  // both models are alive and bound, and the page must get none.
  biz::IMConversation::Instance().OnRefreshConversation({Conversation("g:1", ostrel::yorb::CONV_TYPE_GROUP)});
  biz::IMConversation::Instance().OnGroupMemberCountChanged("g:1", 2);
  Drain();
  EXPECT_TRUE(page_.events.empty());
}

}  // namespace
}  // namespace client_zell
