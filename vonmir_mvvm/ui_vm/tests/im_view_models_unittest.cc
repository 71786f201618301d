// The messages tab's view-models over the engine stand-in (Alice signed in, Bob and Carol beside her), the
// contacts fixture's cache and directory, the local gateway's message boxes and urgent-notice count, the page
// event centre over recording page hosts, and recording views and popup for the screens. The test thread is
// the UI thread and pumps its queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/search_impl.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_message_util.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/im/tests/im_message_fixture.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_mvvm/ui_vm/im_list_order.h"
#include "vonmir_mvvm/ui_vm/im_list_view_mode.h"
#include "vonmir_mvvm/ui_vm/im_view_mode.h"
#include "vonmir_mvvm/ui_vm/search_bar_view_model.h"
#include "vonmir_mvvm/ui_vm/search_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"
#include "vonmir_mvvm/ui_vm/tests/recording_view.h"

namespace client_zell {
namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXUserId;

// Everything that reached a recording screen or page, in order: who, which event, with what.
struct Seen {
  // Names the source of the entry. View and page names share this field with property names such
  // as "conv_list" and with "SearchPopup.show", so a filter by name works across all of them, and
  // two sources given the same name can't be told apart afterwards.
  std::string who;
  // The notification code where a view, the main controller or the popup was notified. Entries for
  // property changes and for the popup's show and hide carry 0, so their names alone tell them
  // apart.
  int event;
  // Shared with the sender, not copied: a record that is completed after it was logged shows its
  // later contents here too, and a test can compare the pointer itself to prove that the same
  // record was handed on. Null where nothing came along, as for the popup's hide.
  VariantPtr value;
};

// One log for the whole process, because the views, the controller and the popup have no path to
// the fixture. It outlives each test, so SetUp empties it, and a test empties it again before a
// step whose entries it means to count. There is no lock: entries have to be added and read on the
// same thread.
std::vector<Seen>& Log() {
  static std::vector<Seen> seen;
  return seen;
}

// Returns copies of the entries in arrival order, so the result survives a later change of the
// log. The values inside are still the shared ones.
std::vector<Seen> SeenBy(const std::string& who) {
  std::vector<Seen> found;
  for (const Seen& seen : Log())
    if (seen.who == who)
      found.push_back(seen);
  return found;
}

// Counts what has arrived so far and doesn't wait. To prove that something happened exactly once,
// let the queues run out with Quiet first; otherwise a second entry may still be on its way.
size_t CountOf(const std::string& who) {
  return SeenBy(who).size();
}

// Null when nothing arrived under that name. Many checks dereference the result directly, so they
// need an earlier wait or a condition that already proves an entry exists.
VariantPtr LastOf(const std::string& who) {
  std::vector<Seen> found = SeenBy(who);
  return found.empty() ? nullptr : found.back().value;
}

class RecordingView : public vm_test::RecordingView {
 public:
  // Routes what the base view records into the shared log under the view's own name. The name
  // given here is what the tests search for; the key in a parent's children map is set separately
  // and has to agree with it.
  explicit RecordingView(std::string name)
      : vm_test::RecordingView(std::move(name), [](const std::string& who, int event, const VariantPtr& args) {
          Log().push_back({who, event, args});
        }) {}
};

// "MainView" with its navigation bar, message page (with the list) and conference page.
class MainController : public ViewController {
 public:
  void create(VariantPtr) override {}
  // Notifications to the controller are logged as "MainView", while the root view it holds is
  // named "MainView.self". The two names keep a message for the controller apart from one that
  // reached its view.
  void notify(int event, VariantPtr args) override { Log().push_back({"MainView", event, args}); }
  // Builds a new tree and replaces the old one. The controller is kept by the router's singleton
  // and so is met again by the next test; opening it in each SetUp gives every test views of its
  // own. "ListView" has to hang below "IMView", not beside it, since the tree is what a lookup by
  // name walks through.
  void open() {
    auto main = std::make_shared<RecordingView>("MainView.self");
    main->children["VerticalBar"] = std::make_shared<RecordingView>("VerticalBar");
    auto im_view = std::make_shared<RecordingView>("IMView");
    im_view->children["ListView"] = std::make_shared<RecordingView>("ListView");
    main->children["IMView"] = im_view;
    main->children["ConferenceView"] = std::make_shared<RecordingView>("ConferenceView");
    // Assigned last, once the tree is complete; the previous tree loses this reference here.
    view_ = main;
  }
};

class RecordingPopup : public PopupView {
 public:
  RecordingPopup() { ++made; }
  using PopupView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override { Log().push_back({"SearchPopup.hide", 0, nullptr}); }
  void notify(int event, VariantPtr args) override { Log().push_back({"SearchPopup", event, args}); }
  Info info() override { return Info(); }
  // Keeps the callback instead of calling it, so that a test can play the popup's part and send
  // reports at a moment of its choosing. A second show replaces the callback of the first.
  void showPopup(VariantPtr args, AlertCallback done) override {
    Log().push_back({"SearchPopup.show", 0, args});
    report = std::move(done);
  }
  // The way back from the popup to the search bar. It's still callable after the bar's view-model
  // is gone, which is just what the search bar test does at its end.
  AlertCallback report;
  static int made;
};
int RecordingPopup::made = 0;

// A page host that registered for the list's and the search's page events.
class RecordingPage : public JsEventReceiver {
 public:
  // Stores a copy of the argument list, so that what a test reads later doesn't depend on what
  // becomes of the caller's list once this call returns.
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    events.push_back({event_name, arguments->Copy()});
  }
  std::vector<std::pair<std::string, CefRefPtr<CefListValue>>> events;
  size_t Count(const std::string& name) const {
    size_t count = 0;
    for (const auto& event : events)
      count += event.first == name ? 1 : 0;
    return count;
  }
};

// SetUp registers the page for exactly these names and TearDown takes the same names back. One
// array serves both, because the page is a member of the fixture: a name that was registered but
// not removed would leave the event centre with a pointer to a page that no longer exists.
const char* const kPageEvents[] = {"im.conversation.top", "im.conversation.clearMsg", "search.main.callSearch"};

