// What the search bar and popup tests share: on the tests' Xvfb with a started browser process, the main window
// (a recording "MainView" whose widget is the test window), the real "SearchPopup" made by the popup container
// with its page served from testdata, the events that reach each page's render process, a recording
// "SearchPopupViewModel", and a "SearchBarViewModel" that records each action before the real one runs it.
// Include it after every Qt header: it brings Xlib.
#ifndef VONMIR_UI_UI_TESTS_SEARCH_TEST_SUPPORT_H_
#define VONMIR_UI_UI_TESTS_SEARCH_TEST_SUPPORT_H_

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/search_impl.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/search_bar_view_model.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/search_popup.h"
#include "vonmir_ui/vonmir_application.h"
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace search_testing {

using client_zell::Variant;
using client_zell::VariantPtr;

template <typename Base>
class Recording : public Base {
 public:
  bool actionImpl(int code, VariantPtr value) override {
    actions.emplace_back(code, value);
    return Forward(code, value);
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const auto& action : actions)
      codes.push_back(action.first);
    return codes;
  }
  std::vector<VariantPtr> Of(int code) const {
    std::vector<VariantPtr> found;
    for (const auto& action : actions) {
      if (action.first == code)
        found.push_back(action.second);
    }
    return found;
  }
  bool active() const { return this->activate_; }
  std::vector<std::pair<int, VariantPtr>> actions;

 private:
  bool Forward(int code, VariantPtr value) {
    if constexpr (std::is_same<Base, client_zell::SearchBarViewModel>::value)
      return Base::actionImpl(code, value);
    return true;
  }
};

class PlainModel : public client_zell::ViewModel {
 public:
  bool actionImpl(int, VariantPtr) override { return true; }
};

using RecordingPopupModel = Recording<PlainModel>;
using RecordingBarModel = Recording<client_zell::SearchBarViewModel>;

inline std::shared_ptr<RecordingPopupModel>& PopupModel() {
  static std::shared_ptr<RecordingPopupModel> last;
  return last;
}
inline std::shared_ptr<RecordingBarModel>& BarModel() {
  static std::shared_ptr<RecordingBarModel> last;
  return last;
}

inline void RegisterStandIns() {
  static const bool done = [] {
    auto& models = client_zell::ViewModeFactory::Instance();
    models.registerObjectCreator("SearchPopupViewModel", [] {
      PopupModel() = std::make_shared<RecordingPopupModel>();
      return std::static_pointer_cast<client_zell::ViewModel>(PopupModel());
    });
    models.registerObjectCreator("SearchBarViewModel", [] {
      BarModel() = std::make_shared<RecordingBarModel>();
      return std::static_pointer_cast<client_zell::ViewModel>(BarModel());
    });
    client_zell::PopupViewContainer::Instance().getObjectFactory().registerObjectCreator("SearchPopup", [] {
      auto popup = std::make_shared<client_zell::SearchPopup>();
      popup->create(nullptr);
      return std::static_pointer_cast<client_zell::PopupView>(popup);
    });
    return true;
  }();
  (void)done;
}

// The main window as the popup sees it: the test window, at a known place on the screen.
class SearchTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    static const bool indexed =
        biz::WebContentManager::Instance().Initialize(base::FilePath(std::string(VONMIR_SOURCE_DIR) + "/resources"));
    ASSERT_TRUE(indexed);
    // Qt on the tests' Xvfb first: the toolkit's offscreen application must not be the one made.
    WebViewTest::SetUp();
    static const bool fonts = [] {
      biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
      client_zell::VonmirApplication::Instance().InitFonts();
      return true;
    }();
    (void)fonts;
    // Every address of the app scheme's desktop host answers the test search page.
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(
        biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR,
        new web_view_testing::FilePageFactory("vonmir_ui/ui/tests/testdata/search/index.html")));
    renderer_ = new web_view_testing::RecordingRenderer();
    cef_testing::SetRendererApp(renderer_.get());
    RegisterStandIns();
    biz::SearchImpl::Instance().UnInitialize();
    window_->setGeometry(40, 30, 1000, 700);
    ui_testing::Controller("MainView")->create(nullptr);
    ui_testing::Controller("MainView")->view()->widget = window_.get();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The popup's widget belongs to the window; the view goes first, the widget with the window.
    client_zell::PopupViewContainer::Instance().clear();
    ui_testing::Controller("MainView")->view()->widget = nullptr;
    PopupModel().reset();
    BarModel().reset();
    WebViewTest::TearDown();
  }

  client_zell::SearchPopup* Popup() {
    return static_cast<client_zell::SearchPopup*>(
        client_zell::PopupViewContainer::Instance().getObject("SearchPopup", true));
  }
  // The popup made, its page's browser there.
  client_zell::SearchPopupUI* ReadyPopup() {
    client_zell::SearchPopupUI* ui = Popup()->ui();
    EXPECT_TRUE(web_view_testing::Pump([ui] { return ui->GetBrowserID() != -1; }));
    web_view_testing::Settle();
    return ui;
  }
  // The page sends a host event, as a JSAPI family does.
  void HostEvent(const std::string& name, const Variant& argument) {
    Popup()->ui()->page()->OnHandlerEvent(name, client_zell::VariantToLDict(argument));
    web_view_testing::Settle();
  }
  // The named events the popup's page received since the last call.
  std::vector<std::string> PageEvents() {
    web_view_testing::Settle();
    EXPECT_TRUE(cef_testing::FlushThread(TID_RENDERER));
    return renderer_->Take();
  }

  CefRefPtr<web_view_testing::RecordingRenderer> renderer_;
};

}  // namespace search_testing

#endif  // VONMIR_UI_UI_TESTS_SEARCH_TEST_SUPPORT_H_
