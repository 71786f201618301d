/*
 * Checks what dialogs and popups report to their view, and where on the screen they are placed.
 * Small subclasses give each frame a fixed size before the base class sets it up, so the expected
 * position can be computed. The frames hold their view weakly: tests record events while it lives,
 * then drop it and repeat the action to see that the frame copes alone. The main window used for
 * centring is looked up through the "MainView" controller, which the test fills and disposes
 * itself.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDesktopWidget>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/dialog.h"
#include "vonmir_ui/ui/popup.h"

namespace client_zell {
namespace {

using ui_testing::App;

using ui_testing::TestView;

class TestDialog : public DialogUI {
 public:
  TestDialog() : DialogUI(nullptr) {}
  void setupUi(VariantPtr args) override {
    // Comes before the base set-up so that createQt places the dialog by its final size; the test
    // expects the desktop centre for 300 by 200.
    resize(300, 200);
    DialogUI::setupUi(args);
    setupLayout(args);
  }
  QToolButton* close_button() { return button_close_; }
  QToolButton* goback_button() { return button_goback_; }
};

class TestPopup : public PopupUI {
 public:
  TestPopup() : PopupUI(nullptr) {}
  void setupUi(VariantPtr args) override {
    resize(120, 80);
    PopupUI::setupUi(args);
  }
};

TEST(DialogTest, CloseAndGoBackTellTheViewWhileItLives) {
  App();
  auto view = std::make_shared<TestView>();
  TestDialog dialog;
  dialog.createQt(view, nullptr);
  EXPECT_EQ("LoginWindow", dialog.objectName());
  EXPECT_EQ(DesktopCentre(QSize(300, 200)), dialog.pos());
  dialog.show();

  dialog.close_button()->click();
  dialog.goback_button()->click();
  ASSERT_EQ(2u, view->events.size());
  EXPECT_EQ(1001, view->events[0].first);
  EXPECT_EQ(nullptr, view->events[0].second);
  EXPECT_EQ(1005, view->events[1].first);
  EXPECT_EQ(nullptr, view->events[1].second);
  // The view decides what closing means: the dialog stays.
  EXPECT_TRUE(dialog.isVisible());

  // Drops the last strong reference. The buttons then have nobody to tell, and the clicks must
  // leave the dialog as it is.
  view.reset();
  dialog.close_button()->click();
  dialog.goback_button()->click();
  EXPECT_TRUE(dialog.isVisible());
}

TEST(DialogTest, ShowProperlyCentresOnTheMainWindow) {
  App();
  TestDialog dialog;
  dialog.createQt(std::weak_ptr<View>(), nullptr);
  dialog.resize(200, 100);
  // Ensures that no main window is found, so the desktop fallback is what gets tested.
  ui_testing::Controller("MainView")->dispose();
  // Without a main window: the desktop.
  dialog.showProperly(nullptr);
  EXPECT_EQ(DialogUI::getProperPos(QApplication::desktop(), QSize(200, 100)).topLeft(), dialog.pos());

  ui_testing::TestController* controller = ui_testing::Controller("MainView");
  controller->create(nullptr);
  QWidget main_window;
  main_window.setGeometry(100, 100, 800, 600);
  controller->view()->widget = &main_window;
  dialog.showProperly(nullptr);
  // Centred on the main window: 100 + (800 - 200) / 2 = 400 across and 100 + (600 - 100) / 2 = 350
  // down.
  EXPECT_EQ(QPoint(400, 350), dialog.pos());
  EXPECT_EQ(QRect(400, 350, 200, 100), DialogUI::getProperPos(&main_window, QSize(200, 100)));
  // The view points at a window on this stack frame, so the controller is disposed before that
  // window goes.
  controller->dispose();
}

TEST(PopupTest, ReportsEachHideOnce) {
  App();
  auto view = std::make_shared<TestView>();
  TestPopup popup;
  popup.createQt(view, nullptr);
  EXPECT_EQ(Qt::Popup | Qt::FramelessWindowHint, popup.windowFlags());
  EXPECT_EQ(DesktopCentre(QSize(120, 80)), popup.pos());

  popup.show();
  auto result = std::make_shared<Variant>(Variant::Map{{"picked", Variant(3L)}});
  // Setting a result also hides the popup, and the two together yield a single event: 1011 with
  // the result. A dismissal yields 1012 with null.
  popup.setResult(result);
  EXPECT_FALSE(popup.isVisible());
  ASSERT_EQ(1u, view->events.size());
  EXPECT_EQ(1011, view->events[0].first);
  ASSERT_NE(nullptr, view->events[0].second);
  EXPECT_EQ("{picked:3; }", view->events[0].second->dump());

  // A click outside dismisses it; the earlier result is not reported again.
  popup.show();
  // The press lies outside the popup's 120 by 80 area, and Qt closes a popup window on such a
  // press.
  QMouseEvent outside(QEvent::MouseButtonPress, QPoint(-10, -10), popup.mapToGlobal(QPoint(-10, -10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&popup, &outside);
  EXPECT_FALSE(popup.isVisible());
  ASSERT_EQ(2u, view->events.size());
  EXPECT_EQ(1012, view->events[1].first);
  EXPECT_EQ(nullptr, view->events[1].second);
  EXPECT_EQ(nullptr, popup.result());

  // With its view gone the popup still hides.
  view.reset();
  popup.show();
  popup.setResult(result);
  EXPECT_FALSE(popup.isVisible());
}

}  // namespace
}  // namespace client_zell
