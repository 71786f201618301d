// The tray, tray popup and main window view-models over the engine stand-in (Alice signed in, Bob and Carol
// beside her), a real contact database, real key-value stores and the local gateway. Recording views, dialogs
// and controllers stand for the screens; the test thread is the UI thread and pumps its queue.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/db/key_value_store.h"
#include "biz/im/im_message_util.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/im/tests/im_message_fixture.h"
#include "biz/login/login_service.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "utility/url_codec.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/main_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"
#include "vonmir_mvvm/ui_vm/tests/recording_view.h"
#include "vonmir_mvvm/ui_vm/tray_popup_dialog_model.h"
#include "vonmir_mvvm/ui_vm/tray_view_model.h"

namespace client_zell {
namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;

// Everything that reached a recording screen, in order: who, which event, with what.
struct Seen {
  // Holds one of three kinds of name: that of a view or controller ("IMView", "TrayView"), that of
  // a bound property ("play_sound", "show_toast"), or a dialog's name with the method called, as
  // in "ZellNotifyDialog.showDialog". Tests filter on this text, so two screens that must be told
  // apart need different names.
  std::string who;
  // The view event's number. Toasts, bound properties and dialog calls have no such number and are
  // stored with 0.
  int event;
  // The pointer as it was handed over, not a copy of the map. It may be null, as for the event
  // that shows the main window.
  VariantPtr value;
};

// One list for the whole process, which is why SetUp clears it. No lock guards it, so entries have
// to be written on the test thread while that thread pumps the UI queue.
std::vector<Seen>& Log() {
  static std::vector<Seen> seen;
  return seen;
}

// Returns copies, in the order they arrived, so a result stays usable after the log is cleared for
// the next step. Where the order between different screens matters, tests read Log() by index
// instead.
std::vector<Seen> SeenBy(const std::string& who) {
  std::vector<Seen> found;
  for (const Seen& seen : Log())
    if (seen.who == who)
      found.push_back(seen);
  return found;
}

// Hands what the base class records on to the shared log under the view's own name. A page hung
// below a window has its own name too, so an event routed to the page can be told from one sent to
// its window.
class RecordingView : public vm_test::RecordingView {
 public:
  explicit RecordingView(std::string name)
      : vm_test::RecordingView(std::move(name), [](const std::string& who, int event, const VariantPtr& args) {
          Log().push_back({who, event, args});
        }) {}
  // What the bound view-model's toast reaches, before any routing.
  void toast(VariantPtr value) override { Log().push_back({"show_toast", 0, value}); }
};

// "MainView" with its message page; without a window while a test has closed it.
class MainController : public ViewController {
 public:
  void create(VariantPtr) override {}
  // Logged when the controller itself is addressed. What is routed on to the message page shows up
  // as "IMView" instead.
  void notify(int event, VariantPtr args) override { Log().push_back({"MainView", event, args}); }
  // Drops the old window first, so a call with true also gives a fresh one with no state from the
  // test before. With false, view_ stays null, which is how a closed main window looks to the
  // router.
  void open(bool with_window) {
    view_.reset();
    if (!with_window)
      return;
    // The page is hung below the window before view_ is set, so there is no moment at which the
    // window exists without its message page.
    auto main = std::make_shared<RecordingView>("MainView");
    main->children["IMView"] = std::make_shared<RecordingView>("IMView");
    view_ = main;
  }
};

void MainWindow(bool exists) {
  // The cast holds because SetUpTestSuite registers MainController as what "MainView" creates.
  // Calling this before that registration would leave the cast without its ground.
  static_cast<MainController*>(ViewRouter::Instance().getObject("MainView", true))->open(exists);
}

// Stands for the tray as others reach it through the router, logged as "TrayView". The view that
// tests bind to the tray view-model is named "TrayView.self", so the log shows which of the two
// ways an event took.
class TrayController : public ViewController {
 public:
  void create(VariantPtr) override {}
  void notify(int event, VariantPtr args) override { Log().push_back({"TrayView", event, args}); }
};

// A dialog that records what it was given and keeps the answer callbacks for the test.
class RecordingDialog : public DialogView {
 public:
  explicit RecordingDialog(std::string name) : name_(std::move(name)) {}
  using DialogView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  // Returns at once without an answer, unlike a real modal dialog. The test plays the user later
  // by calling the stored callback, as often and with whatever values it likes.
  void doModal(VariantPtr args, AlertCallback done) override {
    Log().push_back({name_ + ".doModal", 0, args});
    answers.push_back(std::move(done));
  }
  void showDialog(VariantPtr args, AlertCallback done) override {
    Log().push_back({name_ + ".showDialog", 0, args});
    answers.push_back(std::move(done));
  }
  // One callback for each opening, oldest first. Tests use answers[0], so the list has to be
  // emptied before a step that opens the same dialog again.
  std::vector<AlertCallback> answers;

