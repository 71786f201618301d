// The chat title bar offscreen inside a recording pane, with its real view-model made by name: the modes by
// type and parent conversation, the clicks, titles shown as plain text, and grabs of the three modes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/login/kpw_auth_manager.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/title_bar.h"

namespace client_zell {
namespace {

// Each test hands the bar a record through the fixture's Show, then reads the bar's labels and
// buttons or checks which recorder was reached: the side panel, the main view, the pane, the
// history dialog or the profile list. The history dialog is one object for the whole process, so
// SetUp empties what it has recorded. Some clicks arrive through tasks on the UI thread, so the
// tests flush TID_UI before they look at the history dialog or conclude that nothing happened.
constexpr int64_t kOwnId = 10001;
// Differs from kOwnId, so a popup opened for the signed-in account instead of the record's uid
// fails the tuple check in the click test.
constexpr int64_t kPeerId = 10002;
// As parent_cid this value brings the external tips; another non-empty parent such as "c-9" brings
// none.
const char kExternal[] = "1000000000000000";

// The pane around the bar: the bar's container, its side panel, and what it was sent itself.
class Pane : public ui_testing::TestView {
 public:
  // The name must match exactly; any other gets null and so no place to build in.
  QWidget* getChildContainer(std::string name) override { return name == "TitleBar" ? container : nullptr; }
  // Not owned: the fixture's window_ holds the widget, and it must be set before the bar is
  // created.
  QWidget* container = nullptr;
};

class HistoryDialog : public ui_testing::RecordingDialog {
 public:
  // The callback is dropped, so a test sees the request but the dialog never answers it.
  void showDialog(VariantPtr args, AlertCallback) override { shown.push_back(args); }
  std::vector<VariantPtr> shown;
};

// The creator is registered before the object is asked for by name, and the static makes both
// happen once per process. The cast holds only because this creator makes a HistoryDialog.
HistoryDialog* History() {
  static HistoryDialog* dialog = [] {
    DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "HistoryMessageDialog", [] { return std::make_shared<HistoryDialog>(); });
    return static_cast<HistoryDialog*>(DialogContainer::Instance().getObject("HistoryMessageDialog", true));
  }();
  return dialog;
}

std::string Localized(const char* key) {
  return biz::I18NManager::Instance().GetLocalizedString(key);
}

VariantPtr Record(const std::string& type, const char* parent_cid, const std::string& orgline,
                  const std::string& title = "Peer Name") {
  auto record = std::make_shared<Variant>(Variant::Map());
  (*record)["type"] = Variant(type);
  (*record)["title"] = Variant(title);
  (*record)["avatar_media_id"] = Variant("");
  (*record)["orgline"] = Variant(orgline);
  // Null leaves the key out altogether, while "" stores an empty one; the mode table expects the
  // same bar for both.
  if (parent_cid)
    (*record)["parent_cid"] = Variant(parent_cid);
  (*record)["cid"] = Variant("c-1");
  (*record)["uid"] = Variant(static_cast<long>(kPeerId));
  return record;
}

class TitleBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::LoadFonts();
    // Localized supplies the expected tips and tooltips, so the texts have to be loaded before any
    // comparison.
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    ViewModeCreator::Instance();
    History()->shown.clear();
    biz::KPWAuthManager::Instance().GetCurrentLoginAccount()->account_id = kOwnId;
    ShellViewModelHooks hooks;
    // Keeps only the point and the uid. The lambda holds this fixture, so TearDown must replace
    // the hooks before the fixture is destroyed.
    hooks.show_profile_popup = [this](int64_t px, int64_t py, int64_t uid, int64_t, int64_t, bool) {
      profiles_.emplace_back(px, py, uid);
    };
    SetShellViewModelHooks(hooks);
    main_view_ = ui_testing::Controller("MainView");
    main_view_->create(nullptr);
    // Drops what creating the main view may have recorded, so a test counts from zero.
    main_view_->view()->events.clear();

