// The chat pane's view-model over the engine stand-in (Alice signed in behind the facades, Bob and Carol
// beside her): the page event centre over a recording page, a recording pane view for properties and toasts,
// and a recording message box and member picker. The test thread is the UI thread and pumps its queue.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/contact/contact_manager.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_file_downloader.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "biz/im/tests/media_server_test_support.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "testing/png_chunks.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"

namespace client_zell {
namespace {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgContent;

// What reached a recording screen, in order: who, and with what as JSON.
std::vector<std::pair<std::string, std::string>>& Screens() {
  // A function-local static is built on first use and shared by the recorders below, so that one
  // list holds dialogs, popups, toasts and properties in the order they came. It outlives a test,
  // which is why SetUp clears it. No lock guards it: a recorder must push from the thread that
  // reads it.
  static std::vector<std::pair<std::string, std::string>> seen;
  return seen;
}

using vm_test::Json;

// The first `count` screen entries: the engine's own conversation updates may follow them at any time.
std::vector<std::pair<std::string, std::string>> Leading(size_t count) {
  // Capping the count at the list's size keeps the end iterator in range. With 4 entries and a
  // count of 6 the result has 4, and the caller's comparison then fails with a readable
  // difference.
  const auto& seen = Screens();
  return std::vector<std::pair<std::string, std::string>>(seen.begin(), seen.begin() + std::min(count, seen.size()));
}

// Keeps the order of arrival among the entries of one tag. After {"draft", x}, {"type", y},
// {"draft", z}, SeenBy("draft") is {x, z}. The result is a copy, so a test may index it while
// later entries arrive. A tag that nothing records gives an empty list, the same as one that
// stayed silent, so a misspelt tag passes an emptiness check.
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
  // Overriding one create hides the base's other functions of that name; the using-declaration
  // above brings them back into scope. The dialog and popup recorders below do the same.
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int, VariantPtr) override {}
  View* getChild(std::string) override { return nullptr; }
  // Toasts go into the same list as the properties, so a test can see a toast and the property
  // that came with it, as when a long text returns to the box.
  void toast(VariantPtr value) override { Screens().push_back({"toast", Json(value)}); }
};

// A shared dialog: it records each request under its tag and keeps the latest completion for the test to answer.
template <const char* kTag>
class RecordingDialog : public DialogView {
 public:
  using DialogView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  // Returns at once without calling `done`, so the view-model is left as if the user had not
  // answered yet. The test plays the user by calling `answer` with a value or with null. A second
  // request before the first is answered replaces the stored completion, and the first one can no
  // longer be answered; ALaterRequestTakesThePickerAndUnknownGroupsOpenNothing relies on that.
  void doModal(VariantPtr args, AlertCallback done) override {
    Screens().push_back({kTag, Json(args)});
    answer = std::move(done);
  }
  void showDialog(VariantPtr, AlertCallback) override {}
  // Static because the object factory makes the dialogs itself and the test holds no pointer to
  // them. Each tag makes its own class out of the template, so the message box and the contact
  // picker have separate slots.
  static AlertCallback answer;
};
// The out-of-class definition that a static member of a template needs here; one object comes into
// being for each tag used.
template <const char* kTag>
AlertCallback RecordingDialog<kTag>::answer;

// A template argument of type const char* must point at an object with static storage, and a
// string literal is not allowed there. Hence the tags are named arrays. The same text is also the
// key tests pass to SeenBy.
constexpr char kBoxTag[] = "box";
constexpr char kContactsTag[] = "contacts";
// The shared message box and the shared contact picker.
using RecordingBox = RecordingDialog<kBoxTag>;
using RecordingContacts = RecordingDialog<kContactsTag>;

// One recorder for three popups, since the suite set-up registers it under "MemberAtPopup",
// "EmojiPopup" and "ReadStatusPopup". They share the tag "popup.show" and a single answer slot, so
// a test tells them apart by the arguments recorded and has to answer one popup before it opens
// the next whose answer it needs.
class RecordingPicker : public PopupView {
 public:
  using PopupView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  // Recorded because a switch of conversation closes the picker before it sets any property: the
  // switch test expects "picker.hide" as the first entry of both its switches.
  void hide() override { Screens().push_back({"picker.hide", ""}); }
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  // Like the dialogs' doModal: the request is recorded, the completion kept, and control goes
  // straight back to the view-model.
  void showPopup(VariantPtr args, AlertCallback done) override {
    Screens().push_back({"popup.show", Json(args)});
    answer = std::move(done);
  }
  static AlertCallback answer;
};
AlertCallback RecordingPicker::answer;

// The chat page: every page event with its payload (argument 0) as JSON.
class RecordingPage : public JsEventReceiver {
 public:
  // The payload is turned into text at once, so a test can compare it later without keeping the
  // runtime's list. Arguments after the first are not looked at; a test that cares for them would
  // have to record them here.
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    events.push_back({event_name, cef_testing::ToJson(arguments->GetValue(0))});
  }
  // Payloads of one event, oldest first. An event that is not registered for this page looks the
  // same as one that never fired.
  std::vector<std::string> Of(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& event : events)
      if (event.first == name)
        found.push_back(event.second);
    return found;
  }
  // The names alone, for checks on the order between different events, for instance that the reply
  // bar is hidden before the active conversation changes.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& event : events)
      names.push_back(event.first);
    return names;
  }
  // Open to the tests, which clear it between phases so that each phase counts its own events from
  // zero.
  std::vector<std::pair<std::string, std::string>> events;
};

// SetUp registers the recording page for exactly these names and TearDown takes it off again with
// the same list. An event the view-model fires under another name does not reach the page, so a
// test of a new event has to extend this list or register it in its fixture, as ChatDownloadTest
// does.
const char* const kPageEvents[] = {"im.conversation.activeChange",
                                   "app.webApp.visibilityChange",
                                   "im.message.receiveMsgs",
                                   "im.message.sendStatusChange",
                                   "im.message.recall",
                                   "im.message.delete",
                                   "im.message.uploadProgress",
                                   "im.message.localFilePathChange",
                                   "im.message.privateTagAndExtensionChange",
                                   "im.message.readStatusChange",
                                   "im.conversation.footerBarVisibilityChange"};

// Chat() binds a recorder to each of these, with the property's name as the tag in Screens(). A
// property left out here is set without a trace, and SeenBy on it stays empty however often it
// changes.
const char* const kProperties[] = {"draft",         "type",
                                   "multi",         "can_at_all",
                                   "can_talk",      "member_at",
                                   "error",         "show_inner_toast",
                                   "emoji",         "delete_before_at_text",
                                   "clipboard",     "contentAndReplaceAtOpenId",
                                   "draft_pictures"};

// Builds a request for actionImpl. When a key comes twice the later value stands. The caller keeps
// the shared pointer, which matters for tests that read what the view-model wrote back into the
// request, such as "sender_id" and "created_at" of a reply.
VariantPtr Map(std::initializer_list<std::pair<const char*, Variant>> entries) {
  auto value = std::make_shared<Variant>(Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

// An array of texts. Picked uses it for conversation and user ids as well as the tests for file
// paths. An empty list gives an empty array, not a null pointer, so "nothing chosen" and "no
// answer" remain two different inputs.
VariantPtr Paths(std::initializer_list<std::string> paths) {
  auto value = std::make_shared<Variant>(Variant::Array());
  for (const std::string& path : paths)
    value->asArray().push_back(Variant(path));
  return value;
}

// A 2 x 2 BMP, which the image probe reads.
std::string Bitmap(uint8_t shade) {
  // The headers take 14 + 40 = 54 bytes. A row of two 24-bit pixels is 6 bytes, padded to 8, so
  // two rows make 16 and the file is 70 bytes long. The numbers below must agree with each other:
  // a wrong offset or size could make the probe refuse the picture, which would then travel as a
  // file.
  std::string bmp = {'B', 'M'};
  // Writes the low byte first, as BMP wants it: 54 becomes 36 00 00 00. Shifting and masking gives
  // the same bytes on any host, whatever its own byte order.
  auto put32 = [&bmp](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // The two-byte form of the same: 24 becomes 18 00.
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
  // BMP rows are padded to a multiple of four bytes, hence 6 bytes of colour and 2 of zero. Blue,
  // green and red all get `shade`, so the picture is a plain grey, and two shades give two files
  // with different bytes, which lets a test tell from the content which picture arrived.
  for (int row = 0; row < 2; ++row) {
    bmp.append(6, static_cast<char>(shade));
    bmp.append(2, '\0');
  }
  return bmp;
}

// Holds the whole surroundings of a view-model for one test: recording dialogs in the shared
// containers, a log file of its own, translated texts, a directory tree under dir_, and a page
// registered for the page events. A test makes its view-model with Chat(), drives it with
// actionImpl, and reads the results from Screens(), page_, the log and the engine's server side.
// Fixtures further down derive from it and add groups, roles, downloads or viewers.
class ChatViewModelTest : public biz::im_test::MessageFacadeTest {
 protected:
  // The containers are singletons that look creators up by name, so the names here have to be the
  // ones the view-model asks for. A derived fixture that declares its own SetUpTestSuite hides
  // this one and must call it, as ChatMembersTest and ChatViewerTest do; otherwise its tests would
  // not get the recorders from here.
  static void SetUpTestSuite() {
    DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "MsgBoxDialog", [] { return std::make_shared<RecordingBox>(); });
    DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "SelectContactsDialog", [] { return std::make_shared<RecordingContacts>(); });
    PopupViewContainer::Instance().getObjectFactory().registerObjectCreator(
        "MemberAtPopup", [] { return std::make_shared<RecordingPicker>(); });
    for (const char* popup : {"EmojiPopup", "ReadStatusPopup"})
      PopupViewContainer::Instance().getObjectFactory().registerObjectCreator(
          popup, [] { return std::make_shared<RecordingPicker>(); });
  }

  // The base set-up comes first: dir_, cid_ and the signed-in users that the rest builds on come
  // from it. After that the order follows use: paths and texts have to be in place before a test
  // creates a view-model.
  void SetUp() override {
    MessageFacadeTest::SetUp();
    AttachAliceMessages();
    Screens().clear();
    // Completions are static and survive a test. Many tests wait for `answer != nullptr` to learn
    // that a dialog opened; a completion left from an earlier test would end that wait at once.
    RecordingBox::answer = nullptr;
    RecordingContacts::answer = nullptr;
    log_file_ = dir_ + "/client.log";
    logging::LoggingSettings settings;
    // Logging goes to a file so that LogText can search it, and to stderr as well so that a
    // failing run still shows its lines.
    settings.logging_dest = logging::LOG_TO_FILE | logging::LOG_TO_STDERR;
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
    std::filesystem::create_directories(dir_ + "/i18n");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the manager reads it. Texts missing from this table show up as their own key: the tests on
    // dismissed chats and failed downloads expect "vx_group_dismiss" and
    // "pc_common_download_file_failed" word for word. Adding such a key here would change what
    // they see.
    std::ofstream(dir_ + "/i18n/zh_CN.json")
        << "{\"pc_env_app_name\":\"Vonmir\",\"vx_send_file_too_huge\":\"Large file, send without encryption?\","
           "\"pc_common_continue_send\":\"Send\",\"pc_common_cancel_send\":\"Cancel\","
           "\"vx_send_file_success\":\"File sent\",\"vx_send_file_failed\":\"File not sent\","
           "\"pc_im_cannot_send_empty_file\":\"Empty file\",\"pc_conv_forward_message\":\"Forward\","
           "\"vx_send_file_encrypt\":\"Send decrypted?\",\"pc_common_decrypt_send\":\"Decrypt\","
           "\"pc_common_not_send\":\"Keep\",\"pc_conv_add_admin\":\"Admins\",\"pc_conv_add_silenced\":\"Silence\","
           "\"pc_conv_add_silenced_white\":\"Exempt\","
           "\"pc_conv_add_member\":\"Add\",\"pc_im_text_comma\":\", \","
           "\"vx_send_file_too_large_to_encrypt\":\"Too large to encrypt\","
           "\"pc_im_cannot_send_long_text_here\":\"Too long here\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir_ + "/i18n"), "zh_CN"));
    for (const char* sub : {"/userdata", "/tmp", "/store", "/files"})
      std::filesystem::create_directories(dir_ + sub);
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir_ + "/userdata"));
    biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_ + "/tmp"));
    davidi_testing::SetMediaStoreDir(dir_ + "/store");
    // The centre is handed the page's address, so page_ must be unregistered before the fixture
    // goes; TearDown does so.
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().RegistrEvent(name, &page_);
    // A second one-to-one conversation beside the one with Bob. Tests use it as the chat the user
    // leaves for, and forwards to Carol's user id arrive in it.
    carol_cid_ = alice_->OpenSingle(*carol_).cid;
  }

  // View-models and panes go first, then the queues are run dry, and only then is the page
  // unregistered. Work still on its way thus meets a view-model that is gone while the recorders
  // are alive. Turning this round would leave late events without the page they were meant for.
  void TearDown() override {
    models_.clear();
    views_.clear();
    RecordingBox::answer = nullptr;
    RecordingContacts::answer = nullptr;
    Quiet();
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().UnregistrEvent(name, &page_);
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath());
    MessageFacadeTest::TearDown();
    // Logging is process-wide, while log_file_ belongs to this test; without the step back to
    // stderr, later lines would still be aimed at this test's file.
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
  }

  // A view-model bound to a recording pane, its properties recorded as "<name>" entries, and activated.
  std::shared_ptr<ChatViewModel> Chat() {
    // The properties are bound before activate(), so values set during activation are recorded
    // too. The model and its pane are also kept in models_ and views_; resetting the returned
    // pointer therefore does not destroy the view-model. A test that needs it gone clears both
    // lists as well.
    auto model = std::make_shared<ChatViewModel>();
    auto pane = std::make_shared<RecordingPane>();
    pane->bind(model);
    for (const char* name : kProperties) {
      // Captured by value: the recorder runs long after the loop variable has gone.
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
    // Starts from "cid" and type "single" and lets `more` add or overrule: Record(b, {{"type",
    // Variant("group")}}) is a group's record. Keys that are not given stay absent, so each test
    // states the fields it depends on.
    VariantPtr record = Map({{"cid", Variant(cid)}, {"type", Variant("single")}});
    for (const auto& entry : more)
      (*record)[entry.first] = entry.second;
    return record;
  }

  // Needed before a check that something did not happen. Engine work can post to the UI thread and
  // UI tasks can call the engine again, so one pass over both would miss the follow-ups; three
  // rounds cover the chains these tests set off. The ASSERT leaves only this helper, not the
  // calling test, though the failure is still recorded.
  void Quiet() {
    for (int round = 0; round < 3; ++round) {
      Settle();
      ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    }
  }

  // Runs the UI queue until the condition holds and returns false if it does not come about in
  // time. Fit for results that arrive through tasks on this thread, which is blocked otherwise
  // while the test waits.
  static bool Until(const std::function<bool()>& done) { return cef_testing::RunUIUntil(done); }

  // Reads the file anew on each call. Lines are only appended during a test, so a length taken
  // earlier works as an offset for "since then", and a count taken earlier can be subtracted from
  // a later one.
  std::string LogText() {
    std::stringstream text;
    text << std::ifstream(log_file_).rdbuf();
    return text.str();
  }

  // The list grows with each call the engine receives, and an empty text in it means that no
  // conversation is on show. Tests note its size first and compare what follows.
  std::vector<std::string> EngineActiveCids() { return davidi_testing::ActiveCidCalls(alice_->manager); }

  // A draft is written by the engine later than the call that asks for it, hence the settling
  // first. Tests can therefore read the draft right after an action without a wait of their own.
  std::string StoredDraft(const std::string& cid) {
    Settle();
    return AliceConv(cid).draft;
  }

  // Waits until the server holds `count` messages of `cid` and returns the last.
  OVXMessage ServerMessage(const std::string& cid, size_t count) {
    // The result is message number `count`, not the newest: with three on the server and a count
    // of 2 it is the second. Callers pass the number there were before plus one. On a time-out the
    // EXPECT records the failure and an empty message is returned, so that the caller's checks
    // fail without an index out of range.
    EXPECT_TRUE(biz_testing::WaitUntil([&] { return davidi_testing::ServerMessages(cid).size() >= count; }))
        << "server holds " << davidi_testing::ServerMessages(cid).size() << " of " << count;
    std::vector<OVXMessage> all = davidi_testing::ServerMessages(cid);
    return all.size() >= count ? all[count - 1] : OVXMessage();
  }

  // The stream is a temporary, so the file is complete and closed when the path is returned. A
  // name used twice in a test overwrites the earlier content.
  std::string WriteFile(const std::string& name, const std::string& data) {
    const std::string path = dir_ + "/files/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    return path;
  }

  // Growing an empty file leaves a hole where the file system supports it: the size reads as, say,
  // 300000000 bytes while next to nothing is written. That makes tests of the size limit cheap, as
  // long as nothing reads the file through.
  std::string SparseFile(const std::string& name, off_t size) {
    const std::string path = WriteFile(name, "");
    std::filesystem::resize_file(path, size);
    return path;
  }

  // Where the pictures of `cid`'s draft are kept: a folder named by the id's bytes in hexadecimal.
  std::string DraftDir(const std::string& cid) {
    // The id "1001:1002" becomes x313030313a31303032. Two digits for each byte keep different ids
    // in different folders, and the result has no character that a path could stumble over. The
    // loop variable is unsigned because a negative char would be widened to ffffff.. and cut down
    // to "ff".
    std::string name = "x";
    for (unsigned char c : cid) {
      char hex[3];
      snprintf(hex, sizeof(hex), "%02x", c);
      name += hex;
    }
    return dir_ + "/userdata/draft_pictures/" + name;
  }
  // A draft's pictures as the conversation lists them ({"path", "at"}), and as the box is handed them (keys in
  // order).
  static std::string Listed(const std::vector<std::pair<std::string, int>>& pictures, bool handed = false) {
    // The same pictures in two spellings, since the checks compare text: {{"/a", 3}} is
    // [{"path":"/a","at":3}] as listed and [{"at":3,"path":"/a"}] as handed to the box. No
    // pictures gives "[]". Paths are not escaped, so they must be free of quotes and backslashes.
    // A place of -1 is what the tests expect for a picture given as a bare path.
    std::string text;
    for (const auto& picture : pictures) {
      const std::string path = "\"path\":\"" + picture.first + "\"", at = "\"at\":" + std::to_string(picture.second);
      text += (text.empty() ? "{" : ",{") + (handed ? at + "," + path : path + "," + at) + "}";
    }
    return "[" + text + "]";
  }
  static std::string Handed(const std::vector<std::pair<std::string, int>>& pictures) { return Listed(pictures, true); }
  // The draft's pictures the conversation lists now.
  std::string ListedDraft(const std::string& cid) {
    // Two different kinds of nothing come out of here: an empty text when the conversation has no
    // such field at all, and "[]" when a list was there and its pictures went back to the box or
    // were removed.
    Settle();
    const ostrel::yorb::OVXConversation conversation = AliceConv(cid);
    const auto found = conversation.local_extension.find("draft_pictures");
    return found == conversation.local_extension.end() ? std::string() : found->second;
  }
  // The pictures last handed to the box.
  static std::string LastHanded() {
    // Empty until the first hand-over, which is what tests wait on after clearing Screens(). An
    // empty list would read "[]" and count as handed.
    std::vector<std::string> seen = SeenBy("draft_pictures");
    return seen.empty() ? std::string() : seen.back();
  }

  // These hold each view-model and pane alive to the end of the test, even when the test lets go
  // of its own pointer.
  std::vector<ViewModelPtr> models_;
  std::vector<ViewPtr> views_;
  RecordingPage page_;
  std::string log_file_;
  std::string carol_cid_;
};

// ---- Switch, drafts and visibility ----

TEST_F(ChatViewModelTest, SwitchesHandDraftsOverAndTellThePageAndTheEngine) {
  // Follows two conversations through first opening, showing, leaving, reopening and hiding. At
  // each step it checks the page events, the properties, both stored drafts and what the engine
  // was told, because a switch has to move all of them together.
  const std::string a = cid_, b = carol_cid_;
  biz::IMConversation::Instance().UpdateDraft("kept for A", a, nullptr, nullptr);
  biz::IMConversation::Instance().UpdateDraft("kept for B", b, nullptr, nullptr);
  ASSERT_EQ("kept for A", StoredDraft(a));
  std::shared_ptr<ChatViewModel> chat = Chat();
  // Drafts set up above and earlier set-up may already have made engine calls. From here on the
  // test looks only at the calls after this point.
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
  EXPECT_TRUE(
      chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(a, {{"draft", Variant("kept for A")},
                                                                             {"mid", Variant("m-7")},
                                                                             {"created_at", Variant("1700")},
                                                                             {"at_all_permission", Variant(true)}})));
  // Page events are posted to the UI thread; without running its queue page_ would still be empty.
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
            Leading(6));
  // The draft has one home at a time. Once it is in the box the stored copy is cleared, or the
  // list would go on showing a draft for the chat that is open, and leaving with an emptied box
  // could bring the old text back.
  EXPECT_EQ("", StoredDraft(a));
  EXPECT_EQ("kept for B", StoredDraft(b));
  // The facade knows A as active although the pane is hidden, while the engine was told an empty
  // id, as the next check shows. Telling the engine A this early would claim that the user sees
  // messages that are not on screen.
  EXPECT_EQ(a, biz::IMConversation::Instance().GetActiveCid());
  EXPECT_EQ(std::vector<std::string>{""}, engine_since());

  // Shown: the page hears 1, the engine learns A; the same value again changes nothing.
  page_.events.clear();
  // Sent twice on purpose: the page must hear one change and the engine get one call.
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
  EXPECT_TRUE(
      chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(b, {{"draft", Variant("kept for B")},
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
            Leading(6));
  // "last_draft" is the text in the box at the moment of leaving and belongs to the conversation
  // left, here A, although it travels in B's record.
  EXPECT_EQ("typed in A", StoredDraft(a));
  EXPECT_EQ("", StoredDraft(b));
  EXPECT_EQ((std::vector<std::string>{"", a, b}), engine_since());

  // B again: the box keeps its text; no draft moves either way, the engine is not told again.
  page_.events.clear();
  Screens().clear();
  // Neither "stale" nor "typed in B" may be used here: B is open already, and its box holds the
  // truth. Taking "draft" would overwrite what the user is typing, and saving "last_draft" would
  // leave a stored draft beside the text in the box.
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

// Type in B, open A, come back to B before the conversation list heard of B's draft (the engine busy with an
// upload): the box gets the text typed, not the list's stale record, and leaving B again keeps it in the engine.
// With the list's record up to date the outcome is the same.
TEST_F(ChatViewModelTest, AQuickReturnFindsTheDraftTypedNotTheListsStaleRecord) {
  // Two rounds, one with a record that has not caught up and one that has. In both the box must
  // receive "typed in B" exactly once. A view-model that trusted the record would hand over an
  // empty text in the first round and then save that emptiness when B is left.
  const std::string a = cid_, b = carol_cid_;
  for (const char* record_draft : {"", "typed in B"}) {
    SCOPED_TRACE(std::string("the list's record says \"") + record_draft + "\"");
    std::shared_ptr<ChatViewModel> chat = Chat();
    ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(b, {{"draft", Variant("")}})));
    ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                                 Record(a, {{"last_draft", Variant("typed in B")}})));
    Screens().clear();
    ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                                 Record(b, {{"draft", Variant(record_draft)}, {"last_draft", Variant("")}})));
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(std::vector<std::string>{"\"typed in B\""}, SeenBy("draft"));
    ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                                 Record(a, {{"last_draft", Variant("typed in B")}})));
    EXPECT_EQ("typed in B", StoredDraft(b));
    // Both drafts are cleared so that the second round starts from the same state; otherwise it
    // could pass thanks to the text left by the first.
    biz::IMConversation::Instance().UpdateDraft("", b, nullptr, nullptr);
    biz::IMConversation::Instance().UpdateDraft("", a, nullptr, nullptr);
    Settle();
  }
}