 private:
  std::string name_;
};

RecordingDialog* Dialog(const std::string& name) {
  // Relies on SetUpTestSuite having registered RecordingDialog under this name. Tests get back the
  // same object the code under test opened, which is how they reach its callbacks.
  return static_cast<RecordingDialog*>(DialogContainer::Instance().getObject(name, true));
}

VariantPtr Map(std::initializer_list<std::pair<const char*, Variant>> entries) {
  // Map({}) gives an empty map, which is a different input from a null pointer; the tests for
  // refused requests use both. If a key is listed twice, the later value wins.
  auto value = std::make_shared<Variant>(Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

std::string Text(const VariantPtr& value, const std::string& key) {
  return value && value->isMap() && value->has(key) && value->at(key).isString() ? value->at(key).asConstString()
                                                                                 : "<none>";
}

class ShellViewModelTest : public biz::im_test::MessageFacadeTest {
 protected:
  static void SetUpTestSuite() {
    // The creators are registered once for the suite, before the first SetUp, which already asks
    // for "MainView" and the dialogs.
    ViewRouter::Instance().getObjectFactory().registerObjectCreator("MainView",
                                                                    [] { return std::make_shared<MainController>(); });
    ViewRouter::Instance().getObjectFactory().registerObjectCreator("TrayView",
                                                                    [] { return std::make_shared<TrayController>(); });
    for (const char* name : {"ZellNotifyDialog", "TrayPopupDialog", "SelectContactsDialog"}) {
      // The creator lambda outlives this loop, so it captures its own string by value.
      const std::string dialog = name;
      DialogContainer::Instance().getObjectFactory().registerObjectCreator(
          dialog, [dialog] { return std::make_shared<RecordingDialog>(dialog); });
    }
  }

  void SetUp() override {
    // The base fixture goes first because the steps below build on it: the stores and the text
    // files live under dir_, and Alice's messages are attached to the engine it set up.
    MessageFacadeTest::SetUp();
    AttachAliceMessages();
    // Has to be open before SetSwitches, which writes the two switches into it and asserts that
    // the writes succeed.
    ASSERT_TRUE(biz::UserStorage::Instance().Init(base::FilePath(dir_ + "/UserStorage"), "user-key"));
    SetSwitches(true, true);
    // Cleared after the set-up steps above, so nothing they caused counts as something the test
    // saw.
    Log().clear();
    MainWindow(true);
    // An output stream does not create missing directories, so the folder has to be there before
    // the file is written.
    std::filesystem::create_directories(dir_ + "/i18n");
    // The stream is a temporary and closes at the end of this statement, so the texts are on disk
    // before Initialize reads them. Tests compare against these short values, for example "Seen"
    // for the dialog's left button.
    std::ofstream(dir_ + "/i18n/zh_CN.json") << "{\"pc_conv_create_conversation\":\"Create\","
                                                "\"vx_zell_notification_confirm_zell\":\"Seen\","
                                                "\"vx_zell_notification_confirm_switch_conv\":\"Open\","
                                                "\"vx_create_single_conversation_success\":\"Single made\","
                                                "\"vx_create_group_conversation_success\":\"Group made\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir_ + "/i18n"), "zh_CN"));
    // Empties the callbacks an earlier test may have left behind, since the dialogs are looked up
    // by name and not owned by the fixture. Without this, answers[0] could belong to a dialog of
    // another test.
    for (const char* name : {"ZellNotifyDialog", "TrayPopupDialog", "SelectContactsDialog"})
      Dialog(name)->answers.clear();
  }

  void TearDown() override {
    // Models and views are released first, then the queues run out while the storage is still
    // open, so late answers find neither a live view-model nor a closed store. The base fixture
    // goes last, as it came first in SetUp.
    models_.clear();
    views_.clear();
    Quiet();
    biz::UserStorage::Instance().Clear();
    // Signs the user out again. Tests of the popup start from the signed-out state and call
    // OnLoginFinish themselves.
    biz::LoginService::Instance().ResetForTesting();
    MessageFacadeTest::TearDown();
  }

  static void SetSwitches(bool voice, bool notify) {
    // SetUp turns both on; a test that wants them off calls this again before it binds its
    // view-model. A failed ASSERT ends just this function, though it still marks the test as
    // failed.
    ASSERT_TRUE(biz::UserStorage::Instance().SetBoolItem("message_voice", voice));
    ASSERT_TRUE(biz::UserStorage::Instance().SetBoolItem("message_notify", notify));
  }

  // Binds `model` to a recording view named `who`, records `properties` like screens do, and activates it.
  template <typename T>
  std::shared_ptr<T> Bound(const std::string& who, std::initializer_list<const char*> properties) {
    // The order matters: view and property callbacks are attached before activate(), so whatever
    // activation sets off is already recorded.
    auto model = std::make_shared<T>();
    auto view = std::make_shared<RecordingView>(who);
    view->bind(model);
    for (const char* name : properties) {
      // Copied into a string that the callback owns. The entry is logged under the property's
      // name, not the view's, so two view-models bound with the same property write to the same
      // name in the log.
      const std::string property = name;
      model->bind(property, [property](VariantPtr, VariantPtr value) { Log().push_back({property, 0, value}); });
    }
    model->activate();
    // Model and view are kept here so they live past the end of the test body; TearDown decides
    // when they go.
    models_.push_back(model);
    views_.push_back(view);
    return model;
  }

  // Lets the business thread, the engines and the UI queue run out.
  void Quiet() {
    // Two rounds, because a task run on the UI thread may hand new work to the business thread,
    // whose answer again ends up on the UI queue. Tests that expect something wait for it with
    // Until first and use this to catch what should not come.
    Settle();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    Settle();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }

  static bool Until(const std::string& who, size_t count = 1) {
    // Passes as soon as there are at least `count` entries; more than that is no failure. Tests
    // that care about the exact number follow up with Quiet() and compare the size.
    return cef_testing::RunUIUntil([&] { return SeenBy(who).size() >= count; });
  }

  OVXMessage Incoming(const std::string& localid, const ostrel::yorb::OVXMsgContent& content,
                      const std::string& sender = "1002") {
    // Built by hand and given straight to the IMMessage callbacks, without passing through the
    // engine. The mid stays unset, and the sender is Bob unless the test names another uid.
    OVXMessage message;
    message.cid = cid_;
    message.localid = localid;
    message.sender = ostrel::yorb::OVXUserId{sender, "im.test"};
    message.content = content;
    return message;
  }

  static ostrel::yorb::OVXMsgContent Reply(const std::string& reply_text, const std::string& at_list) {
    ostrel::yorb::OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
    content.custom_content.type = biz::kMsgContentTypeReply;
    // Both texts are pasted into the JSON as they are, so quotes in them must already be escaped.
    // The list of mentions is JSON inside a JSON string: passing {\"1001\":\"Alpha\"} with its
    // backslashes makes atListJson decode to {"1001":"Alpha"}.
    content.custom_content.binary_data = "{\"attachments\":[{\"extension\":{\"replyContent\":\"" + reply_text +
                                         "\",\"atListJson\":\"" + at_list + "\"}}]}";
    return content;
  }

  // In the order of the Bound calls, with views_ in step. GoneViewModelHearsNothing counts on this
  // when it erases the first entry of both.
  std::vector<ViewModelPtr> models_;
  std::vector<ViewPtr> views_;
};

// ---- Tray view-model ----

TEST_F(ShellViewModelTest, BalloonsOnlyForMentionsOfTheUserByAnotherSender) {
  auto tray = Bound<TrayViewModel>("TrayView.self", {"play_sound", "notify_msg"});
  // After C++ unescaping this still holds a backslash before each quote, as Reply needs for a
  // string nested in JSON.
  const std::string alpha = "{\\\"1001\\\":\\\"Alpha\\\"}";
  // Mentions the user just like the cases that do give a balloon, so the display style alone has
  // to be what holds it back.
  OVXMessage system_style = Incoming("", biz::im_test::Structured({biz::im_test::Mention("1001")}));
  system_style.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  ostrel::yorb::OVXMsgContent plain;
  plain.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  // The text looks like a mention but carries no structured mention element, and that must not be
  // enough for a balloon.
  plain.text_content.text = "@1001 hello";
  ostrel::yorb::OVXMsgContent no_attachment = Reply("", "");
  // Keeps the reply type but leaves nothing in the list to read a text from. The message must get
  // through without a balloon, yet still with its sound.
  no_attachment.custom_content.binary_data = "{\"attachments\":[]}";
  // Asked from the contact manager, since the name shown for uid 10 is not one of the "nick-"
  // names used for people here.
  const std::string everybody = biz::ContactManager::Instance().GetNickByUid(10);
  struct Case {
    const char* label;
    OVXMessage message;
    std::string text;  // "" for no balloon
  };
  // The two replies differ in what follows the id. In "@1001 ok" the id is followed by a blank and
  // becomes the name, giving "@Alpha ok"; in "@1001, ok" it is followed by a comma and stays as it
  // is. Both give a balloon, because the list of mentions names the user.
  const Case cases[] = {
      {"text and mention",
       Incoming("", biz::im_test::Structured({biz::im_test::TextElement("Hi "), biz::im_test::Mention("1001")})),
       "Hi @nick-1001"},
      {"reply with a blank after the id", Incoming("", Reply("@1001 ok", alpha)), "@Alpha ok"},
      {"reply with a comma after the id", Incoming("", Reply("@1001, ok", alpha)), "@1001, ok"},
      {"mention of everybody",
       Incoming("", biz::im_test::Structured({biz::im_test::Mention("10"), biz::im_test::TextElement(" meet")})),
       "@" + everybody + " meet"},
      {"own message", Incoming("", biz::im_test::Structured({biz::im_test::Mention("1001")}), "1001"), ""},
      {"somebody else mentioned", Incoming("", biz::im_test::Structured({biz::im_test::Mention("1003")})), ""},
      {"plain text naming the user", Incoming("", plain), ""},
      {"system style", system_style, ""},
      {"reply without attachment", Incoming("", no_attachment), ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    Log().clear();
    OVXMessage message = c.message;
    // A fresh id for each case, since a message with the same local id as the one before gives no
    // second balloon. With a repeated id, a case could lack its balloon for the wrong reason.
    message.localid = "local-" + std::to_string(++n);
    biz::IMMessage::Instance().OnMessageAdd(message);
    // The sound comes in all of these cases, even for the user's own message, so it shows that the
    // message was handled. Quiet() then gives an unwanted balloon time to turn up before the check
    // that there is none.
    ASSERT_TRUE(Until("play_sound")) << c.label;
    Quiet();
    EXPECT_EQ("message", Text(SeenBy("play_sound")[0].value, "type")) << c.label;
    const std::vector<Seen> balloons = SeenBy("notify_msg");
    if (c.text.empty()) {
      EXPECT_TRUE(balloons.empty()) << c.label;
      continue;
    }
    ASSERT_EQ(1u, balloons.size()) << c.label;
    EXPECT_EQ(c.text, Text(balloons[0].value, "text")) << c.label;
    EXPECT_EQ("nick-1002", Text(balloons[0].value, "title")) << c.label;
    // Text and title and nothing else; a new key in the balloon's map has to be added here as
    // well.
    EXPECT_EQ(2u, balloons[0].value->asConstMap().size()) << c.label;
  }
}

TEST_F(ShellViewModelTest, MutedConversationGivesABalloonButNoSound) {
  auto tray = Bound<TrayViewModel>("TrayView.self", {"play_sound", "notify_msg"});
  ostrel::yorb::test_support::Outcome<bool> muted;
  // Atomic because the engine's callback may set it from another thread while the test waits.
  std::atomic<bool> done{false};
  alice_->conv->Mute(
      cid_, true, [&done] { done = true; }, [](const ostrel::yorb::OVXError&) {});
  // The mute has to be in force before the message comes in, or the sound could rightly play. The
  // error callback does nothing, so a failed mute shows up here as a wait that ends without
  // success.
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return done.load(); }));
  biz::IMMessage::Instance().OnMessageAdd(
      Incoming("m1", biz::im_test::Structured({biz::im_test::TextElement("Hi "), biz::im_test::Mention("1001")})));
  // There is no sound to wait for here, so the balloon is the sign that the message was handled.
  ASSERT_TRUE(Until("notify_msg"));
  Quiet();
  EXPECT_TRUE(SeenBy("play_sound").empty());
  EXPECT_EQ("Hi @nick-1001", Text(SeenBy("notify_msg")[0].value, "text"));
}

TEST_F(ShellViewModelTest, OneBalloonPerLastLocalId) {
  auto tray = Bound<TrayViewModel>("TrayView.self", {"notify_msg"});
  const auto mention = biz::im_test::Structured({biz::im_test::Mention("1001")});
  // Only the last local id counts, not all earlier ones. The first "a" gives a balloon, the second
  // repeats it and gives none, "b" gives one, and the last "a" gives one again because "b" came in
  // between: three in all.
  for (const char* localid : {"a", "a", "b", "a"}) {
    biz::IMMessage::Instance().OnMessageAdd(Incoming(localid, mention));
    // Lets one message finish before the next is added, so the comparison with the last id sees
    // them in this order.
    Quiet();
  }
  EXPECT_EQ(3u, SeenBy("notify_msg").size());
}

TEST_F(ShellViewModelTest, SwitchesOffMeanNoSoundAndNoBalloon) {
  // Replaces the values SetUp wrote, before the view-model exists.
  SetSwitches(false, false);
  auto tray = Bound<TrayViewModel>("TrayView.self", {"play_sound", "notify_msg"});
  biz::IMMessage::Instance().OnMessageAdd(Incoming("m1", biz::im_test::Structured({biz::im_test::Mention("1001")})));
  OVXMessage sent = SentText(*bob_, "notice");
  AliceCopy(sent.mid);
  ASSERT_TRUE(davidi_testing::SetMessageUserExtension(cid_, sent.mid, "1001",
                                                      {{"zellId", "z1"}, {"selfReadStatus", "unread"}}));
  biz::MessageBoxZellTrayNotify notice;
  notice.cid_ = cid_;
  notice.mid_ = sent.mid;
  notice.zellid_ = "z1";
  notice.show_ = true;
  biz::MessageBoxManager::Instance().ZellNotify(notice);
  // The dialog does not depend on the two switches. Its opening also shows that the notice was
  // handled, so the checks below that nothing else came are not made too early.
  ASSERT_TRUE(Until("ZellNotifyDialog.showDialog"));
  Quiet();
  EXPECT_TRUE(SeenBy("play_sound").empty());
  EXPECT_TRUE(SeenBy("notify_msg").empty());
}

TEST_F(ShellViewModelTest, UrgentNoticeOpensTheDialogUnlessReadAndShown) {
  auto tray = Bound<TrayViewModel>("TrayView.self", {"play_sound"});
  struct Case {
    const char* status;  // "" for no read status at all
    bool show;
    bool dialog;
  };
  // The dialog stays away in a single combination: status "read" together with show. "read"
  // without show still opens it, and so does a missing status with "unread" left out only if show
  // is off; with show on, a missing status keeps it closed as "read" does.
  const Case cases[] = {
      {"unread", true, true}, {"read", true, false}, {"", true, false}, {"read", false, true}, {"unread", false, true},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.status) + (c.show ? " shown" : " not shown");
    OVXMessage sent = SentText(*bob_, "notice");
    AliceCopy(sent.mid);
    // The notice id is made from the mid of a message sent for this case, so no case meets the
    // read status of an earlier one.
    ostrel::yorb::OVXStringMap extension{{"zellId", "z-" + sent.mid}};
    // Tests the first character: for "" that is the terminator, and the key is left out instead of
    // being stored with an empty value.
    if (*c.status)
      extension["selfReadStatus"] = c.status;
    ASSERT_TRUE(davidi_testing::SetMessageUserExtension(cid_, sent.mid, "1001", extension));
    Quiet();
    // The message's own arrival played the message sound.
    Log().clear();
    biz::MessageBoxZellTrayNotify notice;
    notice.cid_ = cid_;
    notice.mid_ = sent.mid;
    notice.zellid_ = "z-" + sent.mid;
    notice.show_ = c.show;
    notice.type_ = 3;
    notice.action_type_ = 2;
    notice.version_ = 7;
    notice.title_ = "Title";
    notice.sub_title_ = "Sub";
    biz::MessageBoxManager::Instance().ZellNotify(notice);
    // The notice sound plays whether or not the dialog opens, so it is what to wait for in all
    // five cases.
    ASSERT_TRUE(Until("play_sound")) << label;
    Quiet();
    EXPECT_EQ("zell", Text(SeenBy("play_sound")[0].value, "type")) << label;
    const std::vector<Seen> dialogs = SeenBy("ZellNotifyDialog.showDialog");
    if (!c.dialog) {
      EXPECT_TRUE(dialogs.empty()) << label;
      continue;
    }
    ASSERT_EQ(1u, dialogs.size()) << label;
    const VariantPtr& record = dialogs[0].value;
    EXPECT_EQ(cid_, Text(record, "cid"));
    EXPECT_EQ(sent.mid, Text(record, "mid"));
    EXPECT_EQ("z-" + sent.mid, Text(record, "zellid"));
    EXPECT_EQ(c.show, record->at("show").asBool());
    EXPECT_EQ(3, record->at("type").asInt64());
    EXPECT_EQ(2, record->at("action_type").asInt64());
    EXPECT_EQ(7, record->at("version").asInt64());
    EXPECT_EQ("Title", Text(record, "window_title"));
    EXPECT_EQ("Sub", Text(record, "content"));
    // The two button texts come from the zh_CN.json that SetUp writes, not from the notice.
    EXPECT_EQ("Seen", Text(record, "left_btn_txt"));
    EXPECT_EQ("Open", Text(record, "right_btn_txt"));
    // Taken from Alice's copy of the message and turned into text; the notice built above sets no
    // time of its own.
    EXPECT_EQ(std::to_string(AliceCopy(sent.mid).created_at), Text(record, "created_at"));
    // The twelve keys checked above are the whole record, so an added key makes this fail until it
    // is checked as well.
    EXPECT_EQ(12u, record->asConstMap().size());
  }
}

