// The profile card offscreen: its placement table, its watermark frame over the real device-management
// settings holder, and the card itself under a recording main window over the real view-model class, whose
// actions are recorded instead of run: opening, the action-button table, results, forwarded events, reveals,
// the friend form, the remark, the video call and the click outside.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/contact/current_user.h"
#include "biz/login/guard_manager.h"
#include "vonmir_mvvm/ui_vm/profile_popup_view_model.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/easy_label.h"
#include "vonmir_ui/ui/profile/profile_view_item.h"
#include "vonmir_ui/ui/profile_popup.h"
#include "vonmir_ui/ui/tests/profile_card_test_support.h"

namespace client_zell {
namespace {

using ui_testing::App;

// The table pins down the arithmetic on both axes. Its rows are chosen around the two turning
// points, px at 400 and py at 475, so an off-by-one in either comparison shows up as a failed row.
TEST(ProfileCardPlacementTest, LeftOfThePointAndAboveTheAvailableBottom) {
  // 1040 px of available height: bottom - top = 1039.
  const QRect available(0, 0, 1920, 1040);
  struct Case {
    int64_t px, py;
    QPoint expected;
  };
  // The rows fit x = |px| up to 400 and |px| - 400 beyond it, and y = py + 5 but at most 480. So
  // 401 gives 1, 1000 gives 600, and -401 gives 1 again; 475 gives 480, and 476 would give 481 but
  // stays at 480. The last row shows that y has no lower limit: -10 becomes -5.
  const Case cases[] = {
      {-120, 100, {120, 105}},  {400, 100, {400, 105}},  {401, 100, {1, 105}},    {1000, 100, {600, 105}},
      {1000, 470, {600, 475}},  {1000, 475, {600, 480}}, {1000, 476, {600, 480}}, {1000, 480, {600, 480}},
      {1000, 2000, {600, 480}}, {0, 0, {0, 5}},          {-401, -10, {1, -5}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, profile_popup::CardPosition(c.px, c.py, available)) << c.px << "," << c.py;
  // Only the area's height counts, not where it starts.
  EXPECT_EQ(QPoint(600, 480), profile_popup::CardPosition(1000, 480, QRect(0, 40, 1920, 1040)));
}

// The seam is a process-wide function, so a test that sets it has to put it back before it ends.
TEST(ProfileCardPlacementTest, TheAvailableAreaComesThroughItsSeam) {
  App();
  profile_popup::SetAvailableAreaSeamForTesting([] { return QRect(0, 30, 800, 600); });
  EXPECT_EQ(QRect(0, 30, 800, 600), profile_popup::AvailableArea());
  // A default-made seam ends the override. Left in place, the 800 by 600 area would move the cards
  // of later tests.
  profile_popup::SetAvailableAreaSeamForTesting(profile_popup::AvailableAreaSeam());
  EXPECT_FALSE(profile_popup::AvailableArea().isEmpty());
}

// The raw-string pieces join into one JSON text. The entry of targetPages is what turns the mark
// on for the card, and the tests below compare against kWatermarkOff, where the status alone turns
// it off.
const char kCardWatermarkOn[] =
    R"({"watermark":{"watermarkStatus":1,"targetPages":[{"name":"contactDetail","value":"1"}],"contentType":[0],)"
    R"("watermarkShowDensity":1,"fontSize":0,"fontColor":2,"fontDiaphaneity":"20","fontStyle":0,)"
    R"("contentCustom":"Confidential"}})";
const char kWatermarkOff[] = R"({"watermark":{"watermarkStatus":0}})";

// Pixels of the grab that are not the card's fill.
int Marked(const QImage& image, int top, int bottom) {
  // Rows run from top up to but not including bottom, over the full width, and each comparison
  // adds 0 or 1. The colour must match exactly, so the soft edges of antialiased text count as
  // marked too. bottom must not exceed the image height: a pixel outside has no valid colour and
  // would be counted.
  int marked = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width(); ++x)
      marked += image.pixelColor(x, y) != QColor("#F7F9FA");
  return marked;
}

TEST(ProfileCardWatermarkTest, TheHeaderBandStaysClearAndTheRestCarriesTheConfiguredText) {
  App();
  struct Case {
    const char* name;
    const char* config;
    bool marked;
  };
  // The switched-off row comes last, so the shared settings holder is left without a watermark
  // when the loop ends.
  const Case cases[] = {
      {"on for the card", kCardWatermarkOn, true},
      {"off", kWatermarkOff, false},
  };
  for (const Case& c : cases) {
    // The settings live in a singleton and are read when the frame is reset, so they have to be
    // parsed before resetWatermark. A change made later is not picked up by a frame that already
    // has its picture.
    biz::GuardManager::Instance().ParseWaterMarkConfig(c.config);
    WatermarkFrame frame(nullptr);
    frame.resize(400, 500);
    frame.resetWatermark();
    const QImage shot = frame.grab().toImage();
    // The bands below are given in image rows. A grab scaled by the screen's pixel ratio would
    // shift them, so the size is checked first.
    ASSERT_EQ(QSize(400, 500), shot.size()) << c.name;
    // Rows 0 to 119 are the header band, which has to stay free of text in both cases.
    EXPECT_EQ(0, Marked(shot, 0, 120)) << c.name;
    // How many pixels the text covers depends on the font, so the check asks for more than 100 and
    // not for an exact number.
    EXPECT_EQ(c.marked, Marked(shot, 120, 500) > 100) << c.name;
  }
}

TEST(ProfileCardWatermarkTest, ThePictureIsMadeOncePerCard) {
  App();
  biz::GuardManager::Instance().ParseWaterMarkConfig(kCardWatermarkOn);
  WatermarkFrame frame(nullptr);
  frame.resize(400, 500);
  frame.resetWatermark();
  const QImage first = frame.grab().toImage();
  ASSERT_GT(Marked(first, 120, 500), 100);
  // Switched off meanwhile: the same card keeps its picture until the next card.
  biz::GuardManager::Instance().ParseWaterMarkConfig(kWatermarkOff);
  EXPECT_EQ(first, frame.grab().toImage());
  // The reset drops the kept picture, and the new one is made from the settings as they are now,
  // so no marked pixel is left in the whole frame.
  frame.resetWatermark();
  EXPECT_EQ(0, Marked(frame.grab().toImage(), 0, 500));
}

TEST(ProfileCardLoadingTest, AFillBandOverAWhiteBodyWithARunningSpinnerInItsMiddle) {
  App();
  ProfileLoadingUI loading(nullptr);
  // The 320 px are the 120 px header band plus a 200 px body, the two parts that are measured
  // below.
  EXPECT_EQ(QSize(400, 320), loading.size());
  ASSERT_TRUE(loading.spinner()->isValid());
  EXPECT_EQ(QMovie::Running, loading.spinner()->state());
  EXPECT_EQ(QSize(32, 32), loading.spinner()->scaledSize());
  loading.show();
  const QImage shot = loading.grab().toImage();
  EXPECT_EQ(0, Marked(shot, 0, 120));
  // The body: white around a spinner centred in its 200 px.
  int white = 0;
  int spinner = 0;
  for (int y = 120; y < 320; ++y) {
    for (int x = 0; x < 400; ++x) {
      const bool is_white = shot.pixelColor(x, y) == QColor(Qt::white);
      // The 32 px spinner centred in the body starts at x = (400 - 32) / 2 = 184 and at y = 120 +
      // (200 - 32) / 2 = 204, and ends 32 px further on each axis.
      const bool middle = x >= 184 && x < 216 && y >= 204 && y < 236;
      // White pixels inside the spinner's square are left out of this count, so the total does not
      // depend on which frame of the animation was grabbed.
      white += !middle && is_white;
      spinner += middle && !is_white;
    }
  }
  // 80000 body pixels less the 1024 of the spinner's square: every pixel around it has to be
  // white, and one stray pixel fails the test.
  EXPECT_EQ(400 * 200 - 32 * 32, white);
  EXPECT_GT(spinner, 20);
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(dir) + "/profile_loading.png");
}

using profile_card_testing::FullCard;
using profile_card_testing::Ptr;
using profile_card_testing::Tr;
using namespace profile_popup_view_mode;

// The real view-model class with its actions recorded, not run: no directory behind it.
class RecordingProfileModel : public ProfilePopupViewModel {
 public:
  // The arguments are kept by pointer, not copied, so a test can check that the very object it
  // sent arrived. No answer follows an action by itself: the tests play the answers by setting
  // properties on the model.
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  std::vector<std::pair<int, VariantPtr>> actions;
};

// The card's view, with the events that reach it recorded on their way in.
class ObservedProfilePopup : public ProfilePopup {
 public:
  // The event is noted before it is passed on, so it is on record whatever the card does while
  // handling it.
  void notify(int event, VariantPtr args) override {
    events.push_back(event);
    ProfilePopup::notify(event, args);
  }
  std::vector<int> events;
};

// The hand-over point between the factory's creator and the fixture: the creator stores the model
// it made here, and SetUp picks it up after the card is created. It holds a reference of its own,
// so TearDown has to clear it for the model to go away.
std::shared_ptr<RecordingProfileModel>& LastModel() {
  static std::shared_ptr<RecordingProfileModel> model;
  return model;
}

// Each test gets a fresh card and a fresh recording model, while the main view's controller is
// shared by the tests. Whatever SetUp hangs on that controller has to be taken off again in
// TearDown.
class ProfilePopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_card_testing::Setup();
    // The static makes the registration run once per process, as the factory outlives each
    // fixture. For the same reason the creator captures nothing and writes to LastModel instead of
    // to a fixture member, which would dangle after the first test.
    static const bool registered = ViewModeFactory::Instance().registerObjectCreator("ProfilePopupViewModel", [] {
      LastModel() = std::make_shared<RecordingProfileModel>();
      return LastModel();
    });
    ASSERT_TRUE(registered);
    main_widget_ = std::make_unique<QWidget>();
    main_widget_->resize(1200, 900);
    main_ = ui_testing::Controller("MainView");
    main_->create(nullptr);
    // This has to be set before the card is created, because the card takes this widget as its
    // parent.
    main_->view()->widget = main_widget_.get();
    conference_ = std::make_shared<ui_testing::TestView>();
    main_->view()->children["ConferenceView"] = conference_;
    // A fixed area makes the expected positions independent of the machine's screen. It has the
    // same 1040 px height as the placement table.
    profile_popup::SetAvailableAreaSeamForTesting([] { return QRect(0, 0, 1920, 1040); });
    popup_ = std::make_shared<ObservedProfilePopup>();
    popup_->create(nullptr);
    // Valid only after create, which is what makes the factory build the model. Before it,
    // LastModel is empty.
    model_ = LastModel();
    ASSERT_NE(nullptr, popup_->ui());
    ASSERT_NE(nullptr, model_);
  }

  void TearDown() override {
    // popup_ may be null here: one test releases it early, and then there is no view left through
    // which to hide the card.
    if (popup_ && popup_->ui())
      popup_->ui()->hide();
    popup_.reset();
    model_.reset();
    LastModel().reset();
    main_->view()->children.clear();
    main_->view()->events.clear();
    // The view holds a raw pointer, so it is cleared before the widget is destroyed. Destroying
    // the widget also deletes the card, its child.
    main_->view()->widget = nullptr;
    main_widget_.reset();
    profile_popup::SetAvailableAreaSeamForTesting(profile_popup::AvailableAreaSeam());
  }

  // from_contact is a pointer so that three openings can be told apart: null leaves the key out,
  // otherwise it is sent as true or false.
  static VariantPtr Opening(int64_t uid, int64_t px, int64_t py, int64_t apply_id, const bool* from_contact) {
    Variant::Map map;
    map["uid"] = Variant(static_cast<long>(uid));
    map["tenant_id"] = Variant(7L);
    map["popup_px"] = Variant(static_cast<long>(px));
    map["popup_py"] = Variant(static_cast<long>(py));
    map["apply_id"] = Variant(static_cast<long>(apply_id));
    if (from_contact)
      map["is_from_contact"] = Variant(*from_contact);
    return Ptr(map);
  }

  // The point (1000, 100) puts the card at (600, 105) in the fixture's area.
  void Open(int64_t apply_id = 0) { popup_->showPopup(Opening(10002, 1000, 100, apply_id, nullptr), nullptr); }

  // Stands in for the answer to a load: the model's property change drives the card as a loaded
  // profile would.
  void Update(const Variant::Map& card) { model_->setProperty("update", Ptr(card), true); }

  ProfilePopupUI* ui() { return popup_->ui(); }

  std::vector<std::string> Toasts() { return profile_card_testing::Toasts(*main_->view()); }

  std::unique_ptr<QWidget> main_widget_;
  ui_testing::TestController* main_ = nullptr;
  std::shared_ptr<ui_testing::TestView> conference_;
  std::shared_ptr<ObservedProfilePopup> popup_;
  std::shared_ptr<RecordingProfileModel> model_;
};

