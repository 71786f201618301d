// The messages tab's view-models over the engine stand-in (Alice signed in, Bob and Carol beside her), the
// contacts fixture's cache and directory, the local gateway's message boxes and urgent-notice count, the page
// event centre over recording page hosts, and recording views and popup for the screens. The test thread is
// the UI thread and pumps its queue.
#include <gtest/gtest.h>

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
#include "vonmir_mvvm/ui_vm/im_list_view_mode.h"
#include "vonmir_mvvm/ui_vm/im_view_mode.h"
#include "vonmir_mvvm/ui_vm/search_bar_view_model.h"
#include "vonmir_mvvm/ui_vm/search_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {
namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXUserId;

// Everything that reached a recording screen or page, in order: who, which event, with what.
struct Seen {
  std::string who;
  int event;
  VariantPtr value;
};

std::vector<Seen>& Log() {
  static std::vector<Seen> seen;
  return seen;
}

std::vector<Seen> SeenBy(const std::string& who) {
  std::vector<Seen> found;
  for (const Seen& seen : Log())
    if (seen.who == who)
      found.push_back(seen);
  return found;
}

size_t CountOf(const std::string& who) {
  return SeenBy(who).size();
}

VariantPtr LastOf(const std::string& who) {
  std::vector<Seen> found = SeenBy(who);
  return found.empty() ? nullptr : found.back().value;
}

class RecordingView : public BaseQtView {
 public:
  explicit RecordingView(std::string name) : name_(std::move(name)) {}
  using BaseQtView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int event, VariantPtr args) override { Log().push_back({name_, event, args}); }
  View* getChild(std::string name) override {
    auto found = children.find(name);
    return found == children.end() ? nullptr : found->second.get();
  }
  std::map<std::string, ViewPtr> children;

 private:
  std::string name_;
};