// Builds a map record for an action's argument. Entries are assigned in order, so of two with the
// same key the later one stays.
VariantPtr Map(std::initializer_list<std::pair<const char*, Variant>> entries) {
  auto value = std::make_shared<Variant>(Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

std::string Text(const Variant& value, const std::string& key) {
  return value.isMap() && value.has(key) && value.at(key).isString() ? value.at(key).asConstString() : "<none>";
}

// The fallback is -999 and not 0, so a missing count can't pass for a count of zero: a check that
// red_point equals 0 fails when the field is absent or isn't a 64-bit integer.
int64_t Int(const Variant& value, const std::string& key) {
  return value.isMap() && value.has(key) && value.at(key).isInt64() ? value.at(key).asInt64() : -999;
}

// Missing, of another type and false all read as false. An expectation of true proves the field;
// an expectation of false doesn't prove that it's present.
bool Flag(const Variant& value, const std::string& key) {
  return value.isMap() && value.has(key) && value.at(key).isBool() && value.at(key).asBool();
}

std::vector<std::string> Cids(const Variant::Array& rows) {
  std::vector<std::string> cids;
  for (const Variant& record : rows)
    cids.push_back(Text(record, "cid"));
  return cids;
}

// Null and anything that isn't an array give an empty vector. Waits rely on this, since they poll
// before the first publication has delivered a list.
std::vector<std::string> Cids(const VariantPtr& list) {
  return list && list->isArray() ? Cids(list->asConstArray()) : std::vector<std::string>();
}

// The list as a view that follows the list view-model holds it: the last "conv_list" published.
Variant::Array& ShownRows() {
  static Variant::Array rows;
  return rows;
}

// Replaces the whole copy of the rows at each "conv_list" and ignores other properties. Rows are
// never merged, so a row missing from a publication disappears here too, as it would on a screen
// that follows the property.
void Follow(const std::string& property, const VariantPtr& value) {
  if (property == "conv_list")
    ShownRows() = value->asConstArray();
}

// A reference to the live copy: the next publication changes what it refers to. Code that pumps
// the queue and then compares against an earlier state has to take a copy first.
const Variant::Array& Shown() {
  return ShownRows();
}

// The first row shown; an empty value without rows.
Variant FirstShown() {
  return ShownRows().empty() ? Variant() : ShownRows().front();
}

// As a screen sends it, with fields of its own that must come through.
VariantPtr SwitchRecord(const std::string& cid) {
  // Starts from the record the shell itself would build and adds two flags to it. Later checks
  // look for both flags on the completed record, so a view-model that built a fresh record,
  // instead of filling in this one, would be caught.
  VariantPtr record = shell_vm::SwitchConversationRecord(cid);
  ProtoWriter writer(proto_define::swtich_conversation, record);
  writer.set_bool("open_setting", true);
  writer.set_bool("next", true);
  return record;
}

// Every id gets the domain "im.test". It shows in the expected titles of single conversations,
// where user 1002 appears as "im.test(1002)".
OVXUserId Id(const std::string& uid) {
  return OVXUserId{uid, "im.test"};
}

class IMViewModelsTest : public biz::im_test::MessageFacadeTest {
 protected:
  // Registers creators, not objects: controller and popup come into being when first asked for by
  // name. Once per suite is enough, because the router and the popup container are singletons that
  // outlast a single test.
  static void SetUpTestSuite() {
    ViewRouter::Instance().getObjectFactory().registerObjectCreator("MainView",
                                                                    [] { return std::make_shared<MainController>(); });
    PopupViewContainer::Instance().getObjectFactory().registerObjectCreator(
        "SearchPopup", [] { return std::make_shared<RecordingPopup>(); });
  }

  // The base fixture goes first, since the gateway and the directory path used below come from it.
  // The static log and rows are emptied next, before the views are built, so nothing from the
  // previous test is read as this one's.
  void SetUp() override {
    MessageFacadeTest::SetUp();
    AttachAlice();
    Log().clear();
    ShownRows().clear();
    // Passing true creates the controller if it doesn't exist yet. The cast holds because the
    // creator registered for "MainView" in SetUpTestSuite returns this type.
    static_cast<MainController*>(ViewRouter::Instance().getObject("MainView", true))->open();
    // The log goes to a file in this test's directory so that LogText can read it back; several
    // tests can prove a fault only by the line it leaves. The path is a member because the
    // settings take a bare pointer to its characters.
    log_file_ = dir_ + "/client.log";
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE | logging::LOG_TO_STDERR;
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
    std::filesystem::create_directories(dir_ + "/i18n");
    // Writes a small language file with texts of the test's own. Expected strings such as
    // "[Image]" or "nick-1002, Chief" are built from these entries, so changing one here means
    // changing the expectations with it.
    std::ofstream(dir_ + "/i18n/zh_CN.json")
        << "{\"pc_im_text_comma\":\", \",\"pc_im_atall\":\"Everybody\","
           "\"pc_im_list_last_message_image\":\"[Image]\","
           "\"pc_im_list_last_message_audio\":\"[Voice]\","
           "\"pc_im_list_last_message_video\":\"[Video]\","
           "\"pc_im_list_last_message_file\":\"[File]\","
           "\"pc_im_list_last_message_link\":\"[Link]\","
           "\"pc_im_list_last_message_recalled\":\" recalled a message\","
           "\"pc_im_list_last_message_recalled_by_self\":\"You recalled a message\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir_ + "/i18n"), "zh_CN"));
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().RegistrEvent(name, &page_);
    biz::SearchImpl::Instance().UnInitialize();
    // Known from the start, as after the IM sign-in: an unknown count is asked for at every publication.
    UrgentNoticesUnread(0);
  }

  // The order matters. The models go first, then Quiet runs the work still queued for them, while
  // page, gateway and engines exist. Only after that are the page events taken back and the shared
  // stores emptied. The hooks are replaced with empty ones because a test may have installed one
  // that refers to its own local variables.
  void TearDown() override {
    models_.clear();
    views_.clear();
    Quiet();
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().UnregistrEvent(name, &page_);
    biz::MessageBoxManager::Instance().ClearCounts();
    biz::ZZellStatusStore::Instance().Clear();
    biz::SearchImpl::Instance().UnInitialize();
    SetShellViewModelHooks(ShellViewModelHooks());
    MessageFacadeTest::TearDown();
    // Sends the log back to stderr once the base fixture is down, so that what is logged after
    // this test doesn't go to its file.
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
  }

  // Sets the gateway's answer, asks the store to fetch it and returns once the store has reported,
  // so the count is known before the caller goes on. A failed wait ends only this helper, not the
  // calling test, which is how gtest's ASSERT works in a called function.
  void UrgentNoticesUnread(int count) {
    gateway_->Route("/gov/zell/detailList.json", gateway::Check::kGateway,
                    gateway::Reply::Json("{\"success\":true,\"content\":{\"success\":true,\"data\":{\"unread\":" +
                                         std::to_string(count) + "}}}"));
    // Held by shared pointer and captured by value: if the wait gives up, a report that comes late
    // still has a flag to write to.
    auto counted = std::make_shared<std::atomic<bool>>(false);
    biz::ZZellStatusStore::Instance().UpdateRecvZellUnreadCount([counted](int32_t) { *counted = true; });
    ASSERT_TRUE(biz_testing::WaitUntil([counted] { return counted->load(); }));
  }

  // Binds `model` to a recording view, records `properties` as "<name>" entries, and activates it.
  template <typename T>
  std::shared_ptr<T> Bound(std::initializer_list<const char*> properties) {
    // Bindings are made before activate, so anything the model publishes while it's being
    // activated is already recorded. Activating first would lose those entries and leave the
    // followed list behind the model.
    auto model = std::make_shared<T>();
    auto view = std::make_shared<RecordingView>("view");
    view->bind(model);
    for (const char* name : properties) {
      const std::string property = name;
      // Logs first and then updates the followed rows. Both happen within the model's own
      // notification, so a wait that sees the rows also finds the log entry.
      model->bind(property, [property](VariantPtr, VariantPtr value) {
        Log().push_back({property, 0, value});
        Follow(property, value);
      });
    }
    model->activate();
    // The fixture keeps a reference to model and view for the rest of the test. A test that wants
    // the model destroyed must therefore clear both vectors as well as its own pointer.
    models_.push_back(model);
    views_.push_back(view);
    return model;
  }

  std::shared_ptr<IMListViewModel> List() {
    return Bound<IMListViewModel>({"conv_list", "conv_current", "show_sub_list", "un_read_zell", "un_read_work_notice",
                                   "un_read_announcement", "select_conv", "switch_red_conv", "close_conv"});
  }

  // Carol's conversation beside Bob's, both listed by a bound list; Carol's id.
  std::string ListedWithCarol(std::shared_ptr<IMListViewModel>* list) {
    // Creates Carol's conversation before the listing is asked for, so the engine's answer
    // contains both. The check on the wait is an EXPECT because gtest's ASSERT can't be used in a
    // function that returns a value; a caller goes on even when the wait has failed.
    const std::string carol = alice_->OpenSingle(*carol_).cid;
    *list = List();
    (*list)->action(im_list_view_mode::kActionGetConversation, nullptr);
    EXPECT_TRUE(Until([&] { return Cids(Shown()).size() == 2; }));
    Quiet();
    return carol;
  }

  // Lets the business thread, the engines and the UI queue run out.
  void Quiet() {
    // One pass isn't enough, as a task that runs on one side may post to the other: an engine
    // report can go to the UI queue, and handling it there can start another engine call. Three
    // rounds follow a chain of about that length. A longer chain needs an explicit wait for its
    // result.
    for (int round = 0; round < 3; ++round) {
      Settle();
      ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    }
  }

  // Pumps the UI queue until the condition holds and returns false if it doesn't in time. The
  // result has to be checked, or the test goes on with a state that was never reached.
  static bool Until(const std::function<bool()>& done) { return cef_testing::RunUIUntil(done); }
  static bool UntilSeen(const std::string& who, size_t count = 1) {
    // Satisfied by `count` entries or more. It shows that something arrived, not that nothing else
    // did.
    return Until([&] { return CountOf(who) >= count; });
  }
  // Until the published list holds exactly `cids`, in that order.
  static bool UntilListIs(const std::vector<std::string>& cids) {
    // Compares ids and order, and returns at the first match. A publication still queued may
    // change the list again, so a check that the list stays so needs Quiet after this.
    return Until([&] { return Cids(Shown()) == cids; });
  }

  std::string LogText() {
    std::stringstream text;
    // Reads the file from its beginning at each call, so the text holds everything logged since
    // SetUp. A line left by an earlier step of the same test is found again, while a search that
    // must find nothing covers all steps before it.
    text << std::ifstream(log_file_).rdbuf();
    return text.str();
  }

  // Alice's engine makes the conversation and the list hears of it through the facade.
  std::string Entrance(const ostrel::yorb::test_support::User& peer) {
    // The biz_type "23" is what makes this an entrance: in the record test below, even a group
    // with that value is turned into type "entrance", with the peer's id as its entrance_id.
    ostrel::yorb::OVXConvCreateSingleConvParam param;
    param.uids = {alice_->id, peer.id};
    param.biz_type = "23";
    ostrel::yorb::test_support::Outcome<OVXConversation> created;
    alice_->conv->CreateSingleConversation(param, created.OnOk(), created.OnFail(), {});
    EXPECT_TRUE(created.Wait());
    // Falls back to an empty id when the creation failed, after the expectation above has already
    // marked the test as failed.
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  std::string ChildGroup(const std::string& parent_id, const std::string& title) {
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    // Alice isn't named among the members but creates the group, and the tests find her id, 1001,
    // as its owner. A parent_id such as "1003" folds the group into the sub-list of that entrance;
    // an empty one makes a group without a parent.
    param.uids = {bob_->id, carol_->id};
    param.title = title;
    param.parent_id = parent_id;
    ostrel::yorb::test_support::Outcome<OVXConversation> created;
    alice_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  void Inject(const std::string& sender, const std::string& cid, const std::string& text) {
    // An empty message id means that the engine didn't take the message. Failing here points at
    // the injection rather than at a later wait that could never end well.
    ASSERT_FALSE(davidi_testing::InjectText(Id(sender), cid, text).empty());
  }

  // `count` conversations of Alice's, each with one message from a person the directory does not know, the
  // newest last; their ids.
  std::vector<std::string> Strangers(int count) {
    std::vector<std::string> cids;
    for (int n = 0; n < count; ++n) {
      // Index and sender run in step: cids[7] is "1001:20007" and its sender is 20007. Tests
      // depend on this when they make one particular stranger write again. As messages go in one
      // after another, a higher index also means a newer conversation.
      const std::string sender = std::to_string(20000 + n);
      cids.push_back("1001:" + sender);
      Inject(sender, cids.back(), "hello");
    }
    Settle();
    return cids;
  }

  // Owns the bound models until TearDown, or until a test clears it to play the model's end.
  std::vector<ViewModelPtr> models_;
  std::vector<ViewPtr> views_;
  // Registered by address with the event centre, so it has to stay where it is between SetUp and
  // TearDown.
  RecordingPage page_;
  std::string log_file_;
};

// ---- Item record ----

OVXConversation Made(ostrel::yorb::OVXConvType type, std::vector<std::string> uids) {
  // The base record that the cases below change. Its cid comes from the numeric type, giving "c-1"
  // for a single conversation, "c-2" for a group and "c--1" for the unknown type. The last sender
  // is 1002, not Alice, so the message counts as someone else's, and the owner is 1003, which the
  // group cases expect as uid.
  OVXConversation conversation;
  conversation.cid = "c-" + std::to_string(static_cast<int>(type));
  conversation.type = type;
  conversation.status = ostrel::yorb::CONV_STATUS_NORMAL;
  for (const std::string& uid : uids)
    conversation.userids.push_back(Id(uid));
  conversation.owner_uid = Id("1003");
  conversation.title = "team";
  conversation.icon = "@icon";
  conversation.modify_time = 5000;
  conversation.last_msg.mid = "m-1";
  conversation.last_msg.sender = Id("1002");
  return conversation;
}

TEST_F(IMViewModelsTest, RecordKindsNullsAndIdsFollowTheEngineRecord) {
  // Takes the conversation by value, so each case changes a copy and the shared `single` and
  // `group` stay as they were made.
  auto with = [](OVXConversation c, const std::function<void(OVXConversation&)>& change) {
    change(c);
    return c;
  };
  const OVXConversation single = Made(ostrel::yorb::CONV_TYPE_SINGLE, {"1001", "1002"});
  const OVXConversation group = Made(ostrel::yorb::CONV_TYPE_GROUP, {"1001", "1002", "1003"});
  struct Case {
    const char* label;
    OVXConversation conversation;
    // Expected keys as "key=value"; empty for no record.
    std::vector<std::string> expected;
  };
  // Two times are kept apart. "modify_time" orders the list and takes the later of the engine's
  // time and the local "updateAt": 5000 with a stamp of 9000 gives 9000, with a stamp of 10 it
  // stays 5000. "last_msg_time" is the message's own time, 4000 where the last message has one,
  // and otherwise the conversation's 5000.
  const Case cases[] = {
      {"single, own id first",
       single,
       {"type=single", "uid=1002", "title=im.test(1002)", "avatar_media_id=@icon", "orgline=", "red_point=0",
        "is_multi_conv=false", "is_multi_sub_conv=false", "last_msg_is_read=true", "is_sender_self=false"}},
      {"single, own id second: the first entry is the peer, the title the second's",
       with(single,
            [](OVXConversation& c) {
              // With {1003, 1001} the uid is 1003, the entry that isn't Alice's own, while the
              // title is taken from the second entry and reads "im.test(1001)". With {1001, 1002}
              // both rules lead to 1002, so only this order shows that they differ.
              c.userids = {Id("1003"), Id("1001")};
            }),
       {"type=single", "uid=1003", "title=im.test(1001)"}},
      {"entrance even as a group",
       with(group,
            [](OVXConversation& c) {
              // The type is decided by biz_type before the engine's own type: this is a group, yet
              // it becomes an entrance. It takes the peer's id 1003 as uid and as entrance_id, and
              // its title stays empty.
              c.biz_type = "23";
              c.userids = {Id("1001"), Id("1003")};
            }),
       {"type=entrance", "uid=1003", "entrance_id=1003", "title=", "is_multi_conv=true", "biz_type=23"}},
      {"group: owner and title",
       with(group, [](OVXConversation& c) { c.parent_id = "1003"; }),
       {"type=group", "uid=1003", "title=team", "parent_cid=1003", "is_multi_sub_conv=true"}},
      {"muted with 5 unread",
       with(single,
            [](OVXConversation& c) {
              // Muting hides the number but not the fact: 5 unread become a red_point of 0 with
              // is_receive_new still true. The next case, unmuted, keeps the 5.
              c.red_point = 5;
              c.mute_notification = true;
            }),
       {"red_point=0", "is_receive_new=true", "is_notify_off=true"}},
      {"unmuted with 5 unread",
       with(single, [](OVXConversation& c) { c.red_point = 5; }),
       {"red_point=5", "is_receive_new=true", "is_notify_off=false"}},
      {"a later local stamp sorts, the message time stays",
       with(single, [](OVXConversation& c) { c.local_extension["updateAt"] = "9000"; }),
       {"modify_time=9000", "last_msg_time=5000"}},
      {"the last message's own time, once a later one was deleted: the order stays",
       with(single, [](OVXConversation& c) { c.last_msg.created_at = 4000; }),
       {"modify_time=5000", "last_msg_time=4000"}},
      {"an earlier local stamp changes nothing",
       with(single, [](OVXConversation& c) { c.local_extension["updateAt"] = "10"; }),
       {"modify_time=5000", "last_msg_time=5000"}},
      {"own last message",
       with(single, [](OVXConversation& c) { c.last_msg.sender = Id("1001"); }),
       {"is_sender_self=true"}},
      {"hidden", with(single, [](OVXConversation& c) { c.status = ostrel::yorb::CONV_STATUS_HIDE; }), {}},
      {"dismissed", with(group, [](OVXConversation& c) { c.status = ostrel::yorb::CONV_STATUS_DISMISSED; }), {}},
      {"unknown type", Made(ostrel::yorb::CONV_TYPE_UNKNOW, {"1001", "1002"}), {}},
      {"single with one id", with(single, [](OVXConversation& c) { c.userids.pop_back(); }), {}},
      {"single with an id that is not decimal",
       with(single, [](OVXConversation& c) { c.userids[1].uid = "10x2"; }),
       {}},
      {"entrance with one id",
       with(single,
            [](OVXConversation& c) {
              c.biz_type = "23";
              c.userids.pop_back();
            }),
       {}},
      {"group whose owner is not decimal", with(group, [](OVXConversation& c) { c.owner_uid.uid = ""; }), {}},
  };
  for (const Case& c : cases) {
    VariantPtr record = OVXConversationToVariant(c.conversation);
    // An empty expectation stands for a conversation that mustn't be listed, for which the
    // conversion returns null and not an incomplete record.
    if (c.expected.empty()) {
      EXPECT_EQ(nullptr, record) << c.label;
      continue;
    }
    ASSERT_NE(nullptr, record) << c.label;
    for (const std::string& entry : c.expected) {
      // Splits at the first '=', so "title=" means the key "title" with an empty text. The key is
      // asserted to be present before its value is compared, which keeps an absent field from
      // passing as an empty one.
      const std::string key = entry.substr(0, entry.find('='));
      const std::string want = entry.substr(entry.find('=') + 1);
      ASSERT_TRUE(record->has(key)) << c.label << " " << key;
      const Variant& got = record->at(key);
      // Brings text, flags and numbers to one textual form so that a case can list them side by
      // side. Any other type becomes "<other>" and fails the comparison.
      const std::string text = got.isString()  ? got.asConstString()
                               : got.isBool()  ? (got.asBool() ? "true" : "false")
                               : got.isInt64() ? std::to_string(got.asInt64())
                                               : "<other>";
      EXPECT_EQ(want, text) << c.label << " " << key;
    }
    // Every record holds every key; "entrance_id" only entrances, "last_msg_sender" never before completion.
    const size_t keys = Text(*record, "type") == "entrance" ? 27u : 26u;
    EXPECT_EQ(keys, record->asConstMap().size()) << c.label;
  }
}

// Feeds one last message per case through the record conversion and checks two fields that are
// worked out together: the preview text, and whether the message speaks to the user.
TEST_F(IMViewModelsTest, LastMessageTextAndMentionFlagFollowTheContentType) {
  // The default sender is 1002, because the mention flag is about other people's messages: the
  // same mention of everybody counts from 1002 and doesn't count when Alice, 1001, sent it
  // herself.
  auto message = [](const ostrel::yorb::OVXMsgContent& content, const std::string& sender = "1002") {
    OVXMessage m;
    m.sender = Id(sender);
    m.content = content;
    return m;
  };
  auto custom = [](int32_t type, const std::string& data) {
    ostrel::yorb::OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
    content.custom_content.type = type;
    content.custom_content.binary_data = data;
    return content;
  };
  auto kind = [](ostrel::yorb::OVXMsgContentType type) {
    ostrel::yorb::OVXMsgContent content;
    content.content_type = type;
    return content;
  };
  using biz::im_test::Mention;
  using biz::im_test::Structured;
  using biz::im_test::TextElement;
  ostrel::yorb::OVXMsgContent plain = kind(ostrel::yorb::CONTENT_TYPE_TEXT);
  plain.text_content.text = "see @1002 now";
  const ostrel::yorb::OVXMsgContent link =
      custom(biz::kMsgContentTypeLinked, "{\"attachments\":[{\"title\":\"Minutes\"}]}");
  // In the system style the names come without '@', and two mentions in a row are parted by the
  // language file's ", ". The text piece " and " between them takes the separator's place, which
  // gives "nick-1002 and nick-1003" and not a comma as well.
  OVXMessage system_split = message(Structured({Mention("1002"), TextElement(" and "), Mention("1003")}));
  system_split.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  // Without a text between them the separator stays. The second mention brings its own nick,
  // "Chief", which is used before the contact's "nick-1003", so the result is "nick-1002, Chief".
  OVXMessage system_adjacent = message(Structured({Mention("1002"), Mention("1003", "Chief")}));
  system_adjacent.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  OVXMessage read_mention = message(Structured({Mention("1001")}));
  // A message already read no longer raises the flag, though its text still names the user.
  read_mention.is_read = true;
  // The list of names is JSON inside a JSON string, hence the double escaping. In "@1001 ok @1003
  // " the first id is replaced by "Alpha"; the second has an empty name and leaves a bare '@', so
  // the text is "@Alpha ok @ ". As 1001 is among the mentioned, the flag is set too.
  const std::string reply =
      "{\"attachments\":[{\"extension\":{\"replyContent\":\"@1001 ok @1003 \","
      "\"atListJson\":\"{\\\"1001\\\":\\\"Alpha\\\",\\\"1003\\\":\\\"\\\"}\"}}]}";
  struct Case {
    const char* label;
    OVXMessage last;
    std::string text;
    bool at_me;
  };
  // The failing cases end in an empty text, not in a partial one: an unknown user 1999 also drops
  // the "Hi " before it, and a location has no preview. An id inside a text piece is replaced only
  // if that person is mentioned in the same message, so "@1002" stays while "@1003" becomes
  // "@nick-1003".
  const Case cases[] = {
      {"structured text names the mentioned", message(Structured({TextElement("Hi "), Mention("1003")})),
       "Hi @nick-1003", false},
      {"mentions inside a text piece are named",
       message(Structured({Mention("1003"), TextElement(" see @1003 ok @1002 x")})),
       "@nick-1003 see @nick-1003 ok @1002 x", false},
      {"an unknown user empties the text", message(Structured({TextElement("Hi "), Mention("1999")})), "", false},
      {"system: a text between users clears the separator", system_split, "nick-1002 and nick-1003", false},
      {"system: adjacent users are separated, default nick first", system_adjacent, "nick-1002, Chief", false},
      {"plain text keeps its ids", message(plain), "see @1002 now", false},
      {"image", message(kind(ostrel::yorb::CONTENT_TYPE_IMAGE)), "[Image]", false},
      {"voice", message(kind(ostrel::yorb::CONTENT_TYPE_AUDIO)), "[Voice]", false},
      {"video", message(kind(ostrel::yorb::CONTENT_TYPE_VIDEO)), "[Video]", false},
      {"file", message(custom(biz::kMsgContentTypeFile, "{}")), "[File]", false},
      {"online safety file", message(custom(biz::kMsgContentTypeOnlineSafetyFile, "{}")), "[File]", false},
      {"link", message(link), "[Link] Minutes", false},
      {"reply names its mentions, an unnamed one as a bare @", message(custom(biz::kMsgContentTypeReply, reply)),
       "@Alpha ok @ ", true},
      {"reply without attachment", message(custom(biz::kMsgContentTypeReply, "{\"attachments\":[]}")), "", false},
      {"location", message(kind(ostrel::yorb::CONTENT_TYPE_GEO)), "", false},
      {"mention of the user", message(Structured({Mention("1001")})), "@nick-1001", true},
      {"mention of everybody", message(Structured({Mention("10")})), "@Everybody", true},
      {"own message mentioning everybody", message(Structured({Mention("10")}), "1001"), "@Everybody", false},
      {"read mention", read_mention, "@nick-1001", false},
  };
  for (const Case& c : cases) {
    OVXConversation conversation = Made(ostrel::yorb::CONV_TYPE_SINGLE, {"1001", "1002"});
    // Replaces the whole last message of the base record, so nothing from Made mixes into the
    // case.
    conversation.last_msg = c.last;
    VariantPtr record = OVXConversationToVariant(conversation);
    ASSERT_NE(nullptr, record) << c.label;
    EXPECT_EQ(c.text, Text(*record, "last_msg_text")) << c.label;
    EXPECT_EQ(c.at_me, Flag(*record, "is_at_me")) << c.label;
  }
}

// This smaller record is never null, unlike the list's: ids that can't be used only cost it "type"
// and "uid". The cid is always there, so a caller can still tell which conversation is meant.
TEST_F(IMViewModelsTest, SmallConversationRecordKeepsOnlyCidAndIconWithoutUsableIds) {
  const OVXConversation single = Made(ostrel::yorb::CONV_TYPE_SINGLE, {"1001", "1002"});
  OVXConversation reversed = single;
  reversed.userids = {Id("1003"), Id("1001")};
  OVXConversation short_single = single;
  short_single.userids.pop_back();
  OVXConversation odd_single = single;
  odd_single.userids[0].uid = "abc";
  const OVXConversation group = Made(ostrel::yorb::CONV_TYPE_GROUP, {"1001"});
  OVXConversation odd_group = group;
  odd_group.owner_uid.uid = "x";
  struct Case {
    const char* label;
    OVXConversation conversation;
    std::string json;
  };
  const Case cases[] = {
      {"single", single, "cid=c-1 icon=@icon type=single uid=1002"},
      {"single, own id second", reversed, "cid=c-1 icon=@icon type=single uid=1003"},
      {"group", group, "cid=c-2 icon=@icon type=group uid=1003"},
      {"single with one id", short_single, "cid=c-1 icon=@icon"},
      {"single with an id that is not decimal", odd_single, "cid=c-1 icon=@icon"},
      {"group whose owner is not decimal", odd_group, "cid=c-2 icon=@icon"},
      {"other type", Made(ostrel::yorb::CONV_TYPE_UNKNOW, {"1001", "1002"}), "cid=c--1 icon=@icon"},
  };
  for (const Case& c : cases) {
    VariantPtr record = OVXConversationToConvVariant(c.conversation);
    std::string text;
    // Joins the entries in the order the map yields them, and the expected strings are written in
    // that order: cid, icon, type, uid. An unexpected extra key shows up as a difference too.
    for (const auto& entry : record->asConstMap())
      text += (text.empty() ? "" : " ") + entry.first + "=" +
              (entry.second.isString() ? entry.second.asConstString() : std::to_string(entry.second.asInt64()));
    EXPECT_EQ(c.json, text) << c.label;
  }
}

// ---- Order ----

TEST_F(IMViewModelsTest, ListOrderPutsPinnedFirstThenNewestAndIsAStrictWeakOrdering) {
  struct Row {
    const char* cid;
    long top_rank;
    long modify_time;
  };
  // Chosen for their ties. Rows d, f and g are pinned at the same time 50, two of them with equal
  // rank 5 and one with 7; c and e share 300; a and h share 100. Ranks 0 and -1 appear in both
  // unpinned pairs, so a comparison that let a negative rank count as different would change the
  // result.
  const Row rows[] = {{"a", 0, 100}, {"b", 3, 10}, {"c", -1, 300}, {"d", 5, 50},
                      {"e", 0, 300}, {"f", 5, 50}, {"g", 7, 50},   {"h", -1, 100}};
  std::vector<Variant> records;
  for (const Row& row : rows) {
    Variant record{Variant::Map()};
    record["cid"] = Variant(row.cid);
    record["top_rank"] = Variant(row.top_rank);
    record["modify_time"] = Variant(row.modify_time);
    records.push_back(record);
  }
  for (const Variant& a : records) {
    // A row must not come before itself. std::sort has undefined behaviour with a comparison that
    // breaks this or the rules checked below, so they are tested over all pairs and triples, and
    // not only through one sorted result.
    EXPECT_FALSE(ConversationListsBefore(a, a)) << Text(a, "cid");
    for (const Variant& b : records) {
      const bool ab = ConversationListsBefore(a, b);
      const bool ba = ConversationListsBefore(b, a);
      EXPECT_FALSE(ab && ba) << Text(a, "cid") << Text(b, "cid");
      for (const Variant& c : records) {
        const bool bc = ConversationListsBefore(b, c);
        if (ab && bc) {
          EXPECT_TRUE(ConversationListsBefore(a, c)) << Text(a, "cid") << Text(b, "cid") << Text(c, "cid");
        }
        // Incomparability is transitive too.
        const bool a_eq_b = !ab && !ba;
        const bool b_eq_c = !bc && !ConversationListsBefore(c, b);
        if (a_eq_b && b_eq_c) {
          EXPECT_TRUE(!ConversationListsBefore(a, c) && !ConversationListsBefore(c, a));
        }
      }
    }
  }
  // The pinned rows have times 50, 50, 50 and 10, giving d, f, g, b. The rest have 300, 300, 100
  // and 100, giving c, e, a, h. Equal times fall back to the cid, which makes the order the same
  // however the input was arranged.
  std::sort(records.begin(), records.end(), ConversationListsBefore);
  std::string order;
  for (const Variant& record : records)
    order += Text(record, "cid");
  // Pinned by time whatever their rank (d, f, g equal: by cid), then the rest, negative ranks unpinned.
  EXPECT_EQ("dfgbceah", order);
}

// ---- Listing, sync and badges ----

TEST_F(IMViewModelsTest, PublishingSendsTheBarTotalFirstAndCountsBadgesAsTheyShould) {
  // Boxes: work notices muted with 3, announcements 2; received urgent notices 4.
  gateway_->Route("/notification/message/MessageQueryService/positionMessageBox/query", gateway::Check::kGateway,
                  gateway::Reply::Json("{\"success\":true,\"content\":{\"responseCode\":0,\"data\":{\"messageWindow\":["
                                       "{\"messageBoxKey\":\"workNotification\",\"unreadNum\":3,\"mute\":true},"
                                       "{\"messageBoxKey\":\"announcement\",\"unreadNum\":2}]}}}"));
  // The boxes are fetched and awaited before the list exists, so the counts are already there when
  // it publishes for the first time.
  biz::MessageBoxManager::Instance().GetUnreadCounts();
  ASSERT_TRUE(biz_testing::WaitUntil([] { return biz::MessageBoxManager::Instance().GetUnread("announcement") == 2; }));
  UrgentNoticesUnread(4);

  // Bob's conversation muted with 7 unread, Carol's with 2.
  std::atomic<bool> muted{false};
  alice_->conv->Mute(
      cid_, true, [&muted] { muted = true; }, [](const ostrel::yorb::OVXError&) {});
  ASSERT_TRUE(biz_testing::WaitUntil([&muted] { return muted.load(); }));
  for (int n = 0; n < 7; ++n)
    Inject("1002", cid_, "m" + std::to_string(n));
  // Carol's messages come after Bob's, which puts her row first and his second. The wait below
  // relies on that when it looks for the muted red_point of 0 in row 1.
  const std::string carol = alice_->OpenSingle(*carol_).cid;
  Inject("1003", carol, "one");
  Inject("1003", carol, "two");
  Settle();

  auto list = List();
  // Drops whatever binding and activating left behind, so that the search for the last publication
  // sees only those made since the action.
  Log().clear();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  // The expected 11 is 3 work notices, 2 announcements, 4 urgent notices and Carol's 2. A muted
  // box still counts towards the total, while Bob's muted conversation with its 7 doesn't. The
  // number of rows is tested first, because by then the bar has been told and LastOf no longer
  // returns null.
  const bool settled = Until([&] {
    return Shown().size() == 2 && Int(Shown()[1], "red_point") == 0 && Text(*LastOf("VerticalBar"), "count") == "11";
  });
  ASSERT_TRUE(settled) << Cids(Shown()).size() << " "
                       << (LastOf("VerticalBar") ? Text(*LastOf("VerticalBar"), "count") : "-");
  Quiet();
  const VariantPtr bar = LastOf("VerticalBar");
  // Exactly two fields, the button's name and the count, with the count sent as text.
  EXPECT_EQ(2u, bar->asConstMap().size());
  EXPECT_EQ("button_message", Text(*bar, "button_name"));
  EXPECT_EQ(1018, SeenBy("VerticalBar").back().event);
  struct Box {
    const char* property;
    int64_t count;
    bool mute;
  };
  for (const Box& box :
       {Box{"un_read_work_notice", 3, true}, Box{"un_read_announcement", 2, false}, Box{"un_read_zell", 4, false}}) {
    EXPECT_EQ(box.count, Int(*LastOf(box.property), "count")) << box.property;
    EXPECT_EQ(box.mute, Flag(*LastOf(box.property), "mute")) << box.property;
  }
  // Each publication: the bar, then the list and the five state properties in this order.
  auto whole = std::find_if(Log().rbegin(), Log().rend(), [](const Seen& seen) { return seen.who == "conv_list"; });
  ASSERT_NE(Log().rend(), whole);
  // base() of a reverse iterator points one past the element found, so one step back gives the
  // same "conv_list" entry as a forward iterator. The two checks that follow make sure there is
  // one entry before it and six from it onwards, which is the range the loop then walks.
  const auto list_seen = whole.base() - 1;
  ASSERT_LE(1, list_seen - Log().begin());
  ASSERT_LE(6, Log().end() - list_seen);
  std::vector<std::string> last_round;
  // Walks seven entries, from the bar's just before the list to the last state property. Any
  // foreign entry in between would shift the names and fail the comparison.
  for (auto it = list_seen - 1; it != list_seen + 6; ++it)
    last_round.push_back(it->who);
  EXPECT_EQ((std::vector<std::string>{"VerticalBar", "conv_list", "conv_current", "show_sub_list", "un_read_zell",
                                      "un_read_work_notice", "un_read_announcement"}),
            last_round);

  // The total follows one conversation's change: Carol's third message, then her conversation hidden.
  Inject("1003", carol, "three");
  ASSERT_TRUE(Until([] { return Text(*LastOf("VerticalBar"), "count") == "12"; }));
  ostrel::yorb::test_support::Outcome<bool> hidden;
  alice_->conv->Hide(carol, hidden.OnDone(), hidden.OnFail());
  ASSERT_TRUE(hidden.Wait());
  ASSERT_TRUE(Until([] { return Text(*LastOf("VerticalBar"), "count") == "9"; }));
  EXPECT_EQ(std::vector<std::string>{cid_}, Cids(Shown()));
}

TEST_F(IMViewModelsTest, OneListingShowsTheFirst2000InAFewSortedStepsAndAnyOtherEntersWhenItChangesOrOpens) {
  const std::vector<std::string> cids = Strangers(2500);
  // Bound as a screen binds it; only the last list is kept, and whether every one came sorted and grown.
  struct Lists {
    size_t count = 0;
    size_t largest = 0;
    bool sorted_and_growing = true;
    VariantPtr last;
  };
  // Shared and captured by value because the binding lives as long as the model, which the fixture
  // keeps after this function has returned.
  auto lists = std::make_shared<Lists>();
  auto list = std::make_shared<IMListViewModel>();
  auto view = std::make_shared<RecordingView>("view");
  view->bind(list);
  // Bound by hand instead of through Bound, which would keep every published list of up to 2000
  // rows in the log. Here each one is checked as it arrives and only the last is held.
  list->bind("conv_list", [lists](VariantPtr, VariantPtr value) {
    const Variant::Array& rows = value->asConstArray();
    // Each row has to come strictly before its successor, so a conversation listed twice would
    // fail as well as a wrong order.
    for (size_t n = 1; n < rows.size(); ++n)
      lists->sorted_and_growing = lists->sorted_and_growing && ConversationListsBefore(rows[n - 1], rows[n]);
    // The length may stay the same between publications but never drop: rows stored in one step
    // mustn't vanish in the next.
    lists->sorted_and_growing = lists->sorted_and_growing && rows.size() >= lists->largest;
    lists->largest = std::max(lists->largest, rows.size());
    ++lists->count;
    lists->last = value;
    Follow("conv_list", value);
  });
  list->bind("select_conv", [](VariantPtr, VariantPtr value) { Log().push_back({"select_conv", 0, value}); });
  list->activate();
  models_.push_back(list);
  views_.push_back(view);
  Log().clear();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  // Given two minutes instead of the usual wait, since 2500 conversations pass through engine,
  // facade and list. Before the first publication `last` is null, which Cids turns into an empty
  // list.
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return Cids(lists->last).size() == 2000; }, std::chrono::minutes(2)));
  Quiet();
  // The action's own publication, then a few steps through the answer, not one per conversation.
  EXPECT_LT(lists->count, 20u);
  EXPECT_LT(CountOf("VerticalBar"), 20u);
  EXPECT_TRUE(lists->sorted_and_growing);
  const std::vector<std::string> listed = Cids(list->getProperty("conv_list"));
  ASSERT_EQ(2000u, listed.size());
  // The newest 2000 of the engine's answer: the first 500 injected stay out.
  EXPECT_EQ(cids.back(), listed.front());
  // Of the 2500, indices 500 to 2499 are the newest 2000, so the last row shown is cids[500].
  // Bob's conversation is older than all the strangers and stays out with them.
  EXPECT_EQ(cids[500], listed.back());

  // A message brings in one more: the whole list goes out again, sorted, with it at the top.
  const size_t wholes = lists->count;
  // Index 7 is among the 500 left out. Its new message makes it the newest of all, so the list
  // grows to 2001 with this row on top.
  Inject("20007", cids[7], "again");
  ASSERT_TRUE(Until([&] { return Cids(Shown()).size() == 2001; }));
  Quiet();
  EXPECT_LT(wholes, lists->count);
  EXPECT_TRUE(lists->sorted_and_growing);
  // The list has one property for its rows: no row goes out alone.
  EXPECT_EQ(nullptr, list->getProperty("conv_row"));
  // A copy, since Shown follows the model and would change under the comparisons with any later
  // publication.
  const Variant::Array after = Shown();
  ASSERT_EQ(2001u, after.size());
  EXPECT_EQ(cids[7], Text(after.front(), "cid"));
  EXPECT_EQ("again", Text(after.front(), "last_msg_text"));
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end(), ConversationListsBefore));
  EXPECT_EQ(Cids(after), Cids(lists->last));

  // One that never changed opens from a search result or a notice all the same: fetched, stored, selected.
  list->action(im_list_view_mode::kActionSelectConversation, SwitchRecord(cids[3]));
  ASSERT_TRUE(UntilSeen("select_conv"));
  EXPECT_EQ(cids[3], Text(*LastOf("select_conv"), "cid"));
  EXPECT_EQ("single", Text(*LastOf("select_conv"), "type"));
  EXPECT_EQ(2002u, Cids(lists->last).size());
}

