// A page widget on a Qt platform other than X11 while an X server is reachable: its window id is no X window, so
// it must make no X child (an X error with no handler ends the process). The X server also stays set for the
// program's other tests, which make every registered popup with its pages.
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "cef_jsapi/tests/log_capture.h"
#include "platform/cef/testing/xvfb_environment.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/cef_view.h"

namespace client_zell {
namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

TEST(PageWidgetPlatformTest, OffX11ThePageMakesNoXWindowAndSaysWhy) {
  ui_testing::App();
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  ASSERT_TRUE(getenv("DISPLAY"));
  QWidget window;
  window.resize(300, 200);
  jsapi_testing::LogCapture log;
  CefRefPtr<ZVCefView> page = new ZVCefView(&window);
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("the Qt platform is offscreen, not X11"), std::string::npos) << lines[0];
  EXPECT_EQ(page->GetXdisplay(), 0u);
  EXPECT_EQ(page->GetHandle(), 0u);
  window.show();
  page->QWidget::resize(200, 100);
  page->nativeResize(50, 50);
  QCoreApplication::processEvents();
  page->setParent(nullptr);
}

}  // namespace
}  // namespace client_zell
