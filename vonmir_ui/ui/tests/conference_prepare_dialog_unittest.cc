// The prepare dialog offscreen over the real view-model's properties (its actions recorded instead of run): the
// window and its controls as built, what each mode shows, requests while visible, the toggles and the
// audio-only switch, the clicks' actions, modality and centring on the main window. With VONMIR_SCREENSHOT_DIR
// set it saves the loading, notify, end and start screens there.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "biz/conference/conference_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/login/kpw_auth_manager.h"
#include "base/strings/utf_string_conversions.h"
#include "vonmir_mvvm/ui_vm/conference_prepare_dialog_model.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/conference_prepare_dialog.h"
#include "vonmir_ui/ui/icon_tool_button.h"

namespace {

using client_zell::ConferencePrepareDialog;
using client_zell::ConferencePrepareDialogUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::vm_test::MapOf;

// SetUp caches this id as a contact under the nick below. The mode table also compares the stored
// inviter_id with the literal "10002", so a new value here must be repeated there.
constexpr int64_t kInviterId = 10002;
constexpr char kInviterNick[] = "李四";

// Expected texts come from the same string table as the dialog's, so a reworded translation breaks
// no test. SetUp has to load the shipped texts before this is called.
std::string Text(const char* key) {
  return biz::I18NManager::Instance().GetLocalizedString(key);
}

// The real properties and reset; the actions are written down with the mode stored when each came.
class RecordingPrepareModel : public client_zell::ConferencePrepareDialogModel {
 public:
  // Each call becomes one line of action number, value and mode. Switching the microphone off in
  // start mode gives "1008 false mode=3". A bool is written out, another value becomes "value" and
  // a null pointer "null". The base class's action is not called, so nothing that would normally
  // follow an action happens by itself.
  bool actionImpl(int action, VariantPtr value) override {
    // The mode is read when the action arrives, not when the test checks it, which makes the order
    // of steps visible. "1009 false mode=0" proves that the camera was switched off before mode 2
    // was stored.
    VariantPtr mode = getProperty("show_mode");
    actions.push_back(std::to_string(action) + " " +
                      (value && value->isBool() ? (value->asBool() ? "true" : "false")
                       : value                  ? "value"
                                                : "null") +
                      " mode=" + (mode ? std::to_string(mode->asInt64()) : "none"));
    return true;
  }
  // Exposes the inherited flag so that tests can check that hiding the dialog also deactivates its
  // view-model.
  bool active() const { return activate_; }
  std::vector<std::string> actions;
};

// Shared slot between the factory's creator and the tests. The creator fills it while the dialog
// is being created, so it is empty before that and after TearDown. It is returned by reference
// because the creator assigns through it.
std::shared_ptr<RecordingPrepareModel>& Model() {
  static std::shared_ptr<RecordingPrepareModel> model;
  return model;
}

// A join request carries mode 1, but the model holds mode 5 when action 1010 goes out. The dialog
// shows its loading state until a later show_mode arrives.
VariantPtr Join(const char* code) {
  return MapOf({{"show_mode", Variant(1L)}, {"meetingCode", Variant(code)}, {"inviterId", Variant(kInviterId)}});
}
// A notification also names an inviter. Unlike a join it leaves the stored inviter_id alone, and
// it sends no action on opening.
VariantPtr Notify(const char* code) {
  return MapOf({{"show_mode", Variant(4L)},
                {"type", Variant("video_conf")},
                {"remindMsg", Variant("")},
                {"meetingCode", Variant(code)},
                {"inviterId", Variant(kInviterId)}});
}

// Every test gets a new dialog and view-model, while the account, the contact cache and the
// view-model factory are process-wide. The dialog needs the account for its host title, the cached
// inviter for the name and the main view's widget for its position, so all three are set up before
// it is created.
class ConferencePrepareDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    // The factory outlives the fixture, so the static makes the registration happen once per
    // process. The creator captures nothing and goes through Model(), so it still works for later
    // fixtures and puts a new model there for each of them.
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "ConferencePrepareDialogModel", []() -> client_zell::ViewModelPtr {
          Model() = std::make_shared<RecordingPrepareModel>();
          return Model();
        });
    (void)registered;
    {
      // The current account is shared, so it is changed under its lock. The inner block releases
      // the lock before the contact cache and the widgets are touched. The last name set here is
      // the start of the host title expected in the mode table.
      std::lock_guard<std::recursive_mutex> lock(biz::vx_auth_lock_current_account_);
      auto account = biz::KPWAuthManager::Instance().GetCurrentLoginAccount();
      account->account_id = 10001;
      account->gov_employee_account_->account.lastName = L"张三";
    }
    auto inviter = std::make_shared<biz::UserProfile>();
    inviter->set_uid(kInviterId);
    inviter->set_nick(kInviterNick);
    // Name lookups by uid 10002 are answered from this cache entry. Uid 10001, the signed-in user,
    // is not put in the cache here.
    biz::ContactManager::Instance().CacheUserProfiles({inviter});

    main_ = ui_testing::Controller("MainView");
    main_->create(nullptr);
    main_window_ = std::make_unique<QWidget>();
    main_window_->setGeometry(100, 100, 1000, 700);
    // The view only borrows this pointer and main_window_ stays the owner, so TearDown sets it
    // back to null before the window is destroyed.
    main_->view()->widget = main_window_.get();

    dialog_ = std::make_shared<ConferencePrepareDialog>();
    dialog_->create(nullptr);
    // The cast is unchecked, so it relies on create() having built a ConferencePrepareDialogUI.
    // The assertion below catches only a missing widget.
    ui_ = static_cast<ConferencePrepareDialogUI*>(dialog_->getWidget());
    ASSERT_TRUE(ui_);
    ASSERT_TRUE(Model());
  }

  // The order matters. The dialog is hidden and disposed while its model still exists, then the
  // dialog's and the fixture's references are dropped. The main view lets go of the window before
  // the window dies, and the cache is emptied so that the next test starts without this inviter.
  void TearDown() override {
    dialog_->hide();
    dialog_->dispose();
    dialog_.reset();
    Model().reset();
    main_->view()->widget = nullptr;
    main_window_.reset();
    biz::ContactManager::Instance().ClearCache();
  }

  // Which of the eight mode-dependent controls show, in the table's order, as "SHSS...".
  std::string Shown() const {
    // The order is inviter, host title, cancel, join, invite, start, accept, reject. "HSHHHSHH"
    // therefore means the host title and the start button. isVisibleTo asks whether a control
    // would show if the window did, so the window's own visibility does not affect the result.
    std::string shown;
    for (QWidget* widget : {ui_->inviterWidget(), static_cast<QWidget*>(ui_->hostLabel()),
                            static_cast<QWidget*>(ui_->cancelButton()), static_cast<QWidget*>(ui_->joinButton()),
                            static_cast<QWidget*>(ui_->inviteButton()), static_cast<QWidget*>(ui_->startButton()),
                            static_cast<QWidget*>(ui_->acceptButton()), static_cast<QWidget*>(ui_->rejectButton())})
      shown += widget->isVisibleTo(ui_) ? "S" : "H";
    return shown;
  }
  std::string Host() const { return ui_->hostLabel()->text().toStdString(); }
  std::string Stored(const char* name) const {
    VariantPtr value = Model()->getProperty(name);
    if (!value)
      return "<none>";
    return value->isString() ? value->asConstString() : value->dump();
  }
  void Save(const char* name) {
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
      // Pending layout and paint events are handled first, so that the picture shows the mode just
      // set. The directory must already exist, because saving a pixmap does not create it.
      QApplication::processEvents();
      ui_->grab().save(QString(dir) + "/" + name + ".png");
    }
  }

  ui_testing::TestController* main_ = nullptr;
  std::unique_ptr<QWidget> main_window_;
  std::shared_ptr<ConferencePrepareDialog> dialog_;
  // Borrowed from dialog_, so it must not be used once the dialog has been disposed.
  ConferencePrepareDialogUI* ui_ = nullptr;
};

