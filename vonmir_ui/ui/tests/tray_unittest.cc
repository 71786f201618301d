// The tray icon and its popup of unread conversations, both real and wired through the process's view router
// and dialog container, over recording view-models: clicks by an injected clock, the menu, the exit through the
// process seam, the flashing pictures, the balloons, and the popup's rows, heights, showing, hiding and clicks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_vm/tray_popup_dialog_model.h"
#include "vonmir_mvvm/ui_vm/tray_view_model.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/tray_popup_dialog.h"
#include "vonmir_ui/ui/tray_view.h"
#include "vonmir_ui/view_controller_of.h"

namespace client_zell {
namespace {

// Records actions and activation; the test sets its properties.
class RecordingModel : public ViewModel {
 public:
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  void activate() override {
    ++activations;
    ViewModel::activate();
  }
  std::vector<std::pair<int, VariantPtr>> actions;
  int activations = 0;
};

std::shared_ptr<RecordingModel>& TrayModel() {
  static std::shared_ptr<RecordingModel> model;
  return model;
}

std::shared_ptr<RecordingModel>& PopupModel() {
  static std::shared_ptr<RecordingModel> model;
  return model;
}

struct RecordingSeam : utility::ProcessSeam {
  std::string ExecutablePath() override { return "/nowhere/vonmir"; }
  bool StartDetached(const std::vector<std::string>&) override { return true; }
  void KillSelf() override { ++kills; }
  void Sleep(std::chrono::milliseconds) override {}
  int kills = 0;
};

int64_t& Now() {
  static int64_t now = 0;
  return now;
}

int& ShowCount() {
  static int count = 0;
  return count;
}

std::vector<std::pair<QString, QString>>& Balloons() {
  static std::vector<std::pair<QString, QString>> balloons;
  return balloons;
}

void RegisterOnce() {
  static const bool registered = [] {
    char dir[] = "/tmp/tray_i18n_XXXXXX";
    EXPECT_NE(nullptr, mkdtemp(dir));
    std::ofstream(std::string(dir) + "/zh_CN.json")
        << R"({"pc_env_app_name":"Vonmir","pc_tray_show_view":"Show","pc_tray_exit":"Exit",)"
        << R"("pc_traypopup_vonmirgov":"Vonmir","pc_traypopup_cancel_twinkle":"Ignore all"})";
    EXPECT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir), "zh_CN"));
    std::filesystem::remove_all(dir);
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "TrayView", [] { return std::make_shared<ViewControllerOf<TrayView>>(); });
    DialogContainer::Instance().getObjectFactory().registerObjectCreator("TrayPopupDialog", [] {
      auto dialog = std::make_shared<TrayPopupDialog>();
      dialog->create(nullptr);
      return dialog;
    });
    ViewModeFactory::Instance().registerObjectCreator("TrayViewModel", [] {
      TrayModel() = std::make_shared<RecordingModel>();
      return TrayModel();
    });
    ViewModeFactory::Instance().registerObjectCreator("TrayPopupDialogModel", [] {
      PopupModel() = std::make_shared<RecordingModel>();
      return PopupModel();
    });
    TrayViewUI::SetClockForTesting([] { return Now(); });
    TrayViewUI::SetBalloonSinkForTesting(
        [](const QString& title, const QString& text) { Balloons().emplace_back(title, text); });
    TrayView::SetShowClientWindow([] { ++ShowCount(); });
    return true;
  }();
  (void)registered;
}

VariantPtr Row(const std::string& id, const std::string& name, const std::string& count) {
  auto value = std::make_shared<Variant>(Variant::Map());
  (*value)["conv_id"] = Variant(id);
  (*value)["conv_name"] = Variant(name);
  (*value)["msg_count"] = Variant(count);
  return value;
}

VariantPtr Point(long x, long y) {
  auto value = std::make_shared<Variant>(Variant::Map());
  (*value)["x"] = Variant(x);
  (*value)["y"] = Variant(y);
  return value;
}

