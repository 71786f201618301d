// The chat pane's view-model over the engine stand-in (Alice signed in behind the facades, Bob and Carol
// beside her): the page event centre over a recording page, a recording pane view for properties and toasts,
// and a recording message box and member picker. The test thread is the UI thread and pumps its queue.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"

namespace client_zell {
namespace {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgContent;

// What reached a recording screen, in order: who, and with what as JSON.
std::vector<std::pair<std::string, std::string>>& Screens() {
  static std::vector<std::pair<std::string, std::string>> seen;
  return seen;
}

using vm_test::Json;

std::vector<std::string> SeenBy(const std::string& who) {
  std::vector<std::string> found;
  for (const auto& seen : Screens())
    if (seen.first == who)
      found.push_back(seen.second);
  return found;
}

// The chat pane: every property and toast the view-model sets.
class RecordingPane : public BaseQtView {
 public:
  using BaseQtView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int, VariantPtr) override {}
  View* getChild(std::string) override { return nullptr; }
  void toast(VariantPtr value) override { Screens().push_back({"toast", Json(value)}); }
};

// The shared message box: it records each question and keeps the latest callback for the test to answer.
class RecordingBox : public DialogView {
 public:
  using DialogView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  void doModal(VariantPtr args, AlertCallback done) override {
    Screens().push_back({"box", Json(args)});
    answer = std::move(done);
  }
  void showDialog(VariantPtr, AlertCallback) override {}
  static AlertCallback answer;
};
AlertCallback RecordingBox::answer;

class RecordingPicker : public PopupView {
 public:
  using PopupView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override { Screens().push_back({"picker.hide", ""}); }
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  void showPopup(VariantPtr, AlertCallback) override {}
};

// The chat page: every page event with its payload (argument 0) as JSON.
class RecordingPage : public JsEventReceiver {
 public:
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    events.push_back({event_name, cef_testing::ToJson(arguments->GetValue(0))});
  }
  std::vector<std::string> Of(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& event : events)
      if (event.first == name)
        found.push_back(event.second);
    return found;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& event : events)
      names.push_back(event.first);
    return names;
  }
  std::vector<std::pair<std::string, std::string>> events;
};

const char* const kPageEvents[] = {
    "im.conversation.activeChange",     "app.webApp.visibilityChange",
    "im.message.receiveMsgs",           "im.message.sendStatusChange",
    "im.message.recall",                "im.message.delete",
    "im.message.uploadProgress",        "im.message.localFilePathChange",
    "im.message.privateTagAndExtensionChange", "im.message.readStatusChange",
    "im.conversation.footerBarVisibilityChange"};

const char* const kProperties[] = {"draft", "type", "multi", "can_at_all", "can_talk", "member_at"};