TEST_F(ConferencePrepareDialogTest, TheWindowIsBuiltAsAFramelessToolWithItsControls) {
  EXPECT_TRUE(ui_->windowFlags() & Qt::Tool);
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(ui_->windowFlags() & Qt::NoDropShadowWindowHint);
  EXPECT_TRUE(ui_->testAttribute(Qt::WA_TranslucentBackground));
  // Equal minimum and maximum sizes fix the window at 540 x 340, the size of the background
  // picture. The centring test counts on these numbers.
  EXPECT_EQ(QSize(540, 340), ui_->minimumSize());
  EXPECT_EQ(QSize(540, 340), ui_->maximumSize());
  // Without a parent or container this is a top-level window, so nothing but the dialog's own code
  // places it over the main window.
  EXPECT_EQ(nullptr, ui_->parentWidget());
  EXPECT_EQ(nullptr, dialog_->getContainer());
  EXPECT_FALSE(ui_->isVisible());
  const QPixmap logo = ui_->logoLabel()->pixmap(Qt::ReturnByValue);
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(QSize(540, 340), logo.size());
  // The corners of the picture are see-through, so that the window looks rounded.
  const QImage background = logo.toImage();
  EXPECT_EQ(0, qAlpha(background.pixel(0, 0)));
  // The point (270, 170) is the middle of the 540 x 340 picture and has to be fully opaque,
  // whereas the corner above is fully transparent.
  EXPECT_EQ(255, qAlpha(background.pixel(270, 170)));

  EXPECT_EQ(QSize(24, 24), ui_->closeButton()->size());
  // This is a private-use code point, so it appears as an icon only in a font that supplies a
  // glyph for it.
  EXPECT_EQ(QString(QChar(0xE6F2)), ui_->closeButton()->text());
  EXPECT_EQ(Qt::PointingHandCursor, ui_->closeButton()->cursor().shape());
  // The whole style sheet is compared as text, so even a changed space fails the test. For the
  // cancel button the only demand is that its style differs from this one.
  const char kBlue[] =
      "QToolButton {border: 1px solid #3c86e4; background-color: #3c86e4; color: #d4d5d6; border-radius: 4px;}";
  const struct {
    QToolButton* button;
    const char* key;
    bool blue;
  } texts[] = {{ui_->startButton(), "pc_video_conf_start_conf", true},
               {ui_->inviteButton(), "pc_video_conf_invite", true},
               {ui_->joinButton(), "pc_video_conf_join_conf", true},
               {ui_->cancelButton(), "pc_video_conf_cancel_conf", false}};
  for (const auto& t : texts) {
    EXPECT_EQ(ui_->logoLabel(), t.button->parentWidget()) << t.key;
    EXPECT_EQ(QSize(180, 36), t.button->minimumSize()) << t.key;
    EXPECT_EQ(Text(t.key), t.button->text().toStdString());
    EXPECT_EQ(t.blue, t.button->styleSheet() == kBlue) << t.key;
  }
  for (client_zell::IconToolButton* button :
       {ui_->micphoneButton(), ui_->cameraButton(), ui_->acceptButton(), ui_->rejectButton()}) {
    EXPECT_EQ(QSize(180, 70), button->minimumSize());
    EXPECT_EQ(ui_->logoLabel(), button->parentWidget());
  }
  EXPECT_TRUE(ui_->micphoneButton()->isCheckable());
  EXPECT_TRUE(ui_->cameraButton()->isCheckable());
  EXPECT_FALSE(ui_->acceptButton()->isCheckable());
  EXPECT_EQ(QSize(56, 56), ui_->avatar()->minimumSize());
  EXPECT_EQ(Text("pc_video_conf_id_indicator") + ":", ui_->confLabel()->text().toStdString());
  EXPECT_EQ(Text("pc_video_conf_invite_join"), ui_->msgLabel()->text().toStdString());
}