// Signing out keeps the box's text as the open conversation's draft, where the next sign-in finds it; with no
// conversation open there is nothing to keep.
TEST_F(ChatViewModelTest, TheBoxTextIsKeptAsTheOpenConversationsDraft) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const VariantPtr typed = Map({{"draft", Variant("typed before signing out")}});
  // Returns false because no conversation is open yet; the same request succeeds once a switch has
  // been made.
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionKeepDraft, typed));
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionKeepDraft, typed));
  Settle();
  EXPECT_EQ("typed before signing out", StoredDraft(cid_));
  EXPECT_EQ("", StoredDraft(carol_cid_));
}

// A PNG of one grey pixel of the value `grey`.
std::string OnePixelPng(int grey) {
  // One PNG scanline: a filter byte of zero, then the grey value. The explicit length of 1 is
  // needed, since a string built from "\0" alone would be empty.
  std::string raw("\0", 1);
  raw.push_back(static_cast<char>(grey));
  // compressBound gives room for the worst case, and compress writes the real length back into
  // `size`. Cutting the buffer to it matters: spare zero bytes would otherwise end up inside the
  // IDAT chunk.
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  // The smallest set of chunks a decoder accepts for grey: signature, IHDR for 1 x 1 at 8 bits,
  // IDAT with the zlib stream, IEND.
  return std::string(png_chunks::kSignature, png_chunks::kSignatureSize) +
         png_chunks::Chunk("IHDR", png_chunks::Header(1, 1, 8, png_chunks::Colour::kGrey)) +
         png_chunks::Chunk("IDAT", packed) + png_chunks::Chunk("IEND", std::string());
}

// A picture pasted into the box stays with the draft of its conversation, on leaving it for another chat and on
// signing out: it leaves the pasted pictures' folder, which the next start sweeps, for a folder of the user's, and
// goes back into the box when the conversation is opened again. Taken out of the box, it goes.
TEST_F(ChatViewModelTest, APastedPictureStaysWithTheDraft) {
  const std::string pasted_dir = dir_ + "/tmp/" + biz::kPastedPicturesDirName;
  std::filesystem::create_directories(pasted_dir);
  // Pictures of one pixel, each its own colour.
  int pixel = 0;
  // Each call raises `pixel`, so the first picture has grey 1 and the second grey 2. The check on
  // the moved file compares with OnePixelPng(1) and so notices if the two were mixed up.
  auto pasted = [&](const std::string& name) {
    const std::string path = pasted_dir + "/" + name;
    std::ofstream(path, std::ios::binary) << OnePixelPng(++pixel);
    return path;
  };
  // Reads the list straight from the conversation's local extension, where it must survive the
  // view-model that wrote it.
  auto listed = [&](const std::string& cid) {
    Settle();
    const ostrel::yorb::OVXConversation conversation = AliceConv(cid);
    const auto found = conversation.local_extension.find("draft_pictures");
    return found == conversation.local_extension.end() ? std::string() : found->second;
  };
  auto restored = [&] {
    std::vector<std::string> seen = SeenBy("draft_pictures");
    return seen.empty() ? std::string() : seen.back();
  };
  std::shared_ptr<ChatViewModel> chat = Chat();
  const std::string first = pasted("first.jpg"), second = pasted("second.jpg");
  const std::string kept_dir = DraftDir(cid_);
  const std::string kept_first = kept_dir + "/first.jpg", kept_second = kept_dir + "/second.jpg";
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));

  // Leaving for Carol's chat with two pictures and a text in the box.
  Variant two{Variant::Array{Variant(first), Variant(second)}};
  chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                   Record(carol_cid_, {{"last_draft", Variant("看这两张")}, {"last_draft_pictures", two}}));
  EXPECT_EQ("看这两张", StoredDraft(cid_));
  EXPECT_EQ(Listed({{kept_first, -1}, {kept_second, -1}}), listed(cid_));
  // Gone from the pasted folder, so the picture was moved there rather than copied; the comparison
  // below shows that its bytes came along.
  EXPECT_FALSE(std::filesystem::exists(first));
  std::stringstream moved;
  moved << std::ifstream(kept_first, std::ios::binary).rdbuf();
  EXPECT_EQ(OnePixelPng(1), moved.str());
  struct stat info;
  // A mode of 0700 keeps the draft's pictures to the user's own account. The mask drops the file
  // type bits that stat returns in the same field.
  ASSERT_EQ(0, stat(kept_dir.c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);

  // Back: both go into the box, and the list is the box's again.
  Screens().clear();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_, {{"draft", Variant("看这两张")}}));
  // The restore reaches the box later than the switch returns, hence the wait. After it the list
  // reads "[]": the box has taken the pictures over, and whatever is still in it on leaving is
  // written down anew.
  ASSERT_TRUE(Until([&] { return !restored().empty(); }));
  EXPECT_EQ(Handed({{kept_first, -1}, {kept_second, -1}}), restored());
  EXPECT_EQ("[]", listed(cid_));

  // Signing out with one of them taken out of the box: it goes, the other is kept, and is there after the sign-in.
  EXPECT_TRUE(
      chat->actionImpl(chat_view_mode::kActionKeepDraft,
                       Map({{"draft", Variant("")}, {"pictures", Variant(Variant::Array{Variant(kept_second)})}})));
  EXPECT_EQ(Listed({{kept_second, -1}}), listed(cid_));
  EXPECT_FALSE(std::filesystem::exists(kept_first));
  EXPECT_TRUE(std::filesystem::exists(kept_second));
  chat.reset();
  std::shared_ptr<ChatViewModel> again = Chat();
  Screens().clear();
  again->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  ASSERT_TRUE(Until([&] { return !restored().empty(); }));
  EXPECT_EQ(Handed({{kept_second, -1}}), restored());

  // Sent from the box, it is gone as every picture the client made to send.
  again->actionImpl(chat_view_mode::kActionSendFiles, Paths({kept_second}));
  // Sending hands the file on and the draft's copy is removed afterwards, at some later turn; the
  // test waits for the file to vanish instead of checking at once.
  EXPECT_TRUE(Until([&] { return !std::filesystem::exists(kept_second); }));
  // A list naming files elsewhere was not written here: nothing of it goes into the box.
  biz::IMConversation::Instance().UpdateConversationLocalExtensionField(
      carol_cid_, "draft_pictures", "[\"" + dir_ + "/files/other.jpg\"]", nullptr, nullptr);
  WriteFile("other.jpg", "JPEG");
  Screens().clear();
  again->actionImpl(chat_view_mode::kActionSwitchConversation, Record(carol_cid_));
  // Waiting for a hand-over would not do here, since none is expected. The queues are run dry
  // first, and then the absence means something.
  Quiet();
  EXPECT_EQ("", restored());
}

// Passing through a conversation before its draft's picture has reached the box (arrow keys down the list, a
// sign-out right after opening it) drops nothing: the picture is there, and listed, when the chat opens again.
TEST_F(ChatViewModelTest, AQuickPassThroughAConversationKeepsItsDraftsPicture) {
  const std::string pasted_dir = dir_ + "/tmp/" + biz::kPastedPicturesDirName;
  std::filesystem::create_directories(pasted_dir);
  // Each pass is one way of leaving before the picture is back in the box. It returns the
  // view-model to go on with, because the sign-out case replaces it.
  struct Pass {
    const char* label;
    // Opens the conversation, leaves it before the restore lands; the view-model that opens it again.
    std::function<std::shared_ptr<ChatViewModel>(std::shared_ptr<ChatViewModel>)> pass;
  };
  const std::string cid = cid_, carol = carol_cid_;
  auto empty_box = [] { return Variant(Variant::Array()); };
  // No queue runs between the two switches, so the picture cannot have reached the box when it is
  // left. The box then reports an empty list, which looks just like a user who took the picture
  // out. The view-model has to tell the two apart, or the file would be deleted.
  auto open_and_leave = [&](ChatViewModel& chat) {
    chat.actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid, {{"draft", Variant("看")}}));
    chat.actionImpl(chat_view_mode::kActionSwitchConversation,
                    Record(carol, {{"last_draft", Variant("看")}, {"last_draft_pictures", empty_box()}}));
  };
  const Pass passes[] = {
      {"on to another chat",
       [&](std::shared_ptr<ChatViewModel> chat) {
         open_and_leave(*chat);
         return chat;
       }},
      {"there, away, back and away again",
       [&](std::shared_ptr<ChatViewModel> chat) {
         open_and_leave(*chat);
         open_and_leave(*chat);
         return chat;
       }},
      {"signing out and in",
       [&](std::shared_ptr<ChatViewModel> chat) {
         // The same trap through kActionKeepDraft: the empty "pictures" comes from a box that had
         // not been filled yet. The view-model made next then opens Carol's chat first, so the
         // final return to the conversation is a real switch.
         chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid, {{"draft", Variant("看")}}));
         chat->actionImpl(chat_view_mode::kActionKeepDraft, Map({{"draft", Variant("看")}, {"pictures", empty_box()}}));
         chat.reset();
         std::shared_ptr<ChatViewModel> signed_in = Chat();
         signed_in->actionImpl(chat_view_mode::kActionSwitchConversation, Record(carol));
         return signed_in;
       }},
  };
  int pixel = 0;
  for (const Pass& pass : passes) {
    // The same file name in each pass. It can be expected unchanged in the draft folder because
    // the end of the pass before removed its picture; a leftover would give the new one a
    // different name.
    const std::string pasted = pasted_dir + "/quick.png";
    std::ofstream(pasted, std::ios::binary) << OnePixelPng(++pixel);
    const std::string kept = DraftDir(cid) + "/quick.png";
    std::shared_ptr<ChatViewModel> chat = Chat();
    chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid));
    Quiet();
    chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                     Record(carol, {{"last_draft", Variant("看")},
                                    {"last_draft_pictures", Variant(Variant::Array{Variant(pasted)})}}));
    Quiet();
    ASSERT_EQ(Listed({{kept, -1}}), ListedDraft(cid)) << pass.label;

    chat = pass.pass(chat);
    // Lets the delayed restore arrive, now that its conversation is no longer open, before the
    // file and the list are checked.
    Quiet();
    EXPECT_TRUE(std::filesystem::exists(kept)) << pass.label;
    EXPECT_EQ(Listed({{kept, -1}}), ListedDraft(cid)) << pass.label;

    Screens().clear();
    chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid, {{"draft", Variant("看")}}));
    ASSERT_TRUE(Until([&] { return !LastHanded().empty(); })) << pass.label;
    Quiet();
    // The whole list is compared, not just the last entry: exactly one hand-over may take place,
    // so a late restore from the pass must not add the picture a second time.
    EXPECT_EQ(std::vector<std::string>{Handed({{kept, -1}})}, SeenBy("draft_pictures")) << pass.label;
    // Taken out of the box, as the user may: then it goes.
    chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                     Record(carol, {{"last_draft", Variant("")}, {"last_draft_pictures", empty_box()}}));
    // This time the picture had reached the box before the box was reported empty, so the same
    // input now means that the user removed it: the file goes and the list reads "[]".
    Quiet();
    EXPECT_FALSE(std::filesystem::exists(kept)) << pass.label;
    EXPECT_EQ("[]", ListedDraft(cid)) << pass.label;
    // Drops the view-models of this pass, so that the next one is not answered by two of them.
    models_.clear();
    views_.clear();
  }
}

// A picture the user dropped or pasted from their own files is copied into the draft's folder: the draft keeps it
// whatever becomes of the original, with its place in the text, and a restore reads nothing outside the folder.
TEST_F(ChatViewModelTest, APictureFromTheUsersOwnFilesStaysWithTheDraft) {
  // Two pictures share the name own.png in different folders, which forces the draft folder to
  // find a second name. Their grey values 7 and 9 tell them apart.
  const std::string own = WriteFile("own.png", OnePixelPng(7));
  std::filesystem::create_directories(dir_ + "/files/other");
  const std::string namesake = dir_ + "/files/other/own.png";
  std::ofstream(namesake, std::ios::binary) << OnePixelPng(9);
  std::filesystem::create_directories(dir_ + "/files/folder.png");
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  // The box may describe a picture as a bare path or as a map with its place in the text. The
  // folder and the missing file are there to be skipped: neither may show up in the list, nor keep
  // the two good pictures from being kept.
  Variant box{Variant::Array{Variant(Variant::Map{{"path", Variant(own)}, {"at", Variant(3L)}}),
                             Variant(Variant::Map{{"path", Variant(namesake)}, {"at", Variant(6L)}}),
                             Variant(dir_ + "/files/folder.png"), Variant(dir_ + "/files/missing.png")}};
  chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                   Record(carol_cid_, {{"last_draft", Variant("看这个")}, {"last_draft_pictures", box}}));
  // The first copy keeps its name, the second becomes 1-own.png. The places 3 and 6 stay with
  // their pictures, so the mapping from name to place survives the renaming.
  const std::string copy = DraftDir(cid_) + "/own.png", other_copy = DraftDir(cid_) + "/1-own.png";
  EXPECT_EQ(Listed({{copy, 3}, {other_copy, 6}}), ListedDraft(cid_));
  std::stringstream copied;
  copied << std::ifstream(copy, std::ios::binary).rdbuf();
  EXPECT_EQ(OnePixelPng(7), copied.str());
  // The user's files stay where they are.
  EXPECT_TRUE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(namesake));

  // With the original deleted, a restore that still pointed at the user's own file would fail.
  // Both pictures come back from the draft folder.
  std::filesystem::remove(own);
  Screens().clear();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_, {{"draft", Variant("看这个")}}));
  ASSERT_TRUE(Until([&] { return !LastHanded().empty(); }));
  EXPECT_EQ(Handed({{copy, 3}, {other_copy, 6}}), LastHanded());
}

// The draft keeps a copy of what the user put in: a picture given as a symbolic link (a relative one too) is kept
// as the picture it names, and the original edited in place afterwards leaves the draft's picture as it was.
TEST_F(ChatViewModelTest, ADraftKeepsACopyOfWhatThePictureWas) {
  const std::string edited = WriteFile("edited.png", OnePixelPng(4));
  const std::string named = WriteFile("named.png", OnePixelPng(5));
  const std::string link = dir_ + "/files/link.png";
  // The target is relative, so it is resolved from the link's own folder. Copying the link as it
  // is into the draft folder would leave it pointing at nothing.
  std::filesystem::create_symlink("named.png", link);
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  Variant box{Variant::Array{Variant(edited), Variant(link)}};
  chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                   Record(carol_cid_, {{"last_draft", Variant("看")}, {"last_draft_pictures", box}}));
  const std::string edited_copy = DraftDir(cid_) + "/edited.png", link_copy = DraftDir(cid_) + "/link.png";
  EXPECT_EQ(Listed({{edited_copy, -1}, {link_copy, -1}}), ListedDraft(cid_));
  // Edited in place, the same file.
  {
    // Opened for reading and writing without truncation, so the bytes change in the same file on
    // disk. Had the draft kept a hard link to the picture, the edit would appear there as well;
    // only a real copy passes.
    std::fstream same(edited, std::ios::binary | std::ios::in | std::ios::out);
    same.seekp(0);
    same << "EDITED";
  }
  const struct {
    std::string kept;
    std::string was;
  } kCases[] = {{edited_copy, OnePixelPng(4)}, {link_copy, OnePixelPng(5)}};
  for (const auto& c : kCases) {
    // The kept file has to be a regular file with the picture's bytes from before the edit. The
    // user's own link stays a link, as the last check says.
    EXPECT_FALSE(std::filesystem::is_symlink(c.kept)) << c.kept;
    std::stringstream kept;
    kept << std::ifstream(c.kept, std::ios::binary).rdbuf();
    EXPECT_EQ(c.was, kept.str()) << c.kept;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Draft folders of earlier versions, named by the id with every other character as "_", are still found through
// the conversation's list; the pictures move into the conversation's own folder when the draft is kept again.
TEST_F(ChatViewModelTest, AnEarlierVersionsDraftFolderIsStillFound) {
  // "1001:1002" turns into 1001_1002 here, whereas DraftDir gives the hexadecimal name. The
  // ASSERT_NE below guards the premise: if both names were equal the test would prove nothing.
  std::string legacy_name = cid_;
  std::replace(legacy_name.begin(), legacy_name.end(), ':', '_');
  const std::string legacy_dir = dir_ + "/userdata/draft_pictures/" + legacy_name;
  std::filesystem::create_directories(legacy_dir);
  const std::string legacy = legacy_dir + "/old.png";
  std::ofstream(legacy, std::ios::binary) << OnePixelPng(3);
  ASSERT_NE(legacy_dir, DraftDir(cid_));
  // The list is written as bare paths, without places, and the pictures are handed over with -1.
  // Reading has to accept this form beside the maps that are written now.
  biz::IMConversation::Instance().UpdateConversationLocalExtensionField(cid_, "draft_pictures", "[\"" + legacy + "\"]",
                                                                        nullptr, nullptr);
  Settle();
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  ASSERT_TRUE(Until([&] { return !LastHanded().empty(); }));
  EXPECT_EQ(Handed({{legacy, -1}}), LastHanded());
  chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                   Record(carol_cid_, {{"last_draft_pictures", Variant(Variant::Array{Variant(legacy)})}}));
  // Leaving the chat writes the list anew: the picture moves to the folder named by DraftDir and
  // the old file disappears, so a draft does not stay spread over two folders.
  EXPECT_EQ(Listed({{DraftDir(cid_) + "/old.png", -1}}), ListedDraft(cid_));
  EXPECT_FALSE(std::filesystem::exists(legacy));
}

// Visibility without an open conversation goes to the page but not to the engine, which would have
// no id to be told. The absence of the "setVisible " line shows that the engine side was not even
// tried.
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

// Requests that cannot be served return false and leave no trace on the page, in the properties or
// on the server. Sending is included because its codes do have handlers, yet without an open
// conversation there is no target. The two log texts are matched to the letter, so changing their
// wording breaks this test.
TEST_F(ChatViewModelTest, CodesWithoutHandlerDoNothing) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  for (int code : {999, 1000, 1003, 1006, 1010, 1023, 1029, 1030, 1031, 1032, 1033, 1034, 1035}) {
    EXPECT_FALSE(chat->actionImpl(code, Record(cid_))) << code;
  }
  // Without a conversation on show, sending has nothing to send into.
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant("hi")}})));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({})));
  // Returns true with a null argument, in contrast to the codes above, and still must not cause
  // any event or property.
  EXPECT_TRUE(chat->actionImpl(base_view_mode::kActionRegisterWebEvent, nullptr));
  Quiet();
  EXPECT_TRUE(page_.events.empty());
  EXPECT_TRUE(Screens().empty());
  EXPECT_TRUE(davidi_testing::ServerMessages(cid_).empty());
  EXPECT_NE(std::string::npos, LogText().find("UnImplementd function."));
  EXPECT_NE(std::string::npos, LogText().find("invalid conv_vt_=pointer nullptr."));
}

// The view-model is made directly, without Chat(): no pane or recorder is needed to see that
// activate and inactivate switch one flag in the IM service. A missing inactivate would leave the
// service believing that the chat is on screen.
TEST_F(ChatViewModelTest, ActivationTellsTheIMService) {
  auto chat = std::make_shared<ChatViewModel>();
  chat->activate();
  EXPECT_TRUE(biz::IMService::Instance().IsChatViewActived());
  chat->inactivate();
  EXPECT_FALSE(biz::IMService::Instance().IsChatViewActived());
}

// Fixes the text form, which also names the files of long texts. The second value has bytes such
// as 0x00 and 0x0f, where a format without leading zeros would shorten the text, and the first two
// bytes of the last field stand in a group of their own: DEAD, then BEEF000FA001.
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

// ---- Page events ----

OVXMessage Crafted() {
  // A message built by hand, so that each payload in the table below can be written out in full.
  // The values differ from one another on purpose: unread 2 of 5, and distinct ids for message,
  // local copy and conversation, so that swapped fields show.
  OVXMessage msg;
  msg.cid = "1001:1002";
  msg.mid = "m-1";
  msg.localid = "l-1";
  msg.sender = ostrel::yorb::OVXUserId{"1002", "im.test"};
  msg.created_at = 1700000000123;
  msg.unread_count = 2;
  msg.receiver_count = 5;
  msg.extension = {{"k", "v"}};
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  msg.content.text_content.text = "hi";
  return msg;
}