TEST_F(ProfilePopupTest, TheCardIsBuiltOnceUnderTheMainWindowAndStartsHidden) {
  EXPECT_EQ(main_widget_.get(), ui()->parentWidget());
  EXPECT_EQ(main_widget_.get(), popup_->getContainer());
  EXPECT_EQ(ui(), popup_->getWidget());
  EXPECT_TRUE(ui()->isHidden());
  ProfilePopupUI* first = ui();
  // A second create has to keep the existing widget. A new one would leave the first behind under
  // the main window.
  popup_->create(nullptr);
  EXPECT_EQ(first, ui());
  for (QToolButton* button : {ui()->actionButton(), ui()->sendApplyButton()})
    EXPECT_EQ(QSize(370, 40), button->size());
  EXPECT_EQ(Tr("pc_profile_send_message"), ui()->actionButton()->text());
  EXPECT_EQ(Tr("pc_profile_addfriend_send_apply"), ui()->sendApplyButton()->text());
  EXPECT_EQ(200, ui()->minimumHeight());
}

TEST_F(ProfilePopupTest, OpeningAsksForTheCardAndShowsTheLoadingPageWhereThePointSays) {
  const bool from_contact = true;
  struct Case {
    int64_t px, py;
    const bool* from_contact;
    QPoint at;
  };
  // 1040 px of available height.
  const Case cases[] = {
      {-120, 470, nullptr, {120, 475}},
      {400, 480, &from_contact, {400, 480}},
      {401, 470, nullptr, {1, 475}},
      {1000, 2000, nullptr, {600, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
    // The rows share one card and one model, so the record is emptied before each opening to make
    // the count of 1 mean this opening alone.
    model_->actions.clear();
    popup_->showPopup(Opening(10002, c.px, c.py, 0, c.from_contact), nullptr);
    ASSERT_EQ(1u, model_->actions.size());
    EXPECT_EQ(kActionGetUserProfile, model_->actions[0].first);
    const Variant& load = *model_->actions[0].second;
    EXPECT_EQ(10002, load.at("uid").asInt64());
    EXPECT_EQ(7, load.at("tenant_id").asInt64());
    EXPECT_EQ(c.from_contact != nullptr, load.has("is_from_contact"));
    // The load request carries the person, the tenant and, when given, the contacts flag. The
    // point and the apply_id of the opening are not passed on, so the map has two or three keys.
    EXPECT_EQ(c.from_contact ? 3u : 2u, load.asConstMap().size());
    EXPECT_EQ("10002", model_->getProperty("my_uid")->asConstString());
    EXPECT_EQ(c.at, ui()->pos());
    // The main widget is not shown in this test, and Qt reports a plain child of a hidden parent
    // as not visible. The card is therefore a window of its own, and its position is in screen
    // coordinates.
    EXPECT_TRUE(ui()->isVisible());
    EXPECT_TRUE(ui()->loadingPage()->isVisible());
    EXPECT_FALSE(ui()->contentFrame()->isVisible());
    EXPECT_FALSE(ui()->addFriendFrame()->isVisible());
  }
}

TEST_F(ProfilePopupTest, TheActionButtonFollowsEachCardWithOneClickActionOnly) {
  enum Click { kNothing, kAccept, kForm, kSend };
  struct Case {
    const char* name;
    std::function<void(Variant::Map&)> change;
    const char* text_key;
    bool enabled;
    bool header_buttons;
    Click click;
  };
  // Builds a change for a card opened from the contacts tab, where the status code is looked at as
  // well as the flags: "11" and "10" settle the button by themselves, an empty one leaves it to
  // the flags.
  auto from_contact = [](const char* status, bool flags) {
    return [status, flags](Variant::Map& c) {
      c["is_from_contact"] = Variant(true);
      c["contact_status_code"] = Variant(status);
      c["contact"] = Variant(flags);
      c["opSendMessage"] = Variant(flags);
    };
  };
  // Builds a change for a card opened elsewhere. The right to send decides first, then whether the
  // person is a contact: a contact without the right gets a disabled message button, a stranger
  // gets the friend request.
  auto not_from_contact = [](bool current_user, bool may_send, bool contact) {
    return [=](Variant::Map& c) {
      c["currentUser"] = Variant(current_user);
      c["opSendMessage"] = Variant(may_send);
      c["contact"] = Variant(contact);
    };
  };
  const Case cases[] = {
      {"request to accept", from_contact("11", false), "pc_profile_accept_friend", true, false, kAccept},
      {"request sent", from_contact("10", false), "pc_profile_add_friend", true, false, kForm},
      {"from contacts, a contact", from_contact("", true), "pc_profile_send_message", true, true, kSend},
      {"from contacts, unsettled", from_contact("", false), "pc_profile_send_message", false, true, kNothing},
      {"a contact without the right to send", not_from_contact(false, false, true), "pc_profile_send_message", false,
       true, kNothing},
      {"a stranger", not_from_contact(false, false, false), "pc_profile_add_friend", true, false, kForm},
      {"own card", not_from_contact(true, true, false), "pc_profile_send_message", true, true, kSend},
  };
  Variant::Map accept_card = FullCard();
  // Taken by position: row 0 is the request to accept and row 5 the stranger. Reordering the table
  // means changing both indexes.
  cases[0].change(accept_card);
  Variant::Map stranger_card = FullCard();
  cases[5].change(stranger_card);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(77);
    // The card before had another action.
    Update(c.click == kAccept ? stranger_card : accept_card);
    Variant::Map card = FullCard();
    c.change(card);
    Update(card);
    EXPECT_TRUE(ui()->isVisible());
    EXPECT_TRUE(ui()->contentFrame()->isVisible());
    EXPECT_FALSE(ui()->loadingPage()->isVisible());
    EXPECT_EQ(Tr(c.text_key), ui()->actionButton()->text());
    EXPECT_EQ(c.enabled, ui()->actionButton()->isEnabled());
    EXPECT_EQ(c.header_buttons, ui()->header()->buttonsVisible());
    EXPECT_EQ("background-color:#F7F9FA;border:none;border-radius:5px;", ui()->styleSheet());
    // Drops the load request that Open recorded, so that what is left comes from the click. If the
    // action of the card before were still connected, the click would record a second entry or
    // open the form.
    model_->actions.clear();
    QTest::mouseClick(ui()->actionButton(), Qt::LeftButton);
    switch (c.click) {
      case kNothing:
        EXPECT_TRUE(model_->actions.empty());
        break;
      case kAccept:
        ASSERT_EQ(1u, model_->actions.size());
        EXPECT_EQ(kActionAcceptFriend, model_->actions[0].first);
        EXPECT_EQ(77, model_->actions[0].second->at("apply_id").asInt64());
        // Accepting leaves the card open until the answer arrives, whereas sending a message
        // closes it at once.
        EXPECT_TRUE(ui()->isVisible());
        break;
      case kForm:
        EXPECT_TRUE(model_->actions.empty());
        EXPECT_TRUE(ui()->addFriendFrame()->isVisible());
        EXPECT_FALSE(ui()->contentFrame()->isVisible());
        break;
      case kSend:
        ASSERT_EQ(1u, model_->actions.size());
        EXPECT_EQ(kActionSendMessage, model_->actions[0].first);
        EXPECT_FALSE(ui()->isVisible());
        break;
    }
  }
}

// Hiding the card does not call off its load, so an answer that comes in after the hide brings the
// card back with its content.
TEST_F(ProfilePopupTest, AnUpdateShowsTheCardEvenWhenItWasClosedWhileLoading) {
  Open();
  popup_->hide();
  EXPECT_FALSE(ui()->isVisible());
  Update(FullCard());
  EXPECT_TRUE(ui()->isVisible());
  EXPECT_TRUE(ui()->contentFrame()->isVisible());
}

TEST_F(ProfilePopupTest, ResultsToastAndCloseTheCard) {
  struct Case {
    const char* name;
    VariantPtr error;
    std::vector<std::string> toasts;
    bool visible_after;
  };
  // Successes arrive through the error property too. With ok true the reason is a key that selects
  // the outcome; with ok false it is the text to show, passed on unchanged even when it holds
  // markup.
  auto result = [](bool ok, const char* reason) {
    Variant::Map map;
    map["result"] = Variant(ok);
    map["reason"] = Variant(reason);
    return Ptr(map);
  };
  const Case cases[] = {
      {"failure, reason as given", result(false, "no such person <b>"), {"1:no such person <b>"}, false},
      {"request sent",
       result(true, "addFriendSuccess"),
       {"0:" + Tr("pc_profile_addfriend_send_success").toStdString()},
       false},
      {"request accepted", result(true, "acceptFriendSuccess"), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_->view()->events.clear();
    Open();
    Update(FullCard());
    // An accepted request closes the card without a toast, a sent one closes it with a "0:" toast,
    // and a failure closes it with a "1:" toast.
    model_->setProperty("error", c.error, true);
    EXPECT_EQ(c.toasts, Toasts());
    EXPECT_EQ(c.visible_after, ui()->isVisible());
  }
  // No value: nothing happens.
  ui()->setError(nullptr, nullptr);
  Open();
  Update(FullCard());
  main_->view()->events.clear();
  ui()->setError(nullptr, nullptr);
  EXPECT_TRUE(ui()->isVisible());
  EXPECT_TRUE(Toasts().empty());
}

TEST_F(ProfilePopupTest, ViewEventsBecomeViewModelActionsWithTheSamePayload) {
  struct Case {
    int event;
    int action;  // 0: none
  };
  const Case cases[] = {
      {1014, kActionSendMessage},
      {1015, kActionFetchPropertyValue},
      {1016, kActionAddFriend},
      {1017, 0},
      {1018, kActionAcceptFriend},
      {1020, kActionUpdateAlias},
      {1021, kActionJumpToOrganization},
      {1022, 0},
      {1023, 0},
      {1011, 0},
      {1012, 0},
      {999, 0},
  };
  Open(42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    model_->actions.clear();
    VariantPtr payload = Ptr(Variant::Map());
    popup_->notify(c.event, payload);
    if (!c.action) {
      EXPECT_TRUE(model_->actions.empty());
      continue;
    }
    ASSERT_EQ(1u, model_->actions.size());
    EXPECT_EQ(c.action, model_->actions[0].first);
    // Compares pointers, not contents: the payload must be handed on as the same object.
    EXPECT_EQ(payload, model_->actions[0].second);
  }
  // The accept carries the request of the opening; without a payload it goes on without one.
  VariantPtr accept = Ptr(Variant::Map());
  // The card writes the apply_id into the caller's own map, so the 42 given to Open can be read
  // back from the payload here.
  popup_->notify(1018, accept);
  EXPECT_EQ(42, accept->at("apply_id").asInt64());
  model_->actions.clear();
  popup_->notify(1018, nullptr);
  ASSERT_EQ(1u, model_->actions.size());
  EXPECT_EQ(nullptr, model_->actions[0].second);
}

TEST_F(ProfilePopupTest, RevealsAskTheViewModelByRowAndTheAnswerFillsTheRow) {
  struct Case {
    const char* row;
    const char* type;
    const char* retrieve_id;  // null: none sent
    const char* result_key;
  };
  // Both phone rows are answered under the same result key, so the answer's retrieve_type is what
  // picks the row to fill. The e-mail row is the one whose request also names a unit.
  const Case cases[] = {
      {"pc_profile_phone", "profile_phone", nullptr, "org_phone_number"},
      {"pc_profile_shortnumber", "profile_short_phone", nullptr, "org_phone_number"},
      {"pc_profile_bizemail", "profile_email", "UNIT-0", "org_bizemail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Open();
    Update(FullCard());
    NumberMaskEditUI* row = nullptr;
    for (NumberMaskEditUI* candidate : ui()->body()->rows()) {
      if (candidate->labelKey() == c.row)
        row = candidate;
    }
    ASSERT_NE(nullptr, row);
    model_->actions.clear();
    QTest::mouseClick(row->revealButton(), Qt::LeftButton);
    ASSERT_EQ(1u, model_->actions.size());
    EXPECT_EQ(kActionFetchPropertyValue, model_->actions[0].first);
    const Variant& request = *model_->actions[0].second;
    EXPECT_EQ(c.row, request.at(c.row).asConstString());
    EXPECT_EQ(c.type, request.at("retrieve_type").asConstString());
    EXPECT_EQ(c.retrieve_id != nullptr, request.has("retrieve_id"));
    if (c.retrieve_id) {
      EXPECT_EQ(c.retrieve_id, request.at("retrieve_id").asConstString());
    }
    Variant::Map answer;
    answer["retrieve_type"] = Variant(c.type);
    answer[c.result_key] = Variant("plain-value");
    model_->setProperty("set_retrieve_info_result", Ptr(answer), true);
    EXPECT_EQ("plain-value", row->valueEdit()->text());
  }
  // Names outside the list, and the memo's, carry no type: nothing is asked.
  struct Named {
    const char* name;
    const char* type;
  };
  const Named names[] = {{"pc_profile_short_phone", "profile_phone"}, {"edit_memoValue", nullptr}, {"other", nullptr}};
  for (const Named& n : names) {
    model_->actions.clear();
    // The second argument is not sent on for a phone type, which is why the request below has no
    // retrieve_id although "X" was given.
    ui()->retrieveInfo(n.name, "X");
    ASSERT_EQ(n.type ? 1u : 0u, model_->actions.size()) << n.name;
    if (n.type) {
      EXPECT_EQ(n.type, model_->actions[0].second->at("retrieve_type").asConstString());
      EXPECT_FALSE(model_->actions[0].second->has("retrieve_id"));
    }
  }
}

TEST_F(ProfilePopupTest, TheFriendFormSendsTheEditedTextAndGoesBack) {
  Open();
  Variant::Map card = FullCard();
  // As a non-contact the person can be asked, which makes the header's add button usable.
  card["contact"] = Variant(false);
  Update(card);
  QTest::mouseClick(ui()->header()->addContactButton(), Qt::LeftButton);
  EXPECT_TRUE(ui()->addFriendFrame()->isVisible());
  EXPECT_FALSE(ui()->contentFrame()->isVisible());
  EXPECT_EQ(0, ui()->addFriendForm()->message().indexOf(Tr("pc_profile_addfriend_i_am")));
  ui()->addFriendForm()->messageEdit()->setText("Hello from budget");
  model_->actions.clear();
  QTest::mouseClick(ui()->sendApplyButton(), Qt::LeftButton);
  ASSERT_EQ(1u, model_->actions.size());
  EXPECT_EQ(kActionAddFriend, model_->actions[0].first);
  EXPECT_EQ("Hello from budget", model_->actions[0].second->at("applyMsg").asConstString());
  // Open until the answer.
  EXPECT_TRUE(ui()->addFriendFrame()->isVisible());
  QTest::mouseClick(ui()->addFriendForm()->backButton(), Qt::LeftButton);
  EXPECT_FALSE(ui()->addFriendFrame()->isVisible());
  EXPECT_TRUE(ui()->contentFrame()->isVisible());
}

TEST_F(ProfilePopupTest, RemarkAndOrganisationClicksReachTheViewModel) {
  Open();
  Update(FullCard());
  NumberMaskEditUI* memo = ui()->body()->row("pc_profile_memovalue");
  ASSERT_NE(nullptr, memo);
  model_->actions.clear();
  // The pen opens the remark for editing, and Return then submits it. One action for the whole
  // sequence shows that typing alone sends nothing.
  QTest::mouseClick(memo->penButton(), Qt::LeftButton);
  memo->valueEdit()->setText("Lin");
  QTest::keyClick(memo->valueEdit(), Qt::Key_Return);
  ASSERT_EQ(1u, model_->actions.size());
  EXPECT_EQ(kActionUpdateAlias, model_->actions[0].first);
  EXPECT_EQ("Lin", model_->actions[0].second->at("memoName").asConstString());
  // The header shows the new remark once it is stored; an answer without one changes nothing.
  Variant::Map alias;
  alias["alias"] = Variant("Lin");
  model_->setProperty("update_alias_success", Ptr(alias), true);
  EXPECT_EQ("Lin", ui()->header()->nickLabel()->text());
  model_->setProperty("update_alias_success", Ptr(Variant::Map()), true);
  EXPECT_EQ("Lin", ui()->header()->nickLabel()->text());

  model_->actions.clear();
  QLineEdit* org = ui()->body()->row("pc_profile_organization")->valueEdit();
  QTest::mouseClick(org, Qt::LeftButton, Qt::NoModifier, org->rect().center());
  EasyLabel* strip = ui()->body()->strips().value(0)->findChild<EasyLabel*>();
  ASSERT_NE(nullptr, strip);
  QTest::mouseClick(strip, Qt::LeftButton);
  // One action for each click, in click order. The organisation field sends its plain code, while
  // the strip sends its codes as JSON text.
  ASSERT_EQ(2u, model_->actions.size());
  EXPECT_EQ(kActionJumpToOrganization, model_->actions[0].first);
  EXPECT_EQ("showOrgCode", model_->actions[0].second->at("key").asConstString());
  EXPECT_EQ("UNIT-0", model_->actions[0].second->at("code").asConstString());
  EXPECT_EQ("showStripLine", model_->actions[1].second->at("key").asConstString());
  EXPECT_EQ("[{\"code\":\"S1\"}]", model_->actions[1].second->at("code").asConstString());
}

TEST_F(ProfilePopupTest, AVideoCallClosesTheCardAndOpensTheMeetingWithThePerson) {
  // The viewee is derived from the signed-in id, so own + 100 is a different person whatever that
  // id is.
  const int64_t own = biz::CurrentUser::GetOpenId();
  struct Case {
    int64_t viewee;
    std::string conversation;
  };
  // The conversation id is the viewee's id, a colon and the own id: with own = 5 it would be
  // "105:5". Calling from one's own card leaves it empty.
  const Case cases[] = {
      {own + 100, std::to_string(own + 100) + ":" + std::to_string(own)},
      {own, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewee);
    conference_->events.clear();
    popup_->showPopup(Opening(c.viewee, 1000, 100, 0, nullptr), nullptr);
    Update(FullCard());
    model_->actions.clear();
    QTest::mouseClick(ui()->header()->videoCallButton(), Qt::LeftButton);
    EXPECT_FALSE(ui()->isVisible());
    // The call goes from the card straight to the conference view, so the view-model must not see
    // an action.
    EXPECT_TRUE(model_->actions.empty());
    ASSERT_EQ(1u, conference_->events.size());
    EXPECT_EQ(1011, conference_->events[0].first);
    const Variant& request = *conference_->events[0].second;
    EXPECT_EQ(c.conversation, request.at("conversation_id").asConstString());
    EXPECT_EQ(3, request.at("show_mode").asInt64());
  }
}

TEST_F(ProfilePopupTest, AClickOutsideTheCardHidesIt) {
  main_widget_->move(0, 0);
  main_widget_->show();
  // The click below is sent to the native window, which exists only once the widget has been
  // shown, so the test waits until it is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_widget_.get()));
  popup_->showPopup(Opening(10002, 1000, 100, 0, nullptr), nullptr);
  Update(FullCard());
  ASSERT_TRUE(ui()->isVisible());
  popup_->events.clear();
  // (10, 10) of the main window is far left of the card at x 600.
  QTest::mouseClick(main_widget_->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(ui()->isVisible());
  // Exactly one event, so the outside click is reported once and not again by the hide it causes.
  EXPECT_EQ(std::vector<int>{base_popup::kViewEventFailed}, popup_->events);
}

// A view-model may outlive its view (a task that holds it is running): what it sets then reaches nothing
// through the view that has gone.
TEST_F(ProfilePopupTest, AGoneCardsViewModelReachesNoWidget) {
  Open();
  Update(FullCard());
  // The QPointer turns null if the card is deleted, so the checks below would not read a dead
  // widget.
  QPointer<ProfilePopupUI> card = ui();
  ASSERT_TRUE(card->isVisible());
  // The card stays with the main window.
  popup_.reset();
  Variant::Map failure;
  failure["result"] = Variant(false);
  failure["reason"] = Variant("late");
  // model_ still holds the view-model, so it can be told of a failure after its view has gone.
  // With a view this would toast and close the card.
  model_->setProperty("error", Ptr(failure), true);
  EXPECT_TRUE(card->isVisible());
  EXPECT_TRUE(Toasts().empty());
  // With popup_ gone TearDown cannot hide this window, so the test deletes it itself. Qt takes it
  // off the main widget's child list, and it is not deleted twice.
  delete card.data();
}

// Pixels of the body band that differ between two grabs of the card.
int Differing(const QImage& a, const QImage& b, int top, int bottom) {
  // Both pictures must have the same size, as b is read at a's coordinates. The callers check that
  // first.
  int differing = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < a.width(); ++x)
      differing += a.pixelColor(x, y) != b.pixelColor(x, y);
  return differing;
}

TEST_F(ProfilePopupTest, TheWatermarkLiesUnderTheBodyNotTheHeader) {
  Open();
  biz::GuardManager::Instance().ParseWaterMarkConfig(kWatermarkOff);
  Update(FullCard());
  const QImage off = ui()->grab().toImage();
  biz::GuardManager::Instance().ParseWaterMarkConfig(kCardWatermarkOn);
  // A new update makes the watermark again from the current settings. Without it the card would
  // keep the picture it made while the mark was off.
  Update(FullCard());
  const QImage on = ui()->grab().toImage();
  // Switched off before the assertions, which may leave the test early, so that later tests do not
  // inherit the mark.
  biz::GuardManager::Instance().ParseWaterMarkConfig(kWatermarkOff);
  ASSERT_EQ(off.size(), on.size());
  // The card's 1 px border, then the header band.
  EXPECT_EQ(0, Differing(off, on, 0, 121));
  EXPECT_GT(Differing(off, on, 121, off.height()), 100);
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    on.save(QString(dir) + "/profile_card_watermark.png");
}

// Where a part of the card sits in the card's own picture.
QRect InCard(QWidget* card, QWidget* part) {
  // mapTo needs card to be an ancestor of part. The result is in the card's coordinates, which are
  // also those of its grab.
  return QRect(part->mapTo(card, QPoint(0, 0)), part->size());
}

// Another domain's card paints its tag in the header band beside the name and leaves the body as it is; the
// friend form replaces the body, its send button whole inside the card.
TEST_F(ProfilePopupTest, AnotherDomainsTagAndTheFriendFormArePaintedInTheirPlaces) {
  Open();
  Variant::Map stranger = FullCard();
  stranger["contact"] = Variant(false);
  Update(stranger);
  const QImage plain = ui()->grab().toImage();
  Variant::Map tagged = stranger;
  tagged["vieweeDomainTag"] = Variant("Other");
  Update(tagged);
  const QImage with_tag = ui()->grab().toImage();
  ASSERT_EQ(plain.size(), with_tag.size());
  const QRect card(QPoint(0, 0), ui()->size());
  const QRect tag = InCard(ui(), ui()->header()->tag());
  EXPECT_EQ(QSize(55, 30), tag.size());
  EXPECT_TRUE(card.contains(tag));
  EXPECT_LE(tag.bottom(), profile_popup::kHeaderBand);
  EXPECT_GE(tag.left(), InCard(ui(), ui()->header()->nickLabel()).left());
  // QRect::bottom() is the last row inside the rectangle, so 1 is added for the exclusive end that
  // Differing expects.
  EXPECT_GT(Differing(plain, with_tag, tag.top(), tag.bottom() + 1), 50) << "the tag is painted";

  Update(stranger);
  QTest::mouseClick(ui()->header()->addContactButton(), Qt::LeftButton);
  const QImage form = ui()->grab().toImage();
  const QRect shown(QPoint(0, 0), form.size());
  EXPECT_FALSE(ui()->contentFrame()->isVisible());
  // The casts give the list one element type, as a braced list of two different pointer types
  // would not compile in this loop.
  for (QWidget* part : {static_cast<QWidget*>(ui()->addFriendForm()), static_cast<QWidget*>(ui()->sendApplyButton())})
    EXPECT_TRUE(shown.contains(InCard(ui(), part))) << part->metaObject()->className();
  // The button's face and its text: more than one colour.
  const QRect button = InCard(ui(), ui()->sendApplyButton());
  // The reference pixel is taken 5 px inside the corner, clear of a rounded or antialiased edge.
  // The loops keep the same margin, so the differing pixels come from the text and not from the
  // outline.
  const QRgb first = form.pixel(button.topLeft() + QPoint(5, 5));
  int others = 0;
  for (int y = button.top() + 5; y < button.bottom() - 5; ++y)
    for (int x = button.left() + 5; x < button.right() - 5; ++x)
      others += form.pixel(x, y) != first;
  EXPECT_GT(others, 50) << "the send button is painted with its text";
}

}  // namespace
}  // namespace client_zell