TEST_F(ConferencePrepareDialogTest, EachModeShowsItsControlsAndTheTogglesAndCloseStay) {
  // The loading title is the shipped text with three dots added. The host title below starts with
  // the account name from SetUp.
  const std::string loading = Text("pc_video_conf_loading_conf_title") + "...";
  const std::string host = std::string("张三") + Text("pc_video_conf_start_conf_title");
  // Each row opens the same dialog, optionally stores a later mode as the answer to a join, and
  // then compares what shows. In "join answered", "SHSSHHHH" means inviter, cancel and join. The
  // host label is hidden there but still holds the loading text, which is why that row expects it.
  const struct {
    const char* label;
    VariantPtr request;
    long later_mode;  // 0: none
    std::string shown;
    std::string host;
    std::vector<std::string> actions;
  } cases[] = {
      {"join opens loading", Join("J1"), 0, "HSHHHHHH", loading, {"1010 null mode=5"}},
      {"join answered", Join("J1"), 1, "SHSSHHHH", loading, {"1010 null mode=5"}},
      {"join ended", Join("J1"), 6, "HSHHHHHH", Text("pc_video_conf_end_conf_title"), {"1010 null mode=5"}},
      {"invite", MapOf({{"show_mode", Variant(2L)}}), 0, "HSHHSHHH", host, {}},
      {"start",
       MapOf({{"show_mode", Variant(3L)}, {"conversation_id", Variant("10001:10002")}}),
       0,
       "HSHHHSHH",
       host,
       {}},
      {"notify", Notify("N1"), 0, "SHHHHHSS", host, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Kept across openings: only join mode writes it.
    Model()->setProperty("inviter_id", std::make_shared<Variant>(5L), false);
    dialog_->doModal(c.request, [](VariantPtr) { ADD_FAILURE() << "the dialog answers nobody"; });
    if (c.later_mode)
      Model()->setProperty("show_mode", std::make_shared<Variant>(c.later_mode), true);
    EXPECT_TRUE(ui_->isVisible());
    EXPECT_EQ(c.shown, Shown());
    EXPECT_EQ(c.host, Host());
    // This comes after the later mode was stored, so it also proves that moving from loading to
    // mode 1 or 6 sends no second action.
    EXPECT_EQ(c.actions, Model()->actions);
    for (QWidget* always : {static_cast<QWidget*>(ui_->closeButton()), static_cast<QWidget*>(ui_->micphoneButton()),
                            static_cast<QWidget*>(ui_->cameraButton())})
      EXPECT_TRUE(always->isVisibleTo(ui_));
    // Modes 1 and 4 both look up the inviter's nick and show the meeting number.
    if (c.request->at("show_mode").asInt64() == 1 || c.request->at("show_mode").asInt64() == 4) {
      EXPECT_EQ(kInviterNick, ui_->nameLabel()->text().toStdString());
      EXPECT_EQ(kInviterNick, Stored("inviter_nick_name"));
      EXPECT_EQ(c.request->at("meetingCode").asConstString(), ui_->confIdLabel()->text().toStdString());
      // The 5 stored before the opening tells the two modes apart: a join overwrites it with 10002
      // and a notification leaves it as it was.
      EXPECT_EQ(c.request->at("show_mode").asInt64() == 1 ? "10002" : "5", Stored("inviter_id"));
    } else {
      EXPECT_EQ(c.request->has("conversation_id") ? c.request->at("conversation_id").asConstString() : "",
                Stored("conversation_id"));
    }
    if (std::string(c.label) == "join opens loading")
      Save("prepare_loading");
    if (std::string(c.label) == "join ended")
      Save("prepare_end");
    if (std::string(c.label) == "notify")
      Save("prepare_notify");
    if (std::string(c.label) == "start")
      Save("prepare_start");
    // The next row uses this same dialog, and a request to a visible dialog is ignored. So the row
    // must hide it and clear the recorded actions before going on.
    dialog_->hide();
    EXPECT_FALSE(ui_->isVisible());
    EXPECT_FALSE(Model()->active());
    Model()->actions.clear();
  }
  // Other values change no visibility.
  dialog_->showDialog(MapOf({{"show_mode", Variant(3L)}}), nullptr);
  // The start layout from the opening above has to survive all three values, below, at and above
  // the handled range.
  for (long mode : {0L, 7L, -1L}) {
    Model()->setProperty("show_mode", std::make_shared<Variant>(mode), true);
    EXPECT_EQ("HSHHHSHH", Shown()) << mode;
  }
}

// Join mode shows the inviter the request names, whoever that is: picture, name, "invites you" and the number.
TEST_F(ConferencePrepareDialogTest, JoinModeShowsTheInviterTheRequestNames) {
  const struct {
    const char* label;
    int64_t inviter;
  } cases[] = {{"the user, joining by number", 10001}, {"invited", kInviterId}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dialog_->doModal(
        MapOf({{"show_mode", Variant(1L)}, {"meetingCode", Variant("J2")}, {"inviterId", Variant(c.inviter)}}),
        nullptr);
    // The recording model never carries out action 1010, so the mode would stay at loading.
    // Storing mode 1 here stands for the answer to the join.
    Model()->setProperty("show_mode", std::make_shared<Variant>(1L), true);
    EXPECT_TRUE(ui_->inviterWidget()->isVisibleTo(ui_));
    for (QWidget* part : {static_cast<QWidget*>(ui_->avatar()), static_cast<QWidget*>(ui_->nameLabel()),
                          static_cast<QWidget*>(ui_->msgLabel())})
      EXPECT_TRUE(part->isVisibleTo(ui_));
    // The expected name is asked from the contact manager and not written out, because the user's
    // own uid has no cached profile from SetUp.
    EXPECT_EQ(biz::ContactManager::Instance().GetNickByUid(c.inviter), ui_->nameLabel()->text().toStdString());
    EXPECT_TRUE(ui_->confIdLabel()->isVisibleTo(ui_));
    EXPECT_EQ("J2", ui_->confIdLabel()->text().toStdString());
    if (c.inviter == 10001)
      Save("prepare_join_by_number");
    dialog_->hide();
  }
}

TEST_F(ConferencePrepareDialogTest, ARequestWhileVisibleChangesNothingButTheModality) {
  dialog_->doModal(MapOf({{"show_mode", Variant(3L)}, {"conversation_id", Variant("c1")}}), nullptr);
  EXPECT_EQ(Qt::ApplicationModal, ui_->windowModality());
  // An opening would centre the window, so a position far from the centre shows whether the second
  // request was treated as one.
  ui_->move(7, 9);
  dialog_->showDialog(Join("J2"), nullptr);
  EXPECT_EQ(QPoint(7, 9), ui_->pos());
  EXPECT_EQ("HSHHHSHH", Shown());
  EXPECT_EQ("c1", Stored("conversation_id"));
  EXPECT_EQ("", Stored("meeting_code"));
  EXPECT_TRUE(Model()->actions.empty());
  // The modality is the one thing the second request does change: it came through showDialog, so
  // the window is no longer application-modal.
  EXPECT_EQ(Qt::NonModal, ui_->windowModality());
  // A request that is not a map opens nothing.
  dialog_->hide();
  // The value is a string that happens to spell the key, so it checks that the type of the request
  // is tested and not its text.
  dialog_->doModal(std::make_shared<Variant>("show_mode"), nullptr);
  EXPECT_FALSE(ui_->isVisible());
}

TEST_F(ConferencePrepareDialogTest, TogglesSendTheDeviceStateAndEveryOpeningStartsWithBothOn) {
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    dialog_->showDialog(MapOf({{"show_mode", Variant(3L)}}), nullptr);
    // A checked toggle means the device is off. The first round ends with both toggles checked, so
    // the second round proves that an opening resets them.
    EXPECT_FALSE(ui_->micphoneButton()->isChecked());
    EXPECT_FALSE(ui_->cameraButton()->isChecked());
    ui_->micphoneButton()->click();
    ui_->micphoneButton()->click();
    ui_->cameraButton()->click();
    // Microphone off, microphone on, camera off: each click sends the new device state, the
    // opposite of the button's checked state.
    EXPECT_EQ((std::vector<std::string>{"1008 false mode=3", "1008 true mode=3", "1009 false mode=3"}),
              Model()->actions);
    EXPECT_FALSE(ui_->micphoneButton()->isChecked());
    EXPECT_TRUE(ui_->cameraButton()->isChecked());
    Model()->actions.clear();
    // The view-model's value checks the toggle and sends nothing.
    Model()->setProperty("micphone_enable", std::make_shared<Variant>(false), true);
    // Storing false checks the button, but without an action. If it sent one, a change made by the
    // view-model would come back to it as a user's click.
    EXPECT_TRUE(ui_->micphoneButton()->isChecked());
    EXPECT_TRUE(Model()->actions.empty());
    dialog_->hide();
  }
}