// Premultiplied, as pixmaps keep them, so that half-covered edge pixels compare equal.
QImage Picture(const QIcon& icon, int side = 32) {
  return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Resource(const char* path) {
  return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::App();
    RegisterOnce();
    TrayViewUI::ResetForTesting();
    Now() = 1700000000000;
    ShowCount() = 0;
    Balloons().clear();
    previous_seam_ = utility::SetProcessSeamForTesting(&seam_);
    controller_ = ViewRouter::Instance().getObject("TrayView", true);
    controller_->create(nullptr);
    tray_ = static_cast<TrayView*>(controller_->getView());
    ui_ = tray_->ui();
    popup_ = static_cast<TrayPopupDialog*>(DialogContainer::Instance().getObject("TrayPopupDialog", true));
    // The container keeps the popup and its view-model for the whole process: the activations an earlier
    // test made are not this test's. (Its actions start with the fetch its creation sent, so they stay.)
    if (PopupModel())
      PopupModel()->activations = 0;
  }

  void TearDown() override {
    // The container keeps the popup: hidden, with what the window system still had to say about its shown
    // size delivered, before emptying it gives it its empty height.
    popup_->hide();
    QCoreApplication::processEvents();
    popup_->notify(tray_popup_dialog::kViewActionClearConv, nullptr);
    controller_->dispose();
    utility::SetProcessSeamForTesting(previous_seam_);
  }

  // Clicks after `gap` ms; true when that click brought the window forward.
  bool ClickAfter(int64_t gap) {
    Now() += gap;
    const int before = ShowCount();
    ui_->onActivated(QSystemTrayIcon::Trigger);
    return ShowCount() > before;
  }

  std::vector<int> TrayActions() const {
    std::vector<int> codes;
    for (const auto& action : TrayModel()->actions)
      codes.push_back(action.first);
    return codes;
  }

  TrayPopupDialogUI* Popup() { return popup_->ui(); }

  RecordingSeam seam_;
  utility::ProcessSeam* previous_seam_ = nullptr;
  ViewController* controller_ = nullptr;
  TrayView* tray_ = nullptr;
  TrayViewUI* ui_ = nullptr;
  TrayPopupDialog* popup_ = nullptr;
};

TEST_F(TrayTest, CreateBindsAndActivatesTheViewModelAndSetsTheLogoAndName) {
  ASSERT_NE(nullptr, ui_);
  EXPECT_EQ(1, TrayModel()->activations);
  EXPECT_EQ(QString("Vonmir"), ui_->toolTip());
  EXPECT_EQ(Resource(":/images/logo.png"), Picture(ui_->icon()));
  // A second create keeps the icon and makes no second view-model.
  std::shared_ptr<RecordingModel> first = TrayModel();
  controller_->create(nullptr);
  EXPECT_EQ(ui_, tray_->ui());
  EXPECT_EQ(first, TrayModel());
}