    window_ = std::make_unique<QWidget>();
    window_->resize(640, 52);
    pane_ = std::make_shared<Pane>();
    pane_->container = window_.get();
    side_panel_ = std::make_shared<ui_testing::TestView>();
    pane_->children["SidePanel"] = side_panel_;
    bar_ = std::make_shared<TitleBarView>();
    // The container and the side panel are already in place here, since the bar gets its container
    // from the pane.
    bar_->View::create(pane_, nullptr);
    ASSERT_NE(nullptr, bar_->ui());
    ui_ = bar_->ui();
    // Qt reports a child visible only when its ancestors are shown, so the isVisible checks would
    // all be false without this.
    window_->show();
  }

  // Flushing comes first, so tasks still waiting run while the hooks, the bar and the fixture they
  // may use exist.
  void TearDown() override {
    cef_testing::FlushThread(TID_UI);
    SetShellViewModelHooks(ShellViewModelHooks());
    bar_->dispose();
  }

  void Show(VariantPtr record) { bar_->notify(title_bar_view::kViewEventUpdateInfo, record); }

  // Declared first and so destroyed last, after the bar and the pane that points to it.
  std::unique_ptr<QWidget> window_;
  std::shared_ptr<Pane> pane_;
  std::shared_ptr<ui_testing::TestView> side_panel_;
  std::shared_ptr<TitleBarView> bar_;
  TitleBarViewUI* ui_ = nullptr;
  ui_testing::TestController* main_view_ = nullptr;
  // Each entry is px, py, uid, in the order the hook receives them.
  std::vector<std::tuple<int64_t, int64_t, int64_t>> profiles_;
};

TEST_F(TitleBarTest, TheBarIsBuiltEmptyInThePanesContainer) {
  EXPECT_EQ(window_.get(), bar_->getContainer());
  EXPECT_EQ(ui_, bar_->getWidget());
  EXPECT_EQ(52, ui_->height());
  EXPECT_EQ(640, ui_->width());
  // The window is shown by now, so false means these widgets are hidden themselves.
  EXPECT_FALSE(ui_->avatar()->isVisible());
  EXPECT_FALSE(ui_->titleLabel()->isVisible());
  for (QToolButton* button : {ui_->addButton(), ui_->historyButton(), ui_->settingButton()}) {
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(QSize(32, 32), button->size());
  }
  EXPECT_EQ(QString(QChar(0xe8d2)), ui_->addButton()->text());
  EXPECT_EQ(QString(QChar(0xe744)), ui_->historyButton()->text());
  EXPECT_EQ(QString(QChar(0xe762)), ui_->settingButton()->text());
  // No tooltip on the settings button until a mode sets one.
  EXPECT_TRUE(ui_->settingButton()->toolTip().isEmpty());
  EXPECT_EQ(Localized("pc_conv_title_button_add_tooltip"), ui_->addButton()->toolTip().toStdString());
  EXPECT_EQ(nullptr, bar_->getChild("x"));
  EXPECT_EQ(nullptr, bar_->getChildContainer("x"));
}

TEST_F(TitleBarTest, TheModeFollowsTheTypeAndTheParentConversation) {
  const std::string group_tip = Localized("pc_conv_external_chat_group_tip_zellzell");
  const std::string single_tip = Localized("pc_conv_external_chat_single_tip_zellzell");
  struct Case {
    const char* name;
    VariantPtr record;
    bool add, history, setting;
    std::string tag;          // empty: hidden
    std::string second_line;  // empty: hidden
    const char* tooltip_key;
  } cases[] = {
      {"single", Record("single", "", "Org A"), true, true, true, "", "Org A",
       "pc_conv_title_button_single_setting_tooltip"},
      {"single without parent_cid", Record("single", nullptr, "Org A"), true, true, true, "", "Org A",
       "pc_conv_title_button_single_setting_tooltip"},
      {"single in a parent conversation", Record("single", "c-9", ""), false, true, true, "", "",
       "pc_conv_title_button_single_setting_tooltip"},
      {"external single", Record("single", kExternal, "Org A"), false, true, true, single_tip, "Org A",
       "pc_conv_title_button_single_setting_tooltip"},
      {"group", Record("group", "", "ignored?"), false, true, true, "", "ignored?",
       "pc_conv_title_button_group_setting_tooltip"},
      {"group without a line", Record("group", "", ""), false, true, true, "", "",
       "pc_conv_title_button_group_setting_tooltip"},
      {"external group", Record("group", kExternal, ""), false, true, true, "", group_tip,
       "pc_conv_title_button_group_setting_tooltip"},
      {"web header", Record("web_header", kExternal, "From the page"), false, false, true, "", "From the page",
       "pc_conv_title_button_setting_tooltip"},
  };
  // One bar goes through all the rows, so each row also proves that the one before left nothing
  // behind: the group after the external single must have lost its tag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.record);
    EXPECT_TRUE(ui_->isVisible());
    EXPECT_EQ(c.add, ui_->addButton()->isVisible());
    EXPECT_EQ(c.history, ui_->historyButton()->isVisible());
    EXPECT_EQ(c.setting, ui_->settingButton()->isVisible());
    EXPECT_EQ(!c.tag.empty(), ui_->tagLabel()->isVisible());
    // Text is checked as well as visibility, because a hidden label could still hold an earlier
    // record's tip.
    EXPECT_EQ(c.tag, ui_->tagLabel()->text().toStdString());
    EXPECT_EQ(!c.second_line.empty(), ui_->secondLineLabel()->isVisible());
    EXPECT_EQ(c.second_line, ui_->secondLineLabel()->text().toStdString());
    EXPECT_EQ(Localized(c.tooltip_key), ui_->settingButton()->toolTip().toStdString());
    EXPECT_EQ("Peer Name", ui_->titleLabel()->text().toStdString());
    EXPECT_TRUE(ui_->avatar()->isVisible());
    // The record has an empty avatar_media_id, and the wording expected is the last two characters
    // of "Peer Name".
    EXPECT_EQ("me", ui_->avatar()->imageWording().toStdString());
  }
}

