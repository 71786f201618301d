/*
 * Checks three small widgets' building blocks: the application-wide signal hub, the popup panel
 * that listens to it, and the clickable label. The popup tests emit the hub's signal directly, in
 * place of a real window activation, and then read which panels are visible. The label tests send
 * mouse events straight to the widget and use image files and loopback addresses, so neither a
 * mouse nor a server is needed.
 */
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/easy_label.h"
#include "vonmir_ui/ui/easy_popup_window.h"
#include "vonmir_ui/ui/global_bridge.h"

namespace client_zell {
namespace {

using ui_testing::App;

TEST(GlobalBridgeTest, OneHubThatRemembersTheApplicationState) {
  App();
  GlobalBridge* bridge = GlobalBridge::Instance();
  ASSERT_EQ(bridge, GlobalBridge::Instance());
  const bool initial = bridge->getAppActived();
  // Flips whatever state it finds and puts it back at the end, because the hub is shared with the
  // other tests of the process.
  bridge->setAppActived(!initial);
  EXPECT_EQ(GlobalBridge::Instance()->getAppActived(), !initial);
  bridge->setAppActived(initial);
}

TEST(EasyPopupWindowTest, IsAFramelessDialogWindow) {
  App();
  EasyPopupWindow popup(nullptr);
  EXPECT_TRUE(popup.windowFlags().testFlag(Qt::FramelessWindowHint));
  // The type is compared under the mask because Qt's window types share bits: Dialog contains the
  // Window bit, so testing a single flag would not tell them apart.
  EXPECT_EQ(popup.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(popup.isWindow());
  EXPECT_EQ(popup.styleSheet(), "background-color: darkgray;");
}

TEST(EasyPopupWindowTest, ActivatingAnyTopWindowHidesEveryPanel) {
  App();
  QWidget main_window;
  main_window.resize(400, 300);
  main_window.show();
  // On the heap because it is deleted halfway through the test, before its parent. The other panel
  // has no parent and shows that hiding does not depend on one.
  auto* docked = new EasyPopupWindow(&main_window);
  EasyPopupWindow free_panel(nullptr);
  docked->show();
  free_panel.show();
  ASSERT_TRUE(docked->isVisible());
  ASSERT_TRUE(free_panel.isVisible());

  emit GlobalBridge::Instance()->signalTopWindowActived(&main_window);
  EXPECT_FALSE(docked->isVisible());
  EXPECT_FALSE(free_panel.isVisible());
  EXPECT_TRUE(main_window.isVisible());

  // Whatever window it names, also none.
  free_panel.show();
  emit GlobalBridge::Instance()->signalTopWindowActived(nullptr);
  EXPECT_FALSE(free_panel.isVisible());

  // A destroyed panel is no longer reached.
  delete docked;
  // Destroying a QObject drops its connections, so this signal must pass without touching the
  // deleted panel.
  emit GlobalBridge::Instance()->signalTopWindowActived(&main_window);
}

TEST(EasyPopupWindowTest, ShowingBringsAHiddenParentUpFirst) {
  App();
  QWidget parent;
  parent.resize(300, 200);
  // The parent owns the panel and deletes it at the end of the test.
  auto* panel = new EasyPopupWindow(&parent);
  ASSERT_FALSE(parent.isVisible());
  panel->show();
  EXPECT_TRUE(parent.isVisible());
  EXPECT_TRUE(panel->isVisible());
}

TEST(EasyLabelTest, ClickIsAPressThenARelease) {
  App();
  EasyLabel label;
  label.resize(80, 20);
  int clicks = 0;
  QObject::connect(&label, &EasyLabel::labelClicked, [&clicks] { ++clicks; });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // A release with no press before it does not count. Each press is good for one click, so the
  // second release at the end leaves the count at 1.
  QCoreApplication::sendEvent(&label, &release);
  EXPECT_EQ(clicks, 0);
  QCoreApplication::sendEvent(&label, &press);
  EXPECT_EQ(clicks, 0);
  QCoreApplication::sendEvent(&label, &release);
  EXPECT_EQ(clicks, 1);
  QCoreApplication::sendEvent(&label, &release);
  EXPECT_EQ(clicks, 1);
}

TEST(EasyLabelTest, RemoteImageShowsOnlyThePlaceholder) {
  App();
  QTemporaryDir dir;
  QImage holder(24, 24, QImage::Format_RGB32);
  holder.fill(Qt::green);
  const QString holder_path = dir.filePath("holder.png");
  ASSERT_TRUE(holder.save(holder_path));

  EasyLabel label;
  bool called = false;
  auto callback = [&called](const QString&) { called = true; };
  // With an empty address nothing is shown, although the placeholder file exists and is readable.
  label.setRemoteImage("", holder_path, callback);
  EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());

  label.setRemoteImage("https://127.0.0.1/avatar.png", holder_path, callback);
  EXPECT_EQ(label.pixmap(Qt::ReturnByValue).toImage().pixelColor(12, 12), QColor(Qt::green));

  label.setRemoteImage("https://127.0.0.1/avatar.png", "", callback);
  const QPixmap face = label.pixmap(Qt::ReturnByValue);
  EXPECT_EQ(face.size(), QSize(40, 40));
  // The default face: a blue square.
  EXPECT_EQ(face.toImage().pixelColor(3, 20), QColor(50, 150, 250));
  // None of the three calls may run the callback, whether a placeholder was shown or not.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace client_zell
