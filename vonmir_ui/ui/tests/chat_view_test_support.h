// What the chat pane tests share: the pane made by its view inside a recording message page, on the tests'
// Xvfb with a started browser process, and the parts around it that have other owners: a recording
// "ChatViewModel" (the one page receiver of the pivot for its browser), a recording "MemberAtPopup" with a
// widget, and a recording "MainView". Include it after every Qt header: it brings Xlib.
#ifndef VONMIR_UI_UI_TESTS_CHAT_VIEW_TEST_SUPPORT_H_
#define VONMIR_UI_UI_TESTS_CHAT_VIEW_TEST_SUPPORT_H_

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_scheme.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"
#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui/chat_view.h"
#include "vonmir_ui/ui/chat_view_ui.h"
#include "vonmir_ui/vonmir_application.h"
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace chat_view_testing {

using client_zell::Variant;
using client_zell::VariantPtr;

inline std::string Localized(const char* key) {
  return biz::I18NManager::Instance().GetLocalizedString(key);
}

// Records every action, and registers with the pivot on its browser id as the page view-model does.
class RecordingChatViewModel : public client_zell::ViewModel, public vonmir_jsapi_pivot::JSApiPivotBase {
 public:
  ~RecordingChatViewModel() override { vonmir_jsapi_pivot::JSApiPivotCore::Instance().removeObject(this); }

  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    if (code == client_zell::base_view_mode::kActionSetBrowserID && args && args->isInt64()) {
      setBrowserId(static_cast<int>(args->asInt64()));
      vonmir_jsapi_pivot::JSApiPivotCore::Instance().addObject(this);
    }
    return true;
  }
  void onEvent(int event, VariantPtr args, vonmir_jsapi_pivot::CEFBROWSERID browser_id, int thread_id,
               vonmir_jsapi_pivot::SuccessCallBack success, vonmir_jsapi_pivot::FailureCallBack failure) override {
    pivot_events.emplace_back(event, args);
  }
  bool active() const { return activate_; }
  // The bound property names, sorted.
  std::vector<std::string> Bound() const {
    std::vector<std::string> names;
    for (const auto& handler : handlers_)
      names.push_back(handler.first);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The actions of one code, in order.
  std::vector<VariantPtr> Of(int code) const {
    std::vector<VariantPtr> found;
    for (const auto& action : actions) {
      if (action.first == code)
        found.push_back(action.second);
    }
    return found;
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const auto& action : actions)
      codes.push_back(action.first);
    return codes;
  }

  std::vector<std::pair<int, VariantPtr>> actions;
  std::vector<std::pair<int, VariantPtr>> pivot_events;
};

// The picker as the pane sees it: a widget with two children, a visibility the test sets, and its hides.
class RecordingMemberAtPopup : public client_zell::BaseQtPopupView {
 public:
  QWidget* getWidget() override { return widget.get(); }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {
    if (widget)
      return;
    widget.reset(new QWidget());
    new QWidget(widget.get());
    new QWidget(widget.get());
  }
  void hide() override {
    ++hides;
    visible = false;
  }
  void notify(int, VariantPtr) override {}
  void showPopup(VariantPtr args, client_zell::AlertCallback) override { requests.push_back(args); }
  Info info() override {
    Info info;
    info.is_visible = visible;
    return info;
  }

  std::unique_ptr<QWidget> widget;
  bool visible = false;
  int hides = 0;
  std::vector<VariantPtr> requests;
};

// The main window: shows, hides and the view events (toasts are 1007) it got.
class RecordingMainView : public ui_testing::TestView {
 public:
  void show() override { calls.push_back("show"); }
  void hide() override { calls.push_back("hide"); }
  std::vector<std::string> calls;
};

class RecordingMainController : public client_zell::ViewController {
 public:
  void create(VariantPtr) override {
    if (!view_)
      view_ = std::make_shared<RecordingMainView>();
  }
  RecordingMainView* view() { return static_cast<RecordingMainView*>(view_.get()); }
};

// The message page around the pane: its chat frame.
class MessagePage : public ui_testing::TestView {
 public:
  QWidget* getChildContainer(std::string name) override { return name == "ChatView" ? frame : nullptr; }
  QWidget* frame = nullptr;
};

using web_view_testing::RecordingRenderer;

// The shipped texts, page index and icon fonts, the test chat page on the app scheme, and a recording render
// process; after the browser process started.
inline CefRefPtr<RecordingRenderer> ServeChatPage() {
  // The shipped page index, so that the page has the address users load.
  static const bool indexed =
      biz::WebContentManager::Instance().Initialize(base::FilePath(std::string(VONMIR_SOURCE_DIR) + "/resources"));
  EXPECT_TRUE(indexed);
  // The client's icon fonts, before any button takes its font: glyph codes then have ink.
  static const bool fonts = [] {
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
    client_zell::VonmirApplication::Instance().InitFonts();
    return true;
  }();
  (void)fonts;
  // Every address of the app scheme's desktop host answers the test chat page.
  EXPECT_TRUE(CefRegisterSchemeHandlerFactory(
      biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR,
      new web_view_testing::FilePageFactory("vonmir_ui/ui/tests/testdata/chat_view/chatbox.html")));
  CefRefPtr<RecordingRenderer> renderer = new RecordingRenderer();
  cef_testing::SetRendererApp(renderer.get());
  return renderer;
}