TEST_F(TitleBarTest, AnotherTypeShowsTheClearedBarAndNullHidesIt) {
  // Fills the title, tag and second line first, so the next record has something to clear.
  Show(Record("single", kExternal, "Org A"));
  Show(Record("other", "", "Org A"));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_FALSE(ui_->titleLabel()->isVisible());
  EXPECT_FALSE(ui_->tagLabel()->isVisible());
  EXPECT_TRUE(ui_->titleLabel()->text().isEmpty());
  EXPECT_FALSE(ui_->avatar()->isVisible());

  Show(nullptr);
  EXPECT_FALSE(ui_->isVisible());
  // The record is forgotten: stale buttons do nothing.
  for (QToolButton* button : {ui_->addButton(), ui_->historyButton(), ui_->settingButton()})
    button->click();
  // Called directly because the avatar is hidden. Like click() on a hidden button, it still goes
  // through, so only the missing record can stop it.
  ui_->avatarClicked();
  // Lets a posted request arrive; otherwise the empty checks could pass too early.
  cef_testing::FlushThread(TID_UI);
  EXPECT_TRUE(side_panel_->events.empty());
  EXPECT_TRUE(main_view_->view()->events.empty());
  EXPECT_TRUE(History()->shown.empty());
  EXPECT_TRUE(profiles_.empty());
  bar_->show();
  EXPECT_TRUE(ui_->isVisible());
}

TEST_F(TitleBarTest, TextsFromOtherPeopleAreShownAsTheyAre) {
  Show(Record("single", kExternal, "<i>org</i>", "<b>x</b>"));
  for (QLabel* label : {ui_->titleLabel(), ui_->tagLabel(), ui_->secondLineLabel()})
    EXPECT_EQ(Qt::PlainText, label->textFormat());
  EXPECT_EQ("<b>x</b>", ui_->titleLabel()->text().toStdString());
  // Drawn literally: the markup takes room of its own.
  QLabel plain("x");
  plain.setFont(ui_->titleLabel()->font());
  // Read as markup, the title would be a single bold x, about as wide as the plain one. Its eight
  // literal characters must be over three times that.
  EXPECT_GT(ui_->titleLabel()->sizeHint().width(), plain.sizeHint().width() * 3);
}