TEST_F(ShellViewModelTest, DialogAnswerOpensTheConversationAndShowsTheWindow) {
  auto tray = Bound<TrayViewModel>("TrayView.self", {});
  OVXMessage sent = SentText(*bob_, "notice");
  AliceCopy(sent.mid);
  ASSERT_TRUE(davidi_testing::SetMessageUserExtension(cid_, sent.mid, "1001",
                                                      {{"zellId", "z1"}, {"selfReadStatus", "unread"}}));
  Quiet();
  // Makes sure that answers[0] below belongs to the dialog this notice opens.
  Dialog("ZellNotifyDialog")->answers.clear();
  biz::MessageBoxZellTrayNotify notice;
  notice.cid_ = cid_;
  notice.mid_ = sent.mid;
  notice.zellid_ = "z1";
  notice.show_ = true;
  biz::MessageBoxManager::Instance().ZellNotify(notice);
  ASSERT_TRUE(Until("ZellNotifyDialog.showDialog"));
  RecordingDialog* dialog = Dialog("ZellNotifyDialog");
  ASSERT_EQ(1u, dialog->answers.size());

  Log().clear();
  // A result of 0 and a null answer, as from a dialog that was closed, must do nothing. The
  // callback can be called again afterwards, which the accepted answer below makes use of.
  dialog->answers[0](Map({{"result", Variant(0L)}, {"cid", Variant(cid_)}}));
  dialog->answers[0](nullptr);
  EXPECT_TRUE(Log().empty());

  dialog->answers[0](Map(
      {{"result", Variant(1L)}, {"cid", Variant(cid_)}, {"mid", Variant(sent.mid)}, {"created_at", Variant("1700")}}));
  // Checked without pumping the queue: both events are sent inside the answer callback. The
  // conversation is switched first and the window shown second, the reverse of a click in the tray
  // popup.
  ASSERT_EQ(2u, Log().size());
  EXPECT_EQ("IMView", Log()[0].who);
  EXPECT_EQ(im_view::kViewEventSwitchConversation, Log()[0].event);
  EXPECT_EQ(cid_, Text(Log()[0].value, "cid"));
  EXPECT_EQ(sent.mid, Text(Log()[0].value, "mid"));
  EXPECT_EQ("1700", Text(Log()[0].value, "created_at"));
  EXPECT_FALSE(Log()[0].value->at("open_setting").asBool());
  EXPECT_TRUE(Log()[0].value->at("scroll").asBool());
  // The view-model asks its own bound view to show the window, so the entry carries that view's
  // name and not the "TrayView" of the router's controller.
  EXPECT_EQ("TrayView.self", Log()[1].who);
  EXPECT_EQ(tray_view::kViewEventShowMainView, Log()[1].event);
  EXPECT_EQ(nullptr, Log()[1].value);
}