TEST_F(TrayTest, ASecondClickWithin500MsShowsTheWindowAndEveryClickOffersThePopup) {
  struct Case {
    int64_t gap;
    bool shows;
  };
  // The first click of the process never counts as a second one, even at a clock near its start.
  EXPECT_FALSE(ClickAfter(0));
  const Case cases[] = {{499, true}, {500, false}, {1, true}, {10000, false}, {0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(c.shows, ClickAfter(c.gap)) << "gap " << c.gap;

  ASSERT_EQ(6u, TrayModel()->actions.size());
  for (const auto& action : TrayModel()->actions) {
    EXPECT_EQ(tray_view_mode::kActionHoverIcon, action.first);
    ASSERT_TRUE(action.second && action.second->isMap());
    EXPECT_TRUE(action.second->at("x").isInt64());
    EXPECT_TRUE(action.second->at("y").isInt64());
  }
}

TEST_F(TrayTest, OnlyASingleClickWithoutAModalWindowIsHandled) {
  for (auto reason :
       {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown})
    ui_->onActivated(reason);
  EXPECT_TRUE(TrayModel()->actions.empty());

  QDialog modal;
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  ASSERT_TRUE(ui_testing::WaitFor([] { return QGuiApplication::modalWindow() != nullptr; }));
  EXPECT_FALSE(ClickAfter(0));
  EXPECT_TRUE(TrayModel()->actions.empty());
  modal.hide();
  ASSERT_TRUE(ui_testing::WaitFor([] { return QGuiApplication::modalWindow() == nullptr; }));

  // Ignored clicks leave no time behind: this one is still the first.
  EXPECT_FALSE(ClickAfter(100));
  EXPECT_EQ(std::vector<int>{tray_view_mode::kActionHoverIcon}, TrayActions());
}

TEST_F(TrayTest, TheMenuShowsTheWindowOrEndsTheProcessThroughTheSeam) {
  QMenu* menu = ui_->menu();
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(menu, ui_->contextMenu());
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(3, actions.size());
  EXPECT_EQ(QString("Show"), actions[0]->text());
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(QString("Exit"), actions[2]->text());
  EXPECT_EQ(Resource(":/images/icon_quit.png"), Picture(actions[2]->icon(), 16));

  actions[0]->trigger();
  EXPECT_EQ(1, ShowCount());
  EXPECT_EQ(0, seam_.kills);

  ui_->setVisible(true);
  actions[2]->trigger();
  EXPECT_EQ(1, seam_.kills);
  EXPECT_EQ(1, ShowCount());
  // Nothing is hidden first.
  EXPECT_TRUE(ui_->isVisible());
}

TEST_F(TrayTest, FlashingAlternatesTheEmptyAndFlashingPicturesOnOneTimer) {
  const QImage logo = Resource(":/images/logo.png");
  const QImage twinkle = Resource(":/images/logo_twinkle.png");
  ASSERT_FALSE(twinkle.isNull());

  // Stopping when nothing flashed still sets the logo and the name.
  ui_->setToolTip(QString());
  tray_->notify(tray_view::kViewActionTwinkle, std::make_shared<Variant>(false));
  EXPECT_EQ(nullptr, ui_->twinkleTimer());
  EXPECT_EQ(QString("Vonmir"), ui_->toolTip());
  EXPECT_EQ(logo, Picture(ui_->icon()));

  tray_->notify(tray_view::kViewActionTwinkle, std::make_shared<Variant>(true));
  QTimer* timer = ui_->twinkleTimer();
  ASSERT_NE(nullptr, timer);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(500, timer->interval());
  EXPECT_TRUE(ui_->toolTip().isEmpty());
  const QImage empty = Picture(ui_->icon());
  EXPECT_EQ(QSize(32, 32), empty.size());
  EXPECT_TRUE(ui_testing::FullyTransparent(empty));

  // Again at once: the picture changes now, the timer stays the one timer.
  tray_->notify(tray_view::kViewActionTwinkle, std::make_shared<Variant>(true));
  EXPECT_EQ(timer, ui_->twinkleTimer());
  EXPECT_EQ(1, ui_->findChildren<QTimer*>().size());
  EXPECT_EQ(twinkle, Picture(ui_->icon()));

  // The timer's tick goes on alternating.
  ASSERT_TRUE(ui_testing::WaitFor([&] { return ui_testing::FullyTransparent(Picture(ui_->icon())); }));

  tray_->notify(tray_view::kViewActionTwinkle, std::make_shared<Variant>(false));
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(logo, Picture(ui_->icon()));
  EXPECT_EQ(QString("Vonmir"), ui_->toolTip());
  // The next flashing starts with the picture that was due: the flashing one.
  tray_->notify(tray_view::kViewActionTwinkle, std::make_shared<Variant>(true));
  EXPECT_EQ(twinkle, Picture(ui_->icon()));
  tray_->notify(tray_view::kViewActionTwinkle, std::make_shared<Variant>(false));
}

TEST_F(TrayTest, TheTooltipEventSetsOrClearsTheName) {
  tray_->notify(tray_view::kViewActionTooltipEnable, std::make_shared<Variant>(false));
  EXPECT_TRUE(ui_->toolTip().isEmpty());
  tray_->notify(tray_view::kViewActionTooltipEnable, std::make_shared<Variant>(true));
  EXPECT_EQ(QString("Vonmir"), ui_->toolTip());
}

TEST_F(TrayTest, BalloonsFollowTheSwitchButNewMessagesAlwaysShow) {
  auto message = std::make_shared<Variant>(Variant::Map());
  (*message)["title"] = Variant("Notice");
  (*message)["message"] = Variant("Server going down");
  tray_->notify(tray_view::kViewActionShowMessage, message);
  ASSERT_EQ(1u, Balloons().size());
  EXPECT_EQ(std::make_pair(QString("Notice"), QString("Server going down")), Balloons()[0]);

  tray_->notify(tray_view::kViewActionEnableShowMessage, std::make_shared<Variant>(false));
  tray_->notify(tray_view::kViewActionShowMessage, message);
  EXPECT_EQ(1u, Balloons().size());

  auto news = std::make_shared<Variant>(Variant::Map());
  (*news)["title"] = Variant("Alice");
  (*news)["text"] = Variant("@you hello");
  TrayModel()->setProperty("notify_msg", news, true);
  ASSERT_EQ(2u, Balloons().size());
  EXPECT_EQ(std::make_pair(QString("Alice"), QString("@you hello")), Balloons()[1]);

  tray_->notify(tray_view::kViewActionEnableShowMessage, std::make_shared<Variant>(true));
  tray_->notify(tray_view::kViewActionShowMessage, message);
  EXPECT_EQ(3u, Balloons().size());
}

// ---------------------------------------------------------------------------------------------------------------

using TrayPopupTest = TrayTest;

bool Flashing(TrayViewUI* ui) {
  return ui->twinkleTimer() && ui->twinkleTimer()->isActive();
}

TEST_F(TrayPopupTest, RowsSetTheHeightsAndTheTrayFlashesExactlyWhileRowsRemain) {
  TrayPopupDialogUI* popup = Popup();
  ASSERT_NE(nullptr, popup);
  struct Step {
    int event;
    VariantPtr arg;
    int rows;
    bool flashing;
  };
  auto gone = std::make_shared<Variant>(Variant::Map());
  (*gone)["conv_id"] = Variant("b");
  auto unknown = std::make_shared<Variant>(Variant::Map());
  (*unknown)["conv_id"] = Variant("zz");
  const Step steps[] = {
      {tray_popup_dialog::kViewActionAddConv, Row("a", "Alice", "1"), 1, true},
      {tray_popup_dialog::kViewActionAddConv, Row("b", "Bob", "2"), 2, true},
      {tray_popup_dialog::kViewActionUpdateConv, Row("a", "Alice A", "5"), 2, true},
      {tray_popup_dialog::kViewActionUpdateConv, Row("c", "Carol", "3"), 3, true},
      {tray_popup_dialog::kViewActionRemoveConv, unknown, 3, true},
      {tray_popup_dialog::kViewActionRemoveConv, gone, 2, true},
      {tray_popup_dialog::kViewActionAddConv, Row("a", "Alice again", "9"), 3, true},
      {tray_popup_dialog::kViewActionClearConv, nullptr, 0, false},
      {tray_popup_dialog::kViewActionAddConv, Row("d", "Dan", "1"), 1, true},
      {tray_popup_dialog::kViewActionRemoveConv, Row("d", "", "0"), 0, false},
  };
  EXPECT_EQ(30, popup->listView()->height());
  EXPECT_EQ(70, popup->height());
  int index = 0;
  for (const Step& step : steps) {
    popup_->notify(step.event, step.arg);
    EXPECT_EQ(step.rows, popup->model()->rowCount()) << "step " << index;
    EXPECT_EQ(std::max(30, 30 * step.rows), popup->listView()->height()) << "step " << index;
    EXPECT_EQ(std::max(30, 30 * step.rows) + 40, popup->height()) << "step " << index;
    EXPECT_EQ(step.flashing, Flashing(ui_)) << "step " << index;
    ++index;
  }
}

TEST_F(TrayPopupTest, RowsHoldCountNameAndIdAndTheFirstEqualIdIsUpdated) {
  TrayPopupDialogUI* popup = Popup();
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("a", "Alice", "999"));
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("a", "Alice twice", "1000"));
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("x", "Bad count", "many"));
  popup_->notify(tray_popup_dialog::kViewActionUpdateConv, Row("a", "Alice new", "0"));
  QStandardItemModel* model = popup->model();
  ASSERT_EQ(2, model->rowCount());
  EXPECT_EQ(0, model->item(0)->data(Qt::UserRole).toInt());
  EXPECT_EQ(QString("Alice new"), model->item(0)->data(Qt::UserRole + 1).toString());
  EXPECT_EQ(QString("a"), model->item(0)->data(Qt::UserRole + 2).toString());
  EXPECT_FALSE(model->item(0)->isSelectable());
  EXPECT_EQ(1000, model->item(1)->data(Qt::UserRole).toInt());
  EXPECT_EQ(QString("Alice twice"), model->item(1)->data(Qt::UserRole + 1).toString());

  struct Count {
    int count;
    const char* text;
  };
  for (const Count& c : {Count{0, "0"}, Count{999, "999"}, Count{1000, "999+"}, Count{123456, "999+"}})
    EXPECT_EQ(QString(c.text), TrayPopupItemDelegate::CountText(c.count)) << c.count;
}