// The view-model the last pane made.
inline std::shared_ptr<RecordingChatViewModel>& LastViewModel() {
  static std::shared_ptr<RecordingChatViewModel> last;
  return last;
}

// The pane's surroundings that have other owners, registered once, before any pane asks for them.
inline void RegisterSurroundings() {
  static bool done = [] {
    client_zell::PopupViewContainer::Instance().getObjectFactory().registerObjectCreator("MemberAtPopup", [] {
      auto popup = std::make_shared<RecordingMemberAtPopup>();
      popup->create(nullptr);
      return std::static_pointer_cast<client_zell::PopupView>(popup);
    });
    client_zell::ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "MainView", [] { return std::make_shared<RecordingMainController>(); });
    return true;
  }();
  (void)done;
}

// The surroundings and a recording "ChatViewModel".
inline void RegisterRecorders() {
  static bool done = [] {
    client_zell::ViewModeFactory::Instance().registerObjectCreator("ChatViewModel", [] {
      auto model = std::make_shared<RecordingChatViewModel>();
      LastViewModel() = model;
      return std::static_pointer_cast<client_zell::ViewModel>(model);
    });
    return true;
  }();
  (void)done;
  RegisterSurroundings();
}

inline RecordingMemberAtPopup* Picker() {
  return static_cast<RecordingMemberAtPopup*>(
      client_zell::PopupViewContainer::Instance().getObject("MemberAtPopup", true));
}

inline RecordingMainView* MainWindow() {
  auto* controller =
      static_cast<RecordingMainController*>(client_zell::ViewRouter::Instance().getObject("MainView", true));
  controller->create(nullptr);
  return controller->view();
}

// A pane made by its view inside the message page's frame, its page's browser existing.
class ChatPaneTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    WebViewTest::SetUp();
    renderer_ = ServeChatPage();
    RegisterRecorders();
    // Only the tests' own ticks count.
    client_zell::ChatViewUI::SetSystemClockForTesting([this] { return now_; });
    Picker()->visible = false;
    Picker()->hides = 0;
    Picker()->requests.clear();
    MainWindow()->calls.clear();
    MainWindow()->events.clear();
    window_->resize(900, 700);
    page_ = std::make_shared<MessagePage>();
    page_->frame = new QWidget(window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_->frame);
    // As a window manager gives a window shown the X focus, before the pane is made: the activation the pane asks
    // for when it sends (the box's window) then changes nothing, and no activation of the window arrives later
    // while a test counts what the pane said.
    ASSERT_TRUE(web_view_testing::Pump([this] { return !web_view_testing::ServerGeometry(window_.get()).isEmpty(); }));
    cef_testing::FocusWindow(window_->winId());
    ASSERT_TRUE(web_view_testing::Pump([this] { return window_->isActiveWindow(); }));
    MakePane();
  }
  void TearDown() override {
    if (view_) {
      view_->dispose();
      view_.reset();
    }
    LastViewModel().reset();
    client_zell::ChatViewUI::SetSystemClockForTesting(nullptr);
    WebViewTest::TearDown();
  }

  void MakePane() {
    view_ = std::make_shared<client_zell::ChatView>();
    view_->create(std::weak_ptr<client_zell::View>(page_), std::make_shared<Variant>(Variant::Map()));
    client_zell::ChatViewUI::SystemTimer()->stop();
    model_ = LastViewModel().get();
    ui_ = view_->ui();
    window_->show();
    QApplication::processEvents();
    ASSERT_TRUE(web_view_testing::Pump([this] { return ui_->GetBrowserId() != -1; }));
    web_view_testing::Settle();
  }

  client_zell::ZVChatEdit* Box() { return ui_->textEdit(); }
  template <typename T = QWidget>
  T* Child(const char* name) {
    return ui_->findChild<T*>(name);
  }

  // The view-model sets a property as the real one does: stored and fired while active.
  void Set(const char* name, const Variant& value) {
    model_->setProperty(name, std::make_shared<Variant>(value), true);
  }

  // The toasts the main window was asked to show.
  std::vector<VariantPtr> Toasts() {
    std::vector<VariantPtr> toasts;
    for (const auto& event : MainWindow()->events) {
      if (event.first == client_zell::base_event::kViewEventShowToast)
        toasts.push_back(event.second);
    }
    return toasts;
  }

  static std::string TestFile(const char* name) {
    return std::string(VONMIR_SOURCE_DIR) + "/vonmir_ui/ui/tests/testdata/chat_view/" + name;
  }
  static VariantPtr Map(const Variant::Map& map) { return std::make_shared<Variant>(map); }
  static VariantPtr Value(const Variant& value) { return std::make_shared<Variant>(value); }

  int64_t now_ = 1700000000;
  CefRefPtr<RecordingRenderer> renderer_;
  std::shared_ptr<MessagePage> page_;
  std::shared_ptr<client_zell::ChatView> view_;
  RecordingChatViewModel* model_ = nullptr;
  client_zell::ChatViewUI* ui_ = nullptr;
};

}  // namespace chat_view_testing

#endif  // VONMIR_UI_UI_TESTS_CHAT_VIEW_TEST_SUPPORT_H_