TEST_F(ShellViewModelTest, NoticeWithoutMessageOpensAtOnceAndLeadsToTheList) {
  auto tray = Bound<TrayViewModel>("TrayView.self", {"play_sound"});
  // mid_ stays empty, so there is no message to fetch for a read status or a time.
  biz::MessageBoxZellTrayNotify notice;
  notice.cid_ = cid_;
  notice.zellid_ = "z9";
  notice.show_ = true;
  biz::MessageBoxManager::Instance().ZellNotify(notice);
  ASSERT_TRUE(Until("ZellNotifyDialog.showDialog"));
  Quiet();
  // Unlike a notice with a message, this one opens its dialog without the notice sound.
  EXPECT_TRUE(SeenBy("play_sound").empty());
  EXPECT_EQ("", Text(SeenBy("ZellNotifyDialog.showDialog")[0].value, "created_at"));

  Log().clear();
  // With a cid but no mid in the answer there is no message to jump to, so the message page gets
  // the web view with the list instead of a switch of conversation.
  Dialog("ZellNotifyDialog")->answers[0](Map({{"result", Variant(1L)}, {"cid", Variant(cid_)}}));
  ASSERT_EQ(2u, Log().size());
  EXPECT_EQ(im_view::kViewEventShowWebView, Log()[0].event);
  EXPECT_EQ("zellList", Text(Log()[0].value, "url"));
  EXPECT_FALSE(Log()[0].value->at("show_title").asBool());
  EXPECT_EQ(tray_view::kViewEventShowMainView, Log()[1].event);
}