VariantPtr Map(std::initializer_list<std::pair<const char*, Variant>> entries) {
  auto value = std::make_shared<Variant>(Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

VariantPtr Paths(std::initializer_list<std::string> paths) {
  auto value = std::make_shared<Variant>(Variant::Array());
  for (const std::string& path : paths)
    value->asArray().push_back(Variant(path));
  return value;
}

// A 2 x 2 BMP, which the image probe reads.
std::string Bitmap(uint8_t shade) {
  std::string bmp = {'B', 'M'};
  auto put32 = [&bmp](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&bmp](uint16_t v) {
    bmp.push_back(static_cast<char>(v & 0xff));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  put32(54 + 16);
  put32(0);
  put32(54);
  put32(40);
  put32(2);
  put32(2);
  put16(1);
  put16(24);
  put32(0);
  put32(16);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int row = 0; row < 2; ++row) {
    bmp.append(6, static_cast<char>(shade));
    bmp.append(2, '\0');
  }
  return bmp;
}

class ChatViewModelTest : public biz::im_test::MessageFacadeTest {
 protected:
  static void SetUpTestSuite() {
    DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "MsgBoxDialog", [] { return std::make_shared<RecordingBox>(); });
    PopupViewContainer::Instance().getObjectFactory().registerObjectCreator(
        "MemberAtPopup", [] { return std::make_shared<RecordingPicker>(); });
  }

  void SetUp() override {
    MessageFacadeTest::SetUp();
    AttachAliceMessages();
    Screens().clear();
    RecordingBox::answer = nullptr;
    log_file_ = dir_ + "/client.log";
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE | logging::LOG_TO_STDERR;
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
    std::filesystem::create_directories(dir_ + "/i18n");
    std::ofstream(dir_ + "/i18n/zh_CN.json")
        << "{\"pc_env_app_name\":\"Vonmir\",\"vx_send_file_too_huge\":\"Large file, send without encryption?\","
           "\"pc_common_continue_send\":\"Send\",\"pc_common_cancel_send\":\"Cancel\","
           "\"vx_send_file_success\":\"File sent\",\"vx_send_file_failed\":\"File not sent\","
           "\"pc_im_cannot_send_empty_file\":\"Empty file\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir_ + "/i18n"), "zh_CN"));
    for (const char* sub : {"/userdata", "/tmp", "/store", "/files"})
      std::filesystem::create_directories(dir_ + sub);
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir_ + "/userdata"));
    biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_ + "/tmp"));
    davidi_testing::SetMediaStoreDir(dir_ + "/store");
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().RegistrEvent(name, &page_);
    carol_cid_ = alice_->OpenSingle(*carol_).cid;
  }

  void TearDown() override {
    models_.clear();
    views_.clear();
    RecordingBox::answer = nullptr;
    Quiet();
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().UnregistrEvent(name, &page_);
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath());
    MessageFacadeTest::TearDown();
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
  }

  // A view-model bound to a recording pane, its properties recorded as "<name>" entries, and activated.
  std::shared_ptr<ChatViewModel> Chat() {
    auto model = std::make_shared<ChatViewModel>();
    auto pane = std::make_shared<RecordingPane>();
    pane->bind(model);
    for (const char* name : kProperties) {
      const std::string property = name;
      model->bind(property, [property](VariantPtr, VariantPtr value) { Screens().push_back({property, Json(value)}); });
    }
    model->activate();
    models_.push_back(model);
    views_.push_back(pane);
    return model;
  }

  // The record the conversation list sends.
  static VariantPtr Record(const std::string& cid, std::initializer_list<std::pair<const char*, Variant>> more = {}) {
    VariantPtr record = Map({{"cid", Variant(cid)}, {"type", Variant("single")}});
    for (const auto& entry : more)
      (*record)[entry.first] = entry.second;
    return record;
  }

  void Quiet() {
    for (int round = 0; round < 3; ++round) {
      Settle();
      ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    }
  }

  static bool Until(const std::function<bool()>& done) { return cef_testing::RunUIUntil(done); }

  std::string LogText() {
    std::stringstream text;
    text << std::ifstream(log_file_).rdbuf();
    return text.str();
  }

  std::vector<std::string> EngineActiveCids() { return davidi_testing::ActiveCidCalls(alice_->manager); }

  std::string StoredDraft(const std::string& cid) {
    Settle();
    return AliceConv(cid).draft;
  }

  // Waits until the server holds `count` messages of `cid` and returns the last.
  OVXMessage ServerMessage(const std::string& cid, size_t count) {
    EXPECT_TRUE(biz_testing::WaitUntil([&] { return davidi_testing::ServerMessages(cid).size() >= count; }))
        << "server holds " << davidi_testing::ServerMessages(cid).size() << " of " << count;
    std::vector<OVXMessage> all = davidi_testing::ServerMessages(cid);
    return all.size() >= count ? all[count - 1] : OVXMessage();
  }

  std::string WriteFile(const std::string& name, const std::string& data) {
    const std::string path = dir_ + "/files/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    return path;
  }

  std::string SparseFile(const std::string& name, off_t size) {
    const std::string path = WriteFile(name, "");
    std::filesystem::resize_file(path, size);
    return path;
  }

  std::vector<ViewModelPtr> models_;
  std::vector<ViewPtr> views_;
  RecordingPage page_;
  std::string log_file_;
  std::string carol_cid_;
};