TEST_F(IMViewModelsTest, AnUpdateStoredBeforeTheListingAnswerIsKept) {
  auto list = List();
  // The facade's update of Bob's conversation comes before any listing, with a draft the engine lacks.
  OVXConversation changed = AliceConv(cid_);
  // The draft exists only in this copy, not in the engine. It thereby marks which version of the
  // record won: a listing answer that overwrote the stored row would bring back one without the
  // text.
  changed.draft = "held draft";
  list->updateConversation(changed);
  ASSERT_TRUE(UntilListIs({cid_}));
  const std::string carol = alice_->OpenSingle(*carol_).cid;
  ASSERT_TRUE(Until([&] { return Cids(Shown()).size() == 2; }));
  Log().clear();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  // The action's publication, then the listing's: its answer is small enough for one step.
  ASSERT_TRUE(UntilSeen("conv_list", 2));
  // Waiting for the second publication isn't enough by itself; a later step could still replace
  // the row, so the queues run out before the draft is looked for.
  Quiet();
  for (const Variant& record : Shown()) {
    if (Text(record, "cid") == cid_)
      EXPECT_EQ("held draft", Text(record, "draft"));
    else
      EXPECT_EQ(carol, Text(record, "cid"));
  }
  ASSERT_EQ(2u, Shown().size());
  EXPECT_EQ("nick-1002", Text(Shown()[1], "title"));
}