TEST_F(ShellViewModelTest, FailedFetchesGiveNoSoundNoDialogAndAnErrorLine) {
  // The string has to live on while logging is set up, because the settings take only a pointer to
  // its characters.
  const std::string log_file = dir_ + "/client.log";
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE | logging::LOG_TO_STDERR;
  settings.log_file = log_file.c_str();
  // Redirected before the view-model is bound, so error lines written from here on reach the file
  // as well as stderr.
  ASSERT_TRUE(logging::InitLogging(settings));
  auto tray = Bound<TrayViewModel>("TrayView.self", {"play_sound", "notify_msg"});
  OVXMessage stray = Incoming("s1", biz::im_test::Structured({biz::im_test::TextElement("x")}));
  // A conversation the engine does not know, which makes the fetch for the message fail. The
  // notice below fails in the same way through a mid that does not exist.
  stray.cid = "1001:4242";
  biz::IMMessage::Instance().OnMessageAdd(stray);
  biz::MessageBoxZellTrayNotify notice;
  notice.cid_ = cid_;
  notice.mid_ = "no-such-mid";
  notice.zellid_ = "z1";
  biz::MessageBoxManager::Instance().ZellNotify(notice);
  // Nothing is expected to reach a screen, so there is no entry to wait for and running the queues
  // out is all that can be done.
  Quiet();
  // Logging settings hold for the whole process. They are put back before the file is read, so
  // later tests do not write into this test's directory.
  logging::LoggingSettings back;
  back.logging_dest = logging::LOG_TO_STDERR;
  logging::InitLogging(back);

  // The whole log is checked, which covers sound, balloon, dialogs and page events at once.
  EXPECT_TRUE(Log().empty());
  std::stringstream text;
  text << std::ifstream(log_file).rdbuf();
  // The match ends at "error=", so the wording of the engine's error is left open.
  EXPECT_NE(std::string::npos, text.str().find("GetConversation failed, cid=1001:4242 error=")) << text.str();
  EXPECT_NE(std::string::npos, text.str().find("GetMessageById fail, error=")) << text.str();
}

TEST_F(ShellViewModelTest, ReadStatusChangeOfANoticeMarksItRead) {
  auto tray = Bound<TrayViewModel>("TrayView.self", {});
  OVXMessage plain = Incoming("r1", biz::im_test::Structured({biz::im_test::TextElement("x")}));
  // Without a zellId there is nothing to mark. This message goes first, so if it wrongly sent a
  // request, that would show in the count below.
  biz::IMMessage::Instance().OnMessageReadStatusChange(plain);
  OVXMessage notice = plain;
  notice.user_extension["zellId"] = "z77";
  biz::IMMessage::Instance().OnMessageReadStatusChange(notice);
  // The request leaves from another thread, so the test waits for the gateway to receive one.
  // Quiet() then lets a second, unwanted one arrive before counting.
  ASSERT_TRUE(gateway_->WaitForRequests(1, std::chrono::seconds(20)));
  Quiet();
  std::vector<gateway::ReceivedRequest> marks;
  // Filtered by path, since other requests may reach the same gateway and must not count.
  for (const gateway::ReceivedRequest& request : gateway_->requests())
    if (request.path == "/gov/zell/markRead.json")
      marks.push_back(request);
  ASSERT_EQ(1u, marks.size());
  EXPECT_EQ(std::vector<std::string>{"z77"}, marks[0].form.at("zellId"));
}

TEST_F(ShellViewModelTest, PointerOnTheIconOpensThePopupOnlyWhenSignedIn) {
  auto tray = Bound<TrayViewModel>("TrayView.self", {});
  const VariantPtr position = Map({{"x", Variant(10L)}, {"y", Variant(20L)}});
  // True says that the action is known, not that a popup opened: before sign-in the call is
  // accepted and does nothing. The unknown number 1005 gives false.
  EXPECT_TRUE(tray->actionImpl(tray_view_mode::kActionHoverIcon, position));
  EXPECT_TRUE(SeenBy("TrayPopupDialog.showDialog").empty());
  EXPECT_FALSE(tray->actionImpl(1005, position));

  // Having Alice in the engine is not enough; the view-model goes by the login service's state,
  // which this call sets.
  biz::LoginService::Instance().OnLoginFinish();
  Quiet();
  EXPECT_TRUE(tray->actionImpl(tray_view_mode::kActionHoverIcon, position));
  const std::vector<Seen> shown = SeenBy("TrayPopupDialog.showDialog");
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(10, shown[0].value->at("x").asInt64());
  EXPECT_EQ(20, shown[0].value->at("y").asInt64());
}

// ---- Main window view-model ----

std::string Params(const std::string& url, std::string* rest) {
  // Splits the picker's url at the first '&' after the parameters. In
  // "createConversation?params=%7B%7D&extension=a+b" the result is the decoded "{}" and `rest`
  // becomes "&extension=a+b", still encoded. An '&' inside the JSON would be percent-encoded and
  // so cannot be mistaken for the separator.
  const std::string head = "createConversation?params=";
  EXPECT_EQ(0u, url.find(head)) << url;
  const std::string tail = url.substr(head.size());
  const size_t amp = tail.find('&');
  *rest = amp == std::string::npos ? "" : tail.substr(amp);
  return utility::decodeUrl(tail.substr(0, amp));
}

TEST_F(ShellViewModelTest, PickerUrlCarriesTheRequiredUsers) {
  struct Case {
    const char* label;
    VariantPtr request;
    std::string uids;
    std::string rest;
  };
  // Numbers become text (-5 gives "-5"), while 1.5 and true are dropped without an error, leaving
  // ["-5","7","x"]. An empty list still gives a url. The extension is form-encoded, so its blank
  // turns into '+'.
  const Case cases[] = {
      {"one text id", Map({{"uids", Variant(Variant::Array{Variant("123")})}}), "[\"123\"]", ""},
      {"numbers and other kinds",
       Map({{"uids", Variant(Variant::Array{Variant(-5L), Variant(7UL), Variant(1.5), Variant(true), Variant("x")})}}),
       "[\"-5\",\"7\",\"x\"]", ""},
      {"empty list", Map({{"uids", Variant(Variant::Array{})}}), "[]", ""},
      {"extension with a blank", Map({{"uids", Variant(Variant::Array{Variant("1")})}, {"extension", Variant("a b")}}),
       "[\"1\"]", "&extension=a+b"},
  };
  for (const Case& c : cases) {
    std::string rest;
    const std::string json = Params(MakeSelectContactsUrl(c.request), &rest);
    // Compared as one string, so the order of the keys counts as well as their values; in this
    // JSON they stand in alphabetical order.
    EXPECT_EQ(
        "{\"maxItems\":999,\"panelTypeOptions\":[{\"enableVonmirVisibility\":true,\"type\":2}],"
        "\"panelTypes\":[2,1],\"requiredItems\":{\"uids\":" +
            c.uids + "}}",
        json)
        << c.label;
    EXPECT_EQ(c.rest, rest) << c.label;
  }
}