// Calls the static notification methods directly and compares complete payloads. The messages vary
// one thing each: status, user extension or content. No view-model is created, so the payload
// depends on the message alone. Comparing whole texts means that an added or dropped key fails the
// test, which is intended: page scripts read these names.
TEST_F(ChatViewModelTest, MessageEventsReachThePageAsTheirPayloads) {
  const OVXMessage plain = Crafted();
  OVXMessage sent = plain;
  sent.status = ostrel::yorb::SEND_STATUS_SENT_SUCCESS;
  OVXMessage sending = plain;
  sending.status = ostrel::yorb::SEND_STATUS_SENDING;
  sending.user_extension = {{"zellId", "z-9"}};
  OVXMessage failed = plain;
  failed.status = ostrel::yorb::SEND_STATUS_SEND_FAIL;
  OVXMessage fetched = plain;
  fetched.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  fetched.content.image_content.media_id = "@fetched";
  // A fetched picture is a file that is there; one whose file went is not announced (below).
  const std::filesystem::path fetched_file =
      std::filesystem::path(testing::TempDir()) / ("chat-fetched-" + std::to_string(getpid()) + ".png");
  std::ofstream(fetched_file) << "png";
  fetched.content.image_content.local_path = fetched_file.string();
  OVXMessage gone = fetched;
  gone.content.image_content.local_path = (fetched_file.parent_path() / "chat-fetched-gone.png").string();
  // The content part comes from the same helper on both sides, so these cases check the envelope
  // around it and not the form of the content itself.
  const std::string content = cef_testing::ToJson(biz::getMsgContentDict(plain));
  // The send-status payload of the crafted message, keys in the runtime's order.
  auto status_payload = [&content](const std::string& extension, const std::string& user_extension,
                                   const std::string& tag, int status) {
    return "{\"cId\":\"1001:1002\",\"content\":" + content + ",\"decryptStatus\":0,\"extension\":" + extension +
           ",\"messageId\":\"m-1\",\"privateExtension\":" + user_extension + ",\"privateTag\":\"" + tag +
           "\",\"receiverMessageStatus\":{\"readStatus\":1},\"sendStatus\":" + std::to_string(status) +
           ",\"senderMessageStatus\":{\"totalCount\":5,\"unReadCount\":2},\"uploadStatus\":0,\"uuid\":\"l-1\","
           "\"viewStatus\":0}";
  };
  struct Case {
    const char* label;
    std::function<void()> fire;
    std::string event;
    std::string payload;
  };
  const Case cases[] = {
      {"added: a list of one message model", [&] { ChatViewModel::OnAddMessage(plain); }, "im.message.receiveMsgs",
       "[" + cef_testing::ToJson(biz::getMessageModelDict(plain)) + "]"},
      {"sent: the creation time beside the extension", [&] { ChatViewModel::OnSendStatusChange(sent); },
       "im.message.sendStatusChange",
       status_payload("{\"k\":\"v\",\"sendSuccessCreatedAt\":\"1700000000123\"}", "{}", "-1", 1)},
      {"sending, an urgent notice: tag 2, the extension as it is", [&] { ChatViewModel::OnSendStatusChange(sending); },
       "im.message.sendStatusChange", status_payload("{\"k\":\"v\"}", "{\"zellId\":\"z-9\"}", "2", 0)},
      {"failed: three keys", [&] { ChatViewModel::OnSendStatusChange(failed); }, "im.message.sendStatusChange",
       "{\"cId\":\"1001:1002\",\"sendStatus\":-1,\"uuid\":\"l-1\"}"},
      {"recalled", [&] { ChatViewModel::OnRecallMessage(plain); }, "im.message.recall",
       "{\"cId\":\"1001:1002\",\"extension\":{\"k\":\"v\"},\"messageId\":\"m-1\",\"recallStatus\":1,"
       "\"shieldStatus\":0}"},
      {"deleted: only the ids", [&] { ChatViewModel::OnDeleteMessage("1001:1002", "l-1", "m-1"); }, "im.message.delete",
       "{\"cId\":\"1001:1002\",\"deleted\":true,\"messageId\":\"m-1\",\"uuid\":\"l-1\"}"},
      {"half uploaded", [&] { ChatViewModel::OnUploadProgress(plain, 200, 100); }, "im.message.uploadProgress",
       "{\"cId\":\"1001:1002\",\"speed\":-1,\"uploadProgress\":\"0.5\",\"uuid\":\"l-1\"}"},
      {"local file path", [&] { ChatViewModel::NotifyOpenFileStatusChange(plain); }, "im.message.localFilePathChange",
       "{\"cId\":\"1001:1002\",\"content\":" + content + ",\"messageId\":\"m-1\",\"uuid\":\"l-1\"}"},
      {"refreshed, a picture whose media came after it", [&] { ChatViewModel::OnRefreshMessage(fetched); },
       "im.message.localFilePathChange",
       "{\"cId\":\"1001:1002\",\"content\":" + cef_testing::ToJson(biz::getMsgContentDict(fetched)) +
           ",\"messageId\":\"m-1\",\"uuid\":\"l-1\"}"},
      {"user extension without an urgent notice: tag 1", [&] { ChatViewModel::OnUserExtentionChange(plain); },
       "im.message.privateTagAndExtensionChange",
       "{\"cId\":\"1001:1002\",\"messageId\":\"m-1\",\"privateExtension\":{},\"privateTag\":\"1\"}"},
      {"user extension with one: tag 2", [&] { ChatViewModel::OnUserExtentionChange(sending); },
       "im.message.privateTagAndExtensionChange",
       "{\"cId\":\"1001:1002\",\"messageId\":\"m-1\",\"privateExtension\":{\"zellId\":\"z-9\"},"
       "\"privateTag\":\"2\"}"},
      {"unread count", [&] { ChatViewModel::OnMessageUnreadCountChanged(plain); }, "im.message.readStatusChange",
       "{\"cId\":\"1001:1002\",\"messageId\":\"m-1\",\"senderMessageStatus\":{\"totalCount\":5,"
       "\"unReadCount\":2},\"uuid\":\"l-1\"}"},
  };
  // Exactly one event is asked for in each case, so a notification that fired a second event by
  // the way would be caught too.
  for (const Case& c : cases) {
    page_.events.clear();
    c.fire();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    ASSERT_EQ(1u, page_.events.size()) << c.label;
    EXPECT_EQ(c.event, page_.events[0].first) << c.label;
    EXPECT_EQ(c.payload, page_.events[0].second) << c.label;
  }
  // "sendSuccessCreatedAt" appears in the payload but not in the message passed in: the extension
  // has to be copied before the time is added.
  EXPECT_EQ((std::map<std::string, std::string>{{"k", "v"}}), sent.extension);
  // A refresh naming a file that is not there (清除缓存 took it) announces nothing: the media is fetched again.
  page_.events.clear();
  ChatViewModel::OnRefreshMessage(gone);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(page_.events.empty());
  std::filesystem::remove(fetched_file);
}

// The log handler is a plain function pointer and can carry no state, so what it collects has to
// sit in a static.
std::vector<std::string>& PageEventSources() {
  static std::vector<std::string> sources;
  return sources;
}

// `text` is the whole line with its prefix, and message_start tells where the message begins.
// rfind with position 0 tests for a prefix without searching further. Returning false lets logging
// write the line as usual; true would swallow it.
bool KeepPageEventSource(int, const char* file, int, size_t message_start, const std::string& text) {
  const std::string message = text.substr(message_start);
  if (message.rfind("web event, ", 0) == 0 || message.rfind("send_status ", 0) == 0)
    PageEventSources().push_back(file);
  return false;
}

// The page events' log lines carry the chat view-model's source path.
TEST_F(ChatViewModelTest, PageEventLinesNameTheChatViewModelsSource) {
  // The handler is installed just around the calls, since it is process-wide. It is removed before
  // the UI queue runs, so the lines counted are those written during the calls themselves. Five
  // calls leave six matching lines, so the count changes if a notification gains or loses a log
  // line.
  const OVXMessage plain = Crafted();
  PageEventSources().clear();
  logging::SetLogMessageHandler(&KeepPageEventSource);
  ChatViewModel::OnSendStatusChange(plain);
  ChatViewModel::OnRecallMessage(plain);
  ChatViewModel::OnDeleteMessage("1001:1002", "l-1", "m-1");
  ChatViewModel::OnUploadProgress(plain, 2, 1);
  ChatViewModel::NotifyOpenFileStatusChange(plain);
  logging::SetLogMessageHandler(nullptr);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(std::vector<std::string>(6, "vonmir_mvvm/ui_vm/chat_view_mode.cc"), PageEventSources());
}

// Page scripts compare and print this text as their own numbers, so it has to follow their rules:
// the shortest digits that read back to the same value, plain notation down to 0.000001 and an
// exponent below that, as in 5e-7 without a padded 5e-07. A total of 0 gives "0" instead of a
// division, and more done than the total goes above 1 without being cut.
TEST_F(ChatViewModelTest, UploadProgressIsWrittenAsAPageScriptWritesANumber) {
  // Expected texts from String(download / total) in a page script.
  struct Case {
    int total;
    int done;
    const char* text;
  };
  const Case cases[] = {{2, 1, "0.5"},
                        {3, 1, "0.3333333333333333"},
                        {100000000, 1, "1e-8"},
                        {1000000, 1, "0.000001"},
                        {2000000, 1, "5e-7"},
                        {3, 2, "0.6666666666666666"},
                        {4, 4, "1"},
                        {7, 0, "0"},
                        {0, 0, "0"},
                        {0, 5, "0"},
                        {100000000, 123456789, "1.23456789"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.text, UploadProgressText(c.total, c.done)) << c.total << " " << c.done;
}

// Shows the whole way from the engine to the page, where the test above calls the methods itself.
// The second half needs the view-model really destroyed, and three places hold it: models_, the
// pane in views_, and the local pointer. A second message from Bob must then pass without a page
// event.
TEST_F(ChatViewModelTest, RegisteredMessageEventsReachThePageFromTheEngine) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const std::string mid = davidi_testing::InjectText(ostrel::yorb::OVXUserId{"1002", "im.test"}, cid_, "ping");
  ASSERT_FALSE(mid.empty());
  ASSERT_TRUE(Until([&] { return !page_.Of("im.message.receiveMsgs").empty(); }));
  EXPECT_NE(std::string::npos, page_.Of("im.message.receiveMsgs")[0].find(mid));
  // Gone with the view-model: nothing more reaches the page.
  models_.clear();
  views_.clear();
  chat.reset();
  page_.events.clear();
  ASSERT_FALSE(davidi_testing::InjectText(ostrel::yorb::OVXUserId{"1002", "im.test"}, cid_, "pong").empty());
  Quiet();
  EXPECT_TRUE(page_.Of("im.message.receiveMsgs").empty());
}

// ---- Sending text ----

// `text` as a regular expression that matches only itself.
std::string Literal(const std::string& text) {
  // Puts a backslash before each character that has a meaning in a regular expression; "$&" stands
  // for the matched character. "a.b" becomes a\.b. Needed for paths and JSON braces that are
  // pasted into the patterns of the download tests.
  return std::regex_replace(text, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&");
}

std::string Repeat(const std::string& unit, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += unit;
  return text;
}

// Looks at the folder itself, not below it, so draft pictures in subfolders of /userdata do not
// matter.
std::vector<std::string> TextFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".txt")
      found.push_back(entry.path().string());
  return found;
}

// A file that is missing reads as an empty text. A test expecting content therefore fails on the
// comparison instead of on the opening.
std::string ReadAll(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Runs one table through the rules that choose the form of a text message: length, link shape,
// mention, external chat and parent conversation. The cases share one view-model and one
// conversation, so on_server counts on from case to case and each case must add exactly one
// message.
TEST_F(ChatViewModelTest, TextsGoAsTextCardOrFileByLengthAndShape) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  // Characters outside the Basic Multilingual Plane count once each (4 bytes in UTF-8).
  const std::string smiles_5000 = Repeat("\xF0\x9F\x98\x80", 5000);
  const std::string smiles_5001 = smiles_5000 + "\xF0\x9F\x98\x80";
  // 12 characters of host and slash plus 1000 make 1012 bytes, over the limit for a card but far
  // below the one for a file, so the text stays a text.
  const std::string long_link = "example.com/" + Repeat("a", 1000);
  struct Case {
    const char* label;
    std::string parent_cid;
    std::string text;
    bool mention;
    // "text", "card" or "file", and the text or address expected.
    std::string kind;
    std::string expected;
  };
  const Case cases[] = {
      {"5000 wide characters stay text", "", smiles_5000, false, "text", smiles_5000},
      {"5001 go as a file", "", smiles_5001, false, "file", smiles_5001},
      {"a bare domain becomes an https card", "", "example.com", false, "card", "https://example.com"},
      {"an http address loses its line break", "", "http://example.com/a?b=1\n", false, "card",
       "http://example.com/a?b=1"},
      // The link test allows one line break at the end: CR LF is two, so the text goes as it is.
      {"CR LF after an address is no card", "", "http://example.com/a?b=1\r\n", false, "text",
       "http://example.com/a?b=1\r\n"},
      {"a link in an external chat stays text", ChatViewModel::kExternalParentCid, "example.com", false, "text",
       "example.com"},
      {"over 1000 bytes is no card", "", long_link, false, "text", long_link},
      {"a mention goes structured", "", "@1002 hello", true, "text", ""},
      {"a parent conversation travels as an option", "5005", "to the family", false, "text", "to the family"},
  };
  size_t on_server = 0;
  const char kUpload[] = "OVXMediaService::UploadFile";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Switching again for each case puts the case's parent conversation into force; an empty text
    // stands for none.
    chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_, {{"parent_cid", Variant(c.parent_cid)}}));
    VariantPtr args = Map({{"text", Variant(c.text)}});
    if (c.mention)
      (*args)["at"] = Variant(Variant::Map{{"1002", Variant("nick-1002")}});
    // The file of a long text, seen while its upload is held.
    if (c.kind == "file")
      davidi_testing::HoldNextCall(kUpload);
    Screens().clear();
    EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendText, args));
    if (c.kind == "file") {
      // The wait ends when the upload has been called, which means that the file is written. Just
      // one .txt file may be there, as a single case of the table goes as a file.
      ASSERT_TRUE(Until([&] { return davidi_testing::HeldCallCount(kUpload) == 1; }));
      const std::vector<std::string> files = TextFiles(dir_ + "/userdata");
      ASSERT_EQ(1u, files.size());
      // Named by a GUID in braces, which the receiver sees as the file's name.
      EXPECT_TRUE(std::regex_match(std::filesystem::path(files[0]).filename().string(),
                                   std::regex("\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}\\.txt")))
          << files[0];
      EXPECT_EQ(c.expected, ReadAll(files[0]));
      // Mode 0600: the long text sits on disk in the clear and is readable for the user's account
      // alone.
      struct stat info;
      ASSERT_EQ(0, stat(files[0].c_str(), &info));
      EXPECT_EQ(0600u, info.st_mode & 0777);
      davidi_testing::ReleaseHeldCalls(kUpload);
    }
    const OVXMessage msg = ServerMessage(cid_, ++on_server);
    if (c.kind == "card") {
      EXPECT_EQ(c.expected, biz::getLinkMessageExtension(msg)["url"]);
    } else if (c.kind == "file") {
      EXPECT_EQ(501, biz::getContentType(msg));
      EXPECT_TRUE(
          std::regex_match(msg.content.custom_content.binary_data,
                           std::regex(".*\"f_name\":\"\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}\\.txt\".*")))
          << msg.content.custom_content.binary_data;
      // The sender opens their own text from its file, as any file they sent.
      Quiet();
      // Alice's stored copy keeps a path in its local extension. Reading that file again after the
      // send shows that it was not cleaned away as temporary.
      const OVXMessage mine = AliceCopy(msg.mid);
      ASSERT_EQ(1u, mine.local_extension.count(biz::kLocalExtFilePath));
      EXPECT_EQ(c.expected, ReadAll(mine.local_extension.at(biz::kLocalExtFilePath)));
    } else if (c.mention) {
      EXPECT_EQ(ostrel::yorb::CONTENT_TYPE_STRUCT, msg.content.content_type);
    } else {
      EXPECT_EQ(ostrel::yorb::CONTENT_TYPE_TEXT, msg.content.content_type);
      EXPECT_EQ(c.expected, msg.content.text_content.text);
      const OVXMessage mine = AliceCopy(msg.mid);
      // The parent travels as an option of the user's own copy: present when the conversation has
      // one, and absent, not empty, when it has none.
      EXPECT_EQ(c.parent_cid.empty() ? 0u : 1u, mine.local_extension.count("parent_cid"));
      if (!c.parent_cid.empty()) {
        EXPECT_EQ(c.parent_cid, mine.local_extension.at("parent_cid"));
      }
    }
    // A text that went as a file is told as any file sent.
    Quiet();
    // A text is normally sent without a word, but one that went as a file gets the toast of a
    // file. The fixed parts of the toast are compared as well.
    EXPECT_EQ(SeenBy("toast"),
              c.kind == "file"
                  ? std::vector<std::string>{"{\"message\":\"File sent\",\"messageType\":0,\"toast_rout_path\":\"\"}"}
                  : std::vector<std::string>{});
  }
  // The log names lengths, never the text.
  EXPECT_EQ(std::string::npos, LogText().find("to the family"));
  // "to the family" has 13 characters and no mention, which gives the line checked here.
  EXPECT_NE(std::string::npos, LogText().find("sendText length=13, at=0"));
}

// A text of 5001 characters has to be written to a file first, and the data path points at a
// folder that does not exist. The text must not be lost with the failure: it is set as "draft"
// again, the user sees the error toast, and nothing reaches the server.
TEST_F(ChatViewModelTest, ALongTextThatCannotBeWrittenGoesBackIntoTheBox) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir_ + "/no-such-folder"));
  Screens().clear();
  const std::string text = Repeat("x", 5001);
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant(text)}})));
  Quiet();
  EXPECT_EQ(std::vector<std::string>{"{\"message\":\"File not sent\",\"messageType\":1,\"toast_rout_path\":\"\"}"},
            SeenBy("toast"));
  EXPECT_EQ(std::vector<std::string>{"\"" + text + "\""}, SeenBy("draft"));
  EXPECT_TRUE(davidi_testing::ServerMessages(cid_).empty());
}

// ---- Reply bar ----

std::string FooterShown(const std::string& cid, const VariantPtr& state) {
  // Takes the request after the view-model has filled it in: "created_at", "content" and "mid" are
  // read back from it. Call it only once the bar has been shown. The quotation goes through the
  // JSON writer so that quotes inside it are escaped as in the real event.
  CefRefPtr<CefValue> quotation = CefValue::Create();
  quotation->SetString(state->at("content").asConstString());
  return "{\"cid\":\"" + cid + "\",\"extension\":{\"cid\":\"" + cid + "\",\"createdAt\":\"" +
         std::to_string(state->at("created_at").asInt64()) + "\",\"mdStr\":" + cef_testing::ToJson(quotation) +
         ",\"msgId\":\"" + state->at("mid").asConstString() + "\"},\"isShow\":true,\"type\":\"replyMsg\"}";
}

std::string FooterHidden(const std::string& cid) {
  return "{\"cid\":\"" + cid + "\",\"extension\":{},\"isShow\":false,\"type\":\"replyMsg\"}";
}

// Walks through clearing, replying to oneself, replying to others and a message that cannot be
// replied to. The point is which reply is pending at the end: the last message accepted, not the
// last one asked for.
TEST_F(ChatViewModelTest, RepliesShowTheBarAndMentionOthersOnly) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  const OVXMessage own = SentText(*alice_, "mine");
  const OVXMessage theirs = SentText(*bob_, "theirs");
  const OVXMessage theirs_too = SentText(*bob_, "theirs too");
  OVXMsgContent picture;
  picture.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  picture.image_content.media_id = "@pic";
  const OVXMessage image = Sent(*bob_, cid_, picture);
  // Waits until Alice's own store holds each message. The reply looks its message up there, and
  // one that is not there yet could not be quoted.
  for (const OVXMessage* msg : {&own, &theirs, &theirs_too, &image})
    AliceCopy(msg->mid);
  const auto footers = [&] { return page_.Of("im.conversation.footerBarVisibilityChange"); };

  // Dropping with nothing pending still hides the bar.
  EXPECT_TRUE(
      chat->actionImpl(chat_view_mode::kActionSetReplyState, Map({{"cid", Variant(cid_)}, {"clear", Variant(true)}})));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(std::vector<std::string>{FooterHidden(cid_)}, footers());

  // One's own message: the bar, no mention.
  VariantPtr first = Map({{"cid", Variant(cid_)}, {"mid", Variant(own.mid)}});
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSetReplyState, first));
  ASSERT_TRUE(Until([&] { return footers().size() == 2; }));
  EXPECT_EQ(FooterShown(cid_, first), footers()[1]);
  EXPECT_EQ(0u, SeenBy("member_at").size());
  // The view-model writes what it found into the request itself: sender, time, name and quotation.
  // The caller sees them because it shares the same map.
  EXPECT_FALSE(first->at("clear").asBool());
  EXPECT_EQ("1001", first->at("sender_id").asConstString());
  EXPECT_EQ(own.created_at, first->at("created_at").asInt64());
  EXPECT_EQ("nick-1001", first->at("name").asConstString());
  EXPECT_NE(std::string::npos, first->at("content").asConstString().find("mine"));

  // Another's message twice: each a mention, the second reply pending.
  VariantPtr second = Map({{"cid", Variant(cid_)}, {"mid", Variant(theirs.mid)}});
  VariantPtr third = Map({{"cid", Variant(cid_)}, {"mid", Variant(theirs_too.mid)}});
  chat->actionImpl(chat_view_mode::kActionSetReplyState, second);
  // Waiting for the bar between the two requests fixes their order; both look up a message
  // asynchronously.
  ASSERT_TRUE(Until([&] { return footers().size() == 3; }));
  chat->actionImpl(chat_view_mode::kActionSetReplyState, third);
  ASSERT_TRUE(Until([&] { return footers().size() == 4; }));
  EXPECT_EQ(FooterShown(cid_, third), footers()[3]);
  EXPECT_EQ((std::vector<std::string>{"{\"member_at\":\"nick-1002\",\"uid\":\"1002\"}",
                                      "{\"member_at\":\"nick-1002\",\"uid\":\"1002\"}"}),
            SeenBy("member_at"));

  // A picture changes nothing: the reply to "theirs too" stays pending.
  chat->actionImpl(chat_view_mode::kActionSetReplyState, Map({{"cid", Variant(cid_)}, {"mid", Variant(image.mid)}}));
  // No event is expected, so the queues are run dry before the number of bars is compared.
  Quiet();
  EXPECT_EQ(4u, footers().size());
  const size_t before = davidi_testing::ServerMessages(cid_).size();
  chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant("answer")}}));
  const OVXMessage reply = ServerMessage(cid_, before + 1);
  // The reply names "theirs too", the last message accepted. Had the picture replaced or cleared
  // the pending reply, the id would differ or a plain text would have gone out.
  EXPECT_EQ(1200, biz::getContentType(reply));
  EXPECT_NE(std::string::npos, reply.content.custom_content.binary_data.find(theirs_too.mid));
  Quiet();
}