// ---- Switch, drafts and visibility ----

TEST_F(ChatViewModelTest, SwitchesHandDraftsOverAndTellThePageAndTheEngine) {
  const std::string a = cid_, b = carol_cid_;
  biz::IMConversation::Instance().UpdateDraft("kept for A", a, nullptr, nullptr);
  biz::IMConversation::Instance().UpdateDraft("kept for B", b, nullptr, nullptr);
  ASSERT_EQ("kept for A", StoredDraft(a));
  std::shared_ptr<ChatViewModel> chat = Chat();
  const size_t engine_before = EngineActiveCids().size();
  auto engine_since = [&] {
    std::vector<std::string> all = EngineActiveCids();
    return std::vector<std::string>(all.begin() + engine_before, all.end());
  };
  // The runtime's dictionaries keep their keys sorted.
  const std::string active_a = "{\"activeStartAt\":\"0\",\"cid\":\"" + a +
                               "\",\"createdAt\":\"1700\",\"isDelay\":false,\"keyword\":\"\",\"messageId\":\"m-7\","
                               "\"notifyActiveStartAt\":\"0\"}";

  // First switch, pane hidden: no draft saved, A's stored draft goes into the box and is cleared.
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                               Record(a, {{"draft", Variant("kept for A")},
                                          {"mid", Variant("m-7")},
                                          {"created_at", Variant("1700")},
                                          {"at_all_permission", Variant(true)}})));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ((std::vector<std::string>{"im.conversation.activeChange", "app.webApp.visibilityChange"}), page_.Names());
  EXPECT_EQ(active_a, page_.events[0].second);
  EXPECT_EQ("{\"appName\":\"chatbox\",\"visibilityState\":0}", page_.events[1].second);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"picker.hide", ""},
                                                              {"draft", "\"kept for A\""},
                                                              {"type", "\"single\""},
                                                              {"multi", "false"},
                                                              {"can_at_all", "true"},
                                                              {"can_talk", "true"}}),
            Screens());
  EXPECT_EQ("", StoredDraft(a));
  EXPECT_EQ("kept for B", StoredDraft(b));
  EXPECT_EQ(a, biz::IMConversation::Instance().GetActiveCid());
  EXPECT_EQ(std::vector<std::string>{""}, engine_since());

  // Shown: the page hears 1, the engine learns A; the same value again changes nothing.
  page_.events.clear();
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSetVisible, std::make_shared<Variant>(true)));
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSetVisible, std::make_shared<Variant>(true)));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  Settle();
  EXPECT_EQ(std::vector<std::string>{"{\"appName\":\"chatbox\",\"visibilityState\":1}"},
            page_.Of("app.webApp.visibilityChange"));
  EXPECT_EQ((std::vector<std::string>{"", a}), engine_since());

  // A to B: the box's text is saved for A, B's draft moves into the box; rights from B's record.
  page_.events.clear();
  Screens().clear();
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                               Record(b, {{"draft", Variant("kept for B")},
                                          {"last_draft", Variant("typed in A")},
                                          {"type", Variant("group")},
                                          {"parent_cid", Variant("5005")},
                                          {"is_mute_all", Variant(true)}})));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ("{\"appName\":\"chatbox\",\"visibilityState\":1}", page_.Of("app.webApp.visibilityChange").at(0));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"picker.hide", ""},
                                                              {"draft", "\"kept for B\""},
                                                              {"type", "\"group\""},
                                                              {"multi", "true"},
                                                              {"can_at_all", "false"},
                                                              {"can_talk", "false"}}),
            Screens());
  EXPECT_EQ("typed in A", StoredDraft(a));
  EXPECT_EQ("", StoredDraft(b));
  EXPECT_EQ((std::vector<std::string>{"", a, b}), engine_since());

  // B again: the box keeps its text; no draft moves either way, the engine is not told again.
  page_.events.clear();
  Screens().clear();
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                               Record(b, {{"draft", Variant("stale")}, {"last_draft", Variant("typed in B")}})));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ((std::vector<std::string>{"im.conversation.activeChange", "app.webApp.visibilityChange"}), page_.Names());
  EXPECT_EQ(0u, SeenBy("draft").size());
  EXPECT_EQ("", StoredDraft(b));
  EXPECT_EQ((std::vector<std::string>{"", a, b}), engine_since());

  // Hidden: the engine hears that nothing is shown; shown again, B once more.
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSetVisible, std::make_shared<Variant>(false)));
  Settle();
  EXPECT_EQ((std::vector<std::string>{"", a, b, ""}), engine_since());
  EXPECT_NE(std::string::npos, LogText().find("setVisible 0"));
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSetVisible, std::make_shared<Variant>(true)));
  Settle();
  EXPECT_EQ((std::vector<std::string>{"", a, b, "", b}), engine_since());
  EXPECT_EQ(b, biz::IMConversation::Instance().GetActiveCid());
}