TEST_F(IMViewModelsTest, AConversationRemovedWhileTheListingIsStoredStaysRemoved) {
  // Six hundred conversations and Bob's, the oldest: three slices of the listing's answer, newest first.
  const std::vector<std::string> cids = Strangers(600);
  auto list = List();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  // The first slice is stored; the others are still to come, each a task of its own.
  ASSERT_TRUE(Until([&] { return Cids(Shown()).size() >= 250; }));
  // Makes sure that the wait stopped between the first slice and the second. With more rows the
  // removals below would no longer fall into the gap this test is about.
  ASSERT_EQ(250u, Cids(Shown()).size());

  // Two of the last slice go meanwhile: one hidden on Alice's engine (as from another device), which the facade
  // reports as a change of status, and one the engine reports removed. Both reports reach the list's queue
  // behind the next slice.
  ostrel::yorb::test_support::Outcome<bool> hidden;
  alice_->conv->Hide(cids[10], hidden.OnDone(), hidden.OnFail());
  ASSERT_TRUE(hidden.Wait());
  ASSERT_EQ(1u, hidden.ok.size());
  // Calls the facade's handler directly, as a removal reported by the engine would, so the two
  // conversations leave by two different ways: a change of status and a removal.
  biz::IMConversation::Instance().OnRemoveConversation({cids[20]});
  Settle();

  Quiet();
  const std::vector<std::string> listed = Cids(Shown());
  for (const std::string& removed : {cids[10], cids[20]})
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), removed)) << removed;
  // The strangers in reverse, newest first, with Bob's as the oldest at the end and the two
  // removed ones taken out. Comparing the whole list also shows that no other row was lost along
  // the way.
  std::vector<std::string> expected(cids.rbegin(), cids.rend());
  expected.push_back(cid_);
  expected.erase(std::remove(expected.begin(), expected.end(), cids[10]), expected.end());
  expected.erase(std::remove(expected.begin(), expected.end(), cids[20]), expected.end());
  EXPECT_EQ(expected, listed);

  // Once the listing is stored, a conversation removed earlier comes back with its next message.
  Inject("20020", cids[20], "again");
  ASSERT_TRUE(Until([&] { return Text(FirstShown(), "cid") == cids[20]; }));
}