// Covers the life of a pending reply after the bar is open: an over-long text goes past it as a
// file and leaves it in place, the next ordinary text uses it up, and the one after that is plain
// again. A reply that was not used up would attach the quotation to each later message.
TEST_F(ChatViewModelTest, APendingReplyTakesTheNextTextThenTheBarCloses) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  const OVXMessage question = SentText(*bob_, "question?");
  AliceCopy(question.mid);
  const auto footers = [&] { return page_.Of("im.conversation.footerBarVisibilityChange"); };
  chat->actionImpl(chat_view_mode::kActionSetReplyState, Map({{"cid", Variant(cid_)}, {"mid", Variant(question.mid)}}));
  ASSERT_TRUE(Until([&] { return footers().size() == 1; }));
  size_t on_server = davidi_testing::ServerMessages(cid_).size();

  // An over-long text goes as a file; the reply stays pending.
  chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant(Repeat("y", 5001))}}));
  EXPECT_EQ(501, biz::getContentType(ServerMessage(cid_, ++on_server)));
  EXPECT_EQ(1u, footers().size());

  // The reply, with its mention; the bar closes at once.
  chat->actionImpl(
      chat_view_mode::kActionSendText,
      Map({{"text", Variant("@1002 yes")}, {"at", Variant(Variant::Map{{"1002", Variant("nick-1002")}})}}));
  // Flushing the UI queue is enough to see the bar close: it does not wait for the server to take
  // the message.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ((std::vector<std::string>{footers()[0], FooterHidden(cid_)}), footers());
  const OVXMessage reply = ServerMessage(cid_, ++on_server);
  EXPECT_EQ(1200, biz::getContentType(reply));
  EXPECT_NE(std::string::npos, reply.content.custom_content.binary_data.find("1002"));

  // The next text is plain.
  chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant("and more")}}));
  EXPECT_EQ("and more", ServerMessage(cid_, ++on_server).content.text_content.text);
}

// A reply belongs to the conversation it was begun in. The switch hides the bar under the old id
// before it announces the new conversation; in the other order the page would get a hide for a
// chat it has already left. The text then goes to Carol as plain text and nothing is added to the
// first chat.
TEST_F(ChatViewModelTest, AReplyDoesNotFollowTheUserIntoAnotherConversation) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  const OVXMessage question = SentText(*bob_, "question?");
  AliceCopy(question.mid);
  chat->actionImpl(chat_view_mode::kActionSetReplyState, Map({{"cid", Variant(cid_)}, {"mid", Variant(question.mid)}}));
  ASSERT_TRUE(Until([&] { return page_.Of("im.conversation.footerBarVisibilityChange").size() == 1; }));
  const size_t in_a = davidi_testing::ServerMessages(cid_).size();
  page_.events.clear();

  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(carol_cid_));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ((std::vector<std::string>{"im.conversation.footerBarVisibilityChange", "im.conversation.activeChange",
                                      "app.webApp.visibilityChange"}),
            page_.Names());
  EXPECT_EQ(FooterHidden(cid_), page_.events[0].second);
  chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant("for Carol")}}));
  const OVXMessage sent = ServerMessage(carol_cid_, 1);
  EXPECT_EQ(ostrel::yorb::CONTENT_TYPE_TEXT, sent.content.content_type);
  EXPECT_EQ("for Carol", sent.content.text_content.text);
  Quiet();
  EXPECT_EQ(in_a, davidi_testing::ServerMessages(cid_).size());
}

// ---- Sending files ----

const char kFailedToast[] = "{\"message\":\"File not sent\",\"messageType\":1,\"toast_rout_path\":\"\"}";
const char kSentToast[] = "{\"message\":\"File sent\",\"messageType\":0,\"toast_rout_path\":\"\"}";
// The left button, index 0, sends the file all the same, and the right one, index 1, keeps it
// back. The keys are in the order in which the JSON helper prints them.
const char kQuestion[] =
    "{\"content\":\"Large file, send without encryption?\",\"height\":180,\"left_btn_txt\":\"Send\","
    "\"right_btn_txt\":\"Cancel\",\"style\":\"normal\",\"type\":0,\"width\":430,\"window_title\":\"Vonmir\"}";

ostrel::yorb::OVXError Refused(int32_t code, const std::string& reason) {
  ostrel::yorb::OVXError error;
  error.code = code;
  error.reason = reason;
  return error;
}

// Counts without overlap, going on behind each match: "aa" occurs twice in "aaaa". `part` must not
// be empty, because the search advances by its length.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// What a message box hands back: index 0 for the left button and 1 for the right one. A box closed
// without a choice answers with null instead.
VariantPtr Button(long index) {
  return Map({{"buttonIndex", Variant(index)}});
}

// The limit is inclusive: a file of exactly kFileSizeLimit bytes goes without a question, one byte
// more asks. With several large files the next question comes only after the answer to the one
// before, since the box has a single answer slot. Pictures fall under the same rule.
TEST_F(ChatViewModelTest, FilesAboveTheLimitAskFirstOneAfterTheOther) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  const std::string at_limit = SparseFile("at-limit.bin", ChatViewModel::kFileSizeLimit);
  const std::string above = SparseFile("above.bin", ChatViewModel::kFileSizeLimit + 1);
  const std::string photo_above = SparseFile("huge.jpg", 300000000);
  // The uploads fail at once: they show that the file was handed over without moving 200 MB.
  const ostrel::yorb::OVXError refused = Refused(7, "upload refused");

  // Exactly at the limit: no question.
  davidi_testing::FailNextCall("OVXMediaService::UploadFile", refused);
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({at_limit})));
  ASSERT_TRUE(Until([&] { return SeenBy("toast").size() == 1; }));
  EXPECT_EQ(kFailedToast, SeenBy("toast")[0]);
  EXPECT_TRUE(SeenBy("box").empty());

  // Above: asked; the right button sends nothing.
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({above}));
  // Checked without running any queue, as the question is put during the action itself.
  ASSERT_EQ(std::vector<std::string>{kQuestion}, SeenBy("box"));
  RecordingBox::answer(Button(1));
  Quiet();
  EXPECT_EQ(1u, SeenBy("toast").size());
  EXPECT_EQ(1u, SeenBy("box").size());

  // Two large files, a picture among them: asked in turn; the left button sends the first.
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({photo_above, above}));
  // Two files above the limit but just one new question so far: 2 in all. After the left button
  // the third one appears.
  ASSERT_EQ(2u, SeenBy("box").size());
  davidi_testing::FailNextCall("OVXMediaService::UploadFile", refused);
  RecordingBox::answer(Button(0));
  ASSERT_TRUE(Until([&] { return SeenBy("toast").size() == 2; }));
  ASSERT_EQ(3u, SeenBy("box").size());
  // A closed box counts as a refusal, so there are still two toasts and no further question.
  RecordingBox::answer(nullptr);
  Quiet();
  EXPECT_EQ(2u, SeenBy("toast").size());
  EXPECT_EQ(3u, SeenBy("box").size());
  EXPECT_NE(std::string::npos, LogText().find("SendFileMessage failed. "));
}

// While encryption is in force a file above the limit could never go: it is refused at once, saying why, and
// nothing asks about it, uploads or shows.
TEST_F(ChatViewModelTest, AFileTooLargeToEncryptIsRefusedSayingWhyWithoutTheQuestion) {
  StartCrypto();
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  const std::string above = SparseFile("above.bin", ChatViewModel::kFileSizeLimit + 1);
  const std::string photo_above = SparseFile("huge.jpg", 300000000);
  // Two files, one toast: the reason is told once for the whole batch.
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({above, photo_above})));
  ASSERT_TRUE(Until([&] { return SeenBy("toast").size() == 1; }));
  EXPECT_EQ("{\"message\":\"Too large to encrypt\",\"messageType\":1,\"toast_rout_path\":\"\"}", SeenBy("toast")[0]);
  Quiet();
  EXPECT_TRUE(SeenBy("box").empty());
  EXPECT_EQ(1u, SeenBy("toast").size());
  EXPECT_TRUE(davidi_testing::UploadRequests().empty());
  EXPECT_TRUE(page_.Of("im.message.receiveMsgs").empty());
}

// A file is encrypted, its placeholder stored, then it goes up: the page is not handed the placeholder, it follows
// the upload under the placeholder's id until the file is sent, and the user is told once it went.
TEST_F(ChatViewModelTest, AFileGoesUpUnderItsPlaceholdersIdThenIsSent) {
  StartCrypto();
  // The clock is called for each progress report and moves on by 2000 each time, so that none is
  // held back as coming too soon. The counter is atomic and shared with the lambda, since the
  // engine's reports need not come on this thread.
  auto ticks = std::make_shared<std::atomic<int64_t>>(0);
  // Every report of the engine passes the throttle.
  biz::IMMessage::SetFileProgressClockForTesting([ticks] { return (*ticks += 2000); });
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  const std::string content = Repeat("a report line\n", 40000);
  const std::string report = WriteFile("report.pdf", content);
  // The placeholder the send stored: no server id yet.
  auto placeholder = [&] {
    // The placeholder is recognised by its empty server id. When the message has been sent there
    // is no such entry left, which the end of the test waits for.
    for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, cid_)) {
      if (msg.mid.empty())
        return msg.localid;
    }
    return std::string();
  };
  const char kUpload[] = "OVXMediaService::UploadFile";

  // Stops the send at its most telling moment: the placeholder is stored and the encrypted copy
  // lies in /tmp, but the server has nothing yet.
  davidi_testing::HoldNextCall(kUpload);
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({report})));
  ASSERT_TRUE(Until([&] { return davidi_testing::HeldCallCount(kUpload) == 1; }));
  const std::string stored = placeholder();
  ASSERT_FALSE(stored.empty());
  EXPECT_FALSE(std::filesystem::is_empty(dir_ + "/tmp"));
  // Gives a wrongly fired event the chance to arrive before its absence is checked.
  Quiet();
  EXPECT_TRUE(page_.Of("im.message.receiveMsgs").empty());
  davidi_testing::ReleaseHeldCalls(kUpload);
  ServerMessage(cid_, 1);
  ASSERT_TRUE(Until([&] { return SeenBy("toast").size() == 1; }));
  Quiet();
  EXPECT_EQ(kSentToast, SeenBy("toast")[0]);
  const std::vector<std::string> progress = page_.Of("im.message.uploadProgress");
  ASSERT_FALSE(progress.empty());
  for (const std::string& report_event : progress)
    EXPECT_NE(std::string::npos, report_event.find("\"uuid\":\"" + stored + "\"")) << report_event;
  EXPECT_NE(std::string::npos, progress.back().find("\"uploadProgress\":\"1\"")) << progress.back();
  const std::vector<std::string> names = page_.Names();
  // The page ties progress to the message by its local id, so the reports have to come before the
  // status change that ends the upload.
  EXPECT_LT(std::find(names.begin(), names.end(), "im.message.uploadProgress"),
            std::find(names.begin(), names.end(), "im.message.sendStatusChange"));
  EXPECT_TRUE(Until([&] { return placeholder().empty(); }));
  // The encrypted copy is removed once the file has gone, and the user's own file is left as it
  // was.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/tmp"));
  EXPECT_EQ(content, ReadAll(report));
  // The clock is static in the message facade; left in place it would also govern the tests that
  // follow.
  biz::IMMessage::SetFileProgressClockForTesting(nullptr);
}

// The two pictures go in the order given, the second after the first, while the report does not
// wait for them. Its place among the three messages is therefore not fixed, and the loop sorts by
// kind instead of by position. One toast comes in the end: the file's. Pictures tell the user
// through their send status.
TEST_F(ChatViewModelTest, ImagesFollowOneAtATimeAndFilesGoAtOnce) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  const std::string first = WriteFile("first.bmp", Bitmap(10));
  const std::string second = WriteFile("second.bmp", Bitmap(200));
  const std::string report = WriteFile("report.pdf", "%PDF-1.4 a small report");
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({first, second, report})));
  ServerMessage(cid_, 3);
  std::vector<std::string> images;
  size_t files = 0;
  for (const OVXMessage& msg : davidi_testing::ServerMessages(cid_)) {
    if (msg.content.content_type == ostrel::yorb::CONTENT_TYPE_IMAGE)
      images.push_back(msg.content.image_content.file_name);
    files += biz::getContentType(msg) == 501 ? 1 : 0;
  }
  EXPECT_EQ(1u, files);
  ASSERT_EQ(2u, images.size());
  EXPECT_NE(std::string::npos, images[0].find("first")) << images[0];
  EXPECT_NE(std::string::npos, images[1].find("second")) << images[1];
  ASSERT_TRUE(Until([&] { return SeenBy("toast").size() == 1; }));
  EXPECT_EQ(kSentToast, SeenBy("toast")[0]);
  EXPECT_FALSE(page_.Of("im.message.sendStatusChange").empty());
}

// The input box tells pictures from files by what its decoder makes of them: a file it found no picture goes as a
// file whatever its header claims, and a picture it found goes as one.
TEST_F(ChatViewModelTest, WhatTheBoxToldAPictureOrAFileGoesAsTold) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  // Both files hold a valid bitmap; just the "picture" flag differs. refused.bmp must go as a file
  // although the probe could read it, so the flag from the box has to win over the content.
  auto told = std::make_shared<Variant>(Variant::Array());
  told->asArray().push_back(
      Variant(Variant::Map{{"path", Variant(WriteFile("refused.bmp", Bitmap(10)))}, {"picture", Variant(false)}}));
  told->asArray().push_back(
      Variant(Variant::Map{{"path", Variant(WriteFile("picture.bmp", Bitmap(200)))}, {"picture", Variant(true)}}));
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendFiles, told));
  ServerMessage(cid_, 2);
  std::vector<std::string> images;
  std::vector<std::string> files;
  for (const OVXMessage& msg : davidi_testing::ServerMessages(cid_)) {
    if (msg.content.content_type == ostrel::yorb::CONTENT_TYPE_IMAGE)
      images.push_back(msg.content.image_content.file_name);
    else if (biz::getContentType(msg) == 501)
      files.push_back(msg.content.custom_content.binary_data);
  }
  ASSERT_EQ(1u, images.size());
  EXPECT_NE(std::string::npos, images[0].find("picture")) << images[0];
  ASSERT_EQ(1u, files.size());
  EXPECT_NE(std::string::npos, files[0].find("refused")) << files[0];
}

// Pictures are sent one at a time, so the single failure set up here hits the first one. The
// second must still go: the chain has to move on after a failure as after a success. A failed
// picture leaves a log line and no toast.
TEST_F(ChatViewModelTest, AFailedImageDoesNotStopTheNext) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  davidi_testing::FailNextCall("OVXMsgService::SendMessage", Refused(9, "refused"));
  chat->actionImpl(chat_view_mode::kActionSendFiles,
                   Paths({WriteFile("first.bmp", Bitmap(10)), WriteFile("second.bmp", Bitmap(200))}));
  const OVXMessage sent = ServerMessage(cid_, 1);
  EXPECT_NE(std::string::npos, sent.content.image_content.file_name.find("second"));
  Quiet();
  EXPECT_EQ(1u, davidi_testing::ServerMessages(cid_).size());
  EXPECT_NE(std::string::npos, LogText().find("SendImageMessage failed."));
  EXPECT_TRUE(SeenBy("toast").empty());
}

// Three refusals with different voices: an empty file is named in a toast, a missing one is passed
// over in silence, and under a parent conversation files are left out silently while pictures go.
// The count of toasts stays at 1 to the end.
TEST_F(ChatViewModelTest, EmptyMissingAndParentedFiles) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({WriteFile("empty.txt", ""), dir_ + "/files/missing.txt"}));
  ASSERT_TRUE(Until([&] { return SeenBy("toast").size() == 1; }));
  EXPECT_EQ("{\"message\":\"Empty file\",\"messageType\":1,\"toast_rout_path\":\"\"}", SeenBy("toast")[0]);

  // Into a conversation with a parent: the picture goes, with the parent as its option; the file is left
  // out without a word.
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_, {{"parent_cid", Variant("5005")}}));
  chat->actionImpl(chat_view_mode::kActionSendFiles,
                   Paths({WriteFile("report.pdf", "%PDF-1.4"), WriteFile("first.bmp", Bitmap(10))}));
  const OVXMessage sent = ServerMessage(cid_, 1);
  EXPECT_EQ(ostrel::yorb::CONTENT_TYPE_IMAGE, sent.content.content_type);
  EXPECT_EQ("5005", AliceCopy(sent.mid).local_extension["parent_cid"]);
  Quiet();
  EXPECT_EQ(1u, davidi_testing::ServerMessages(cid_).size());
  EXPECT_EQ(1u, SeenBy("toast").size());
}

// Under a parent conversation a text over the limit has no way out, since it would have to go as a
// file. It returns to the box with a toast saying why. The property depends on mentions: plain
// text through "draft", text with mentions together with its map from id to name, without which
// they would come back as mere words. No .txt file may be left behind.
TEST_F(ChatViewModelTest, ALongTextWhereNoFileMayGoComesBackIntoTheBox) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_, {{"parent_cid", Variant("5005")}}));
  const std::string text = Repeat("x", 5001);
  struct Case {
    const char* label;
    std::string text;
    Variant::Map at;
    // The property that puts it back, and its value.
    const char* property;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", text, {}, "draft", "\"" + text + "\""},
      {"with a mention",
       "@1002 " + text,
       {{"1002", Variant("nick-1002")}},
       "contentAndReplaceAtOpenId",
       "{\"content\":\"@1002 " + text + "\",\"open_id_map\":{\"1002\":\"nick-1002\"}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Screens().clear();
    EXPECT_TRUE(
        chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant(c.text)}, {"at", Variant(c.at)}})));
    Quiet();
    EXPECT_EQ(std::vector<std::string>{c.expected}, SeenBy(c.property));
    EXPECT_EQ(std::vector<std::string>{"{\"message\":\"Too long here\",\"messageType\":1,\"toast_rout_path\":\"\"}"},
              SeenBy("toast"));
  }
  EXPECT_TRUE(davidi_testing::ServerMessages(cid_).empty());
  EXPECT_TRUE(TextFiles(dir_ + "/userdata").empty());
}

// The input box writes pasted pictures into a temporary folder, and the view-model has to remove
// each one whichever way its sending ends: sent, failed, empty, declined or not allowed. A file of
// the user's own must not be touched by the same clean-up, hence own.bmp in the first round.
TEST_F(ChatViewModelTest, PastedPicturesLeaveTheDiskOnceSentOrRefused) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  // Where the input box puts pasted pictures and screen captures.
  const std::string pasted = dir_ + "/tmp/vonmirgov_qt_pic";
  std::filesystem::create_directories(pasted);
  auto paste = [&](const std::string& name, const std::string& data) {
    const std::string path = pasted + "/" + name;
    std::ofstream(path, std::ios::binary) << data;
    return path;
  };
  auto gone = [](const std::string& path) { return !std::filesystem::exists(path); };

  // Sent, and failed (the engine keeps its own copy for a retry); the user's own picture stays where it is.
  const std::string failed = paste("failed.bmp", Bitmap(20));
  const std::string sent = paste("sent.bmp", Bitmap(40));
  const std::string own = WriteFile("own.bmp", Bitmap(60));
  // Pictures go one after the other, so the failure meets failed.bmp; sent.bmp and own.bmp are the
  // two messages that reach the server.
  davidi_testing::FailNextCall("OVXMsgService::SendMessage", Refused(9, "refused"));
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({failed, sent, own}));
  ServerMessage(cid_, 2);
  EXPECT_TRUE(Until([&] { return gone(failed) && gone(sent); }));
  Quiet();
  EXPECT_FALSE(gone(own));

  // Refused: an empty one, and one above the limit that the user does not send.
  const std::string empty = paste("empty.jpg", "");
  const std::string huge = paste("huge.jpg", "");
  std::filesystem::resize_file(huge, ChatViewModel::kFileSizeLimit + 1);
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({empty, huge}));
  // The empty picture asks nothing, so the box that opens belongs to the large one. The right
  // button declines it, and its file goes as well.
  ASSERT_TRUE(Until([] { return RecordingBox::answer != nullptr; }));
  RecordingBox::answer(Button(1));
  Quiet();
  EXPECT_TRUE(gone(empty));
  EXPECT_TRUE(gone(huge));

  // One that is no picture goes as a file, whose message owns it from then on: out of the folder swept at start-up.
  const std::string capture = paste("capture.jpg", "no picture inside");
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({capture}));
  const OVXMessage as_file = ServerMessage(cid_, 3);
  Quiet();
  EXPECT_TRUE(gone(capture));
  const OVXMessage mine = AliceCopy(as_file.mid);
  ASSERT_EQ(1u, mine.local_extension.count(biz::kLocalExtFilePath));
  // The message points at this path from now on, to open the file again later. Under /userdata it
  // keeps its name and content, while the pasted original is gone.
  EXPECT_EQ(dir_ + "/userdata/capture.jpg", mine.local_extension.at(biz::kLocalExtFilePath));
  EXPECT_EQ("no picture inside", ReadAll(dir_ + "/userdata/capture.jpg"));

  // Into a conversation with a parent, where no file may go.
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_, {{"parent_cid", Variant("5005")}}));
  const std::string note = paste("note.txt", "a note");
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({note}));
  Quiet();
  EXPECT_TRUE(gone(note));
  EXPECT_EQ(3u, davidi_testing::ServerMessages(cid_).size());
}

// ---- The page's request for a message's file path ----