TEST_F(ShellViewModelTest, PickerOpensAfterTheActionAndWrongRequestsAreRefused) {
  auto main = Bound<MainViewModel>("MainView.self", {"show_toast"});
  // In turn: no request, no uids, uids that are text instead of a list, and an extension that is a
  // number instead of text.
  const VariantPtr wrong[] = {
      nullptr,
      Map({}),
      Map({{"uids", Variant("1")}}),
      Map({{"uids", Variant(Variant::Array{})}, {"extension", Variant(1L)}}),
  };
  for (const VariantPtr& request : wrong)
    EXPECT_FALSE(main->actionImpl(main_view_mode::kActionCreateConversation, request));
  EXPECT_FALSE(main->actionImpl(main_view_mode::kActionShowZellMail, nullptr));
  Quiet();
  EXPECT_TRUE(SeenBy("SelectContactsDialog.doModal").empty());

  // A good request returns false too, so the return value does not tell whether it was accepted.
  // Only the dialog, missing above and opened below, makes the difference.
  EXPECT_FALSE(main->actionImpl(main_view_mode::kActionCreateConversation,
                                Map({{"uids", Variant(Variant::Array{Variant(1001L)})}})));
  // Not inside the action: the dialog opens from the UI queue.
  EXPECT_TRUE(SeenBy("SelectContactsDialog.doModal").empty());
  ASSERT_TRUE(Until("SelectContactsDialog.doModal"));
  const VariantPtr input = SeenBy("SelectContactsDialog.doModal")[0].value;
  EXPECT_EQ("Create", Text(input, "window_title"));
  // Compares with the same function that PickerUrlCarriesTheRequiredUsers checks in detail, so
  // here it is enough that the request is passed on unchanged.
  EXPECT_EQ(MakeSelectContactsUrl(Map({{"uids", Variant(Variant::Array{Variant(1001L)})}})), Text(input, "url"));

  // The picker's answer goes all the way to the message page.
  Dialog("SelectContactsDialog")
      ->answers[0](Map({{"selectedUids", Variant(Variant::Array{Variant("1002")})},
                        {"convName", Variant("")},
                        {"convTag", Variant(0L)},
                        {"convOrgId", Variant("")},
                        {"convIcon", Variant("")},
                        {"toast_rout_path", Variant("MainView.IMView")}}));
  ASSERT_TRUE(Until("IMView"));
  const std::vector<Seen> toasts = SeenBy("show_toast");
  ASSERT_EQ(1u, toasts.size());
  // The path comes from the picker's answer and is passed through, so the toast can be shown in
  // the window the request came from.
  EXPECT_EQ("MainView.IMView", Text(toasts[0].value, "toast_rout_path"));
  EXPECT_EQ(0, toasts[0].value->at("messageType").asInt64());
  EXPECT_EQ("Single made", Text(toasts[0].value, "message"));
  // The empty convName is no obstacle here: one chosen person leads to the one-to-one chat, which
  // needs no name.
  EXPECT_EQ(cid_, Text(SeenBy("IMView")[0].value, "cid"));
}

TEST_F(ShellViewModelTest, PickerAnswerChoosesSingleGroupOrNothing) {
  auto main = Bound<MainViewModel>("MainView.self", {"show_toast"});
  auto answer = [](std::vector<const char*> uids, const std::string& name) {
    Variant::Array selected;
    for (const char* uid : uids)
      selected.push_back(Variant(uid));
    return Map({{"selectedUids", Variant(selected)},
                {"convName", Variant(name)},
                {"convTag", Variant(3L)},
                {"convOrgId", Variant("org")},
                {"convIcon", Variant("")}});
  };
  struct Case {
    const char* label;
    VariantPtr answer;
    std::string toast;  // "" for nothing at all
    std::string cid;    // the opened conversation; "group" for a new group's
  };
  // Starts from a complete answer and breaks a single thing, so the refusal can have no other
  // cause. The answer is a shared pointer, and the change is made in place.
  VariantPtr missing_key = answer({"1002"}, "x");
  missing_key->asMap().erase("convOrgId");
  VariantPtr wrong_tag = answer({"1002"}, "x");
  (*wrong_tag)["convTag"] = Variant("3");
  // The user's own uid and malformed ids are dropped before counting. {"1003", "1001"} leaves one
  // person and opens the single chat, and so does {"1002", "12x"}. Repeats are not merged:
  // {"1003", "1003"} counts as two and makes a group. If nobody is left, there is neither toast
  // nor page.
  const Case cases[] = {
      {"only oneself", answer({"1001"}, "x"), "", ""},
      {"nobody", answer({}, "x"), "", ""},
      {"missing key", missing_key, "", ""},
      {"wrong kind", wrong_tag, "", ""},
      {"not a map", std::make_shared<Variant>("1002"), "", ""},
      {"existing single", answer({"1002"}, ""), "Single made", "1001:1002"},
      {"new single", answer({"1003", "1001"}, ""), "Single made", "1001:1003"},
      {"malformed id skipped", answer({"1002", "12x"}, "team"), "Single made", "1001:1002"},
      {"same other twice", answer({"1003", "1003"}, "pair"), "Group made", "group"},
      {"group", answer({"1002", "1003"}, "team"), "Group made", "group"},
  };
  for (const Case& c : cases) {
    Log().clear();
    // Called directly, without the picker, so the answers can take shapes that the dialog would
    // not give.
    CreateConversation(c.answer, main);
    if (c.toast.empty()) {
      Quiet();
      EXPECT_TRUE(Log().empty()) << c.label;
      continue;
    }
    ASSERT_TRUE(Until("IMView")) << c.label;
    const std::vector<Seen> toasts = SeenBy("show_toast");
    ASSERT_EQ(1u, toasts.size()) << c.label;
    // These answers carry no toast_rout_path, yet the toast has the key with empty text.
    EXPECT_EQ("", Text(toasts[0].value, "toast_rout_path")) << c.label;
    EXPECT_EQ(0, toasts[0].value->at("messageType").asInt64()) << c.label;
    EXPECT_EQ(c.toast, Text(toasts[0].value, "message")) << c.label;
    const std::string cid = Text(SeenBy("IMView")[0].value, "cid");
    // A single chat's cid is the two uids joined by a colon, as in "1001:1003". A new group's cid
    // is not known in advance, so the missing colon is what tells it apart.
    if (c.cid == "group")
      EXPECT_EQ(std::string::npos, cid.find(':')) << c.label << " " << cid;
    else
      EXPECT_EQ(c.cid, cid) << c.label;
  }
}