TEST_F(TitleBarTest, ClicksGoToTheViewModelOrTheWebViewByType) {
  struct Case {
    const char* type;
    int event;
    const char* reaches;  // "profile", "side panel", "main view", "history", "pane" or "nothing"
  } cases[] = {
      {"single", 1012, "profile"},    {"group", 1012, "side panel"}, {"web_header", 1012, "nothing"},
      {"other", 1012, "nothing"},     {"single", 1013, "main view"}, {"group", 1013, "nothing"},
      {"single", 1014, "history"},    {"group", 1014, "history"},    {"web_header", 1014, "nothing"},
      {"single", 1015, "side panel"}, {"group", 1015, "side panel"}, {"web_header", 1015, "pane"},
      {"other", 1015, "nothing"},     {"single", 1016, "nothing"},   {"single", 1017, "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.event));
    VariantPtr record = Record(c.type, "", "");
    // Shown before the recorders are cleared, so anything that showing the record sends is not
    // taken for the click.
    Show(record);
    profiles_.clear();
    side_panel_->events.clear();
    main_view_->view()->events.clear();
    pane_->events.clear();
    History()->shown.clear();
    bar_->notify(c.event, nullptr);
    cef_testing::FlushThread(TID_UI);
    // The first recorder with an entry wins, so "nothing" proves all five empty, while "side
    // panel" proves only that no profile opened.
    const std::string reached = !profiles_.empty()                    ? "profile"
                                : !side_panel_->events.empty()        ? "side panel"
                                : !main_view_->view()->events.empty() ? "main view"
                                : !History()->shown.empty()           ? "history"
                                : !pane_->events.empty()              ? "pane"
                                                                      : "nothing";
    EXPECT_EQ(c.reaches, reached);
    if (reached == "pane") {
      // The pane has its own event numbers: the bar's 1015 arrives there as 1013.
      EXPECT_EQ(1013, pane_->events[0].first);
      // Compares pointers, so the pane must get the sender's record itself and not a copy.
      EXPECT_EQ(record, pane_->events[0].second);
    }
    // Checked for every type, even where the click reaches nothing.
    if (c.event == 1012) {
      // The click's point is written into the sender's own record.
      ASSERT_TRUE(record->has("px"));
      ASSERT_TRUE(record->has("py"));
      if (reached == "profile") {
        EXPECT_EQ(std::make_tuple(record->at("px").asInt64(), record->at("py").asInt64(), kPeerId), profiles_[0]);
      }
    }
  }
}

TEST_F(TitleBarTest, TheButtonsAndTheAvatarSendTheirEvents) {
  Show(Record("single", "", "Org A"));
  QTest::mouseClick(ui_->avatar(), Qt::LeftButton);
  // Profile, main view and side panel are checked without a flush, so they must be reached within
  // the click; only the history needs one.
  EXPECT_EQ(1u, profiles_.size());
  ui_->addButton()->click();
  EXPECT_EQ(1u, main_view_->view()->events.size());
  ui_->settingButton()->click();
  EXPECT_EQ(1u, side_panel_->events.size());
  ui_->historyButton()->click();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(1u, History()->shown.size());
}

TEST_F(TitleBarTest, GrabsOfTheThreeModes) {
  struct Case {
    const char* name;
    VariantPtr record;
    // Buttons visible in this mode: an external single has no add button, which leaves two.
    int buttons;
  } cases[] = {
      {"single", Record("single", kExternal, "研发中心-信息部"), 2},
      {"group", Record("group", kExternal, "", "项目协调群"), 2},
      {"web_header", Record("web_header", "", "通知公告", "公告"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.record);
    const QImage shot = window_->grab().toImage();
    // Fatal, because the pixel rectangle below is worked out for exactly this size.
    ASSERT_EQ(QSize(640, 52), shot.size());
    if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
      shot.save(QString(folder) + "/title_bar_" + c.name + ".png");
    // The hover grey of nothing, the buttons' icon grey where they stand at the right.
    const QRect buttons(640 - 15 - c.buttons * 32 - (c.buttons - 1) * 15, 10, c.buttons * 32 + (c.buttons - 1) * 15,
                        32);
    int inked = 0;
    // For two buttons the area is 2 * 32 + 15 = 79 wide from x = 640 - 15 - 79 = 546, and for one
    // it is 32 wide from 593. QRect's right and bottom are the last pixels inside, hence <=.
    for (int y = buttons.top(); y <= buttons.bottom(); ++y)
      for (int x = buttons.left(); x <= buttons.right(); ++x)
        inked += shot.pixelColor(x, y) != QColor("#FFFFFF") &&
                 shot.pixelColor(x, y) != window_->palette().color(QPalette::Window);
    // A total over the whole area, more than 40 pixels for two buttons, so it does not show that
    // each button drew its icon.
    EXPECT_GT(inked, 20 * c.buttons);
  }
}

}  // namespace
}  // namespace client_zell