TEST_F(ChatViewModelTest, TheFilePathOfAMessageIsStoredAndAnsweredOnce) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  EXPECT_TRUE(chat->actionImpl(base_view_mode::kActionSetBrowserID, std::make_shared<Variant>(7L)));
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({WriteFile("report.pdf", "%PDF-1.4 report")}));
  const OVXMessage message = ServerMessage(cid_, 1);
  AliceCopy(message.mid);
  const std::string opened = WriteFile("opened.pdf", "%PDF");
  // Answered on the engine's thread, read on this one.
  auto answers = std::make_shared<ostrel::yorb::test_support::Box<std::string>>();
  // Asks as a page does: through the pivot, with 7 as the browser, matching the id set above. The
  // answers are captured as a shared pointer, so that one arriving late still has somewhere to go,
  // and success and failure are turned into text so that one list shows both.
  auto ask = [answers](int event, const std::string& mid, const std::string& path) {
    vonmir_jsapi_pivot::JSApiPivotCore::Instance().NotifyEvent(
        event, Map({{"cid", Variant("1001:1002")}, {"mid", Variant(mid)}, {"file_path", Variant(path)}}), 7, 0,
        [answers](VariantPtr value) { answers->Put("success " + Json(value)); },
        [answers](int code, const std::string& reason) {
          answers->Put("failure " + std::to_string(code) + " " + reason);
        });
  };

  ask(vonmir_jsapi_pivot::MessageEventUpdateMessageFilePath, message.mid, opened);
  ASSERT_TRUE(Until([&] { return answers->size() == 1; }));
  EXPECT_EQ("success {}", answers->values()[0]);
  EXPECT_EQ(opened, AliceCopy(message.mid).local_extension["file_path"]);
  ASSERT_TRUE(Until([&] { return page_.Of("im.message.localFilePathChange").size() == 1; }));
  const std::string event = page_.Of("im.message.localFilePathChange")[0];
  EXPECT_NE(std::string::npos, event.find("\"messageId\":\"" + message.mid + "\""));
  // The content as it is now: the file at the path the page opened.
  EXPECT_NE(std::string::npos, event.find("\"filePath\":\"" + opened + "\"")) << event;

  // An unknown message: the facade's own failure.
  biz::ErrorResult expected;
  std::atomic<bool> looked_up{false};
  // The error is fetched from the facade first, so the test does not fix its code and wording. The
  // lambda writes to locals by reference, which is why the test waits for it before going on;
  // `looked_up` is set last and so covers the write to `expected`.
  biz::IMMessage::Instance().GetMessageById("1001:1002", "no-such-mid", nullptr, [&](const biz::ErrorResult& error) {
    expected = error;
    looked_up = true;
  });
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return looked_up.load(); }));
  ask(vonmir_jsapi_pivot::MessageEventUpdateMessageFilePath, "no-such-mid", opened);
  ASSERT_TRUE(Until([&] { return answers->size() == 2; }));
  EXPECT_EQ("failure " + std::to_string(expected.code()) + " " + expected.reasonA(), answers->values()[1]);

  // Other events are only logged; a page whose browser went reaches nothing.
  ask(5, message.mid, opened);
  // A null id takes the browser away. The same request that was answered above now goes unheard,
  // and the number of answers stays at 2.
  chat->actionImpl(base_view_mode::kActionSetBrowserID, nullptr);
  ask(vonmir_jsapi_pivot::MessageEventUpdateMessageFilePath, message.mid, opened);
  Quiet();
  EXPECT_EQ(2u, answers->size());
  EXPECT_NE(std::string::npos, LogText().find("CefViewModel::onEvent 5"));
}

// ---- Forwarding ----

// A group of Alice's with Bob and Carol; `parent` makes it a sub-conversation (an outside chat for
// "1000000000000000").
std::string GroupUnder(biz::im_test::User& owner, const std::string& title, const std::string& parent) {
  // The creator becomes a member without being listed, so a group of Alice's has three people. An
  // empty `parent` makes an ordinary group. If the creation fails, the EXPECT records it and an
  // empty id is returned.
  ostrel::yorb::OVXGroupCreateGroupConvParam param;
  param.uids = {ostrel::yorb::OVXUserId{"1002", "im.test"}, ostrel::yorb::OVXUserId{"1003", "im.test"}};
  param.title = title;
  param.parent_id = parent;
  ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXConversation> created;
  owner.group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
  EXPECT_TRUE(created.Wait());
  return created.ok.size() ? created.ok.last().cid : std::string();
}

// A reply to another's message mentions its sender, in a group as in a one-to-one chat; one to the user's own
// message or one given back for editing does not.
TEST_F(ChatViewModelTest, AReplyMentionsTheSenderInAGroupAsInAOneToOneChat) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const std::string group = GroupUnder(*alice_, "team", "");
  const auto footers = [&] { return page_.Of("im.conversation.footerBarVisibilityChange"); };
  const std::string kMention = "{\"member_at\":\"nick-1002\",\"uid\":\"1002\"}";
  // The same steps in a one-to-one chat and in a group, each expecting a single mention: the reply
  // to Bob gives one, the reply to Alice's own message none.
  const struct {
    const char* name;
    std::string cid;
    const char* type;
    std::vector<std::string> mentions;
  } kCases[] = {{"one-to-one", cid_, "single", {kMention}}, {"group", group, "group", {kMention}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(c.cid, {{"type", Variant(c.type)}}));
    OVXMsgContent text;
    text.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    text.text_content.text = "theirs";
    const OVXMessage theirs = Sent(*bob_, c.cid, text);
    text.text_content.text = "mine";
    const OVXMessage mine = Sent(*alice_, c.cid, text);
    // Both messages have to be in Alice's store before they can be replied to; in a group they
    // arrive there on their own schedule.
    ASSERT_TRUE(biz_testing::WaitUntil([&] {
      int found = 0;
      for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, c.cid))
        found += msg.mid == theirs.mid || msg.mid == mine.mid ? 1 : 0;
      return found == 2;
    }));
    Quiet();
    Screens().clear();
    for (const VariantPtr& request : {Map({{"cid", Variant(c.cid)}, {"mid", Variant(theirs.mid)}}),
                                      Map({{"cid", Variant(c.cid)}, {"mid", Variant(mine.mid)}})}) {
      const size_t shown = footers().size();
      chat->actionImpl(chat_view_mode::kActionSetReplyState, request);
      // The bar is shown for both requests, so it marks the end of each lookup, including the one
      // that brings no mention.
      ASSERT_TRUE(Until([&] { return footers().size() == shown + 1; }));
    }
    Quiet();
    EXPECT_EQ(c.mentions, SeenBy("member_at"));
  }
}

// The shape a contact picker answers with: {"ids":{"cids":[...],"uids":[...]}}. User ids are texts
// here, as in the real answer, so the tests can slip in ones that are no numbers.
VariantPtr Picked(std::initializer_list<std::string> cids, std::initializer_list<std::string> uids) {
  auto ids = std::make_shared<Variant>(Variant::Map());
  (*ids)["cids"] = *Paths(cids);
  (*ids)["uids"] = *Paths(uids);
  auto answer = std::make_shared<Variant>(Variant::Map());
  (*answer)["ids"] = *ids;
  return answer;
}

// Adds the targets a message can be forwarded to: an ordinary group, two under the external
// parent, for which decrypted content needs a question, and one under another parent. The helpers
// open the picker for a fresh message and count its copies on the server.
class ChatForwardTest : public ChatViewModelTest {
 protected:
  void SetUp() override {
    ChatViewModelTest::SetUp();
    group_ = GroupUnder(*alice_, "team", "");
    outside_ = GroupUnder(*alice_, "outside", ChatViewModel::kExternalParentCid);
    outside2_ = GroupUnder(*alice_, "outside two", ChatViewModel::kExternalParentCid);
    parented_ = GroupUnder(*alice_, "sub", "5005");
  }

  // Alice's message in `cid`, and the picker opened for it with "type" 1.
  std::string OpenPickerFor(ChatViewModel& chat, const std::string& cid) {
    // Sends the message, asks to forward it and waits for the picker. It takes a non-null answer
    // slot as the sign of that, so the slot must be empty on entry; Answer() leaves it so.
    const std::string mid = Sent(*alice_, cid, Text("to forward")).mid;
    Screens().clear();
    EXPECT_TRUE(chat.actionImpl(chat_view_mode::kActionSendForward,
                                Map({{"cid", Variant(cid)}, {"mid", Variant(mid)}, {"type", Variant(1L)}})));
    EXPECT_TRUE(Until([] { return RecordingContacts::answer != nullptr; }));
    return mid;
  }

  // How many copies of "to forward" the server holds in `cid`.
  static size_t Copies(const std::string& cid) {
    // In the conversation the message came from the original counts as well: after forwarding it
    // back there the number is 2.
    size_t copies = 0;
    for (const OVXMessage& msg : davidi_testing::ServerMessages(cid))
      copies += msg.content.text_content.text == "to forward" ? 1 : 0;
    return copies;
  }

  static OVXMsgContent Text(const std::string& text) {
    OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    content.text_content.text = text;
    return content;
  }

  // The slot is emptied before the completion runs, because the completion may open the next
  // dialog and fill the slot again. Clearing it afterwards would throw away that new completion,
  // and a test waiting for it would time out.
  static void Answer(AlertCallback& slot, VariantPtr value) {
    AlertCallback answer = std::move(slot);
    slot = nullptr;
    ASSERT_TRUE(answer);
    answer(value);
  }

  std::string group_, outside_, outside2_, parented_;
};

// "type" decides how many targets may be picked: 1 allows 50, while 2 and anything else allow a
// single one, the latter with the flag off. The text "1" is not the number 1 and falls among the
// rest. The picker is not open when the action returns but after the next run of the UI queue.
TEST_F(ChatForwardTest, ThePickerFollowsTheTypeAndOpensOnALaterTurn) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  struct Case {
    VariantPtr type;
    int max_items;
    bool flag;
  };
  const Case cases[] = {{std::make_shared<Variant>(1L), 50, true},
                        {std::make_shared<Variant>(2L), 1, true},
                        {std::make_shared<Variant>(0L), 1, false},
                        {std::make_shared<Variant>("1"), 1, false},
                        {nullptr, 1, false}};
  for (const Case& c : cases) {
    Screens().clear();
    VariantPtr request = Map({{"cid", Variant(cid_)}, {"mid", Variant("m-1")}});
    if (c.type)
      (*request)["type"] = *c.type;
    EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendForward, request));
    // Checked before the queue runs: opening the modal dialog inside the action would block the
    // page's call that led here.
    EXPECT_TRUE(SeenBy("contacts").empty());
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(std::vector<std::string>{"{\"url\":\"" + MakeForwordMessageSelectUserUrl(c.max_items, c.flag) +
                                       "\",\"window_title\":\"Forward\"}"},
              SeenBy("contacts"))
        << Json(c.type);
  }
  // A request of another shape opens nothing.
  Screens().clear();
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionSendForward, std::make_shared<Variant>("cid")));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionSendForward, nullptr));
  Quiet();
  EXPECT_TRUE(SeenBy("contacts").empty());
}

// From ids {group, the chat with Bob} and users {"1003", "x"} three copies come about: one in the
// group, one in the chat with Bob, and one in Carol's chat, found through her user id. "x" is
// dropped without an error. In the chat with Bob the count is 2, since the original is there too.
TEST_F(ChatForwardTest, ConversationsThenPeopleEachGetACopyWithoutAQuestion) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  OpenPickerFor(*chat, cid_);
  // Carol's one-to-one conversation comes from her id; a text that is no number is nobody.
  Answer(RecordingContacts::answer, Picked({group_, cid_}, {"1003", "x"}));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return Copies(carol_cid_) == 1; }));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return Copies(group_) == 1 && Copies(cid_) == 2; }));
  Quiet();
  EXPECT_TRUE(SeenBy("box").empty());
  EXPECT_TRUE(SeenBy("error").empty());
  EXPECT_EQ(1u, Copies(carol_cid_));
}

// The targets are outside, group, outside two, walked strictly in order. The first question stops
// the walk, so the ordinary group behind it has no copy yet. A yes sends to the first and goes on
// to the group and the second question; a no skips just that target.
TEST_F(ChatForwardTest, OutsideTargetsAskOneAtATimeAndTheRightButtonSkips) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  OpenPickerFor(*chat, cid_);
  Answer(RecordingContacts::answer, Picked({outside_, group_, outside2_}, {}));
  ASSERT_TRUE(Until([] { return RecordingBox::answer != nullptr; }));
  Quiet();
  // The walk waits for the answer: the normal group has nothing yet, and one question is open.
  EXPECT_EQ(0u, Copies(group_));
  EXPECT_EQ(std::vector<std::string>{"{\"content\":\"Send decrypted?\",\"height\":180,\"left_btn_txt\":\"Decrypt\","
                                     "\"right_btn_txt\":\"Keep\",\"style\":\"normal\",\"type\":0,\"width\":430,"
                                     "\"window_title\":\"Vonmir\"}"},
            SeenBy("box"));

  Answer(RecordingBox::answer, Button(0));
  ASSERT_TRUE(Until([] { return RecordingBox::answer != nullptr; }));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return Copies(outside_) == 1 && Copies(group_) == 1; }));
  EXPECT_EQ(2u, SeenBy("box").size());
  Answer(RecordingBox::answer, Button(1));
  Quiet();
  EXPECT_EQ(0u, Copies(outside2_));
  EXPECT_EQ(2u, SeenBy("box").size());

  // A closed box skips too.
  OpenPickerFor(*chat, cid_);
  Answer(RecordingContacts::answer, Picked({outside2_}, {}));
  ASSERT_TRUE(Until([] { return RecordingBox::answer != nullptr; }));
  Answer(RecordingBox::answer, nullptr);
  Quiet();
  EXPECT_EQ(0u, Copies(outside2_));
}

// With a source that has a parent of its own, an external target gets its copy without a question.
// The second target does not exist: the failed lookup is logged and, since no question is due for
// this source, the forward goes ahead regardless.
TEST_F(ChatForwardTest, AParentedSourceNeverAsks) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  OpenPickerFor(*chat, parented_);
  Answer(RecordingContacts::answer, Picked({outside_, "1001:1009"}, {}));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return Copies(outside_) == 1; }));
  Quiet();
  EXPECT_TRUE(SeenBy("box").empty());
  // The lookup of a conversation that does not exist fails, and the forward is tried all the same.
  EXPECT_NE(std::string::npos, LogText().find(",to_cid=1001:1009"));
  EXPECT_NE(std::string::npos, LogText().find("GetConversation Failed. "));
}

// When the target cannot be looked up, nobody knows whether it is external. The view-model then
// asks as if it were, the careful choice for decrypted content, and after a no the unknown
// conversation gets nothing while the group behind it still receives its copy.
TEST_F(ChatForwardTest, AFailedLookupAsksBeforeDecryptedContentLeaves) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  OpenPickerFor(*chat, cid_);
  Answer(RecordingContacts::answer, Picked({"1001:1009", group_}, {}));
  ASSERT_TRUE(Until([] { return RecordingBox::answer != nullptr; }));
  EXPECT_NE(std::string::npos, LogText().find("GetConversation Failed. "));
  EXPECT_NE(std::string::npos, LogText().find(",to_cid=1001:1009"));
  Answer(RecordingBox::answer, Button(1));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return Copies(group_) == 1; }));
  Quiet();
  EXPECT_TRUE(davidi_testing::ServerMessages("1001:1009").empty());
}

// A single send is made to fail among two targets. Which of them it hits is left open: the check
// asks for one copy in both together. The reason reaches the pane once as the "error" property,
// and the walk does not end with it.
TEST_F(ChatForwardTest, AFailedForwardReportsItsReasonAndTheOthersGoOn) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  OpenPickerFor(*chat, cid_);
  davidi_testing::FailNextCall("OVXMsgService::SendMessage", Refused(9, "refused"));
  Answer(RecordingContacts::answer, Picked({group_}, {"1003"}));
  ASSERT_TRUE(Until([] { return SeenBy("error").size() == 1; }));
  EXPECT_EQ("{\"code\":9,\"reason\":\"refused\",\"result\":false}", SeenBy("error")[0]);
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return Copies(carol_cid_) + Copies(group_) == 1; }));
  Quiet();
  EXPECT_EQ(1u, SeenBy("error").size());
  EXPECT_NE(std::string::npos, LogText().find(" Error 9, refused"));
}

// Two ways to forward nothing: the picker is closed without a choice, or the answer comes after
// the view-model has been destroyed. For the second the completion is taken out of the slot and
// called at the end, so it must notice by itself that its owner is gone.
TEST_F(ChatForwardTest, NoChoiceOrNoViewModelForwardsNothing) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  OpenPickerFor(*chat, cid_);
  Answer(RecordingContacts::answer, nullptr);
  OpenPickerFor(*chat, cid_);
  AlertCallback late = std::move(RecordingContacts::answer);
  models_.clear();
  views_.clear();
  chat.reset();
  late(Picked({group_}, {"1003"}));
  Quiet();
  EXPECT_EQ(0u, Copies(group_));
  EXPECT_EQ(0u, Copies(carol_cid_));
}

// ---- Group moderation ----

// The replies a request's "callback" received, from whatever thread.
class Replies {
 public:
  // The function holds the state by shared pointer, not the Replies object, so a reply that comes
  // after the test has left its scope writes into memory that is still there.
  Variant Callback() {
    std::shared_ptr<State> state = state_;
    return Variant(Variant::Function([state](VariantPtr value) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->got.push_back(Json(value));
    }));
  }
  // Returns a copy made under the lock; a reference would be read while another thread appends.
  std::vector<std::string> got() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->got;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> got;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ChatModerationTest : public ChatForwardTest {
 protected:
  // Bob administrates the group, Carol is silenced and exempt.
  void SetUp() override {
    // Groups have to exist before roles can be given in them, so the forwarding fixture's set-up
    // runs first.
    ChatForwardTest::SetUp();
    Done(&biz::IMConversation::UpdateRoles, group_, 2, std::vector<int64_t>{kBob});
    std::atomic<int> done{0};
    // Both requests count the same local up, captured by reference. The wait for 2 is therefore
    // also what keeps that local alive until the last callback has run.
    biz::IMConversation::Instance().UpdateSilencedBlacklist(
        group_, {kCarol}, 1, 3600, [&] { ++done; }, nullptr);
    biz::IMConversation::Instance().UpdateSilencedWhitelist(
        group_, {kCarol}, 1, [&] { ++done; }, nullptr);
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return done == 2; }));
    // The cache of group types is shared by the process, and the picker addresses depend on it.
    // Emptying it before and after each test keeps one test's entries out of the next.
    ForgetGroupTypes();
  }
  void TearDown() override {
    ForgetGroupTypes();
    ChatForwardTest::TearDown();
  }

  // Turns an asynchronous update into a synchronous one. A failure has no callback here and shows
  // as a time-out of the wait.
  void Done(void (biz::IMConversation::*update)(const std::string&, int32_t, const std::vector<int64_t>&,
                                                const biz::IMConversation::DoneCallback&,
                                                const biz::IMConversation::FailureCallback&),
            const std::string& cid, int32_t role, const std::vector<int64_t>& ids) {
    std::atomic<bool> done{false};
    (biz::IMConversation::Instance().*update)(
        cid, role, ids, [&] { done = true; }, nullptr);
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return done.load(); }));
  }

  // The picker a moderation request opens, as the recording picker saw it.
  std::string PickerOf(ChatViewModel& chat, int action, const std::string& cid, Replies& replies) {
    // The slot is emptied by hand because some tests open a picker on top of one that was not
    // answered; without it the wait would end on the old completion. The text returned is the
    // latest picker request.
    Screens().clear();
    RecordingContacts::answer = nullptr;
    EXPECT_TRUE(chat.actionImpl(action, Map({{"cid", Variant(cid)}, {"callback", replies.Callback()}})));
    EXPECT_TRUE(Until([] { return RecordingContacts::answer != nullptr; }));
    std::vector<std::string> seen = SeenBy("contacts");
    return seen.empty() ? std::string() : seen.back();
  }

  static std::string PickerJson(const std::string& title, const std::string& url) {
    return "{\"url\":\"" + url + "\",\"window_title\":\"" + title + "\"}";
  }

  // The users of the engine requests of `method`, each request as "uid,uid".
  static std::vector<std::string> Updated(const std::string& method, const std::string& cid) {
    // Requests are kept from the start of the test, including those of SetUp, so callers compare
    // with the number from before. One request for two users reads "1002,1003".
    std::vector<std::string> found;
    for (const davidi_testing::ConvRequest& request : Requests(method)) {
      if (request.cid != cid)
        continue;
      std::string users;
      for (const ostrel::yorb::OVXGroupUserInfo& user : request.users)
        users += (users.empty() ? "" : ",") + user.uid.uid;
      found.push_back(users);
    }
    return found;
  }
};

// The owner and Bob are the managers, and 11 is what 13 places leave beside two of them. The last
// argument follows the group type in the cache: unknown sets it for both kinds of picker, 0 for
// administrators alone, 1 for the silenced lists alone. The cached value is confirmed first, so a
// change in the cache is not mistaken for a change in the addresses.
TEST_F(ChatModerationTest, PickersPresetTheManagersAndFollowTheCachedGroupType) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  Replies replies;
  // The engine lists the owner among the administrators: each manager counts once.
  const std::vector<std::string> managers = {"1001", "1002"};
  const std::vector<std::string> carol = {"1003"};
  struct Case {
    int32_t cached;  // -1: nothing cached
    bool admin_flag;
    bool silence_flag;
  };
  for (const Case& c : {Case{-1, true, true}, Case{0, true, false}, Case{1, false, true}}) {
    ForgetGroupTypes();
    // Asking for the type with a parent id at hand is what fills the cache: an empty parent is
    // stored as 0 and the external one as 1.
    if (c.cached >= 0)
      GetGroupType(group_, c.cached == 1 ? "1000000000000000" : "", ostrel::yorb::CONV_TYPE_GROUP);
    ASSERT_EQ(c.cached, SearchGroupTypeByIdInCache(group_));
    EXPECT_EQ(PickerJson("Admins", MakeAddGroupAdminSelectedMemberUrl(group_, managers, managers, 11, c.admin_flag)),
              PickerOf(*chat, chat_view_mode::kActionAddGroupAdmin, group_, replies));
    EXPECT_EQ(PickerJson("Silence", MakeAddGroupAdminSelectedMemberUrl(group_, carol, managers, 999, c.silence_flag)),
              PickerOf(*chat, chat_view_mode::kActionAddSilencedMember, group_, replies));
    EXPECT_EQ(PickerJson("Exempt", MakeAddGroupAdminSelectedMemberUrl(group_, carol, managers, 999, c.silence_flag)),
              PickerOf(*chat, chat_view_mode::kActionAddSilencedWhiteMember, group_, replies));
  }
  EXPECT_TRUE(replies.got().empty());
}

// The room left is 13 less the managers, the owner included: 12 administrators and the owner are
// 13, which leaves 0, and 13 with the owner are 14, which gives -1. The value goes below zero and
// is passed on as it is, not cut at 0.
TEST_F(ChatModerationTest, ThirteenManagersLeaveNoRoomForAnother) {
  std::vector<int64_t> many;
  for (int64_t uid = 2001; uid <= 2013; ++uid)
    many.push_back(uid);
  Know(many);
  ostrel::yorb::OVXGroupCreateGroupConvParam param;
  for (int64_t uid : many)
    param.uids.push_back(ostrel::yorb::OVXUserId{std::to_string(uid), "im.test"});
  param.title = "crowd";
  ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXConversation> created;
  alice_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
  ASSERT_TRUE(created.Wait());
  const std::string crowd = created.ok.last().cid;
  std::shared_ptr<ChatViewModel> chat = Chat();
  Replies replies;
  struct Case {
    size_t admins;
    int max_items;
  };
  size_t made = 0;
  for (const Case& c : {Case{12, 0}, Case{13, -1}}) {
    // Adds just those not yet made administrators: the first 12 in round one, the thirteenth in
    // round two.
    Done(&biz::IMConversation::UpdateRoles, crowd, 2,
         std::vector<int64_t>(many.begin() + static_cast<long>(made), many.begin() + static_cast<long>(c.admins)));
    made = c.admins;
    std::vector<std::string> managers = {"1001"};
    for (size_t i = 0; i < c.admins; ++i)
      managers.push_back(std::to_string(many[i]));
    EXPECT_EQ(PickerJson("Admins", MakeAddGroupAdminSelectedMemberUrl(crowd, managers, managers, c.max_items, true)),
              PickerOf(*chat, chat_view_mode::kActionAddGroupAdmin, crowd, replies));
  }
}