TEST_F(TrayPopupTest, ShowsAboveThePointOnlyWithRowsAndActivatesTheViewModelThen) {
  TrayPopupDialogUI* popup = Popup();
  popup_->showDialog(Point(300, 500), nullptr);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(0, PopupModel()->activations);

  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("a", "Alice", "3"));
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("b", "Bob", "4"));
  popup_->showDialog(Point(300, 500), nullptr);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(1, PopupModel()->activations);
  EXPECT_EQ(100, popup->height());
  EXPECT_EQ(QPoint(300, 400), popup->pos());
  EXPECT_EQ(200, popup->width());
  EXPECT_EQ(Qt::NonModal, popup->windowModality());
  EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);

  // Losing the focus hides at once.
  QFocusEvent focus_out(QEvent::FocusOut);
  QCoreApplication::sendEvent(popup, &focus_out);
  EXPECT_FALSE(popup->isVisible());
}

// A tray in any corner or edge of the screen: the popup stands above the point where it can, always whole on the
// screen's free area.
TEST_F(TrayPopupTest, ThePopupStaysOnTheScreenWhereverTheTrayIs) {
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("a", "Alice", "3"));
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("b", "Bob", "4"));
  TrayPopupDialogUI* popup = Popup();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_GT(area.width(), 400);
  ASSERT_GT(area.height(), 200);
  struct Case {
    QPoint point;
    QPoint expected;
  };
  const Case cases[] = {
      {area.bottomRight(), QPoint(area.right() + 1 - 200, area.bottom() - 100)},
      {QPoint(area.right() - 10, area.top() + 5), QPoint(area.right() + 1 - 200, area.top())},
      {area.topLeft(), area.topLeft()},
      {QPoint(area.left(), area.bottom()), QPoint(area.left(), area.bottom() - 100)},
      {QPoint(area.left() + 150, area.top() + 150), QPoint(area.left() + 150, area.top() + 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point.x());
    SCOPED_TRACE(c.point.y());
    popup_->showDialog(Point(c.point.x(), c.point.y()), nullptr);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(c.expected, popup->pos());
    EXPECT_TRUE(area.contains(popup->frameGeometry()));
    popup->hide();
  }
}