// A message reaches the list, and the directory is asked for its sender's name; the user hides the conversation
// before the answer comes. The later change wins: the answer brings the row back neither into the list nor into
// the bar's total.
TEST_F(IMViewModelsTest, AConversationHiddenWhileItsUpdateWaitsForNamesStaysOutOfTheListAndTheTotal) {
  // Its peer is someone the directory does not know: each update asks the directory.
  const std::string stranger = Strangers(1)[0];
  auto list = List();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  ASSERT_TRUE(Until([&] { return Cids(Shown()).size() == 2; }));
  Quiet();

  const std::string cards = "/rpc/fusion/client/listGovUserByIds";
  // Counts the requests to the name lookup that the gateway has received. Comparing with an
  // earlier count shows that the new message really caused a lookup, and not one left over from
  // the listing.
  auto asked = [this, &cards] {
    const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&cards](const gateway::ReceivedRequest& request) { return request.path == cards; });
  };
  const auto asked_before = asked();
  const gateway::Reply answer = gateway::Reply::Json(gateway::GatewayOk("[]"));
  gateway::Reply held = answer;
  // The gateway keeps this answer back until it's released, which leaves the update waiting for
  // names while the conversation is hidden.
  held.hold = true;
  gateway_->Route(cards, gateway::Check::kGateway, held);
  Inject("20000", stranger, "again");
  ASSERT_TRUE(Until([&] { return asked() > asked_before; }));

  ostrel::yorb::test_support::Outcome<bool> hidden;
  alice_->conv->Hide(stranger, hidden.OnDone(), hidden.OnFail());
  ASSERT_TRUE(hidden.Wait());
  ASSERT_TRUE(UntilListIs({cid_}));
  Quiet();
  // Taken while the answer is still held and the row is already gone. This is the figure that the
  // late answer must not change.
  const std::string total = Text(*LastOf("VerticalBar"), "count");

  // Plain answers from here on: a lookup sent after the release would otherwise wait for the client's time-out.
  gateway_->Route(cards, gateway::Check::kGateway, answer);
  gateway_->ReleaseAll();
  ASSERT_TRUE(biz::HttpManager::Instance().WaitForRequests(std::chrono::minutes(1)));
  Quiet();
  list->notify();
  EXPECT_EQ(std::vector<std::string>{cid_}, Cids(Shown()));
  EXPECT_EQ(total, Text(*LastOf("VerticalBar"), "count"));
}

// ---- List actions ----

