// What the page-hosting popups' tests share: Qt on the tests' Xvfb with a started browser process, the shipped
// page index with one test page answering every packed address, the client's fonts, and a recording "MainView"
// whose widget is the test window, with a recording message page "MainView.IMView". Include it after every Qt header:
// it brings Xlib.
#ifndef VONMIR_UI_UI_TESTS_PAGE_POPUPS_TEST_SUPPORT_H_
#define VONMIR_UI_UI_TESTS_PAGE_POPUPS_TEST_SUPPORT_H_

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "include/cef_scheme.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/testing/answers.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/vonmir_application.h"
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"

namespace page_popups_testing {

using client_zell::AlertCallback;
using client_zell::Variant;
using client_zell::VariantPtr;

// The main window: its widget is the test window; it counts its shows.
class RecordingMainView : public ui_testing::TestView {
 public:
  void show() override { ++shows; }
  int shows = 0;
};

class RecordingMainController : public client_zell::ViewController {
 public:
  void create(VariantPtr) override {
    if (view_)
      return;
    auto view = std::make_shared<RecordingMainView>();
    view->children["IMView"] = std::make_shared<ui_testing::TestView>();
    view_ = view;
  }
  RecordingMainView* view() { return static_cast<RecordingMainView*>(view_.get()); }
};

inline RecordingMainView* MainWindow() {
  auto& router = client_zell::ViewRouter::Instance();
  router.getObjectFactory().registerObjectCreator("MainView",
                                                  [] { return std::make_shared<RecordingMainController>(); });
  auto* controller = static_cast<RecordingMainController*>(router.getObject("MainView", true));
  controller->create(nullptr);
  return controller->view();
}

inline ui_testing::TestView* MessagePage() {
  return MainWindow()->children["IMView"].get();
}

// What one opener got back.
using Opener = ui_testing::Answers;

class PagePopupTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    static const bool indexed =
        biz::WebContentManager::Instance().Initialize(base::FilePath(std::string(VONMIR_SOURCE_DIR) + "/resources"));
    ASSERT_TRUE(indexed);
    WebViewTest::SetUp();
    // The icon fonts before any button takes its font, so that glyphs have ink.
    static const bool fonts = [] {
      biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
      client_zell::VonmirApplication::Instance().InitFonts();
      return true;
    }();
    (void)fonts;
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(
        biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR,
        new web_view_testing::FilePageFactory("vonmir_ui/ui/tests/testdata/page_popups/page.html")));
    window_->setGeometry(40, 30, 1000, 700);
    MainWindow()->widget = window_.get();
    MainWindow()->shows = 0;
    MessagePage()->events.clear();
    QApplication::processEvents();
  }
  void TearDown() override {
    MainWindow()->widget = nullptr;
    WebViewTest::TearDown();
  }

  // The widget's picture, and under VONMIR_SCREENSHOT_DIR=dir also that of the whole screen, for a look.
  static QImage Picture(QWidget* widget, const std::string& name) {
    const QImage picture = widget->grab().toImage();
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
      picture.save(QString(dir) + "/" + QString::fromStdString(name) + ".png");
      cef_testing::CommandOutput(std::string("/usr/bin/python3 -c \"import os; from PIL import ImageGrab; ") +
                                 "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save('" + dir + "/" + name +
                                 "_screen.png')\"");
    }
    return picture;
  }
};

}  // namespace page_popups_testing

#endif  // VONMIR_UI_UI_TESTS_PAGE_POPUPS_TEST_SUPPORT_H_