TEST_F(ChatViewModelTest, VisibilityBeforeAnySwitchReachesOnlyThePage) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const size_t engine_before = EngineActiveCids().size();
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSetVisible, std::make_shared<Variant>(true)));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  Settle();
  EXPECT_EQ(std::vector<std::string>{"{\"appName\":\"chatbox\",\"visibilityState\":1}"},
            page_.Of("app.webApp.visibilityChange"));
  EXPECT_EQ(engine_before, EngineActiveCids().size());
  EXPECT_EQ(std::string::npos, LogText().find("setVisible "));
}

TEST_F(ChatViewModelTest, CodesWithoutHandlerDoNothing) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  for (int code : {999, 1000, 1003, 1006, 1010, 1023, 1029, 1030, 1031, 1032, 1033, 1034, 1035}) {
    EXPECT_FALSE(chat->actionImpl(code, Record(cid_))) << code;
  }
  // Without a conversation on show, sending has nothing to send into.
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant("hi")}})));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({})));
  EXPECT_TRUE(chat->actionImpl(base_view_mode::kActionRegisterWebEvent, nullptr));
  Quiet();
  EXPECT_TRUE(page_.events.empty());
  EXPECT_TRUE(Screens().empty());
  EXPECT_TRUE(davidi_testing::ServerMessages(cid_).empty());
  EXPECT_NE(std::string::npos, LogText().find("UnImplementd function."));
  EXPECT_NE(std::string::npos, LogText().find("invalid conv_vt_=pointer nullptr."));
}

TEST_F(ChatViewModelTest, ActivationTellsTheIMService) {
  auto chat = std::make_shared<ChatViewModel>();
  chat->activate();
  EXPECT_TRUE(biz::IMService::Instance().IsChatViewActived());
  chat->inactivate();
  EXPECT_FALSE(biz::IMService::Instance().IsChatViewActived());
}

TEST_F(ChatViewModelTest, GuidsAreBracedUpperCaseHex) {
  _GUID zero{};
  EXPECT_EQ("{00000000-0000-0000-0000-000000000000}", GuidToString(zero));
  _GUID some{0x0123abcd, 0x4567, 0x89ef, {0xde, 0xad, 0xbe, 0xef, 0x00, 0x0f, 0xa0, 0x01}};
  EXPECT_EQ("{0123ABCD-4567-89EF-DEAD-BEEF000FA001}", GuidToString(some));
  const std::string first = GuidToString(CreateGuid());
  EXPECT_TRUE(std::regex_match(first, std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")))
      << first;
  EXPECT_NE(first, GuidToString(CreateGuid()));
}

}  // namespace
}  // namespace client_zell
