// A page in a modal dialog takes the user's clicks and keys: the engine's view is a window of its own to Qt,
// which the dialog would otherwise block, and to X, where a click must take the keyboard to it. Its keys reach the
// client's keyboard handler before the page, as a browser window's do: Escape in the modal web dialog's page closes
// the dialog as its close control does, while text, spaces included, still lands in the page's field.
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/web_modal.h"
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"
// Last: they bring Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"
#include <X11/keysym.h>

namespace {

class WindowInputTest : public webengine_testing::WebEngineTest {
 protected:
  std::map<std::string, std::string> Pages() override {
    // The page names itself once it has drawn a frame, and says when its input has the keyboard.
    return {{"Pages/typing.html",
             "<!DOCTYPE html><html><head><title>loading</title></head><body style=\"margin:0\">"
             "<input id=\"t\" style=\"position:fixed;left:0;top:0;width:100%;height:100%\" "
             "onfocus=\"document.title = 'focused'\" oninput=\"document.title = 'typed ' + this.value\">"
             "<script>requestAnimationFrame(() => requestAnimationFrame(() => document.title = 'drawn'));</script>"
             "</body></html>"}};
  }

  // Clicks until the page says its input has the keyboard: a click the engine takes before its view is ready for
  // input is lost without a trace, so another follows while the page has not said so.
  static bool ClickUntilFocused(const std::string& title, const std::function<void()>& click) {
    auto clicked = std::chrono::steady_clock::time_point();
    return web_view_testing::Pump([&] {
      if (title == "focused")
        return true;
      if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(2)) {
        click();
        clicked = std::chrono::steady_clock::now();
      }
      return false;
    });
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
  ASSERT_TRUE(web_view_testing::Pump([&] { return title == "drawn"; })) << title;
  QWindow* engine = EngineWindow(page);
  ASSERT_TRUE(engine);

  // Keys go in once the page says its input has the keyboard.
  ASSERT_TRUE(ClickUntilFocused(title, [engine] {
    QTest::mouseClick(engine, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  })) << title;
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

// The modal web dialog over a recording main window and "WebModalModel".
class WebModalKeysTest : public WindowInputTest {
 protected:
  void SetUp() override {
    WindowInputTest::SetUp();
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "WebModalModel", [] { return std::make_shared<web_dialog_testing::RecordingModel>(); });
    (void)registered;
    main_window_.reset(new QWidget());
    main_window_->setGeometry(0, 0, 1000, 700);
    ui_testing::TestController* main = ui_testing::Controller("MainView");
    main->create(nullptr);
    main->view()->widget = main_window_.get();
    modal_ = std::make_shared<client_zell::WebModal>();
    modal_->create(nullptr);
    ui_ = modal_->ui();
    ASSERT_TRUE(ui_);
  }

  void TearDown() override {
    ui_testing::Controller("MainView")->view()->widget = nullptr;
    modal_->dispose();
    modal_.reset();
    main_window_.reset();
    WindowInputTest::TearDown();
  }

  static void Type(unsigned long keysym) {
    cef_testing::FakeKey(keysym, true);
    cef_testing::FakeKey(keysym, false);
  }

  std::unique_ptr<QWidget> main_window_;
  std::shared_ptr<client_zell::WebModal> modal_;
  client_zell::WebModalUI* ui_ = nullptr;
};

TEST_F(WebModalKeysTest, EscapeInThePageClosesTheDialogAndTextStillReachesItsField) {
  std::vector<std::string> results;
  modal_->showDialog(nullptr, nullptr);
  modal_->notify(client_zell::base_event::kViewEventReloadWindow,
                 web_dialog_testing::MapOf({{"url", client_zell::Variant(PageUrl("Pages/typing.html"))},
                                            {"width", client_zell::Variant(400L)},
                                            {"height", client_zell::Variant(300L)}}));
  ASSERT_TRUE(web_view_testing::Pump([&] { return ui_->GetBrowserId() != -1; }));
  client_zell::ZVCefView* page = ui_->pageWidget();
  std::string title;
  QObject::connect(page, &client_zell::ZVCefView::titleChanged, [&title](const std::string& t) { title = t; });
  modal_->doModal(nullptr,
                  [&results](client_zell::VariantPtr value) { results.push_back(web_dialog_testing::Dump(value)); });
  ASSERT_TRUE(web_view_testing::Pump([&] {
    return ui_->windowHandle() && ui_->windowHandle()->isExposed() && title == "drawn";
  })) << title;

  // A user's click in the page, then keys once the page says its field has the keyboard: the field takes them,
  // the space too.
  const QPoint inside = page->mapToGlobal(page->rect().center());
  ASSERT_TRUE(ClickUntilFocused(title, [inside] { cef_testing::FakeClick(inside.x(), inside.y()); })) << title;
  for (unsigned long key : {XK_a, XK_space, XK_b})
    Type(key);
  ASSERT_TRUE(web_view_testing::Pump([&] { return title == "typed a b"; })) << title;
  EXPECT_TRUE(ui_->isVisible());

  Type(XK_Escape);
  EXPECT_TRUE(web_view_testing::Pump([&] { return !ui_->isVisible(); }));
  EXPECT_EQ(std::vector<std::string>{"<none>"}, results);
}

}  // namespace
