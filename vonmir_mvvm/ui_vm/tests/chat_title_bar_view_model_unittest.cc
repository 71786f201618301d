// The chat title bar's view-model between recording views: the side panel beside the bar, the main window and
// the history dialog record what reaches them, the profile card through the shell's hook; the signed-in user
// is set in the token store's account record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/login/kpw_auth_manager.h"
#include "cef_jsapi/tests/log_capture.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/chat_title_bar_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"

namespace client_zell {
namespace {

// Map members in key order, as the log's dump writes them: "key:value; ".
std::string Json(const VariantPtr& value) {
  return value ? value->dump() : "<none>";
}

// SetUp writes the first two into the login account, and Record uses the third as the chat's peer.
// Several expected texts below spell out 10001 and 10002, so a change here has to be made there as
// well.
constexpr int64_t kOwnId = 10001;
constexpr int64_t kTenantId = 20001;
constexpr int64_t kPeerId = 10002;

// The history dialog: what each showDialog was given, and how often the container made one.
class HistoryDialog : public ui_testing::RecordingDialog {
 public:
  // Keeps the callback without calling it; a test answers by calling it itself. shown[i] and
  // dones[i] belong to the same opening.
  void showDialog(VariantPtr args, AlertCallback done) override {
    shown.push_back(args);
    dones.push_back(done);
  }
  std::vector<VariantPtr> shown;
  std::vector<AlertCallback> dones;
};

// The dialog the creator made last, null until the container first asks for one. It is static and
// TearDown does not clear it, so its lists grow from test to test; tests compare with a count
// taken beforehand, not with a fixed number.
std::shared_ptr<HistoryDialog>& History() {
  static std::shared_ptr<HistoryDialog> dialog;
  return dialog;
}
int& HistoryMade() {
  static int made = 0;
  return made;
}

// The shipped localisation table, and a web-content index with the three pages in a folder of this run.
void LoadTables() {
  // Set before anything is loaded, so the tables are loaded once for the process and a failed load
  // is not tried again by the next test.
  static bool loaded = false;
  if (loaded)
    return;
  loaded = true;
  ASSERT_TRUE(ui_testing::LoadShippedTexts());
  // A writable array, because mkdtemp replaces the X's in place with the name it chose.
  char folder[] = "/tmp/chat_title_bar_vm_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string index = std::string(folder) + "/app.json";
  // The stream is a temporary: it is flushed and closed at the end of this statement, so
  // Initialize below reads a complete file.
  std::ofstream(index) << "{\"singleConvSetting\": {\"path\": \"conv/single.html\"}, \"groupsetting\": {\"path\": "
                          "\"conv/group.html\"}, \"searchMore\": {\"path\": \"search/more.html\"}}";
  ASSERT_TRUE(biz::WebContentManager::Instance().Initialize(base::FilePath(folder)));
  // The folder is needed just while Initialize reads it. The file goes first, since rmdir removes
  // empty folders only.
  std::remove(index.c_str());
  rmdir(folder);
}

std::string Page(const std::string& path) {
  return biz::URL_APP_DESKTOP_WEB_CONTENT + path;
}

std::string Localized(const char* key) {
  return biz::I18NManager::Instance().GetLocalizedString(key);
}

// A test calls the model's actionImpl through Act with a chat record, and the result is read from
// whichever recorder the action reaches: the side panel, the main window's view, profiles_ or the
// history dialog. The model finds the side panel through the parent of the view it is bound to, so
// the pane must be in place before the bar.
class ChatTitleBarViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadTables();
    // The result is dropped: the call is made for its side effect, before the factory below is
    // asked for the model by name.
    ViewModeCreator::Instance();
    // Registered once for the process. The lambda captures nothing and writes to the two function
    // statics, so it stays valid after the fixture that registered it is gone.
    static const bool registered =
        DialogContainer::Instance().getObjectFactory().registerObjectCreator("HistoryMessageDialog", [] {
          ++HistoryMade();
          History() = std::make_shared<HistoryDialog>();
          return History();
        });
    (void)registered;
    auto account = biz::KPWAuthManager::Instance().GetCurrentLoginAccount();
    account->account_id = kOwnId;
    account->tenant_id = kTenantId;

    ShellViewModelHooks hooks;
    // The hook captures this fixture, so TearDown has to replace it before the fixture is
    // destroyed.
    hooks.show_profile_popup = [this](int64_t px, int64_t py, int64_t uid, int64_t tenant, int64_t apply,
                                      bool from_contact) {
      profiles_.emplace_back(px, py, uid, tenant, apply, from_contact);
    };
    SetShellViewModelHooks(hooks);

    main_view_ = ui_testing::Controller("MainView");
    main_view_->create(nullptr);
    main_view_->view()->events.clear();

