// A page in a modal dialog takes the user's clicks and keys: the engine's view is a window of its own to Qt,
// which the dialog would otherwise block, and to X, where a click must take the keyboard to it.
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <string>

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"

namespace {

class WindowInputTest : public webengine_testing::WebEngineTest {
 protected:
  std::map<std::string, std::string> Pages() override {
    return {{"Pages/typing.html",
             "<!DOCTYPE html><html><head><title>empty</title></head><body style=\"margin:0\">"
             "<input id=\"t\" style=\"position:fixed;left:0;top:0;width:100%;height:100%\" "
             "oninput=\"document.title = 'typed ' + this.value\"></body></html>"}};
  }

  // Qt's window of the engine's view: the one the page widget's browser names.
  static QWindow* EngineWindow(CefRefPtr<client_zell::ZVCefView> page) {
    const WId handle = static_cast<WId>(page->GetBrowser()->GetHost()->GetWindowHandle());
    for (QWindow* window : QGuiApplication::allWindows())
      if (window->winId() == handle)
        return window;
    return nullptr;
  }
};

TEST_F(WindowInputTest, APageInAModalDialogTakesClicksAndAClickTakesTheKeyboard) {
  QDialog dialog(window_.get());
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.resize(400, 300);
  dialog.show();
  CefRefPtr<client_zell::ZVCefView> page = CreatePage(&dialog, PageUrl("Pages/typing.html"));
  page->setGeometry(0, 0, 320, 200);
  page->show();
  ASSERT_TRUE(web_view_testing::Pump([&] { return page->GetBrowser() != nullptr; }));
  std::string title;
  QObject::connect(page.get(), &client_zell::ZVCefView::titleChanged, [&title](const std::string& t) { title = t; });
  ASSERT_TRUE(web_view_testing::Pump([&] { return title == "empty"; })) << title;
  QWindow* engine = EngineWindow(page);
  ASSERT_TRUE(engine);

  QTest::mouseClick(engine, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  ::Window focus = 0;
  int revert = 0;
  EXPECT_TRUE(web_view_testing::Pump([&] {
    XGetInputFocus(display, &focus, &revert);
    return focus == static_cast<::Window>(engine->winId());
  })) << "the X keyboard is with "
      << focus;
  XCloseDisplay(display);
  QTest::keyClick(engine, 'o');
  QTest::keyClick(engine, 'k');
  EXPECT_TRUE(web_view_testing::Pump([&] { return title == "typed ok"; })) << title;
  ClosePage(page);
}

}  // namespace