// The picker's answer is cleaned before it is applied: "1003", "x1", "1002", "1003" becomes one
// request for 1002 and 1003. The reply comes once per request that led to an update. An answer
// with nothing usable in it gives neither an update nor a reply, so the caller must not count on
// hearing back.
TEST_F(ChatModerationTest, AnswersApplyTheWholeNumbersAndReplyOnce) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  struct Case {
    int action;
    const char* method;
    bool logs_bad_ids;
  };
  const Case cases[] = {{chat_view_mode::kActionAddGroupAdmin, "OVXGroupService::AddAdmins", false},
                        {chat_view_mode::kActionAddSilencedMember, "OVXGroupService::AddSilencedBlacklist", false},
                        {chat_view_mode::kActionAddSilencedWhiteMember, "OVXGroupService::AddSilencedWhitelist", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Requests and log lines pile up over the cases, so each case measures from its own start.
    const size_t before = Updated(c.method, group_).size();
    const size_t bad_before = Count(LogText(), "Exception base::StringToInt64 failed.x1");
    const size_t empty_before = Count(LogText(), "Exception uids empty.");
    Replies replies;
    PickerOf(*chat, c.action, group_, replies);
    // The facade sends each user once, whatever the answer repeats.
    Answer(RecordingContacts::answer, Picked({}, {"1003", "x1", "1002", "1003"}));
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return replies.got().size() == 1; }));
    EXPECT_EQ("{\"success\":true}", replies.got()[0]);
    std::vector<std::string> updated = Updated(c.method, group_);
    ASSERT_EQ(before + 1, updated.size());
    EXPECT_EQ("1002,1003", updated.back());
    EXPECT_EQ(c.logs_bad_ids ? 1u : 0u, Count(LogText(), "Exception base::StringToInt64 failed.x1") - bad_before);
    if (c.method == std::string("OVXGroupService::AddSilencedBlacklist")) {
      EXPECT_EQ(1471228928, Requests(c.method).back().duration);
    }

    // Nothing that converts, no "uids", or no answer at all: no update and no reply.
    for (VariantPtr answer :
         {Picked({}, {}), Picked({}, {"x1"}), Map({{"ids", Variant(Variant::Map())}}), VariantPtr()}) {
      PickerOf(*chat, c.action, group_, replies);
      Answer(RecordingContacts::answer, answer);
    }
    Quiet();
    EXPECT_EQ(before + 1, Updated(c.method, group_).size());
    EXPECT_EQ(1u, replies.got().size());
    // Four useless answers were given, and the one operation that logs them writes three lines;
    // the other two write none.
    EXPECT_EQ(c.logs_bad_ids ? 3u : 0u, Count(LogText(), "Exception uids empty.") - empty_before);
  }
}

// The error of the engine has to come back to the page with its code and message, for each of the
// three operations. The failure is armed after the picker is open and before the answer, so it
// meets the update itself. The last part shows that a missing "callback" does not stop the update.
TEST_F(ChatModerationTest, AFailedUpdateRepliesWithTheError) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  struct Case {
    int action;
    const char* method;
    const char* log;  // empty: none
  };
  const Case cases[] = {{chat_view_mode::kActionAddGroupAdmin, "OVXGroupService::AddAdmins", "UpdateRoles failed."},
                        {chat_view_mode::kActionAddSilencedMember, "OVXGroupService::AddSilencedBlacklist", ""},
                        {chat_view_mode::kActionAddSilencedWhiteMember, "OVXGroupService::AddSilencedWhitelist",
                         "UpdateSilencedWhitelist failed."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Replies replies;
    PickerOf(*chat, c.action, group_, replies);
    davidi_testing::FailNextCall(c.method, Refused(5, "denied"));
    Answer(RecordingContacts::answer, Picked({}, {"1003"}));
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return replies.got().size() == 1; }));
    EXPECT_EQ("{\"error\":{\"code\":5,\"message\":\"denied\"},\"success\":false}", replies.got()[0]);
    if (*c.log) {
      EXPECT_NE(std::string::npos, LogText().find(c.log));
    }
  }
  // A request without a callback still updates.
  const size_t before = Updated("OVXGroupService::AddAdmins", group_).size();
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionAddGroupAdmin, Map({{"cid", Variant(group_)}})));
  ASSERT_TRUE(Until([] { return RecordingContacts::answer != nullptr; }));
  Answer(RecordingContacts::answer, Picked({}, {"1003"}));
  ASSERT_TRUE(
      biz_testing::WaitUntil([&] { return Updated("OVXGroupService::AddAdmins", group_).size() == before + 1; }));
  EXPECT_NE(std::string::npos, LogText().find("UpdateRoles failed."));
}

// The picker has one owner at a time: the second request takes it over, so the answer updates the
// second group and replies to the second caller, while the first hears nothing. An unknown
// conversation is logged and opens no picker. A cid that is a number, or no argument at all, is
// refused with false.
TEST_F(ChatModerationTest, ALaterRequestTakesThePickerAndUnknownGroupsOpenNothing) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  Replies first, second;
  const size_t group_before = Updated("OVXGroupService::AddAdmins", group_).size();
  PickerOf(*chat, chat_view_mode::kActionAddGroupAdmin, group_, first);
  PickerOf(*chat, chat_view_mode::kActionAddGroupAdmin, outside_, second);
  Answer(RecordingContacts::answer, Picked({}, {"1003"}));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return second.got().size() == 1; }));
  Quiet();
  EXPECT_TRUE(first.got().empty());
  EXPECT_EQ(std::vector<std::string>{"1003"}, Updated("OVXGroupService::AddAdmins", outside_));
  EXPECT_EQ(group_before, Updated("OVXGroupService::AddAdmins", group_).size());

  // The log lines name the request's cid with each operation's own spacing.
  Screens().clear();
  for (int action : {chat_view_mode::kActionAddGroupAdmin, chat_view_mode::kActionAddSilencedMember,
                     chat_view_mode::kActionAddSilencedWhiteMember})
    EXPECT_TRUE(chat->actionImpl(action, Map({{"cid", Variant("404")}, {"callback", first.Callback()}})));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionAddGroupAdmin, Map({{"cid", Variant(5L)}})));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionAddGroupAdmin, nullptr));
  Quiet();
  const std::string log = LogText();
  // Three patterns for three operations. They differ in the blank before "cid" and in the capital
  // of "Failed", so a shared log helper with one spelling would fail here.
  EXPECT_TRUE(std::regex_search(log, std::regex("GetConversation failed\\.[^\\n]*,cid=404\\n")));
  EXPECT_TRUE(std::regex_search(log, std::regex("GetConversation failed\\.[^\\n]*, cid=404\\n")));
  EXPECT_TRUE(std::regex_search(log, std::regex("GetConversation Failed\\. [^\\n]*, cid=404\\n")));
  EXPECT_TRUE(SeenBy("contacts").empty());
  EXPECT_TRUE(first.got().empty());
}

// ---- Members and rights ----

// "MainView" with its conference page.
class ConferenceController : public ViewController {
 public:
  class Page : public RecordingPane {
   public:
    // The event number becomes part of the tag, so a test names the very event it waits for, such
    // as "conference.1011".
    void notify(int event, VariantPtr args) override {
      Screens().push_back({"conference." + std::to_string(event), Json(args)});
    }
  };
  class Main : public RecordingPane {
   public:
    // The pointer returned is borrowed; the page belongs to this view and lives as long as it
    // does. Any other child name gives null.
    View* getChild(std::string name) override { return name == "ConferenceView" ? page.get() : nullptr; }
    std::shared_ptr<Page> page = std::make_shared<Page>();
  };
  // Keeps the view from an earlier call, so creating the controller twice does not replace the
  // page that may already be in use.
  void create(VariantPtr) override {
    if (!view_)
      view_ = std::make_shared<Main>();
  }
};

// Adds groups of a chosen size, groups owned by Bob in which Alice's role can be arranged, known
// profiles, and conversations as the facade would report them. Membership and rights can then be
// tested from the side of an owner, an administrator or a plain member.
class ChatMembersTest : public ChatModerationTest {
 protected:
  static void SetUpTestSuite() {
    ChatViewModelTest::SetUpTestSuite();
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "MainView", [] { return std::make_shared<ConferenceController>(); });
  }

  // A group of `size` members in all, owned by Alice.
  std::string GroupOf(int size) {
    // Counts from 1 because the owner is a member too: for a size of 400 the loop adds 5001 to
    // 5399, which is 399 people, and Alice makes the last.
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    for (int i = 1; i < size; ++i)
      param.uids.push_back(ostrel::yorb::OVXUserId{std::to_string(5000 + i), "im.test"});
    param.title = "size " + std::to_string(size);
    ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXConversation> created;
    alice_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  // Bob's group with Alice and Carol, Alice in the role the engine calls give her.
  std::string BobsGroup(const std::function<void(const std::string& cid)>& arrange) {
    // Alice is not the owner here, which is what her rights depend on. `arrange` runs after the
    // creation with the new id; an empty function leaves her a plain member.
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    param.uids = {ostrel::yorb::OVXUserId{"1001", "im.test"}, ostrel::yorb::OVXUserId{"1003", "im.test"}};
    param.title = "bob's";
    ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXConversation> created;
    bob_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    const std::string cid = created.ok.size() ? created.ok.last().cid : std::string();
    if (arrange)
      arrange(cid);
    return cid;
  }

  // The contact cache knows these people (uid and profile extension), as the directory gave them.
  static bool Known(const std::vector<std::pair<int64_t, std::string>>& people) {
    // Fills the full and the light profiles and waits for both. The result is false if either does
    // not succeed, so a test can stop before it looks for names that are not there.
    std::list<biz::ContactManager::UserProfilePtr> profiles;
    for (const auto& person : people) {
      auto profile = std::make_shared<biz::UserProfile>();
      profile->set_uid(person.first);
      profile->set_nick(biz::im_test::NickOf(person.first));
      profile->set_mobile("1390000" + std::to_string(person.first));
      profile->set_extension(person.second);
      profiles.push_back(profile);
    }
    biz_testing::Answer<biz_testing::Done> merged, light;
    biz::ContactCache& cache = biz::ContactManager::Instance().contact_cache();
    cache.BulkMergeUserProfile(profiles, biz_testing::OnDone(merged), merged.OnFailure());
    cache.BulkMergeUserProfileLight(profiles, biz_testing::OnDone(light), light.OnFailure());
    return merged.Wait() && light.Wait();
  }

  // The engine's add requests for `cid`, in order.
  static std::vector<davidi_testing::ConvRequest> AddRequests(const std::string& cid) {
    std::vector<davidi_testing::ConvRequest> adds;
    for (const davidi_testing::ConvRequest& request : davidi_testing::ConvRequests()) {
      if (request.method == "OVXGroupService::AddMembers" && request.cid == cid)
        adds.push_back(request);
    }
    return adds;
  }

  static std::vector<ostrel::yorb::OVXGroupUserInfo> Alice() {
    return {ostrel::yorb::OVXGroupUserInfo{ostrel::yorb::OVXUserId{"1001", "im.test"}, "alice"}};
  }

  // The conversation as the facade reports it changed.
  static ostrel::yorb::OVXConversation Changed(const std::string& cid, ostrel::yorb::OVXConvType type,
                                               const std::string& owner, bool silence_all, int at_all_status) {
    // at_all_status 0 lets members mention everyone and 1 does not, as the table of rights below
    // shows. Calling the view-model with this object skips the engine, so a test decides alone
    // what "changed" means.
    ostrel::yorb::OVXConversation conversation;
    conversation.cid = cid;
    conversation.type = type;
    conversation.status = ostrel::yorb::CONV_STATUS_NORMAL;
    conversation.owner_uid = ostrel::yorb::OVXUserId{owner, "im.test"};
    conversation.silence_all = silence_all;
    conversation.member_permissions = {ostrel::yorb::OVXGroupPermission{"atAllPermission", at_all_status}};
    return conversation;
  }
};

// The place count is 999 less the members: 400 leave 599, 999 leave 0, and 1000 give -1. The group
// of three gives 996. The last argument of the address is the cached group type, -1 when it is
// unknown. A title from the caller replaces the translated one, and a request without a cid is
// refused.
TEST_F(ChatMembersTest, ThePickerOffersThePlacesStillFree) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  Replies replies;
  struct Case {
    int members;
    int limit;
  };
  for (const Case& c : {Case{400, 599}, Case{999, 0}, Case{1000, -1}}) {
    const std::string cid = GroupOf(c.members);
    Screens().clear();
    ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionAddMembers,
                                 Map({{"cid", Variant(cid)}, {"callback", replies.Callback()}})));
    ASSERT_TRUE(Until([] { return !SeenBy("contacts").empty(); }));
    EXPECT_EQ(PickerJson("Add", MakeAddMemberSelectUserUrl(cid, c.limit, -1)), SeenBy("contacts")[0]);
  }
  // A title of the caller's own, and a group whose cached type is 1.
  GetGroupType(group_, "1000000000000000", ostrel::yorb::CONV_TYPE_GROUP);
  Screens().clear();
  ASSERT_TRUE(chat->actionImpl(
      chat_view_mode::kActionAddMembers,
      Map({{"cid", Variant(group_)}, {"window_title", Variant("Invite")}, {"callback", replies.Callback()}})));
  ASSERT_TRUE(Until([] { return !SeenBy("contacts").empty(); }));
  EXPECT_EQ(PickerJson("Invite", MakeAddMemberSelectUserUrl(group_, 996, 1)), SeenBy("contacts")[0]);
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionAddMembers, Map({{"callback", replies.Callback()}})));
  EXPECT_TRUE(replies.got().empty());
}

// The reply carries the new members and their profiles. Of an extension only texts in an object
// survive: "level":3 is dropped because it is a number, and an array or an empty text gives {}.
// "x" is skipped. The member list is compared as text at the start of the reply, so its order has
// to be that of the choice.
TEST_F(ChatMembersTest, AddedMembersComeBackWithTheirProfiles) {
  // Three people with an extension each: an object with a text and a number, an array, nothing.
  ASSERT_TRUE(Known({{4001, "{\"domain\":\"gov.example\",\"level\":3}"}, {4002, "[\"gov.example\"]"}, {4003, ""}}));
  std::shared_ptr<ChatViewModel> chat = Chat();
  Replies replies;
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionAddMembers,
                               Map({{"cid", Variant(group_)}, {"callback", replies.Callback()}})));
  ASSERT_TRUE(Until([] { return RecordingContacts::answer != nullptr; }));
  Answer(RecordingContacts::answer, Picked({}, {"4001", "x", "4002", "4003"}));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return replies.got().size() == 1; }));
  const std::string reply = replies.got()[0];
  const std::string members =
      "\"groupMemberModelList\":["
      "{\"extension\":{\"domain\":\"gov.example\"},\"groupNickModel\":{\"groupNick\":\"\",\"tag\":0},"
      "\"openIdEx\":{\"openId\":\"4001\",\"tag\":-1},\"role\":3},"
      "{\"extension\":{},\"groupNickModel\":{\"groupNick\":\"\",\"tag\":0},"
      "\"openIdEx\":{\"openId\":\"4002\",\"tag\":-1},\"role\":3},"
      "{\"extension\":{},\"groupNickModel\":{\"groupNick\":\"\",\"tag\":0},"
      "\"openIdEx\":{\"openId\":\"4003\",\"tag\":-1},\"role\":3}]";
  EXPECT_EQ(0u, reply.find("{\"result\":{" + members + ",\"profileModelList\":[")) << reply;
  for (const char* uid : {"4001", "4002", "4003"})
    EXPECT_NE(std::string::npos, reply.find("\"nick\":\"nick-" + std::string(uid) + "\"")) << reply;

  // Nothing usable picked, or the picker closed: nothing is added and nothing answered.
  for (VariantPtr answer : {Picked({}, {"x"}), Map({{"ids", Variant(Variant::Map())}}), VariantPtr()}) {
    ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionAddMembers,
                                 Map({{"cid", Variant(group_)}, {"callback", replies.Callback()}})));
    ASSERT_TRUE(Until([] { return RecordingContacts::answer != nullptr; }));
    Answer(RecordingContacts::answer, answer);
  }
  Quiet();
  EXPECT_EQ(1u, replies.got().size());
}

// The picker hands back the members it showed as chosen beside the people picked: only those are added.
TEST_F(ChatMembersTest, OnlyPeopleNotInTheGroupAreAdded) {
  // Bob's group holds 1001, 1002 and 1003, so of the four ids in the answer 4001 alone is new.
  // After that 4001 is a member as well, and the same four give no request at all. The engine's
  // requests are checked beside the reply, as the reply alone would not show a member sent
  // needlessly.
  ASSERT_TRUE(Known({{4001, ""}}));
  const std::string cid = BobsGroup(nullptr);
  std::shared_ptr<ChatViewModel> chat = Chat();
  Replies replies;
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionAddMembers,
                               Map({{"cid", Variant(cid)}, {"callback", replies.Callback()}})));
  ASSERT_TRUE(Until([] { return RecordingContacts::answer != nullptr; }));
  Answer(RecordingContacts::answer, Picked({}, {"1001", "1002", "4001", "1003"}));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return replies.got().size() == 1; }));
  const std::string reply = replies.got()[0];
  EXPECT_NE(std::string::npos, reply.find("\"openId\":\"4001\"")) << reply;
  for (const char* member : {"1001", "1002", "1003"})
    EXPECT_EQ(std::string::npos, reply.find("\"openId\":\"" + std::string(member) + "\"")) << reply;
  const std::vector<davidi_testing::ConvRequest> adds = AddRequests(cid);
  ASSERT_EQ(1u, adds.size());
  ASSERT_EQ(1u, adds[0].users.size());
  EXPECT_EQ("4001", adds[0].users[0].uid.uid);

  // Members only: nothing reaches the server, nothing is answered.
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionAddMembers,
                               Map({{"cid", Variant(cid)}, {"callback", replies.Callback()}})));
  ASSERT_TRUE(Until([] { return RecordingContacts::answer != nullptr; }));
  Answer(RecordingContacts::answer, Picked({}, {"1001", "1002", "1003", "4001"}));
  Quiet();
  EXPECT_EQ(1u, replies.got().size());
  EXPECT_EQ(1u, AddRequests(cid).size());
}

// Title and address come from the page and are handed to the picker unchanged, on a later turn of
// the UI queue. The answer goes back whole under "result", while the completion runs. A closed
// picker sends no reply, and a request without "window_title" is refused.
TEST_F(ChatMembersTest, ThePageChoosesThePickerAndGetsItsAnswerBack) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  Replies replies;
  ASSERT_TRUE(chat->actionImpl(
      chat_view_mode::kActionSelectUsers,
      Map({{"window_title", Variant("Notify")}, {"url", Variant("pick?x=1")}, {"callback", replies.Callback()}})));
  EXPECT_TRUE(SeenBy("contacts").empty());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(std::vector<std::string>{"{\"url\":\"pick?x=1\",\"window_title\":\"Notify\"}"}, SeenBy("contacts"));
  Answer(RecordingContacts::answer, Picked({}, {"1002"}));
  EXPECT_EQ(std::vector<std::string>{"{\"result\":{\"ids\":{\"cids\":[],\"uids\":[\"1002\"]}}}"}, replies.got());
  ASSERT_TRUE(chat->actionImpl(
      chat_view_mode::kActionSelectUsers,
      Map({{"window_title", Variant("Notify")}, {"url", Variant("pick?x=1")}, {"callback", replies.Callback()}})));
  ASSERT_TRUE(Until([] { return RecordingContacts::answer != nullptr; }));
  Answer(RecordingContacts::answer, nullptr);
  EXPECT_EQ(1u, replies.got().size());
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionSelectUsers, Map({{"url", Variant("pick")}})));
}

// Alice's right to talk under a mute depends on her role. An owner, an administrator or an exempt
// member may talk, a plain member may not, and one on the silenced list may not even without a
// general mute. Mentioning everyone follows its own permission and is not touched by the mute.
TEST_F(ChatMembersTest, RightsFollowRoleMuteAndExemption) {
  auto as_admin = [this](const std::string& cid) {
    ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> done;
    bob_->group->AddAdmins(ostrel::yorb::OVXGroupUpdateAdmins{"bob", cid, Alice()}, done.OnDone(), done.OnFail());
    ASSERT_TRUE(done.Wait());
  };
  auto exempt = [this](const std::string& cid) {
    ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> done;
    bob_->group->AddSilencedWhitelist(ostrel::yorb::OVXGroupUpdateSilencedWhiteList{"bob", cid, Alice()}, done.OnDone(),
                                      done.OnFail());
    ASSERT_TRUE(done.Wait());
  };
  auto muted = [this](const std::string& cid) {
    ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> done;
    bob_->group->AddSilencedBlacklist(ostrel::yorb::OVXGroupUpdateSilencedBlackList{"bob", cid, Alice(), 3600},
                                      done.OnDone(), done.OnFail());
    ASSERT_TRUE(done.Wait());
  };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> arrange;  // null: Alice's own group
    bool mute_all;
    int at_all_status;
    bool can_at_all;
    bool can_talk;
  };
  const Case cases[] = {
      {"owner of a muted group", nullptr, true, 1, false, true},
      {"administrator", as_admin, true, 0, true, true},
      {"member under mute-all", nullptr, true, 0, true, false},
      {"exempt member under mute-all", exempt, true, 0, true, true},
      {"member", [](const std::string&) {}, false, 0, true, true},
      {"muted member", muted, false, 0, true, false},
  };
  std::shared_ptr<ChatViewModel> chat = Chat();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two cases carry an empty function, and the word "owner" at the start of the name picks
    // Alice's own group for one of them. Renaming that case would move it silently into a group of
    // Bob's.
    const bool own = c.arrange == nullptr && std::string(c.name).find("owner") == 0;
    const std::string cid = own ? group_ : BobsGroup(c.arrange);
    VariantPtr record = Record(cid, {{"type", Variant("group")}});
    chat->actionImpl(chat_view_mode::kActionSwitchConversation, record);
    // The engine's own updates of the new group come first.
    Quiet();
    Screens().clear();
    chat->OnUpdateConversation(
        Changed(cid, ostrel::yorb::CONV_TYPE_GROUP, own ? "1001" : "1002", c.mute_all, c.at_all_status));
    ASSERT_TRUE(Until([] { return SeenBy("can_talk").size() == 1; }));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"can_at_all", c.can_at_all ? "true" : "false"},
                                                                {"can_talk", c.can_talk ? "true" : "false"}}),
              Screens());
    // The rights are also written back into the record the conversation list gave, so that the
    // record and the pane agree when the chat is opened again from it.
    EXPECT_EQ(c.can_at_all, record->at("at_all_permission").asBool());
    EXPECT_EQ(c.mute_all, record->at("is_mute_all").asBool());
  }
}