    // The pane holds the bar and its side panel; the bar's view holds the view-model.
    pane_ = std::make_shared<ui_testing::TestView>();
    side_panel_ = std::make_shared<ui_testing::TestView>();
    pane_->children["SidePanel"] = side_panel_;
    bar_ = std::make_shared<ui_testing::TestView>();
    bar_->View::create(pane_, nullptr);
    // Made by name through the factory; the cast then checks that the name yields the expected
    // class, which a plain null check would not.
    model_ = ViewModeFactory::Instance().createObject("ChatTitleBarViewModel");
    ASSERT_TRUE(std::dynamic_pointer_cast<ChatTitleBarViewModel>(model_));
    bar_->bind(model_);
    bar_->activate();
  }

  void TearDown() override {
    // Runs what an action posted but the test did not wait for, such as a history dialog still to
    // be shown, so that it does not run in the middle of the next test. The empty hooks then end
    // the use of this fixture.
    cef_testing::FlushThread(TID_UI);
    SetShellViewModelHooks(ShellViewModelHooks());
  }

  // One record serves all four actions: `type` selects the behaviour, px and py are the click
  // point, and the title and draft are there so that the log test can look for them.
  static VariantPtr Record(const char* type, const char* cid) {
    auto record = std::make_shared<Variant>(Variant::Map());
    (*record)["type"] = Variant(type);
    (*record)["cid"] = Variant(cid);
    (*record)["uid"] = Variant(static_cast<long>(kPeerId));
    (*record)["title"] = Variant("Peer");
    (*record)["draft"] = Variant("unsent words");
    (*record)["px"] = Variant(120L);
    (*record)["py"] = Variant(45L);
    return record;
  }

  bool Act(int action, VariantPtr value) { return model_->actionImpl(action, value); }

  ui_testing::TestController* main_view_ = nullptr;
  std::shared_ptr<ui_testing::TestView> pane_;
  std::shared_ptr<ui_testing::TestView> side_panel_;
  std::shared_ptr<ui_testing::TestView> bar_;
  ViewModelPtr model_;
  // In the order of the hook's arguments: px, py, uid, tenant, apply, from_contact.
  std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, bool>> profiles_;
};