TEST_F(TrayPopupTest, LeavingHidesAfterTheTimerUnlessThePointerComesBack) {
  TrayPopupDialogUI* popup = Popup();
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("a", "Alice", "3"));
  popup_->showDialog(Point(300, 500), nullptr);
  ASSERT_TRUE(popup->isVisible());
  QTimer* timer = popup->visibleTimer();
  EXPECT_EQ(300, timer->interval());

  QEvent enter(QEvent::Enter);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(popup, &enter);
  QCursor::setPos(10, 10);
  QCoreApplication::sendEvent(popup, &leave);
  EXPECT_TRUE(timer->isActive());
  // The pointer passes the tray icon (which asks the popup to hide) and comes back before the timer runs out.
  tray_->notify(tray_view::kViewEventLeave, nullptr);
  EXPECT_TRUE(timer->isActive());
  QCoreApplication::sendEvent(popup, &enter);
  EXPECT_FALSE(timer->isActive());
  EXPECT_TRUE(popup->isVisible());

  // Left for good: hidden once the timer runs out.
  QCoreApplication::sendEvent(popup, &leave);
  EXPECT_TRUE(timer->isActive());
  ASSERT_TRUE(ui_testing::WaitFor([&] { return !popup->isVisible(); }));

  // The tray's leave with the pointer resting on the popup keeps it.
  popup_->showDialog(Point(300, 500), nullptr);
  QCursor::setPos(popup->geometry().center());
  tray_->notify(tray_view::kViewEventLeave, nullptr);
  ASSERT_TRUE(ui_testing::WaitFor([&] { return !timer->isActive(); }));
  EXPECT_TRUE(popup->isVisible());
  QCursor::setPos(10, 10);
}