// Started from a one-to-one chat (the picker opened with its other person), an answer that adds nobody opens that
// one-to-one chat; one that adds somebody makes the group.
TEST_F(ShellViewModelTest, AGroupStartedFromAChatWithNobodyAddedOpensTheChat) {
  auto main = Bound<MainViewModel>("MainView.self", {"show_toast"});
  auto answer = [](std::vector<const char*> uids) {
    Variant::Array selected;
    for (const char* uid : uids)
      selected.push_back(Variant(uid));
    return Map({{"selectedUids", Variant(selected)},
                {"convName", Variant("team")},
                {"convTag", Variant(0L)},
                {"convOrgId", Variant("")},
                {"convIcon", Variant("")},
                {"toast_rout_path", Variant("MainView.IMView")}});
  };
  struct Case {
    std::vector<const char*> chosen;
    const char* toast;
    bool single;
  };
  // 1002 is the person of the chat it started from. Choosing just that person, with or without
  // oneself, adds nobody and the name "team" goes unused; adding 1003 leaves two others and makes
  // the group.
  for (const Case& c : {Case{{"1002"}, "Single made", true}, Case{{"1001", "1002"}, "Single made", true},
                        Case{{"1002", "1003"}, "Group made", false}}) {
    Log().clear();
    // The same dialog object serves all rounds, so its old callbacks are dropped and answers[0] is
    // this round's. The log is cleared for the same reason, or Until would pass at once on an old
    // entry.
    Dialog("SelectContactsDialog")->answers.clear();
    EXPECT_FALSE(main->actionImpl(main_view_mode::kActionCreateConversation,
                                  Map({{"uids", Variant(Variant::Array{Variant("1002")})}, {"cid", Variant(cid_)}})));
    ASSERT_TRUE(Until("SelectContactsDialog.doModal"));
    Dialog("SelectContactsDialog")->answers[0](answer(c.chosen));
    ASSERT_TRUE(Until("IMView")) << c.toast;
    EXPECT_EQ(c.toast, Text(SeenBy("show_toast")[0].value, "message"));
    const std::string cid = Text(SeenBy("IMView")[0].value, "cid");
    if (c.single)
      EXPECT_EQ("1001:1002", cid);
    else
      EXPECT_EQ(std::string::npos, cid.find(':')) << cid;
    // Lets stragglers of this round arrive before the next one clears the log, so they cannot
    // count there.
    Quiet();
  }
}

TEST_F(ShellViewModelTest, EmptyGroupNameGivesAnErrorToast) {
  auto main = Bound<MainViewModel>("MainView.self", {"show_toast"});
  // Two others make this a group, and a group needs a name. The same empty name is accepted for a
  // one-to-one chat.
  CreateConversation(Map({{"selectedUids", Variant(Variant::Array{Variant("1002"), Variant("1003")})},
                          {"convName", Variant("")},
                          {"convTag", Variant(0L)},
                          {"convOrgId", Variant("")},
                          {"convIcon", Variant("")},
                          {"toast_rout_path", Variant("SomeWindow")}}),
                     main);
  ASSERT_TRUE(Until("show_toast"));
  Quiet();
  const VariantPtr toast = SeenBy("show_toast")[0].value;
  EXPECT_EQ("SomeWindow", Text(toast, "toast_rout_path"));
  // 1 marks an error, where the toasts for success carry 0. The wording is left open, but the
  // toast still follows the path given in the answer.
  EXPECT_EQ(1, toast->at("messageType").asInt64());
  EXPECT_NE("", Text(toast, "message"));
  EXPECT_TRUE(SeenBy("IMView").empty());
}

TEST_F(ShellViewModelTest, GoneViewModelHearsNothing) {
  auto gone = Bound<MainViewModel>("MainView.self", {"show_toast"});
  auto kept = Bound<MainViewModel>("MainView.self", {"show_toast"});
  // CreateConversation is given a weak pointer, so a request under way does not keep its
  // view-model alive.
  const std::weak_ptr<ViewModel> weak = gone;
  auto answer = [](const char* toast_rout_path) {
    return Map({{"selectedUids", Variant(Variant::Array{Variant("1002")})},
                {"convName", Variant("")},
                {"convTag", Variant(0L)},
                {"convOrgId", Variant("")},
                {"convIcon", Variant("")},
                {"toast_rout_path", Variant(toast_rout_path)}});
  };
  // The gone view-model asks first; the engine and the UI queue answer in order, so the kept one hearing its
  // answer shows that the gone one's came back too.
  CreateConversation(answer("Gone"), weak);
  CreateConversation(answer("Kept"), kept);
  // The view holds its view-model too.
  models_.erase(models_.begin());
  views_.erase(views_.begin());
  gone.reset();
  // Proves that model, view and local pointer were the last owners. If something else still held
  // the view-model, the rest of the test would show nothing.
  ASSERT_TRUE(weak.expired());
  Quiet();
  const std::vector<Seen> toasts = SeenBy("show_toast");
  ASSERT_EQ(1u, toasts.size());
  EXPECT_EQ("Kept", Text(toasts[0].value, "toast_rout_path"));
  // One page event for two answers: the gone view-model's answer must not open its conversation
  // either.
  EXPECT_EQ(1u, SeenBy("IMView").size());
  // Nothing besides the toast and the message page may have been reached, for example the main
  // window's controller.
  for (const Seen& seen : Log())
    if (seen.who != "show_toast" && seen.who != "IMView")
      ADD_FAILURE() << seen.who << " " << seen.event;
}

// ---- Tray popup view-model ----

OVXConversation Conv(const std::string& cid, ostrel::yorb::OVXConvType type, int32_t unread,
                     std::vector<const char*> members = {}) {
  // Made by hand and passed straight to the IMConversation callbacks. The title is the same for
  // all, so a single chat shown under "nick-1002" must have got its name from the other member and
  // not from the title.
  OVXConversation conversation;
  conversation.cid = cid;
  conversation.type = type;
  conversation.red_point = unread;
  conversation.title = "Team";
  for (const char* uid : members)
    conversation.userids.push_back(ostrel::yorb::OVXUserId{uid, "im.test"});
  return conversation;
}