// The two pages name the own id differently in their query: "myId" for a single chat, "uId" for a
// group. Other types leave the panel alone and end with a log line, yet the action still returns
// true: that says the code was recognised, not that something opened.
TEST_F(ChatTitleBarViewModelTest, SettingsReloadTheSidePanelBesideTheBarWithThePageOfTheChatType) {
  struct Case {
    const char* type;
    std::string url;
    bool reloads;
  } cases[] = {
      {"single", Page("conv/single.html?myId=10001&cid=c-1"), true},
      {"group", Page("conv/group.html?uId=10001&cid=c-1"), true},
      {"web_header", "", false},
      {"other", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    side_panel_->events.clear();
    jsapi_testing::LogCapture log;
    EXPECT_TRUE(Act(chat_title_bar_view_mode::kActionOpenSetting, Record(c.type, "c-1")));
    if (!c.reloads) {
      EXPECT_TRUE(side_panel_->events.empty());
      const std::vector<std::string> lines = log.Take();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ("1 unknown chat_type = " + std::string(c.type) + "\n", lines.back());
      continue;
    }
    ASSERT_EQ(1u, side_panel_->events.size());
    EXPECT_EQ(1006, side_panel_->events[0].first);
    // c.type is a C string; making one side a std::string compares the characters instead of two
    // addresses.
    const std::string title = Localized(c.type == std::string("single") ? "pc_conv_single_setting_window_title"
                                                                        : "pc_conv_group_setting_window_title");
    EXPECT_EQ("{show_title:false; side_panel_vm_name:ConvSettingSidePanelViewModel; url:" + c.url +
                  "; width:360; window_title:" + title + "; }",
              Json(side_panel_->events[0].second));
  }
}

// Two ways to have no panel: first the pane exists but has no "SidePanel" child, then the view has
// no parent at all. side_panel_ is still held by the fixture, so its empty event list can be
// checked afterwards.
TEST_F(ChatTitleBarViewModelTest, SettingsWithoutAParentOrSidePanelDoNothing) {
  pane_->children.clear();
  EXPECT_TRUE(Act(chat_title_bar_view_mode::kActionOpenSetting, Record("single", "c-1")));
  auto orphan = std::make_shared<ui_testing::TestView>();
  ViewModelPtr model = ViewModeFactory::Instance().createObject("ChatTitleBarViewModel");
  orphan->bind(model);
  EXPECT_TRUE(model->actionImpl(chat_title_bar_view_mode::kActionOpenSetting, Record("group", "c-1")));
  EXPECT_TRUE(side_panel_->events.empty());
}

TEST_F(ChatTitleBarViewModelTest, AddingAMemberToASingleChatStartsANewConversationWithOwnIdFirst) {
  struct Case {
    const char* type;
    bool sends;
    std::string log;
  } cases[] = {
      {"single", true, ""},
      {"group", false, "2 Unimplementd, group\n"},
      {"web_header", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    main_view_->view()->events.clear();
    jsapi_testing::LogCapture log;
    EXPECT_TRUE(Act(chat_title_bar_view_mode::kActionAddChatMember, Record(c.type, "c-2")));
    const std::vector<std::string> lines = log.Take();
    // One line is logged for each action, and a second one for a group: 2 - 1 = 1 line for
    // "single" and "web_header", 2 - 0 = 2 for "group".
    ASSERT_EQ(2u - (c.log.empty() ? 1u : 0u), lines.size());
    if (!c.log.empty()) {
      EXPECT_EQ(c.log, lines.back());
    }
    if (!c.sends) {
      EXPECT_TRUE(main_view_->view()->events.empty());
      continue;
    }
    ASSERT_EQ(1u, main_view_->view()->events.size());
    EXPECT_EQ(1013, main_view_->view()->events[0].first);
    EXPECT_EQ("{uids:[10001, 10002, ]; }", Json(main_view_->view()->events[0].second));
  }
}

TEST_F(ChatTitleBarViewModelTest, TheProfileCardOfASingleChatOpensAtTheClickWithTheOwnTenant) {
  EXPECT_TRUE(Act(chat_title_bar_view_mode::kActionShowProfile, Record("single", "c-3")));
  ASSERT_EQ(1u, profiles_.size());
  // The record holds the point 120, 45 and the peer's id but no tenant; 20001 comes from the
  // signed-in account.
  EXPECT_EQ(std::make_tuple(int64_t{120}, int64_t{45}, kPeerId, kTenantId, int64_t{0}, false), profiles_[0]);

  jsapi_testing::LogCapture log;
  EXPECT_TRUE(Act(chat_title_bar_view_mode::kActionShowProfile, Record("group", "c-3")));
  EXPECT_EQ(1u, profiles_.size());
  EXPECT_EQ("1 unknown chat_type = group\n", log.Take().back());
}

TEST_F(ChatTitleBarViewModelTest, HistoryIsShownOnALaterTurnAndTheDialogIsTakenWhateverTheType) {
  // An earlier test may already have had the dialog made, in which case the container reuses it;
  // hence at most one more, not exactly one. History() may also still be null when this test runs
  // first.
  const int made_before = HistoryMade();
  const size_t shown_before = History() ? History()->shown.size() : 0;
  EXPECT_TRUE(Act(chat_title_bar_view_mode::kActionOpenHistoryRecord, Record("web_header", "c-4")));
  ASSERT_TRUE(History());
  EXPECT_LE(HistoryMade(), made_before + 1);
  // Flushed so that the unchanged count means "not shown" and not merely "not shown yet".
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(shown_before, History()->shown.size());

  for (const char* type : {"single", "group"}) {
    SCOPED_TRACE(type);
    const size_t before = History()->shown.size();
    EXPECT_TRUE(Act(chat_title_bar_view_mode::kActionOpenHistoryRecord, Record(type, "c-4")));
    // Posted: the click handler returns before the dialog shows.
    EXPECT_EQ(before, History()->shown.size());
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    ASSERT_EQ(before + 1, History()->shown.size());
    EXPECT_EQ("{url:" + Page("search/more.html?cid=c-4") +
                  "; window_title:" + Localized("pc_conv_history_record_window_title") + "; }",
              Json(History()->shown.back()));
    // The answer reaches a view-model that may be gone; it does nothing either way.
    History()->dones.back()(nullptr);
  }
  // The static dialog still holds the callback after the model and its view are released, so
  // calling it now checks an answer that arrives too late.
  model_.reset();
  bar_.reset();
  History()->dones.back()(nullptr);
}

TEST_F(ChatTitleBarViewModelTest, OnlyTheFourActionsAreHandled) {
  // 1003 and 1008 lie just outside the handled codes 1004 to 1007, which the log test below sends.
  for (int code : {1000, 1003, 1008, 1009}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(Act(code, Record("single", "c-5")));
  }
  EXPECT_TRUE(side_panel_->events.empty());
  EXPECT_TRUE(main_view_->view()->events.empty());
  EXPECT_TRUE(profiles_.empty());
}

TEST_F(ChatTitleBarViewModelTest, LogLinesNameTheKindAndIdsButNeitherDraftNorTitle) {
  jsapi_testing::LogCapture log;
  for (int action : {1004, 1005, 1006, 1007})
    Act(action, Record("single", "c-6"));
  Act(1006, nullptr);
  const std::vector<std::string> lines = log.Take();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ("0 showProfile type=single cid=c-6 uid=10002\n", lines[0]);
  // The call with null is the last one made. It logs this line after its check of the value and
  // one more line behind it, hence the second line from the end.
  EXPECT_EQ("0 openSetting pointer nullptr.\n", lines[lines.size() - 2]);
  // "unsent words" and "Peer" are the draft and title that Record puts into every record sent
  // above; a line that dumped the whole record would contain them.
  for (const std::string& line : lines) {
    EXPECT_EQ(std::string::npos, line.find("unsent words")) << line;
    EXPECT_EQ(std::string::npos, line.find("Peer")) << line;
  }
}

}  // namespace
}  // namespace client_zell