// Rights in a group are answered by the server after a lookup of its mute lists, and the user may
// have moved on by then. The answer for the group must not be applied to Carol's chat, where it
// would lock the box. The lookup is held to make that order certain. The second half shows that
// answers still count when the conversation is the one on show.
TEST_F(ChatMembersTest, RightsAnsweredAfterTheUserMovedOnChangeNothing) {
  // Bob's group muted as a whole with Alice a plain member: its answer would be "may not talk".
  const std::string group = BobsGroup([](const std::string&) {});
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(group, {{"type", Variant("group")}}));
  Quiet();
  const char kMuteLists[] = "OVXGroupService::GetSilencedInfo";
  davidi_testing::HoldNextCall(kMuteLists);
  chat->OnUpdateConversation(Changed(group, ostrel::yorb::CONV_TYPE_GROUP, "1002", true, 0));
  ASSERT_TRUE(Until([&] { return davidi_testing::HeldCallCount(kMuteLists) == 1; }));
  // The user opens Carol's chat before the group's answer comes.
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(carol_cid_, {{"draft", Variant("to Carol")}}));
  Quiet();
  Screens().clear();
  davidi_testing::ReleaseHeldCalls(kMuteLists);
  Quiet();
  EXPECT_TRUE(SeenBy("can_talk").empty());
  EXPECT_TRUE(SeenBy("can_at_all").empty());

  // Back in the group, its own answer still lands.
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(group, {{"type", Variant("group")}}));
  Quiet();
  Screens().clear();
  chat->OnUpdateConversation(Changed(group, ostrel::yorb::CONV_TYPE_GROUP, "1002", true, 0));
  ASSERT_TRUE(Until([] { return SeenBy("can_talk").size() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"false"}, SeenBy("can_talk"));
}

// Once Alice is out of the group, a question about its mute lists would be refused by the server
// and leave an error in the log. The test leaves in two ways, by herself and by the owner's hand,
// and looks for that line only after the point where she goes. If the right to talk is set at all
// afterwards, it has to be false.
TEST_F(ChatMembersTest, AGroupTheUserLeftIsAskedNoRights) {
  struct Case {
    const char* name;
    std::function<void(const std::string& cid)> leave;
  };
  const Case cases[] = {
      {"left from its settings",
       [](const std::string& cid) {
         biz_testing::Answer<biz_testing::Done> left;
         biz::IMConversation::Instance().QuitConversation(cid, biz_testing::OnDone(left), left.OnFailure());
         EXPECT_TRUE(left.Wait());
       }},
      {"removed by the owner",
       [this](const std::string& cid) {
         ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> removed;
         bob_->group->RemoveMembers(ostrel::yorb::OVXGroupKick{"bob", cid, Alice()}, removed.OnDone(),
                                    removed.OnFail());
         EXPECT_TRUE(removed.Wait());
       }},
  };
  std::shared_ptr<ChatViewModel> chat = Chat();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Alice a plain member of Bob's group, shown in her chat: the engine's updates of the new group ask her
    // rights, answered before she goes.
    const std::string group = BobsGroup(nullptr);
    Screens().clear();
    chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(group, {{"type", Variant("group")}}));
    ASSERT_TRUE(Until([] { return !SeenBy("can_talk").empty(); }));
    Quiet();
    Screens().clear();
    const size_t logged = LogText().size();
    c.leave(group);
    // Her engine reports the group changed, and hidden once she took it off her list.
    Quiet();
    EXPECT_EQ(std::string::npos, LogText().find("GetSilencedInfo Failed.", logged));
    for (const std::string& seen : SeenBy("can_talk"))
      EXPECT_EQ("false", seen);
  }
}

// One-to-one chats need no lookup, so the properties are checked straight after the call. They are
// true even with the at-all permission switched off. A dismissed conversation brings a box each
// time it is reported and changes no property. An update for another conversation is ignored, and
// the open record stays as it was.
TEST_F(ChatMembersTest, SingleChatsMayAlwaysTalkUnlessDismissedAndOthersChangeNothing) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  VariantPtr record = Record(cid_);
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, record);
  Quiet();
  Screens().clear();
  chat->OnUpdateConversation(Changed(cid_, ostrel::yorb::CONV_TYPE_SINGLE, "", false, 1));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"can_at_all", "true"}, {"can_talk", "true"}}),
            Screens());

  Screens().clear();
  ostrel::yorb::OVXConversation dismissed = Changed(cid_, ostrel::yorb::CONV_TYPE_SINGLE, "", false, 0);
  dismissed.status = ostrel::yorb::CONV_STATUS_DISMISSED;
  chat->OnUpdateConversation(dismissed);
  chat->OnUpdateConversation(dismissed);
  EXPECT_EQ(2u, SeenBy("box").size());
  EXPECT_EQ(
      "{\"content\":\"vx_group_dismiss\",\"height\":180,\"left_btn_txt\":\"pc_common_confirm\","
      "\"right_btn_txt\":\"pc_common_confirm\",\"style\":\"tips\",\"type\":0,\"width\":430,"
      "\"window_title\":\"pc_evn_tips\"}",
      SeenBy("box")[0]);
  Answer(RecordingBox::answer, Button(0));
  Quiet();
  // Only the two boxes are in the list: their answer is taken without any further effect on the
  // pane.
  EXPECT_EQ(2u, Screens().size());

  // Another conversation's update touches neither the properties nor the record.
  Screens().clear();
  const std::string before = Json(record);
  chat->OnUpdateConversation(Changed(group_, ostrel::yorb::CONV_TYPE_GROUP, "1001", true, 1));
  Quiet();
  EXPECT_TRUE(Screens().empty());
  EXPECT_EQ(before, Json(record));
}

// The request goes through the main view to its conference page, so the controller has to be
// created first. "show_mode" differs by conversation: 2 for the group and 3 for the one-to-one
// chat, although both records say "single" here, so it does not follow the record's type.
TEST_F(ChatMembersTest, TheConferenceStartsForTheConversationOnShow) {
  ViewRouter::Instance().getObject("MainView", "MainView", true)->create(nullptr);
  std::shared_ptr<ChatViewModel> chat = Chat();
  struct Case {
    std::string cid;
    long show_mode;
  };
  for (const Case& c : {Case{group_, 2}, Case{cid_, 3}}) {
    chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(c.cid));
    Screens().clear();
    EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionCreateConference, nullptr));
    ASSERT_TRUE(Until([] { return !SeenBy("conference.1011").empty(); }));
    EXPECT_EQ("{\"conversation_id\":\"" + c.cid + "\",\"show_mode\":" + std::to_string(c.show_mode) + "}",
              SeenBy("conference.1011")[0]);
  }
}

// ---- Downloads ----

// The save dialog: it records each request and, like the real one, answers before doModal returns, with the
// path the test chose (none: cancelled).
constexpr char kSaveTag[] = "save";
class ScriptedSave : public RecordingDialog<kSaveTag> {
 public:
  // Calls `done` before it returns, unlike the other recorders. The view-model therefore has to be
  // ready for an answer while it is still inside doModal. The chosen path is added to the
  // request's own map and that map is handed back.
  void doModal(VariantPtr args, AlertCallback done) override {
    Screens().push_back({kSaveTag, chat_vm::TextAt(args, "file_name")});
    if (chosen.empty()) {
      done(nullptr);
      return;
    }
    (*args)["save_path"] = Variant(chosen);
    done(args);
  }
  // What the next save dialog answers, set by the test beforehand. Empty means that the user
  // cancels.
  static std::string chosen;
};
std::string ScriptedSave::chosen;

// Adds the save dialog, the page's download event and the real downloader to the chat fixture. The
// media server runs only in tests that call Downloaded(), so a download in the others has nobody
// to answer it.
class ChatDownloadTest : public ChatMembersTest {
 protected:
  static void SetUpTestSuite() {
    ChatMembersTest::SetUpTestSuite();
    DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "FileDialog", [] { return std::make_shared<ScriptedSave>(); });
  }
  void SetUp() override {
    ChatMembersTest::SetUp();
    // Not part of kPageEvents, so it is registered and taken off again by this fixture.
    CefJsEventCenter::Instance().RegistrEvent("im.download.statusChange", &page_);
    biz::IMFileDownloader::InstallMessageDownloads();
    ScriptedSave::chosen.clear();
    std::filesystem::create_directories(dir_ + "/elsewhere");
  }
  void TearDown() override {
    CefJsEventCenter::Instance().UnregistrEvent("im.download.statusChange", &page_);
    media_.Stop();
    ChatMembersTest::TearDown();
    // Downloads are installed for the whole process; an empty set puts back the state in which the
    // other suites run.
    biz::SetIMMessageDownloads(biz::IMMessageDownloads());
  }

  // A file message of Alice's in her chat with Bob.
  std::string SentFile(ChatViewModel& chat, const std::string& name, const std::string& data) {
    // Switches to the chat with Bob, sends, and waits until the message is on the server and in
    // Alice's store. Running the queues dry at the end keeps toasts and events of the sending out
    // of what the test watches next.
    chat.actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
    const size_t before = davidi_testing::ServerMessages(cid_).size();
    chat.actionImpl(chat_view_mode::kActionSendFiles, Paths({WriteFile(name, data)}));
    const std::string mid = ServerMessage(cid_, before + 1).mid;
    AliceCopy(mid);
    Quiet();
    return mid;
  }

  // The suggested file name is always "report.pdf". Without `replies` the request has no
  // "callback", as when a page only follows the status events.
  VariantPtr Request(const std::string& cid, const std::string& mid, Replies* replies, bool folder = false) {
    VariantPtr request = Map({{"cid", Variant(cid)},
                              {"mid", Variant(mid)},
                              {"file_name", Variant("report.pdf")},
                              {"is_folder", Variant(folder)}});
    if (replies)
      (*request)["callback"] = replies->Callback();
    return request;
  }

  std::vector<std::string> Statuses() { return page_.Of("im.download.statusChange"); }

  // Downloads `mid` from the media server to `target` as a page asks (no callback), and waits for its end.
  std::vector<std::string> Downloaded(ChatViewModel& chat, const std::string& mid, const std::string& target) {
    // Started after the file was sent and before the download asks for it. The wait ends when the
    // latest status is no longer 0, which marks progress; 1 and 2 are the two ends, done and
    // failed.
    media_.Start(*gateway_, dir_);
    ScriptedSave::chosen = target;
    EXPECT_TRUE(chat.actionImpl(chat_view_mode::kActionDownload, Request(cid_, mid, nullptr)));
    EXPECT_TRUE(Until([&] {
      const std::vector<std::string> seen = Statuses();
      return !seen.empty() && seen.back().find("\"status\":0") == std::string::npos;
    }));
    Quiet();
    return Statuses();
  }

  // The media server, for the tests that download; the others find none.
  biz::im_test::LocalMediaServer media_;
};

// The order matters: first the reply that a task exists, then its failure. The page gets the id in
// the reply and again in the status event, and both have to be the same, or it could not match
// them. The pane shows a toast of its own, whose text is the bare key because the test's
// translations have none for it.
TEST_F(ChatDownloadTest, AFailedDownloadIsReportedToThePageAndThePane) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const std::string mid = SentFile(*chat, "report.pdf", "%PDF-1.4 report");
  // The media server is not reachable from here: the created task fails.
  ScriptedSave::chosen = dir_ + "/elsewhere/saved.pdf";
  Replies replies;
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionDownload, Request(cid_, mid, &replies)));
  EXPECT_EQ(std::vector<std::string>{"report.pdf"}, SeenBy("save"));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return replies.got().size() == 1; }));
  // Captures the task id: a positive number written as text, without leading zeros. It is put into
  // the expected status and log line below.
  const std::regex created("\\{\"success\":true,\"task_id\":\"([1-9][0-9]*)\"\\}");
  const std::string reply = replies.got()[0];
  std::smatch task;
  ASSERT_TRUE(std::regex_match(reply, task, created)) << reply;
  ASSERT_TRUE(Until([&] { return !SeenBy("show_inner_toast").empty(); }));
  Quiet();
  const std::vector<std::string> statuses = Statuses();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ("{\"errorCode\":-3,\"errorMsg\":\"download file failed\",\"option\":{\"conversationId\":\"" + cid_ +
                "\",\"messageId\":\"" + mid + "\"},\"status\":2,\"taskId\":\"" + task[1].str() + "\"}",
            statuses.back());
  EXPECT_EQ(std::vector<std::string>{"{\"message\":\"pc_common_download_file_failed\",\"messageType\":1}"},
            SeenBy("show_inner_toast"));
  EXPECT_NE(std::string::npos, LogText().find("DownloadFileMessage Failed. task_id=" + task[1].str() + ",error="));
}

// 56009 bytes are enough for at least one progress report before the end. The last status has to
// name the path the user chose, blank included; the ones before it are progress of the same task.
// The saved file is compared byte for byte with what was sent.
TEST_F(ChatDownloadTest, AFileReportsItsProgressThenLandsWhereTheUserChose) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const std::string report = "%PDF-1.4 " + Repeat("a report line\n", 4000);
  const std::string mid = SentFile(*chat, "report.pdf", report);
  const std::string target = dir_ + "/elsewhere/chosen name.pdf";
  const std::vector<std::string> statuses = Downloaded(*chat, mid, target);
  ASSERT_GE(statuses.size(), 2u);
  const std::string option = Literal("\"option\":{\"conversationId\":\"" + cid_ + "\",\"messageId\":\"" + mid + "\"}");
  const std::regex done("\\{" + option + ",\"status\":1,\"targetPath\":\"" + Literal(target) +
                        "\",\"taskId\":\"([1-9][0-9]*)\"\\}");
  std::smatch task;
  ASSERT_TRUE(std::regex_match(statuses.back(), task, done)) << statuses.back();
  // Every report before it is progress of the same task, in sizes as text, the last one complete.
  const std::regex progress("\\{\"downloadSize\":\"([0-9]+)\",\"ext\":\\{\\},\"isFTF\":false," + option +
                            ",\"speed\":-?[0-9]+,\"status\":0,\"taskId\":\"" + task[1].str() +
                            "\",\"totalSize\":\"([0-9]+)\"\\}");
  std::smatch sizes;
  // Stops one short of the end, since the last entry is the "done" event matched above. At least
  // two statuses were asked for, so `sizes` holds the last progress report after the loop, and
  // that one must say that all bytes have come.
  for (size_t i = 0; i + 1 < statuses.size(); ++i) {
    ASSERT_TRUE(std::regex_match(statuses[i], sizes, progress)) << statuses[i];
    // Reported as bytes come: none before the first.
    EXPECT_NE("0", sizes[1].str()) << statuses[i];
  }
  EXPECT_EQ(sizes[1].str(), sizes[2].str());
  EXPECT_EQ(report, ReadAll(target));
  EXPECT_TRUE(SeenBy("show_inner_toast").empty());
  // The page's 打开 may have the file opened where it landed.
  EXPECT_TRUE(biz::IsShownLocalFile(target));
}

// A picture comes without progress events: one status, already done. Callers must not wait for a
// progress report before they treat the download as begun.
TEST_F(ChatDownloadTest, AnImageReportsOnlyThatItIsDone) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const std::string mid = SentFile(*chat, "picture.bmp", Bitmap(70));
  const std::string target = dir_ + "/elsewhere/picture copy.bmp";
  const std::vector<std::string> statuses = Downloaded(*chat, mid, target);
  const std::regex done("\\{\"option\":\\{\"conversationId\":\"" + cid_ + "\",\"messageId\":\"" + mid +
                        "\"\\},\"status\":1,\"targetPath\":\"" + Literal(target) + "\",\"taskId\":\"[1-9][0-9]*\"\\}");
  ASSERT_EQ(1u, statuses.size());
  EXPECT_TRUE(std::regex_match(statuses[0], done)) << statuses[0];
  EXPECT_EQ(Bitmap(70), ReadAll(target));
}

// Three dialogs and one reply. An unknown message passes the dialog but gets no task, which the
// caller hears as an error. A folder ends after the dialog with a log line, and a cancelled dialog
// ends without anything; neither replies. No status event or toast belongs to a download that
// never began.
TEST_F(ChatDownloadTest, NoTaskFolderAndCancelEndEarly) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  Replies replies;
  // A message that cannot be found gets no task: only the creation reply.
  ScriptedSave::chosen = dir_ + "/elsewhere/saved.pdf";
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionDownload, Request(cid_, "no-such-mid", &replies)));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return replies.got().size() == 1; }));
  EXPECT_EQ("{\"error\":{\"code\":0,\"message\":\"create task error\"},\"success\":false}", replies.got()[0]);

  // A folder is asked for where to go, then only logged; a cancelled dialog ends silently.
  const std::string mid = SentFile(*chat, "report.pdf", "%PDF-1.4 report");
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionDownload, Request(cid_, mid, &replies, true)));
  ScriptedSave::chosen.clear();
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionDownload, Request(cid_, mid, &replies)));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionDownload, nullptr));
  Quiet();
  EXPECT_EQ(3u, SeenBy("save").size());
  EXPECT_EQ(1u, replies.got().size());
  EXPECT_TRUE(Statuses().empty());
  EXPECT_TRUE(SeenBy("show_inner_toast").empty());
  EXPECT_EQ(1u, Count(LogText(), "UnImplemented function. download folder"));
}

// Saving a picture uses the same download but keeps quiet towards page and pane. No media server
// is running here, so the outcome depends on whether the picture is found locally; both log lines
// are accepted, and the check is on the silence.
TEST_F(ChatDownloadTest, SavingAnImageOnlyLogs) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const std::string mid = SentFile(*chat, "picture.bmp", Bitmap(90));
  ScriptedSave::chosen = dir_ + "/elsewhere/picture.bmp";
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionSaveImage, Request(cid_, mid, nullptr)));
  ASSERT_TRUE(Until([&] { return LogText().find("DownloadFileMessage ") != std::string::npos; }));
  Quiet();
  const std::string log = LogText();
  EXPECT_TRUE(log.find("DownloadFileMessage Success. task_id=") != std::string::npos ||
              log.find("DownloadFileMessage failed. task_id=") != std::string::npos)
      << log;
  EXPECT_TRUE(Statuses().empty());
  EXPECT_TRUE(SeenBy("show_inner_toast").empty());
}

// ---- Copy ----

class ChatCopyTest : public ChatViewModelTest {
 protected:
  void SetUp() override {
    ChatViewModelTest::SetUp();
    // The users 5 and 6 are known by name, as "nick-5" and "nick-6", so that a copied mention can
    // be told from its bare id. The cache is process-wide, hence the clean-up in TearDown.
    std::vector<biz::ContactManager::UserProfilePtr> profiles;
    for (int64_t uid : {5, 6}) {
      auto profile = std::make_shared<biz::UserProfile>();
      profile->set_uid(uid);
      profile->set_nick(biz::im_test::NickOf(uid));
      profiles.push_back(profile);
    }
    biz::ContactManager::Instance().CacheUserProfiles(profiles);
  }
  void TearDown() override {
    biz::ContactManager::Instance().ClearCache();
    ChatViewModelTest::TearDown();
  }

  // Bob's message in his chat with Alice, once her store holds it.
  std::string FromBob(const OVXMsgContent& content, const ostrel::yorb::OVXStringMap& extension = {}) {
    // Waits for Alice's store, as the copy action looks the message up there.
    const std::string mid = Sent(*bob_, cid_, content, extension).mid;
    AliceCopy(mid);
    return mid;
  }

  // Copies `mid` and waits for the next clipboard value.
  std::string Copied(ChatViewModel& chat, const std::string& mid) {
    // The number of values before the action is the index of the new one. Waiting for "more than
    // before" also works when earlier copies in the same test left entries.
    const size_t before = SeenBy("clipboard").size();
    EXPECT_TRUE(
        chat.actionImpl(chat_view_mode::kActionCopyMessage, Map({{"cid", Variant(cid_)}, {"mid", Variant(mid)}})));
    EXPECT_TRUE(Until([&] { return SeenBy("clipboard").size() > before; }));
    const std::vector<std::string> seen = SeenBy("clipboard");
    return seen.size() > before ? seen[before] : std::string();
  }

  static OVXMsgContent Of(ostrel::yorb::OVXMsgContentType type) {
    OVXMsgContent content;
    content.content_type = type;
    return content;
  }
};

// A structure element of its own kind beside the mentions. Copying must skip it: it gives no text
// and does not end a list of names.
ostrel::yorb::OVXMsgStructElement AtElement() {
  ostrel::yorb::OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_AT;
  element.at_element.uids = {ostrel::yorb::OVXUserId{"5", "im.test"}};
  return element;
}