TEST_F(ShellViewModelTest, PopupTurnsChangesIntoItemsAndRemovals) {
  auto popup = Bound<TrayPopupDialogModel>("TrayPopupDialog", {});
  // These four have three unread messages, like a group that would be shown, and differ from it in
  // one field. That field alone must therefore decide the outcome.
  OVXConversation muted = Conv("g-muted", ostrel::yorb::CONV_TYPE_GROUP, 3);
  muted.mute_notification = true;
  OVXConversation hidden = Conv("g-hidden", ostrel::yorb::CONV_TYPE_GROUP, 3);
  hidden.biz_type = "23";
  OVXConversation disbanded = Conv("g-disbanded", ostrel::yorb::CONV_TYPE_GROUP, 3);
  disbanded.status = ostrel::yorb::CONV_STATUS_DISMISSED;
  OVXConversation left = Conv("g-left", ostrel::yorb::CONV_TYPE_GROUP, 3);
  left.status = ostrel::yorb::CONV_STATUS_KICKED;
  struct Case {
    const char* label;
    OVXConversation conversation;
    int event;  // 0 for nothing
    std::string name;
    std::string count;
  };
  // An unread conversation becomes an item, with its count written out in full (1200 gives
  // "1200"). A read, muted, disbanded or left one is removed. A single chat is named after the
  // member who is not the user, wherever that member stands in the list; with no such member
  // nothing is sent. Business type 23 gives neither item nor removal.
  const Case cases[] = {
      {"group", Conv("g1", ostrel::yorb::CONV_TYPE_GROUP, 5), tray_popup_dialog::kViewActionUpdateConv, "Team", "5"},
      {"no cap", Conv("g2", ostrel::yorb::CONV_TYPE_GROUP, 1200), tray_popup_dialog::kViewActionUpdateConv, "Team",
       "1200"},
      {"single, user first", Conv("1001:1002", ostrel::yorb::CONV_TYPE_SINGLE, 2, {"1001", "1002"}),
       tray_popup_dialog::kViewActionUpdateConv, "nick-1002", "2"},
      {"single, user second", Conv("1001:1003", ostrel::yorb::CONV_TYPE_SINGLE, 1, {"1003", "1001"}),
       tray_popup_dialog::kViewActionUpdateConv, "nick-1003", "1"},
      {"single with one member", Conv("1001:1001", ostrel::yorb::CONV_TYPE_SINGLE, 1, {"1001"}), 0, "", ""},
      {"read", Conv("g3", ostrel::yorb::CONV_TYPE_GROUP, 0), tray_popup_dialog::kViewActionRemoveConv, "", ""},
      {"muted", muted, tray_popup_dialog::kViewActionRemoveConv, "", ""},
      // Unread or not, a group that left the conversation list leaves the popup.
      {"disbanded", disbanded, tray_popup_dialog::kViewActionRemoveConv, "", ""},
      {"left", left, tray_popup_dialog::kViewActionRemoveConv, "", ""},
      {"business type 23", hidden, 0, "", ""},
  };
  for (const Case& c : cases) {
    Log().clear();
    biz::IMConversation::Instance().OnRefreshConversation({c.conversation});
    Quiet();
    const std::vector<Seen> seen = SeenBy("TrayPopupDialog");
    if (!c.event) {
      EXPECT_TRUE(seen.empty()) << c.label;
      continue;
    }
    ASSERT_EQ(1u, seen.size()) << c.label;
    EXPECT_EQ(c.event, seen[0].event) << c.label;
    EXPECT_EQ(c.conversation.cid, Text(seen[0].value, "conv_id")) << c.label;
    if (c.event == tray_popup_dialog::kViewActionRemoveConv) {
      // A removal carries the conv_id and nothing more.
      EXPECT_EQ(1u, seen[0].value->asConstMap().size()) << c.label;
      continue;
    }
    EXPECT_EQ(c.name, Text(seen[0].value, "conv_name")) << c.label;
    EXPECT_EQ(c.count, Text(seen[0].value, "msg_count")) << c.label;
  }

  Log().clear();
  // Adding and removing follow each other without a pause, so this also checks that the popup
  // hears them in the order they happened.
  biz::IMConversation::Instance().OnAddConversation({Conv("g1", ostrel::yorb::CONV_TYPE_GROUP, 5)});
  biz::IMConversation::Instance().OnRemoveConversation({"g1"});
  Quiet();
  const std::vector<Seen> seen = SeenBy("TrayPopupDialog");
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(tray_popup_dialog::kViewActionAddConv, seen[0].event);
  EXPECT_EQ(tray_popup_dialog::kViewActionRemoveConv, seen[1].event);
  EXPECT_EQ("g1", Text(seen[1].value, "conv_id"));
}

TEST_F(ShellViewModelTest, PopupFetchesOnlyAfterSignIn) {
  auto popup = Bound<TrayPopupDialogModel>("TrayPopupDialog", {});
  // The action counts as handled even before sign-in, but nothing is fetched.
  EXPECT_TRUE(popup->actionImpl(tray_popup_dialog_mode::kActionFetchConversation, nullptr));
  Quiet();
  EXPECT_TRUE(SeenBy("TrayPopupDialog").empty());

  biz::LoginService::Instance().OnLoginFinish();
  Quiet();
  EXPECT_TRUE(popup->actionImpl(tray_popup_dialog_mode::kActionFetchConversation, nullptr));
  ASSERT_TRUE(Until("TrayPopupDialog"));
  // Until returns at the first entry; this lets the rest of the list arrive. Other conversations
  // may be in it too, so the test just looks for cid_.
  Quiet();
  bool listed = false;
  for (const Seen& seen : SeenBy("TrayPopupDialog"))
    listed = listed || Text(seen.value, "conv_id") == cid_;
  EXPECT_TRUE(listed);
}

TEST_F(ShellViewModelTest, ClickShowsTheWindowThenTheConversation) {
  auto popup = Bound<TrayPopupDialogModel>("TrayPopupDialog", {});
  // Empty text, a number and a null pointer name no conversation. They are taken as handled, hence
  // true, but reach no screen.
  EXPECT_TRUE(popup->actionImpl(tray_popup_dialog_mode::kActionConvItemActive, std::make_shared<Variant>("")));
  EXPECT_TRUE(popup->actionImpl(tray_popup_dialog_mode::kActionConvItemActive, std::make_shared<Variant>(5L)));
  EXPECT_TRUE(popup->actionImpl(tray_popup_dialog_mode::kActionConvItemActive, nullptr));
  EXPECT_TRUE(Log().empty());

  EXPECT_TRUE(popup->actionImpl(tray_popup_dialog_mode::kActionConvItemActive, std::make_shared<Variant>(cid_)));
  // The window is shown before the conversation is switched, and both happen inside the action, so
  // no pumping is needed. The tray is reached through the router here, as the popup's view-model
  // is not bound to it.
  ASSERT_EQ(2u, Log().size());
  EXPECT_EQ("TrayView", Log()[0].who);
  EXPECT_EQ(tray_view::kViewEventShowMainView, Log()[0].event);
  EXPECT_EQ("IMView", Log()[1].who);
  EXPECT_EQ(im_view::kViewEventSwitchConversation, Log()[1].event);
  EXPECT_EQ(cid_, Text(Log()[1].value, "cid"));
  EXPECT_TRUE(Log()[1].value->at("scroll").asBool());

  Log().clear();
  // With no main window to show the conversation in, even the request to show the window is left
  // out. The next SetUp opens the window again.
  MainWindow(false);
  EXPECT_TRUE(popup->actionImpl(tray_popup_dialog_mode::kActionConvItemActive, std::make_shared<Variant>(cid_)));
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(popup->actionImpl(1006, nullptr));
}

}  // namespace
}  // namespace client_zell