TEST_F(ConferencePrepareDialogTest, AnAudioOnlyInvitationSwitchesTheCameraOffBeforeItsMode) {
  // Only an invitation that explicitly says false switches the camera off. A missing key counts as
  // video, and start mode does not look at the key.
  const struct {
    const char* label;
    VariantPtr request;
    std::vector<std::string> actions;
  } cases[] = {
      {"audio only",
       MapOf({{"show_mode", Variant(2L)}, {"is_video_conference", Variant(false)}}),
       {"1009 false mode=0"}},
      {"video", MapOf({{"show_mode", Variant(2L)}, {"is_video_conference", Variant(true)}}), {}},
      {"not said", MapOf({{"show_mode", Variant(2L)}}), {}},
      {"a start ignores the key", MapOf({{"show_mode", Variant(3L)}, {"is_video_conference", Variant(false)}}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dialog_->doModal(c.request, nullptr);
    EXPECT_EQ(c.actions, Model()->actions);
    // The button must agree with the action: the camera toggle is checked in just the row that
    // sent 1009.
    EXPECT_EQ(!c.actions.empty(), ui_->cameraButton()->isChecked());
    dialog_->hide();
    Model()->actions.clear();
  }
}

TEST_F(ConferencePrepareDialogTest, ClicksBecomeTheirActionsAndCloseOnlyHides) {
  const struct {
    QToolButton* button;
    const char* action;
  } cases[] = {{ui_->inviteButton(), "1004 null mode=4"}, {ui_->joinButton(), "1005 null mode=4"},
               {ui_->startButton(), "1007 null mode=4"},  {ui_->cancelButton(), "1006 null mode=4"},
               {ui_->acceptButton(), "1011 null mode=4"}, {ui_->rejectButton(), "1012 null mode=4"}};
  dialog_->doModal(Notify("N2"), nullptr);
  for (const auto& c : cases) {
    Model()->actions.clear();
    // click() also works on a hidden button, so all six can be tried although mode 4 shows only
    // accept and reject.
    c.button->click();
    EXPECT_EQ(std::vector<std::string>{c.action}, Model()->actions);
  }
  Model()->actions.clear();
  // 1010 is also the number of a view-model action, yet arriving as a view event it must not be
  // passed on.
  for (int event : {1002, 1010, 1019})
    dialog_->notify(event, nullptr);
  EXPECT_TRUE(Model()->actions.empty());
  // A prepared meeting is set first so that the close button has something to clear. It clears it
  // without sending an action.
  biz::ConferenceManager::Instance().setPrepareMeetingCode("N2", true);
  ui_->closeButton()->click();
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_FALSE(Model()->active());
  EXPECT_FALSE(biz::ConferenceManager::Instance().isPrepareMeeting());
  EXPECT_TRUE(Model()->actions.empty());
  // The same widget and view-model serve the next request.
  auto* model = Model().get();
  dialog_->doModal(Join("J3"), nullptr);
  EXPECT_EQ(ui_, dialog_->getWidget());
  EXPECT_EQ(model, Model().get());
  EXPECT_TRUE(ui_->isVisible());
}

TEST_F(ConferencePrepareDialogTest, TheDialogOpensCentredOnTheMainWindow) {
  dialog_->doModal(MapOf({{"show_mode", Variant(2L)}}), nullptr);
  // The margins are (1000 - 540) / 2 = 230 and (700 - 340) / 2 = 180, so the dialog opens at (330,
  // 280).
  EXPECT_EQ(QPoint(100 + (1000 - 540) / 2, 100 + (700 - 340) / 2), ui_->pos());
  dialog_->hide();
  // The main window now has the dialog's size, so both margins are 0. The position has to be
  // worked out again at each opening, for showDialog as well as doModal.
  main_window_->setGeometry(0, 0, 540, 340);
  dialog_->showDialog(MapOf({{"show_mode", Variant(2L)}}), nullptr);
  EXPECT_EQ(QPoint(0, 0), ui_->pos());
}

}  // namespace