TEST_F(IMViewModelsTest, SelectionShowsItsLevelFirstThenCompletesAndPublishesTheSameRecord) {
  const std::string entrance = Entrance(*carol_);
  auto list = List();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  ASSERT_TRUE(Until([&] { return Cids(Shown()).size() == 2; }));
  Quiet();
  // A folded group that comes after the listing lives only in its entrance's sub-list.
  // Every publication from here on follows the child's own updates, each of which stores it first.
  const size_t published = CountOf("conv_current");
  const std::string child = ChildGroup("1003", "folded");
  ASSERT_TRUE(Until([&] { return CountOf("conv_current") > published; }));
  Quiet();
  ASSERT_EQ(2u, Cids(Shown()).size());
  EXPECT_EQ("nick-1003", Text(FirstShown(), "title"));

  // The order in which one selection publishes: list and state first, the selected record last. A
  // view that receives "select_conv" has then already switched to the level in which the row lies.
  const std::vector<std::string> properties = {"conv_list",    "conv_current",        "show_sub_list",
                                               "un_read_zell", "un_read_work_notice", "un_read_announcement",
                                               "select_conv"};
  struct Case {
    const char* label;
    std::string cid;
    bool sub_list;
    std::vector<std::string> shown;
    std::string previous;
    std::string type;
    std::string title;
    int64_t uid;
  };
  // The cases build on each other. The first opens the sub-list of 1003 with nothing selected
  // before; the second returns to the top level and finds the child as the previous selection; the
  // third repeats the id and still publishes everything. The group's uid is 1001 because Alice,
  // who created it, is its owner.
  const Case cases[] = {
      {"only in a sub-list", child, true, {child}, "", "group", "folded", 1001},
      {"top level while a sub-list is shown", cid_, false, {}, child, "single", "nick-1002", 1002},
      {"the same id again", cid_, false, {}, cid_, "single", "nick-1002", 1002},
  };
  for (const Case& c : cases) {
    Log().clear();
    VariantPtr record = SwitchRecord(c.cid);
    // Called directly and checked without pumping: for a conversation the list already holds, the
    // publications and the completed record are there when the call returns.
    ASSERT_TRUE(list->actionImpl(im_list_view_mode::kActionSelectConversation, record)) << c.label;
    std::vector<std::string> fired;
    // The bar's entries are left out, since they belong to each publication and the comparison is
    // about the list's own properties.
    for (const Seen& seen : Log())
      if (seen.who != "VerticalBar")
        fired.push_back(seen.who);
    EXPECT_EQ(properties, fired) << c.label;
    EXPECT_EQ(c.sub_list, LastOf("show_sub_list")->asBool()) << c.label;
    if (c.sub_list)
      EXPECT_EQ(c.shown, Cids(Shown())) << c.label;
    else
      EXPECT_EQ(2u, Cids(Shown()).size()) << c.label;
    // The level is published before the selection moves.
    EXPECT_EQ(c.previous, LastOf("conv_current")->asConstString()) << c.label;
    // The record itself is completed; the sender's own fields stay.
    EXPECT_EQ(c.type, Text(*record, "type")) << c.label;
    EXPECT_EQ(c.title, Text(*record, "title")) << c.label;
    EXPECT_EQ(c.uid, Int(*record, "uid")) << c.label;
    EXPECT_TRUE(Flag(*record, "open_setting") && Flag(*record, "next") && Flag(*record, "scroll")) << c.label;
    EXPECT_TRUE(Flag(*record, "at_all_permission")) << c.label;
    EXPECT_EQ(Text(*record, "title"), Text(*LastOf("select_conv"), "title")) << c.label;
  }

  // An id that no list holds: false, nothing published, and the log names the id only.
  Log().clear();
  VariantPtr stranger = SwitchRecord("1001:9999");
  // An unmistakable text, put in so that the search further down can prove that a failed selection
  // logs the conversation's id but none of its contents.
  ProtoWriter(proto_define::swtich_conversation, stranger).set_string("draft", "zq-draft-7741");
  EXPECT_FALSE(list->actionImpl(im_list_view_mode::kActionSelectConversation, stranger));
  EXPECT_FALSE(list->actionImpl(im_list_view_mode::kActionSelectConversation, nullptr));
  EXPECT_FALSE(list->actionImpl(im_list_view_mode::kActionUpdateConvById, stranger));
  // The sub-list already shown... is not: the top level is; asking for it twice publishes once.
  list->action(im_list_view_mode::kActionGetSubConversation, Map({{"entrance_id", Variant("1003")}}));
  list->action(im_list_view_mode::kActionGetSubConversation, Map({{"entrance_id", Variant("1003")}}));
  // The list asks the engine for the id it misses; the engine does not know it either.
  ASSERT_TRUE(
      Until([&] { return LogText().find("not match in conv_map and sub_conv_map, cid=") != std::string::npos; }));
  Quiet();
  // One publication in all: two requests for the same sub-list gave one, and the three failed
  // calls gave none.
  EXPECT_EQ(1u, CountOf("conv_list"));
  EXPECT_EQ(0u, CountOf("select_conv"));
  const std::string log = LogText();
  EXPECT_NE(std::string::npos, log.find("not match in conv_map and sub_conv_map, cid=1001:9999"));
  EXPECT_NE(std::string::npos, log.find("not match in conv_map and sub_conv_map, pointer nullptr."));
  EXPECT_EQ(std::string::npos, log.find("zq-draft-7741"));
  // The next unread walk starts from the level and the selection.
  list->action(im_list_view_mode::kActionSwitchRedConversation, nullptr);
  // The entrance comes from the sub-list that was just opened and the id from the last selection
  // that succeeded. The failed selection of the unknown id left the current one untouched.
  EXPECT_EQ("1003", Text(*LastOf("switch_red_conv"), "entrance_id"));
  EXPECT_EQ(cid_, Text(*LastOf("switch_red_conv"), "current_id"));
}

TEST_F(IMViewModelsTest, AConversationTheListMissesIsFetchedStoredThenSelected) {
  std::shared_ptr<IMListViewModel> list;
  const std::string carol = ListedWithCarol(&list);
  // Removed from the list, then shown again as the message page does, and selected before the list hears of it.
  auto removed_and_shown = [&](const std::string& cid) {
    list->action(im_list_view_mode::kActionRemoveConversation, Map({{"cid", Variant(cid)}}));
    ASSERT_TRUE(Until([&] { return Cids(Shown()).size() == 1; }));
    Quiet();
    auto shown = std::make_shared<std::atomic<bool>>(false);
    biz::IMConversation::Instance().ShowConversation(
        cid, [shown] { *shown = true; }, [](const biz::ErrorResult&) {});
    ASSERT_TRUE(biz_testing::WaitUntil([shown] { return shown->load(); }));
  };
  removed_and_shown(cid_);
  Log().clear();
  list->action(im_list_view_mode::kActionSelectConversation, SwitchRecord(cid_));
  ASSERT_TRUE(UntilSeen("select_conv"));
  EXPECT_EQ(cid_, Text(*LastOf("select_conv"), "cid"));
  EXPECT_EQ("nick-1002", Text(*LastOf("select_conv"), "title"));
  EXPECT_EQ(2u, Cids(Shown()).size());
  EXPECT_FALSE(LastOf("show_sub_list")->asBool());
  EXPECT_EQ(std::string::npos, LogText().find("not match in conv_map and sub_conv_map, cid=" + cid_));

  // A folded group whose entrance was never listed: that sub-list is listed first, and it is selected there.
  const std::string child = ChildGroup("1003", "folded");
  Quiet();
  Log().clear();
  list->action(im_list_view_mode::kActionSelectConversation, SwitchRecord(child));
  ASSERT_TRUE(UntilSeen("select_conv"));
  EXPECT_EQ(child, Text(*LastOf("select_conv"), "cid"));
  EXPECT_EQ("folded", Text(*LastOf("select_conv"), "title"));
  EXPECT_TRUE(LastOf("show_sub_list")->asBool());
  EXPECT_EQ(std::vector<std::string>{child}, Cids(Shown()));

  // Of two selections the later wins: the earlier one's fetch, held in the engine, ends last and selects nothing.
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  removed_and_shown(carol);
  Log().clear();
  // Holds the next such call made by Alice's engine. It has to be set before the action that
  // triggers the fetch, and the wait that follows proves that the fetch is really held before the
  // second selection is made.
  davidi_testing::HoldNextCall("OVXConvService::GetConversation", "1001");
  list->action(im_list_view_mode::kActionSelectConversation, SwitchRecord(carol));
  ASSERT_TRUE(biz_testing::WaitUntil([] { return davidi_testing::HeldCallCount("OVXConvService::GetConversation"); }));
  // Bob's conversation is listed, so this selection completes at once and overtakes the held one.
  // After the release exactly one "select_conv" may exist.
  ASSERT_TRUE(list->actionImpl(im_list_view_mode::kActionSelectConversation, SwitchRecord(cid_)));
  davidi_testing::ReleaseHeldCalls("OVXConvService::GetConversation");
  Quiet();
  ASSERT_EQ(1u, CountOf("select_conv"));
  EXPECT_EQ(cid_, Text(*LastOf("select_conv"), "cid"));
}

// A disbanded group, opened from a search or the tray after it left the list, selects nothing: with a chat on
// screen that chat stays; with none, the message page is told to close, so that it shows its welcome and no box.
TEST_F(IMViewModelsTest, ADisbandedGroupOpensNothingAndWithoutAChatClosesThePage) {
  std::shared_ptr<IMListViewModel> list;
  ListedWithCarol(&list);
  const std::string group = ChildGroup("", "disbanded");
  ASSERT_FALSE(group.empty());
  ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> dismissed;
  alice_->group->Dismiss(group, dismissed.OnDone(), dismissed.OnFail());
  ASSERT_TRUE(dismissed.Wait());
  ASSERT_EQ(0u, dismissed.fail.size());
  // Waits for Alice's engine itself to carry the new status, so the selection below can't still
  // find the group in its former state.
  ASSERT_TRUE(Until([&] { return AliceConv(group).status == ostrel::yorb::CONV_STATUS_DISMISSED; }));
  Quiet();

  // The order counts: the first case selects Bob's chat and leaves it open, the second removes
  // that conversation and so arrives at a page without a chat.
  const struct {
    const char* label;
    bool chat_shown;
  } cases[] = {{"a chat on screen", true}, {"no chat on screen", false}};
  for (const auto& c : cases) {
    if (c.chat_shown) {
      ASSERT_TRUE(list->actionImpl(im_list_view_mode::kActionSelectConversation, SwitchRecord(cid_))) << c.label;
    } else {
      list->action(im_list_view_mode::kActionRemoveConversation, Map({{"cid", Variant(cid_)}}));
      Quiet();
    }
    // Emptied after the preparation, because removing the open conversation has its own effect on
    // the page. Only what the attempt to open the group causes is counted below.
    Log().clear();
    EXPECT_FALSE(list->actionImpl(im_list_view_mode::kActionSelectConversation, SwitchRecord(group))) << c.label;
    ASSERT_TRUE(Until([&] { return LogText().find("no longer listed, cid=" + group) != std::string::npos; }))
        << c.label;
    Quiet();
    EXPECT_EQ(0u, CountOf("select_conv")) << c.label;
    EXPECT_EQ(c.chat_shown ? 0u : 1u, CountOf("close_conv")) << c.label;
    EXPECT_EQ(std::string::npos, LogText().find("not match in conv_map and sub_conv_map")) << c.label;
    for (const std::string& cid : Cids(Shown()))
      EXPECT_NE(group, cid) << c.label;
  }
}

// Follows one conversation through pinning, muting and clearing. For each it separates what the
// action does itself, such as telling the page, from what the row shows only when the facade's
// report arrives.
TEST_F(IMViewModelsTest, PinFiresTheWholeRankAndClearFiresOnlyAfterSuccessAndEmptiesThePreview) {
  auto list = List();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  ASSERT_TRUE(UntilListIs({cid_}));
  list->action(im_list_view_mode::kActionSetTopConversation, Map({{"cid", Variant(cid_)}}));
  ASSERT_TRUE(Until([&] { return page_.Count("im.conversation.top") == 1; }));
  const int64_t rank = AliceConv(cid_).top_rank;
  // Guards the premise of the check on the type below: a rank that fitted into 32 bits could be
  // passed as an integer and would prove nothing.
  ASSERT_GT(rank, int64_t{INT32_MAX});
  CefRefPtr<CefDictionaryValue> change = page_.events[0].second->GetDictionary(0);
  EXPECT_EQ(cid_, change->GetString("cId").ToString());
  // A millisecond rank is past 32 bits: the page gets it whole, as a double.
  EXPECT_EQ(VTYPE_DOUBLE, change->GetType("sort"));
  EXPECT_EQ(static_cast<double>(rank), change->GetDouble("sort"));
  // The list follows the facade's update, not the action.
  ASSERT_TRUE(Until([&] { return Int(FirstShown(), "top_rank") == rank; }));

  // Muting shows once the facade reports it.
  Inject("1002", cid_, "unread");
  ASSERT_TRUE(Until([&] { return Int(FirstShown(), "red_point") == 1; }));
  list->action(im_list_view_mode::kActionSetNotifyOff, Map({{"cid", Variant(cid_)}}));
  ASSERT_TRUE(Until([&] { return Flag(FirstShown(), "is_notify_off"); }));
  EXPECT_EQ(0, Int(FirstShown(), "red_point"));
  EXPECT_TRUE(Flag(FirstShown(), "is_receive_new"));

  ostrel::yorb::OVXError refused;
  refused.code = 403;
  refused.reason = "refused";
  // Only the next call is refused. The first attempt must therefore leave page and preview as they
  // were, and the same action sent again goes through.
  davidi_testing::FailNextCall("OVXConvService::Clear", refused, "1001");
  list->action(im_list_view_mode::kActionClearConversation, Map({{"cid", Variant(cid_)}}));
  Quiet();
  EXPECT_EQ(0u, page_.Count("im.conversation.clearMsg"));
  EXPECT_EQ("unread", Text(FirstShown(), "last_msg_text"));
  list->action(im_list_view_mode::kActionClearConversation, Map({{"cid", Variant(cid_)}}));
  ASSERT_TRUE(Until([&] { return page_.Count("im.conversation.clearMsg") == 1; }));
  const auto& cleared = page_.events.back();
  EXPECT_EQ("im.conversation.clearMsg", cleared.first);
  EXPECT_EQ(1u, cleared.second->GetSize());
  EXPECT_EQ(cid_, cleared.second->GetString(0).ToString());
  // The row's preview goes with the history.
  EXPECT_TRUE(Until([&] { return Text(FirstShown(), "last_msg_text").empty(); }));
}