// The same elements read differently by display style. In a user's message each person becomes
// @name, taken from the contacts, so "Six" is ignored. In a system line neighbours form a list
// with ", " between them, and the element's own nick wins. A text between two people ends the
// list, as in "nick-5 and nick-6". An unknown style is treated as a user's.
TEST_F(ChatCopyTest, StructuredTextsNameTheirPeopleByDisplayStyle) {
  using biz::im_test::Mention;
  using biz::im_test::TextElement;
  struct Case {
    ostrel::yorb::OVXMsgDisplayStyle style;
    std::vector<ostrel::yorb::OVXMsgStructElement> elements;
    std::string copied;
  };
  const Case cases[] = {
      // A user's message mentions by contact name, even where the element carries a nick of its own.
      {ostrel::yorb::DISPLAY_STYLE_USER,
       {TextElement("A "), Mention("5"), Mention("6", "Six"), TextElement(" B")},
       "A @nick-5@nick-6 B"},
      {ostrel::yorb::DISPLAY_STYLE_UNKNOWN, {Mention("5"), TextElement("!")}, "@nick-5!"},
      // A system line lists people, the element's own nick first; an at-element neither shows nor breaks the list.
      {ostrel::yorb::DISPLAY_STYLE_SYSTEM,
       {TextElement("A "), Mention("5"), Mention("6", "Six"), TextElement(" B")},
       "A nick-5, Six B"},
      {ostrel::yorb::DISPLAY_STYLE_SYSTEM,
       {Mention("5"), AtElement(), Mention("6"), TextElement(" joined")},
       "nick-5, nick-6 joined"},
      {ostrel::yorb::DISPLAY_STYLE_SYSTEM, {Mention("5"), TextElement(" and "), Mention("6")}, "nick-5 and nick-6"},
      {ostrel::yorb::DISPLAY_STYLE_SYSTEM, {}, ""},
  };
  for (const Case& c : cases) {
    OVXMessage message;
    message.display_style = c.style;
    message.content = biz::im_test::Structured(c.elements);
    EXPECT_EQ(c.copied, biz::getTextWithNames(message)) << c.copied;
  }
  OVXMessage plain;
  plain.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  plain.content.text_content.text = "as typed";
  EXPECT_EQ("as typed", biz::getTextWithNames(plain));
}

// Goes through the kinds of message one by one. Some put nothing on the clipboard, and an absence
// cannot be waited for. So a text is copied after them: if its value is the next one and the count
// has risen by one, the audio, video and file before it left no value.
TEST_F(ChatCopyTest, EachKindPutsItsOwnValueOnTheClipboard) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));

  OVXMsgContent text = Of(ostrel::yorb::CONTENT_TYPE_TEXT);
  text.text_content.text = "plain words";
  EXPECT_EQ("{\"content\":\"plain words\",\"type\":\"text\"}", Copied(*chat, FromBob(text)));
  const std::string mentions =
      FromBob(biz::im_test::Structured({biz::im_test::TextElement("hi "), biz::im_test::Mention("5"), AtElement()}));
  EXPECT_EQ("{\"content\":\"hi @nick-5\",\"type\":\"text\"}", Copied(*chat, mentions));

  // A card copies where it came from, not the link it opens.
  OVXMsgContent card = Of(ostrel::yorb::CONTENT_TYPE_CUSTOM);
  card.custom_content.type = biz::kMsgContentTypeLinked;
  card.custom_content.binary_data =
      "{\"attachments\":[{\"extension\":{\"source_from\":\"1\",\"source_url\":\"https://source.test/s\"},"
      "\"title\":\"t\",\"url\":\"https://link.test/l\",\"text\":\"\",\"mediaid\":\"\"}]}";
  EXPECT_EQ("{\"content\":\"https://source.test/s\",\"type\":\"text\"}", Copied(*chat, FromBob(card)));

  // An image copies its local plain file.
  const size_t before = davidi_testing::ServerMessages(cid_).size();
  chat->actionImpl(chat_view_mode::kActionSendFiles, Paths({WriteFile("picture.bmp", Bitmap(90))}));
  const std::string picture = ServerMessage(cid_, before + 1).mid;
  AliceCopy(picture);
  const std::string image = Copied(*chat, picture);
  const std::regex image_clip("\\{\"content\":\"([^\"]+)\",\"type\":\"image\"\\}");
  std::smatch path;
  ASSERT_TRUE(std::regex_match(image, path, image_clip)) << image;
  // The clipboard gets a path, and the file there has the bytes of the original picture, so it is
  // the readable one and not an encrypted copy.
  EXPECT_EQ(Bitmap(90), ReadAll(path[1].str()));

  // Audio, video and files put nothing there: the text copied after them is the next value.
  OVXMsgContent audio = Of(ostrel::yorb::CONTENT_TYPE_AUDIO);
  audio.audio_content.media_id = "@audio-1";
  OVXMsgContent video = Of(ostrel::yorb::CONTENT_TYPE_VIDEO);
  video.video_content.media_id = "@video-1";
  video.video_content.cover_media_id = "@cover-1";
  OVXMsgContent file = Of(ostrel::yorb::CONTENT_TYPE_CUSTOM);
  file.custom_content.type = biz::kMsgContentTypeFile;
  file.custom_content.binary_data = "{\"attachments\":[{\"extension\":{\"f_name\":\"a.txt\"}}]}";
  const size_t copied_before = SeenBy("clipboard").size();
  for (const OVXMsgContent& content : {audio, video, file}) {
    EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionCopyMessage,
                                 Map({{"cid", Variant(cid_)}, {"mid", Variant(FromBob(content))}})));
  }
  text.text_content.text = "after the others";
  EXPECT_EQ("{\"content\":\"after the others\",\"type\":\"text\"}", Copied(*chat, FromBob(text)));
  EXPECT_EQ(copied_before + 1, SeenBy("clipboard").size());
}

// The store and the server hold sealed text, and the clipboard must get the readable one, both for
// a message from Bob and for one Alice wrote. The check on the server's copy makes sure that her
// message really was sealed, or the second comparison would prove nothing.
TEST_F(ChatCopyTest, AnEncryptedTextCopiesAsThePageShowsIt) {
  StartCrypto();
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  EXPECT_EQ("{\"content\":\"sealed words\",\"type\":\"text\"}",
            Copied(*chat, FromBob(Sealed(cid_, "sealed words"), {{"open_crypto", "1"}})));
  // The user's own, sent sealed.
  const size_t before = davidi_testing::ServerMessages(cid_).size();
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant("my own words")}})));
  const OVXMessage mine = ServerMessage(cid_, before + 1);
  EXPECT_EQ(std::string::npos, mine.content.text_content.text.find("my own words"));
  AliceCopy(mine.mid);
  EXPECT_EQ("{\"content\":\"my own words\",\"type\":\"text\"}", Copied(*chat, mine.mid));
}

// A message that cannot be found leaves the clipboard as it is, so the user does not lose what was
// there. The failed lookup is visible in the log alone, with both ids for tracing it. Requests
// without a "mid" or without any argument return false and start no lookup.
TEST_F(ChatCopyTest, AFailedLookupLogsAndLeavesTheClipboard) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionCopyMessage,
                               Map({{"cid", Variant(cid_)}, {"mid", Variant("no-such-mid")}})));
  const std::string line = "copyMessage GetMessageById fail, err: ";
  ASSERT_TRUE(Until([&] { return LogText().find(line) != std::string::npos; }));
  EXPECT_NE(std::string::npos, LogText().find(",cid=" + cid_ + ",mid=no-such-mid"));
  // Requests without their ids start nothing.
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionCopyMessage, Map({{"cid", Variant(cid_)}})));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionCopyMessage, nullptr));
  Quiet();
  EXPECT_TRUE(SeenBy("clipboard").empty());
}

// ---- Viewers ----

// A viewer controller: what it was made with, told and asked, and the last content it was handed.
template <const char* kName>
class RecordingViewer : public ViewController {
 public:
  void create(VariantPtr args) override { Screens().push_back({std::string(kName) + ".create", Json(args)}); }
  void show() override { Screens().push_back({std::string(kName) + ".show", ""}); }
  // Keeps the arguments themselves beside their text, so a test can walk through the records
  // handed over. The latest notification wins.
  void notify(int event, VariantPtr args) override {
    Screens().push_back({std::string(kName) + "." + std::to_string(event), Json(args)});
    content = args;
  }
  static VariantPtr content;
};
template <const char* kName>
VariantPtr RecordingViewer<kName>::content;

// Each name serves twice: the router finds the controller by it, and the recorder puts it in front
// of its tags.
constexpr char kImageViewer[] = "ImagePreview";
constexpr char kVideoViewer[] = "VideoPreview";

// The media server on the local gateway, so that listed images are fetched and decrypted as in the client.
class ChatViewerTest : public ChatViewModelTest {
 protected:
  static void SetUpTestSuite() {
    ChatViewModelTest::SetUpTestSuite();
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        kImageViewer, [] { return std::make_shared<RecordingViewer<kImageViewer>>(); });
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        kVideoViewer, [] { return std::make_shared<RecordingViewer<kVideoViewer>>(); });
  }
  void SetUp() override {
    ChatViewModelTest::SetUp();
    // Pictures are uploaded by Bob's engine and fetched again for the viewer, so the server has to
    // be running before a test creates the first one.
    media_.Start(*gateway_, dir_);
  }
  void TearDown() override {
    media_.Stop();
    ChatViewModelTest::TearDown();
  }

  // Bob's picture `name` in his chat with Alice, uploaded by his engine; Alice's copy of it.
  OVXMessage PictureFromBob(const std::string& name, uint8_t shade) {
    // The shade in front of the name on disk keeps two pictures called "same.bmp" from overwriting
    // each other, while the message carries the plain name for both. Bob's engine does the upload,
    // and the message returned is the copy in Alice's store.
    OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    content.image_content.upload_path = WriteFile(std::to_string(shade) + "-" + name, Bitmap(shade));
    content.image_content.file_name = name;
    content.image_content.width = 2;
    content.image_content.height = 2;
    return AliceCopy(Sent(*bob_, cid_, content).mid);
  }

  // Waits until `viewer` has been shown once more than `before` times.
  static bool Shown(const char* viewer, size_t before) {
    // show is the last of the three calls a viewer gets, so the content is complete when this
    // returns true.
    return Until([&] { return SeenBy(std::string(viewer) + ".show").size() > before; });
  }

  biz::im_test::LocalMediaServer media_;
};

// The request may point at a picture by message id, by media id or by name. Ids mark one picture,
// a name marks each picture that has it, and an empty request marks none. With an empty cid the
// open conversation is used and the list runs newest first, the other way round from a list asked
// for by id.
TEST_F(ChatViewerTest, TheImageViewerGetsTheConversationsImagesWithTheAskedOneMarked) {
  const OVXMessage first = PictureFromBob("same.bmp", 10);
  const OVXMessage second = PictureFromBob("other.bmp", 20);
  const OVXMessage third = PictureFromBob("same.bmp", 30);
  ASSERT_FALSE(first.content.image_content.media_id.empty());
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  Quiet();

  struct Case {
    std::string cid, mid, media, name;
    // The mids handed over, in order, "*" marking the current ones.
    std::vector<std::string> shown;
  };
  const std::string m1 = first.mid, m2 = second.mid, m3 = third.mid;
  const Case cases[] = {
      {cid_, m2, "", "", {m1, "*" + m2, m3}},
      {cid_, "", first.content.image_content.media_id, "", {"*" + m1, m2, m3}},
      {cid_, "", "", "", {m1, m2, m3}},
      // The open conversation's list comes newest first; a name shared by two marks both.
      {"", "", "", "same.bmp", {"*" + m3, m2, "*" + m1}},
  };
  for (const Case& c : cases) {
    Screens().clear();
    ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionOpenImageViewer, Map({{"cid", Variant(c.cid)},
                                                                              {"mid", Variant(c.mid)},
                                                                              {"media", Variant(c.media)},
                                                                              {"name", Variant(c.name)},
                                                                              {"type", Variant(2L)}})));
    ASSERT_TRUE(Shown(kImageViewer, 0)) << c.mid << c.name;
    // The viewer is created, given its content and shown, in this order; showing it earlier would
    // put an empty window on the screen.
    std::vector<std::string> order;
    for (const auto& seen : Screens())
      order.push_back(seen.first);
    EXPECT_EQ((std::vector<std::string>{"ImagePreview.create", "ImagePreview.1014", "ImagePreview.show"}), order);
    EXPECT_EQ("false", SeenBy("ImagePreview.create")[0]);
    std::vector<std::string> shown;
    for (const Variant& record : RecordingViewer<kImageViewer>::content->asConstArray())
      shown.push_back((record.at("is_current").asBool() ? "*" : "") + record.at("mid").asConstString());
    EXPECT_EQ(c.shown, shown) << c.mid << c.media << c.name;
  }

  // Each record carries the message and its decrypted local picture.
  const Variant& record = RecordingViewer<kImageViewer>::content->asConstArray().back();
  EXPECT_EQ(cid_, record.at("cid").asConstString());
  EXPECT_EQ(1002, record.at("uid").asInt64());
  EXPECT_EQ(0, record.at("tenant_id").asInt64());
  EXPECT_EQ(first.created_at, record.at("created_at").asInt64());
  EXPECT_EQ(first.content.image_content.media_id, record.at("media_id").asConstString());
  EXPECT_EQ("same.bmp", record.at("file_name").asConstString());
  EXPECT_EQ(Bitmap(10), ReadAll(record.at("file_path").asConstString()));
}

// The viewer's pictures are fetched and decrypted on the downloads' threads, not on the engine's, which once
// waited there for the file server: against one that never answers, every IM call of the user is answered
// meanwhile; once it is gone the viewer opens without the picture.
TEST_F(ChatViewerTest, AStalledFileServerHoldsNoCallOfTheIMEngine) {
  // Stands in for a file server that accepts a connection and then says nothing. A fetch made on
  // the engine's thread would hang there, and the text lookups below would not be answered.
  biz::im_test::StalledFileServer stalling;
  ASSERT_TRUE(stalling.Start(*gateway_, dir_));
  testing_net::StalledServer& stalled = stalling.server;
  const OVXMessage picture = PictureFromBob("held.bmp", 40);
  const OVXMessage text = AliceCopy(SentText(*bob_, "asked meanwhile").mid);
  std::shared_ptr<ChatViewModel> chat = Chat();
  Screens().clear();
  ASSERT_TRUE(chat->actionImpl(
      chat_view_mode::kActionOpenImageViewer,
      Map({{"cid", Variant(cid_)}, {"mid", Variant(picture.mid)}, {"media", Variant("")}, {"name", Variant("")}})));
  // Each lookup reaches the engine after the viewer's listing: its answer comes after the listing's.
  for (int round = 0; round < 3; ++round)
    ASSERT_EQ("asked meanwhile", biz::im_test::TextTheEngineAnswers(cid_, text.mid)) << "round " << round;
  // Confirms that the fetch has reached the silent server. Otherwise the viewer could be missing
  // simply because nothing was asked yet.
  ASSERT_TRUE(Until([&] { return stalled.Taken() >= 1; }));
  Quiet();
  EXPECT_TRUE(SeenBy("ImagePreview.show").empty()) << "the server has said nothing yet";

  // Ends the connection. The picture's record is still handed over and marked, with an empty path,
  // so the viewer opens and a lost picture does not block the others.
  stalled.Close();
  ASSERT_TRUE(Shown(kImageViewer, 0));
  const Variant& record = RecordingViewer<kImageViewer>::content->asConstArray().back();
  EXPECT_EQ(picture.mid, record.at("mid").asConstString());
  EXPECT_TRUE(record.at("is_current").asBool());
  EXPECT_EQ("", record.at("file_path").asConstString());
}

// When the stored messages cannot be listed there is nothing to show, and an empty viewer is not
// opened in their place. The error is logged. The null request returns false before any listing
// begins.
TEST_F(ChatViewerTest, AFailedListingOpensNoViewer) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  davidi_testing::FailNextCall("OVXMsgService::GetLocalMessages", Refused(500, "store closed"));
  ASSERT_TRUE(chat->actionImpl(
      chat_view_mode::kActionOpenImageViewer,
      Map({{"cid", Variant(cid_)}, {"mid", Variant("")}, {"media", Variant("")}, {"name", Variant("")}})));
  ASSERT_TRUE(Until([&] { return LogText().find("GetImageMessage fail, err: ") != std::string::npos; }));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionOpenImageViewer, nullptr));
  Quiet();
  EXPECT_TRUE(SeenBy("ImagePreview.show").empty());
}

// The view-model hands the page's own record on and adds one field, the creation time from the
// stored message. A text message can stand in because nothing but that time is read from it. A
// request for an unknown message goes first; the full comparison of Screens() at the end shows
// that it opened no viewer.
TEST_F(ChatViewerTest, TheVideoViewerGetsThePagesRecordWithTheCreationTime) {
  std::shared_ptr<ChatViewModel> chat = Chat();
  const OVXMessage video = AliceCopy(SentText(*bob_, "stands for a video").mid);
  // An unknown message opens nothing; the next request shows that it was answered.
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionOpenVideoViewer,
                               Map({{"cid", Variant(cid_)}, {"mid", Variant("no-such-mid")}})));
  VariantPtr request = Map({{"cid", Variant(cid_)},
                            {"mid", Variant(video.mid)},
                            {"file_name", Variant("clip.mp4")},
                            {"uid", Variant("1002")},
                            {"tenant_id", Variant(0L)},
                            {"url_param", Variant("p=1")}});
  // The expected record starts as a copy of the request, made before the view-model sees it, so
  // that the test does not compare the request with itself.
  VariantPtr expected = std::make_shared<Variant>(*request);
  (*expected)["created_at"] = Variant(static_cast<long>(video.created_at));
  const std::string rendering = request->dump();
  ASSERT_TRUE(chat->actionImpl(chat_view_mode::kActionOpenVideoViewer, request));
  ASSERT_TRUE(Shown(kVideoViewer, 0));
  Quiet();
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"VideoPreview.create", "false"}, {"VideoPreview.1014", Json(expected)}, {"VideoPreview.show", ""}}),
            Screens());
  EXPECT_NE(std::string::npos, LogText().find(rendering));
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionOpenVideoViewer, Map({{"cid", Variant(cid_)}})));
}

// ---- Popups ----

TEST_F(ChatForwardTest, PopupsOpenWithTheirRequestsAndHandTheChoiceBack) {
  // First a one-to-one chat, where neither the member picker nor the read status may open. Their
  // return values differ, false and true, and callers can see that. In a group each popup gets its
  // request, and the choice made there comes back as a property of the pane.
  std::shared_ptr<ChatViewModel> chat = Chat();
  // One-to-one: neither the @-member picker nor the read status opens.
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  Quiet();
  Screens().clear();
  EXPECT_FALSE(chat->actionImpl(chat_view_mode::kActionShowMemberAtPopup,
                                Map({{"keyword", Variant("a")}, {"show", Variant(true)}})));
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionOpenReadStatusViewer, Map({{"mid", Variant("m-1")}})));
  EXPECT_TRUE(SeenBy("popup.show").empty());
  // The conversation by its id and kind, not its whole record (its last message among it).
  EXPECT_NE(std::string::npos, LogText().find("invalid conv_vt_={cid:" + cid_ + "; type:single; }")) << LogText();

  chat->actionImpl(chat_view_mode::kActionSwitchConversation,
                   Record(group_, {{"type", Variant("group")}, {"at_all_permission", Variant(true)}}));
  Quiet();
  Screens().clear();
  // The view-model adds the conversation's id and its at-all right to the page's request, since
  // the picker needs both to list the members and to offer everyone.
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionShowMemberAtPopup,
                               Map({{"keyword", Variant("a")}, {"show", Variant(true)}, {"popup_px", Variant(5L)}})));
  EXPECT_EQ(std::vector<std::string>{"{\"at_all_permission\":true,\"cid\":\"" + group_ +
                                     "\",\"keyword\":\"a\",\"popup_px\":5,\"show\":true}"},
            SeenBy("popup.show"));
  Answer(RecordingPicker::answer, Map({{"member_at", Variant("nick-1002")}, {"uid", Variant("1002")}}));
  using Entries = std::vector<std::pair<std::string, std::string>>;
  const Entries chosen = {{"delete_before_at_text", "false"},
                          {"member_at", "{\"member_at\":\"nick-1002\",\"uid\":\"1002\"}"}};
  // The first entry is the popup's own opening and is skipped. "delete_before_at_text" comes
  // before "member_at", so the box knows what to do with the typed text before the name goes in.
  EXPECT_EQ(chosen, Entries(Screens().begin() + 1, Screens().end()));

  Screens().clear();
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionShowEmojiPopup, Map({{"popup_px", Variant(7L)}})));
  // Closing the emoji popup without a choice sets no property: the list below has two openings and
  // a single "emoji".
  Answer(RecordingPicker::answer, nullptr);
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionShowEmojiPopup, Map({{"popup_px", Variant(7L)}})));
  Answer(RecordingPicker::answer, Map({{"emotion", Variant("[smile]")}}));
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionOpenReadStatusViewer, Map({{"mid", Variant("m-1")}})));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"popup.show", "{\"popup_px\":7}"},
                                                              {"popup.show", "{\"popup_px\":7}"},
                                                              {"emoji", "{\"emotion\":\"[smile]\"}"},
                                                              {"popup.show", "{\"mid\":\"m-1\"}"}}),
            Screens());
}

// ---- End to end ----

TEST_F(ChatViewModelTest, HelloFromTheBoxLeavesEncryptedAndThePageSeesItSent) {
  StartCrypto();
  std::shared_ptr<ChatViewModel> chat = Chat();
  chat->actionImpl(chat_view_mode::kActionSwitchConversation, Record(cid_));
  EXPECT_TRUE(chat->actionImpl(chat_view_mode::kActionSendText, Map({{"text", Variant("hello")}})));
  const OVXMessage on_server = ServerMessage(cid_, 1);
  // Two checks on the same promise: the sealed text is there, and the readable field does not
  // contain the word the user typed.
  EXPECT_FALSE(on_server.content.text_content.encrypted_text.empty());
  EXPECT_EQ(std::string::npos, on_server.content.text_content.text.find("hello"));
  // The page shows the message as it is stored, sending (0), then hears that it was sent (1).
  ASSERT_TRUE(Until([&] { return !page_.Of("im.message.sendStatusChange").empty(); }));
  const std::vector<std::string> added = page_.Of("im.message.receiveMsgs");
  // The message is announced once, with its readable text and as still sending. The page therefore
  // shows what the user wrote, although the server got it sealed.
  ASSERT_EQ(1u, added.size());
  EXPECT_NE(std::string::npos, added[0].find("\"sendStatus\":0")) << added[0];
  EXPECT_NE(std::string::npos, added[0].find("hello")) << added[0];
  const std::vector<std::string> changed = page_.Of("im.message.sendStatusChange");
  for (const std::string& status : changed)
    EXPECT_NE(std::string::npos, status.find("\"sendStatus\":1")) << status;
  EXPECT_NE(std::string::npos, changed.back().find("\"messageId\":\"" + on_server.mid + "\""));
  std::vector<std::string> names = page_.Names();
  // Positions in one list of events: the page must know the message before it hears of a change in
  // its status, or the change would refer to a message it does not have.
  EXPECT_LT(std::find(names.begin(), names.end(), "im.message.receiveMsgs") - names.begin(),
            std::find(names.begin(), names.end(), "im.message.sendStatusChange") - names.begin());
}

}  // namespace
}  // namespace client_zell