TEST_F(TrayPopupTest, ARowClickRemovesTheRowHidesAndOpensTheConversation) {
  TrayPopupDialogUI* popup = Popup();
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("a", "Alice", "3"));
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("b", "Bob", "4"));
  popup_->showDialog(Point(300, 500), nullptr);
  QListView* list = popup->listView();
  ASSERT_TRUE(ui_testing::WaitFor([&] { return list->isVisible(); }));
  const QModelIndex second = popup->model()->index(1, 0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(second).center());

  ASSERT_EQ(1, popup->model()->rowCount());
  EXPECT_EQ(QString("a"), popup->model()->item(0)->data(Qt::UserRole + 2).toString());
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(70, popup->height());
  EXPECT_TRUE(Flashing(ui_));
  ASSERT_FALSE(PopupModel()->actions.empty());
  EXPECT_EQ(tray_popup_dialog_mode::kActionFetchConversation, PopupModel()->actions[0].first);
  const auto& opened = PopupModel()->actions.back();
  EXPECT_EQ(tray_popup_dialog_mode::kActionConvItemActive, opened.first);
  ASSERT_TRUE(opened.second && opened.second->isString());
  EXPECT_EQ("b", opened.second->asConstString());
}

TEST_F(TrayPopupTest, TheStopFlashingTextClearsHidesAndOpensNothing) {
  TrayPopupDialogUI* popup = Popup();
  popup_->notify(tray_popup_dialog::kViewActionAddConv, Row("a", "Alice", "3"));
  popup_->showDialog(Point(300, 500), nullptr);
  ASSERT_TRUE(ui_testing::WaitFor([&] { return popup->cancelTwinkle()->isVisible(); }));
  const size_t actions = PopupModel()->actions.size();
  QTest::mouseClick(popup->cancelTwinkle(), Qt::LeftButton);
  EXPECT_EQ(0, popup->model()->rowCount());
  EXPECT_FALSE(popup->isVisible());
  EXPECT_FALSE(Flashing(ui_));
  EXPECT_EQ(actions, PopupModel()->actions.size());
}

TEST_F(TrayPopupTest, ADialogNotCreatedYetIgnoresEventsAndShowRequests) {
  auto early = std::make_shared<TrayPopupDialog>();
  early->notify(tray_popup_dialog::kViewActionAddConv, Row("a", "Alice", "3"));
  early->showDialog(Point(1, 1), nullptr);
  early->doModal(Point(1, 1), nullptr);
  early->hide();
  EXPECT_EQ(nullptr, early->ui());
  EXPECT_EQ(nullptr, early->getWidget());
}

}  // namespace
}  // namespace client_zell