// A recalled picture's row says who recalled it, as the chat page marks it, whoever recalls it and wherever; in a
// group the sender is not named twice.
TEST_F(IMViewModelsTest, ARecalledPictureLeavesTheRowSayingWhoRecalledIt) {
  AttachAliceMessages();
  const std::string group = AliceGroup({1002, 1003});
  auto list = List();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  ASSERT_TRUE(Until([&] { return Cids(Shown()).size() == 2; }));
  // Looks the row up by id, because the two conversations change places as messages arrive. An
  // empty value for a missing row makes the readers return their fallbacks, so a wait simply goes
  // on. It returns a copy that later publications don't touch.
  auto row = [](const std::string& cid) {
    for (const Variant& record : Shown())
      if (Text(record, "cid") == cid)
        return record;
    return Variant();
  };
  struct Case {
    const char* label;
    std::string cid;
    ostrel::yorb::test_support::User* sender;
    std::string text;
  };
  const Case cases[] = {
      {"the peer's, in a single chat", cid_, bob_.get(), "nick-1002 recalled a message"},
      {"the user's own, through the facade", cid_, alice_.get(), "You recalled a message"},
      {"a member's, in a group", group, bob_.get(), "nick-1002 recalled a message"},
  };
  for (const Case& c : cases) {
    ostrel::yorb::OVXMsgContent image;
    image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    image.image_content.media_id = "@recalled-picture";
    const std::string mid = Sent(*c.sender, c.cid, image).mid;
    // Waits for this very message by its id. The first two cases share one chat, so the text alone
    // could still belong to the message before.
    ASSERT_TRUE(Until([&] { return Text(row(c.cid), "last_msg_id") == mid; })) << c.label;
    EXPECT_EQ("[Image]", Text(row(c.cid), "last_msg_text")) << c.label;

    // Alice recalls through the facade, as the client does; the others recall on their own
    // engines, and the news reaches Alice as a report. The row has to come out right by both ways.
    if (c.sender == alice_.get()) {
      biz_testing::Answer<biz_testing::Done> recalled;
      biz::IMMessage::Instance().RecallMessage(c.cid, mid, biz_testing::OnDone(recalled), recalled.OnFailure());
      ASSERT_TRUE(recalled.Wait()) << c.label;
      ASSERT_TRUE(recalled.succeeded()) << c.label;
    } else {
      ostrel::yorb::test_support::Outcome<bool> recalled;
      c.sender->msg->RecallMessage(c.cid, mid, recalled.OnDone(), recalled.OnFail());
      ASSERT_TRUE(recalled.Wait()) << c.label;
    }
    EXPECT_TRUE(Until([&] { return Flag(row(c.cid), "is_sender_recall"); })) << c.label;
    EXPECT_EQ(c.text, Text(row(c.cid), "last_msg_text")) << c.label;
    EXPECT_EQ("<none>", Text(row(c.cid), "last_msg_sender")) << c.label;
  }
}

// A member the contact cache does not know yet is named by number at first; once the directory answered, the
// row names him by his nick.
TEST_F(IMViewModelsTest, ARecallByAMemberNotKnownYetNamesHimOnceFound) {
  ostrel::yorb::test_support::User dave("1004");
  ASSERT_TRUE(dave.SignIn());
  const std::string group = AliceGroup({kBob, 1004});
  auto list = List();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  auto row = [&group] {
    for (const Variant& record : Shown())
      if (Text(record, "cid") == group)
        return record;
    return Variant();
  };
  ostrel::yorb::OVXMsgContent image;
  image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.image_content.media_id = "@recalled-picture";
  const std::string mid = Sent(dave, group, image).mid;
  ASSERT_TRUE(Until([&] { return Text(row(), "last_msg_id") == mid; }));
  // Lets the lookup started by the picture's arrival finish while the directory still doesn't know
  // the sender. Were he added earlier, that lookup could already find him and the row would never
  // pass through the unnamed state.
  Quiet();

  // The directory knows him from now on; the cache still does not.
  gateway::DirectoryPerson person;
  person.account_id = 1004;
  person.employee_code = "E1004";
  person.name = "nick-1004";
  directory_->SetPerson(person);
  ostrel::yorb::test_support::Outcome<bool> recalled;
  dave.msg->RecallMessage(group, mid, recalled.OnDone(), recalled.OnFail());
  ASSERT_TRUE(recalled.Wait());
  ASSERT_TRUE(Until([&] { return Flag(row(), "is_sender_recall"); }));
  // Waited for separately from the recall flag: the flag comes with the first record, the name
  // only after the directory's answer has led to another update of the row.
  EXPECT_TRUE(Until([&] { return Text(row(), "last_msg_text") == "nick-1004 recalled a message"; }))
      << Text(row(), "last_msg_text");
  EXPECT_EQ("<none>", Text(row(), "last_msg_sender"));
}

TEST_F(IMViewModelsTest, ProfileOpensOnlyForSingleRecordsAndRemovalLeavesEveryList) {
  std::vector<std::vector<int64_t>> shown;
  ShellViewModelHooks hooks;
  // Writes to a local vector, so the hook must not outlast the test; TearDown replaces it.
  hooks.show_profile_popup = [&shown](int64_t px, int64_t py, int64_t uid, int64_t tenant, int64_t apply, bool from) {
    shown.push_back({px, py, uid, tenant, apply, from ? 1 : 0});
  };
  SetShellViewModelHooks(hooks);
  auto list = List();
  list->action(im_list_view_mode::kActionShowProfile,
               Map({{"type", Variant("single")}, {"uid", Variant(1002L)}, {"px", Variant(5L)}, {"py", Variant(6L)}}));
  list->action(im_list_view_mode::kActionShowProfile, Map({{"type", Variant("group")}, {"uid", Variant(1003L)}}));
  // One entry for two requests: the group's was refused and only logged. The position and the uid
  // come from the record, while the tenant is the signed-in user's and not part of the request.
  EXPECT_EQ((std::vector<std::vector<int64_t>>{{5, 6, 1002, kTenant, 0, 0}}), shown);
  EXPECT_NE(std::string::npos, LogText().find("unknown chat_type = group"));

  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  ASSERT_TRUE(UntilListIs({cid_}));
  list->action(im_list_view_mode::kActionRemoveConversation, Map({{"cid", Variant(cid_)}}));
  ASSERT_TRUE(UntilListIs({}));
  // Removing from the list hides the conversation in the engine too. It isn't deleted there.
  EXPECT_EQ(ostrel::yorb::CONV_STATUS_HIDE, AliceConv(cid_).status);
}

// ---- Conversation switch ----

TEST_F(IMViewModelsTest, SwitchShowsAHiddenConversationAndHandsTheRecordOnWithItsParent) {
  const std::string child = ChildGroup("1003", "folded");
  std::atomic<bool> hidden{false};
  alice_->conv->Hide(
      cid_, [&hidden] { hidden = true; }, [](const ostrel::yorb::OVXError&) {});
  ASSERT_TRUE(biz_testing::WaitUntil([&hidden] { return hidden.load(); }));
  auto im = Bound<IMViewModel>({});
  struct Case {
    std::string cid;
    std::string parent;
  };
  // The first conversation is hidden and has no parent; the second is visible and folded under
  // 1003. Together they show that switching brings a hidden one back and that the parent comes
  // from the engine, since the record sent in doesn't name it.
  for (const Case& c : {Case{cid_, ""}, Case{child, "1003"}}) {
    Log().clear();
    VariantPtr record = SwitchRecord(c.cid);
    EXPECT_TRUE(im->actionImpl(im_view_mode::kActionSwitchConversation, record));
    ASSERT_TRUE(UntilSeen("ListView")) << c.cid;
    // Run out before counting, so that a third notification, if there were one, would be in the
    // log by now.
    Quiet();
    ASSERT_EQ(2u, Log().size()) << c.cid;
    EXPECT_EQ("VerticalBar", Log()[0].who);
    EXPECT_EQ(1017, Log()[0].event);
    EXPECT_EQ(0, Log()[0].value->asInt64());
    EXPECT_EQ("ListView", Log()[1].who);
    EXPECT_EQ(1018, Log()[1].event);
    // The record itself, with the engine's parent and the sender's own fields.
    EXPECT_EQ(record, Log()[1].value) << c.cid;
    EXPECT_EQ(c.parent, Text(*record, "parent_cid")) << c.cid;
    EXPECT_TRUE(Flag(*record, "open_setting") && Flag(*record, "next")) << c.cid;
  }
  EXPECT_EQ(ostrel::yorb::CONV_STATUS_NORMAL, AliceConv(cid_).status);
  // A code the view-model doesn't handle is answered with false, so the caller can tell that
  // nothing was done.
  EXPECT_FALSE(im->actionImpl(1005, SwitchRecord(cid_)));
}