// "MainView" with its navigation bar, message page (with the list) and conference page.
class MainController : public ViewController {
 public:
  void create(VariantPtr) override {}
  void notify(int event, VariantPtr args) override { Log().push_back({"MainView", event, args}); }
  void open() {
    auto main = std::make_shared<RecordingView>("MainView.self");
    main->children["VerticalBar"] = std::make_shared<RecordingView>("VerticalBar");
    auto im_view = std::make_shared<RecordingView>("IMView");
    im_view->children["ListView"] = std::make_shared<RecordingView>("ListView");
    main->children["IMView"] = im_view;
    main->children["ConferenceView"] = std::make_shared<RecordingView>("ConferenceView");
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
  void showPopup(VariantPtr args, AlertCallback done) override {
    Log().push_back({"SearchPopup.show", 0, args});
    report = std::move(done);
  }
  AlertCallback report;
  static int made;
};
int RecordingPopup::made = 0;

// A page host that registered for the list's and the search's page events.
class RecordingPage : public JsEventReceiver {
 public:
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

const char* const kPageEvents[] = {"im.conversation.top", "im.conversation.clearMsg", "search.main.callSearch"};

VariantPtr Map(std::initializer_list<std::pair<const char*, Variant>> entries) {
  auto value = std::make_shared<Variant>(Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

std::string Text(const Variant& value, const std::string& key) {
  return value.isMap() && value.has(key) && value.at(key).isString() ? value.at(key).asConstString() : "<none>";
}

int64_t Int(const Variant& value, const std::string& key) {
  return value.isMap() && value.has(key) && value.at(key).isInt64() ? value.at(key).asInt64() : -999;
}

bool Flag(const Variant& value, const std::string& key) {
  return value.isMap() && value.has(key) && value.at(key).isBool() && value.at(key).asBool();
}

std::vector<std::string> Cids(const VariantPtr& list) {
  std::vector<std::string> cids;
  if (list && list->isArray())
    for (const Variant& record : list->asConstArray())
      cids.push_back(Text(record, "cid"));
  return cids;
}

// As a screen sends it, with fields of its own that must come through.
VariantPtr SwitchRecord(const std::string& cid) {
  VariantPtr record = shell_vm::SwitchConversationRecord(cid);
  ProtoWriter writer(proto_define::swtich_conversation, record);
  writer.set_bool("open_setting", true);
  writer.set_bool("next", true);
  return record;
}

OVXUserId Id(const std::string& uid) {
  return OVXUserId{uid, "im.test"};
}

class IMViewModelsTest : public biz::im_test::MessageFacadeTest {
 protected:
  static void SetUpTestSuite() {
    ViewRouter::Instance().getObjectFactory().registerObjectCreator("MainView",
                                                                    [] { return std::make_shared<MainController>(); });
    PopupViewContainer::Instance().getObjectFactory().registerObjectCreator(
        "SearchPopup", [] { return std::make_shared<RecordingPopup>(); });
  }

  void SetUp() override {
    MessageFacadeTest::SetUp();
    AttachAlice();
    Log().clear();
    static_cast<MainController*>(ViewRouter::Instance().getObject("MainView", true))->open();
    log_file_ = dir_ + "/client.log";
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE | logging::LOG_TO_STDERR;
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
    std::filesystem::create_directories(dir_ + "/i18n");
    std::ofstream(dir_ + "/i18n/zh_CN.json") << "{\"pc_im_text_comma\":\", \",\"pc_im_atall\":\"Everybody\","
                                                "\"pc_im_list_last_message_image\":\"[Image]\","
                                                "\"pc_im_list_last_message_audio\":\"[Voice]\","
                                                "\"pc_im_list_last_message_video\":\"[Video]\","
                                                "\"pc_im_list_last_message_file\":\"[File]\","
                                                "\"pc_im_list_last_message_link\":\"[Link]\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir_ + "/i18n"), "zh_CN"));
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().RegistrEvent(name, &page_);
    biz::SearchImpl::Instance().UnInitialize();
  }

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
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
  }

  // Binds `model` to a recording view, records `properties` as "<name>" entries, and activates it.
  template <typename T>
  std::shared_ptr<T> Bound(std::initializer_list<const char*> properties) {
    auto model = std::make_shared<T>();
    auto view = std::make_shared<RecordingView>("view");
    view->bind(model);
    for (const char* name : properties) {
      const std::string property = name;
      model->bind(property, [property](VariantPtr, VariantPtr value) { Log().push_back({property, 0, value}); });
    }
    model->activate();
    models_.push_back(model);
    views_.push_back(view);
    return model;
  }

  std::shared_ptr<IMListViewModel> List() {
    return Bound<IMListViewModel>({"conv_list", "conv_current", "show_sub_list", "un_read_zell",
                                   "un_read_work_notice", "un_read_announcement", "select_conv", "switch_red_conv"});
  }

  // Lets the business thread, the engines and the UI queue run out.
  void Quiet() {
    for (int round = 0; round < 3; ++round) {
      Settle();
      ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    }
  }

  static bool Until(const std::function<bool()>& done) { return cef_testing::RunUIUntil(done); }
  static bool UntilSeen(const std::string& who, size_t count = 1) {
    return Until([&] { return CountOf(who) >= count; });
  }
  // Until the published list holds exactly `cids`, in that order.
  static bool UntilListIs(const std::vector<std::string>& cids) {
    return Until([&] { return Cids(LastOf("conv_list")) == cids; });
  }

  std::string LogText() {
    std::stringstream text;
    text << std::ifstream(log_file_).rdbuf();
    return text.str();
  }

  // Alice's engine makes the conversation and the list hears of it through the facade.
  std::string Entrance(const ostrel::yorb::test_support::User& peer) {
    ostrel::yorb::OVXConvCreateSingleConvParam param;
    param.uids = {alice_->id, peer.id};
    param.biz_type = "23";
    ostrel::yorb::test_support::Outcome<OVXConversation> created;
    alice_->conv->CreateSingleConversation(param, created.OnOk(), created.OnFail(), {});
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  std::string ChildGroup(const std::string& parent_id, const std::string& title) {
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    param.uids = {bob_->id, carol_->id};
    param.title = title;
    param.parent_id = parent_id;
    ostrel::yorb::test_support::Outcome<OVXConversation> created;
    alice_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  void Inject(const std::string& sender, const std::string& cid, const std::string& text) {
    ASSERT_FALSE(davidi_testing::InjectText(Id(sender), cid, text).empty());
  }

  std::vector<ViewModelPtr> models_;
  std::vector<ViewPtr> views_;
  RecordingPage page_;
  std::string log_file_;
};

// ---- Item record ----

OVXConversation Made(ostrel::yorb::OVXConvType type, std::vector<std::string> uids) {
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
  const Case cases[] = {
      {"single, own id first", single,
       {"type=single", "uid=1002", "title=im.test(1002)", "avatar_media_id=@icon", "orgline=", "red_point=0",
        "is_multi_conv=false", "is_multi_sub_conv=false", "last_msg_is_read=true", "is_sender_self=false"}},
      {"single, own id second: the first entry is the peer, the title the second's",
       with(single, [](OVXConversation& c) { c.userids = {Id("1003"), Id("1001")}; }),
       {"type=single", "uid=1003", "title=im.test(1001)"}},
      {"entrance even as a group",
       with(group, [](OVXConversation& c) { c.biz_type = "23"; c.userids = {Id("1001"), Id("1003")}; }),
       {"type=entrance", "uid=1003", "entrance_id=1003", "title=", "is_multi_conv=true", "biz_type=23"}},
      {"group: owner and title", with(group, [](OVXConversation& c) { c.parent_id = "1003"; }),
       {"type=group", "uid=1003", "title=team", "parent_cid=1003", "is_multi_sub_conv=true"}},
      {"muted with 5 unread",
       with(single, [](OVXConversation& c) { c.red_point = 5; c.mute_notification = true; }),
       {"red_point=0", "is_receive_new=true", "is_notify_off=true"}},
      {"unmuted with 5 unread", with(single, [](OVXConversation& c) { c.red_point = 5; }),
       {"red_point=5", "is_receive_new=true", "is_notify_off=false"}},
      {"a later local stamp sorts, the message time stays",
       with(single, [](OVXConversation& c) { c.local_extension["updateAt"] = "9000"; }),
       {"modify_time=9000", "last_msg_time=5000"}},
      {"an earlier local stamp changes nothing",
       with(single, [](OVXConversation& c) { c.local_extension["updateAt"] = "10"; }),
       {"modify_time=5000", "last_msg_time=5000"}},
      {"own last message", with(single, [](OVXConversation& c) { c.last_msg.sender = Id("1001"); }),
       {"is_sender_self=true"}},
      {"hidden", with(single, [](OVXConversation& c) { c.status = ostrel::yorb::CONV_STATUS_HIDE; }), {}},
      {"dismissed", with(group, [](OVXConversation& c) { c.status = ostrel::yorb::CONV_STATUS_DISMISSED; }), {}},
      {"unknown type", Made(ostrel::yorb::CONV_TYPE_UNKNOW, {"1001", "1002"}), {}},
      {"single with one id", with(single, [](OVXConversation& c) { c.userids.pop_back(); }), {}},
      {"single with an id that is not decimal",
       with(single, [](OVXConversation& c) { c.userids[1].uid = "10x2"; }), {}},
      {"entrance with one id", with(single, [](OVXConversation& c) { c.biz_type = "23"; c.userids.pop_back(); }),
       {}},
      {"group whose owner is not decimal", with(group, [](OVXConversation& c) { c.owner_uid.uid = ""; }), {}},
  };
  for (const Case& c : cases) {
    VariantPtr record = OVXConversationToVariant(c.conversation);
    if (c.expected.empty()) {
      EXPECT_EQ(nullptr, record) << c.label;
      continue;
    }
    ASSERT_NE(nullptr, record) << c.label;
    for (const std::string& entry : c.expected) {
      const std::string key = entry.substr(0, entry.find('='));
      const std::string want = entry.substr(entry.find('=') + 1);
      ASSERT_TRUE(record->has(key)) << c.label << " " << key;
      const Variant& got = record->at(key);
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

TEST_F(IMViewModelsTest, LastMessageTextAndMentionFlagFollowTheContentType) {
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
  OVXMessage system_split = message(Structured({Mention("1002"), TextElement(" and "), Mention("1003")}));
  system_split.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  OVXMessage system_adjacent = message(Structured({Mention("1002"), Mention("1003", "Chief")}));
  system_adjacent.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  OVXMessage read_mention = message(Structured({Mention("1001")}));
  read_mention.is_read = true;
  const std::string reply =
      "{\"attachments\":[{\"extension\":{\"replyContent\":\"@1001 ok @1003 \","
      "\"atListJson\":\"{\\\"1001\\\":\\\"Alpha\\\",\\\"1003\\\":\\\"\\\"}\"}}]}";
  struct Case {
    const char* label;
    OVXMessage last;
    std::string text;
    bool at_me;
  };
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
    conversation.last_msg = c.last;
    VariantPtr record = OVXConversationToVariant(conversation);
    ASSERT_NE(nullptr, record) << c.label;
    EXPECT_EQ(c.text, Text(*record, "last_msg_text")) << c.label;
    EXPECT_EQ(c.at_me, Flag(*record, "is_at_me")) << c.label;
  }
}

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
  const Row rows[] = {{"a", 0, 100}, {"b", 3, 10}, {"c", -1, 300}, {"d", 5, 50},
                      {"e", 0, 300}, {"f", 5, 50}, {"g", 7, 50}, {"h", -1, 100}};
  std::vector<Variant> records;
  for (const Row& row : rows) {
    Variant record{Variant::Map()};
    record["cid"] = Variant(row.cid);
    record["top_rank"] = Variant(row.top_rank);
    record["modify_time"] = Variant(row.modify_time);
    records.push_back(record);
  }
  for (const Variant& a : records) {
    EXPECT_FALSE(ConversationListsBefore(a, a)) << Text(a, "cid");
    for (const Variant& b : records) {
      const bool ab = ConversationListsBefore(a, b);
      const bool ba = ConversationListsBefore(b, a);
      EXPECT_FALSE(ab && ba) << Text(a, "cid") << Text(b, "cid");
      for (const Variant& c : records) {
        const bool bc = ConversationListsBefore(b, c);
        if (ab && bc)
          EXPECT_TRUE(ConversationListsBefore(a, c)) << Text(a, "cid") << Text(b, "cid") << Text(c, "cid");
        // Incomparability is transitive too.
        const bool a_eq_b = !ab && !ba;
        const bool b_eq_c = !bc && !ConversationListsBefore(c, b);
        if (a_eq_b && b_eq_c)
          EXPECT_TRUE(!ConversationListsBefore(a, c) && !ConversationListsBefore(c, a));
      }
    }
  }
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
  gateway_->Route("/gov/zell/detailList.json", gateway::Check::kGateway,
                  gateway::Reply::Json("{\"success\":true,\"content\":{\"success\":true,\"data\":{\"unread\":4}}}"));
  biz::MessageBoxManager::Instance().GetUnreadCounts();
  ASSERT_TRUE(biz_testing::WaitUntil([] { return biz::MessageBoxManager::Instance().GetUnread("announcement") == 2; }));
  bool counted = false;
  biz::ZZellStatusStore::Instance().UpdateRecvZellUnreadCount([&counted](int32_t) { counted = true; });
  ASSERT_TRUE(biz_testing::WaitUntil([&counted] { return counted; }));

  // Bob's conversation muted with 7 unread, Carol's with 2.
  bool muted = false;
  alice_->conv->Mute(
      cid_, true, [&muted] { muted = true; }, [](const ostrel::yorb::OVXError&) {});
  ASSERT_TRUE(biz_testing::WaitUntil([&muted] { return muted; }));
  for (int n = 0; n < 7; ++n)
    Inject("1002", cid_, "m" + std::to_string(n));
  const std::string carol = alice_->OpenSingle(*carol_).cid;
  Inject("1003", carol, "one");
  Inject("1003", carol, "two");
  Settle();

  auto list = List();
  Log().clear();
  list->action(im_list_view_mode::kActionGetConversation, nullptr);
  const bool settled = Until([&] {
    VariantPtr last = LastOf("conv_list");
    return Cids(last).size() == 2 && Int(last->asConstArray()[1], "red_point") == 0 &&
           Text(*LastOf("VerticalBar"), "count") == "11";
  });
  ASSERT_TRUE(settled) << Cids(LastOf("conv_list")).size() << " "
                       << (LastOf("VerticalBar") ? Text(*LastOf("VerticalBar"), "count") : "-");
  Quiet();
  const VariantPtr bar = LastOf("VerticalBar");
  EXPECT_EQ(2u, bar->asConstMap().size());
  EXPECT_EQ("button_message", Text(*bar, "button_name"));
  EXPECT_EQ(1018, SeenBy("VerticalBar").back().event);
  struct Box {
    const char* property;
    int64_t count;
    bool mute;
  };
  for (const Box& box : {Box{"un_read_work_notice", 3, true}, Box{"un_read_announcement", 2, false},
                         Box{"un_read_zell", 4, false}}) {
    EXPECT_EQ(box.count, Int(*LastOf(box.property), "count")) << box.property;
    EXPECT_EQ(box.mute, Flag(*LastOf(box.property), "mute")) << box.property;
  }
  // Each publication: the bar, then the list and the five state properties in this order.
  std::vector<std::string> last_round;
  for (auto it = Log().end() - 7; it != Log().end(); ++it)
    last_round.push_back(it->who);
  EXPECT_EQ((std::vector<std::string>{"VerticalBar", "conv_list", "conv_current", "show_sub_list", "un_read_zell",
                                      "un_read_work_notice", "un_read_announcement"}),
            last_round);
}

}  // namespace
}  // namespace client_zell