// Walks the chain behind a switch and breaks it at different places. A failure to list the members
// ends the chain, a failure to look up their names doesn't, and a chain overtaken by a newer
// switch or left by its view-model ends without telling any view.
TEST_F(IMViewModelsTest, SwitchFaultsAndTheLastClickWins) {
  auto im = Bound<IMViewModel>({});
  ostrel::yorb::OVXError refused;
  refused.code = 403;
  refused.reason = "refused";

  // Members cannot be listed: nothing is selected.
  davidi_testing::FailNextCall("OVXGroupService::ListAllMembers", refused, "1001");
  im->action(im_view_mode::kActionSwitchConversation, SwitchRecord(cid_));
  Quiet();
  EXPECT_TRUE(Log().empty());
  EXPECT_NE(std::string::npos, LogText().find("ListMembers error="));

  // Only the user in it: an empty lookup, and the conversation is selected.
  const std::string alone = alice_->OpenSingle(*alice_).cid;
  im->action(im_view_mode::kActionSwitchConversation, SwitchRecord(alone));
  ASSERT_TRUE(UntilSeen("ListView"));
  EXPECT_EQ(alone, Text(*LastOf("ListView"), "cid"));

  // A member nobody knows, and the directory fails: the conversation is selected all the same.
  Log().clear();
  // Here the directory answers with an error, and 5555 is unknown to the cache, so the names
  // really have to be asked for. Names are an addition: without them the switch still reaches the
  // list.
  gateway_->Route("/rpc/fusion/client/listGovSimpleUserByIds", gateway::Check::kGateway,
                  gateway::Reply::Json("{\"success\":false,\"errorCode\":\"500\"}", 500));
  ostrel::yorb::OVXGroupCreateGroupConvParam param;
  param.uids = {Id("5555")};
  param.title = "strangers";
  ostrel::yorb::test_support::Outcome<OVXConversation> created;
  alice_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
  ASSERT_TRUE(created.Wait());
  const std::string strangers = created.ok.last().cid;
  im->action(im_view_mode::kActionSwitchConversation, SwitchRecord(strangers));
  ASSERT_TRUE(UntilSeen("ListView"));
  EXPECT_EQ(strangers, Text(*LastOf("ListView"), "cid"));
  EXPECT_NE(std::string::npos, LogText().find("GetUserProfileLightByIds error="));

  // The first of two switches is held in the engine and ends last: only the second is selected.
  Log().clear();
  const std::string carol = alice_->OpenSingle(*carol_).cid;
  // The first switch is stopped in the engine, the second runs through, and only then is the first
  // released. Its late result must be recognised as outdated; otherwise the older click would win
  // over the newer one.
  davidi_testing::HoldNextCall("OVXConvService::GetConversation", "1001");
  im->action(im_view_mode::kActionSwitchConversation, SwitchRecord(cid_));
  ASSERT_TRUE(biz_testing::WaitUntil([] { return davidi_testing::HeldCallCount("OVXConvService::GetConversation"); }));
  im->action(im_view_mode::kActionSwitchConversation, SwitchRecord(carol));
  ASSERT_TRUE(UntilSeen("ListView"));
  davidi_testing::ReleaseHeldCalls("OVXConvService::GetConversation");
  Quiet();
  ASSERT_EQ(1u, CountOf("ListView"));
  EXPECT_EQ(carol, Text(*LastOf("ListView"), "cid"));
  // The bar, too, was told only once, so the outdated switch stopped before its first notification
  // and not just before the last.
  EXPECT_EQ(1u, CountOf("VerticalBar"));

  // The view-model goes while its chain waits: the chain ends quietly.
  Log().clear();
  davidi_testing::HoldNextCall("OVXConvService::GetConversation", "1001");
  im->action(im_view_mode::kActionSwitchConversation, SwitchRecord(cid_));
  ASSERT_TRUE(biz_testing::WaitUntil([] { return davidi_testing::HeldCallCount("OVXConvService::GetConversation"); }));
  // All three are needed to end the view-model: the local pointer, the fixture's reference and the
  // view it's bound to.
  im.reset();
  models_.clear();
  views_.clear();
  davidi_testing::ReleaseHeldCalls("OVXConvService::GetConversation");
  Quiet();
  EXPECT_TRUE(Log().empty());
}

// ---- Search ----

TEST_F(IMViewModelsTest, SearchEventFiresOncePerNewKeyword) {
  auto bar = Bound<SearchBarViewModel>({});
  struct Case {
    std::vector<const char*> typed;
    std::vector<std::string> fired;
  };
  const Case cases[] = {
      {{"abc", "abc"}, {"abc"}},
      {{"abc", "def", "abc"}, {"abc", "def", "abc"}},
      {{""}, {}},
      {{"", "x", ""}, {"x", ""}},
  };
  for (const Case& c : cases) {
    // Forgets the last keyword between cases. The second case ends with "abc", and without the
    // reset the cases after it would be compared with that and fire differently.
    biz::SearchImpl::Instance().UnInitialize();
    page_.events.clear();
    for (const char* text : c.typed)
      EXPECT_TRUE(bar->actionImpl(seach_view_mode::kActionSearchText, std::make_shared<Variant>(text)));
    // The page hears of a keyword through the UI queue, so the queue is emptied before the events
    // are read.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    std::vector<std::string> fired;
    for (const auto& event : page_.events) {
      EXPECT_EQ("search.main.callSearch", event.first);
      fired.push_back(event.second->GetDictionary(0)->GetString("keyword").ToString());
    }
    EXPECT_EQ(c.fired, fired) << c.typed.size();
  }
  EXPECT_NE(std::string::npos, LogText().find("StartSearch Same Keyword, Skip"));
}

TEST_F(IMViewModelsTest, SearchBarPassesPopupReportsBackAndHandsRequestsOn) {
  auto bar = Bound<SearchBarViewModel>({"place_holder", "focus"});
  VariantPtr position = Map({{"popup_px", Variant(40L)}, {"popup_py", Variant(60L)}});
  EXPECT_TRUE(bar->actionImpl(seach_view_mode::kActionShowSearchPopup, position));
  // Passing false asks only for an existing popup, so a result that isn't null proves that showing
  // it has created it. The same pointer after hiding and showing again proves that it's reused.
  PopupView* popup = PopupViewContainer::Instance().getObject("SearchPopup", false);
  ASSERT_NE(nullptr, popup);
  bar->action(seach_view_mode::kActionHideSearchPopup, nullptr);
  bar->action(seach_view_mode::kActionShowSearchPopup, position);
  EXPECT_EQ(popup, PopupViewContainer::Instance().getObject("SearchPopup", false));
  EXPECT_EQ(position, LastOf("SearchPopup.show"));
  EXPECT_EQ(1u, CountOf("SearchPopup.hide"));
  auto* recording = static_cast<RecordingPopup*>(popup);

  Log().clear();
  // Four reports, two effects. An event the bar doesn't know and a focus report without its value
  // are both ignored, so neither may add an entry or change what the two valid ones set.
  recording->report(Map({{"event", Variant("set_place_holder")}, {"place_holder", Variant("Find people")}}));
  recording->report(Map({{"event", Variant("set_focus")}, {"focus", Variant(false)}}));
  recording->report(Map({{"event", Variant("set_keyword")}, {"keyword", Variant("x")}}));
  recording->report(Map({{"event", Variant("set_focus")}}));
  ASSERT_EQ(2u, Log().size());
  EXPECT_EQ("Find people", LastOf("place_holder")->asConstString());
  EXPECT_FALSE(LastOf("focus")->asBool());

  bar->action(seach_view_mode::kActionSearchPopupNativeFocus, nullptr);
  EXPECT_EQ(2013, SeenBy("SearchPopup").back().event);
  bar->action(seach_view_mode::kActionCreateConversation, Map({{"uids", Variant(Variant::Array())}}));
  ASSERT_EQ(1u, CountOf("MainView"));
  EXPECT_EQ(1013, SeenBy("MainView")[0].event);
  // The reference outlives the temporary vector because the shared log still holds the record;
  // emptying the log would end that. The list was sent empty and arrives with 1001, Alice's own
  // id, added.
  const Variant& uids = SeenBy("MainView")[0].value->at("uids");
  ASSERT_EQ(1u, uids.asConstArray().size());
  EXPECT_EQ(1001, uids.asConstArray()[0].asInt64());
  bar->action(seach_view_mode::kActionCreateConference, Map({{"show_mode", Variant(5L)}}));
  ASSERT_EQ(1u, CountOf("ConferenceView"));
  EXPECT_EQ(1011, SeenBy("ConferenceView")[0].event);
  // What reaches the conference page is a record of its own with a single field. The 5 that was
  // sent in isn't passed on; the page gets a show_mode of 2.
  EXPECT_EQ(1u, SeenBy("ConferenceView")[0].value->asConstMap().size());
  EXPECT_EQ(2, Int(*SeenBy("ConferenceView")[0].value, "show_mode"));
  EXPECT_FALSE(bar->actionImpl(1010, nullptr));

  // The popup outlives the bar's view-model: a late report changes nothing.
  Log().clear();
  // The container keeps the popup, and with it the callback, after the bar's last owners are gone.
  // Calling it then must neither reach the view-model nor publish anything.
  bar.reset();
  models_.clear();
  views_.clear();
  recording->report(Map({{"event", Variant("set_focus")}, {"focus", Variant(true)}}));
  EXPECT_TRUE(Log().empty());
}

// A chosen result is passed on to the message page as a switch record. Incomplete input, such as a
// cid alone, and codes the view-model doesn't handle give false and notify nobody.
TEST_F(IMViewModelsTest, SearchPopupTurnsAChosenResultIntoASwitchRecord) {
  auto popup = Bound<SearchPopupViewModel>({});
  VariantPtr chosen = Map({{"cid", Variant(cid_)},
                           {"mid", Variant("m-9")},
                           {"keyword", Variant("k")},
                           {"created_at", Variant("1700000000000")}});
  for (int code : {1002, 1005, 1006})
    EXPECT_FALSE(popup->actionImpl(code, chosen)) << code;
  EXPECT_FALSE(popup->actionImpl(seach_popup_view_model::kActionSwitchConversation, Map({{"cid", Variant(cid_)}})));
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(popup->actionImpl(seach_popup_view_model::kActionSwitchConversation, chosen));
  ASSERT_EQ(1u, CountOf("IMView"));
  EXPECT_EQ(1011, SeenBy("IMView")[0].event);
  // Built on a record fresh from the factory, so fields the popup doesn't set are compared at
  // their defaults. The keyword is left out on purpose of the comparison: the whole text must
  // match, so a record that carried it along would fail.
  VariantPtr expected = ProtoFactory::create(proto_define::swtich_conversation);
  (*expected)["cid"] = Variant(cid_);
  (*expected)["mid"] = Variant("m-9");
  (*expected)["created_at"] = Variant("1700000000000");
  (*expected)["scroll"] = Variant(true);
  EXPECT_EQ(expected->dump(), SeenBy("IMView")[0].value->dump());
}

// The open conversation leaving the list (移除会话 hides it) closes its chat, and opens no other in its place.
TEST_F(IMViewModelsTest, AConversationThatLeavesTheListClosesItsChatAndSelectsNoOther) {
  std::shared_ptr<IMListViewModel> list;
  const std::string carol = ListedWithCarol(&list);
  ASSERT_TRUE(list->actionImpl(im_list_view_mode::kActionSelectConversation, SwitchRecord(cid_)));
  // Emptied after the selection, whose own "select_conv" would otherwise be counted against the
  // rule that no other conversation is opened.
  Log().clear();
  std::atomic<bool> hidden{false};
  alice_->conv->Hide(
      cid_, [&hidden] { hidden = true; }, [](const ostrel::yorb::OVXError&) {});
  ASSERT_TRUE(biz_testing::WaitUntil([&hidden] { return hidden.load(); }));
  ASSERT_TRUE(UntilListIs({carol}));
  Quiet();
  EXPECT_EQ(0u, CountOf("select_conv"));
  ASSERT_EQ(1u, CountOf("close_conv"));
  // The notice carries the id of the chat to close as plain text, and the current selection is
  // empty afterwards, even though Carol's conversation is still listed.
  EXPECT_EQ(cid_, LastOf("close_conv")->asConstString());
  EXPECT_EQ("", LastOf("conv_current")->asConstString());
}

}  // namespace
}  // namespace client_zell
