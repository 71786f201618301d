// For the login window's tests: the window made through the view router's "LoginView" controller, recording the
// events its screens send it; screens whose view-models record every action and are driven by setting their
// properties; and a small localisation table.
#ifndef VONMIR_UI_UI_TESTS_LOGIN_WINDOW_TEST_FIXTURE_H_
#define VONMIR_UI_UI_TESTS_LOGIN_WINDOW_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QTimer>
#include <QToolButton>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/login_view.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/toast.h"

namespace client_zell {
namespace login_test {

// The values recorded under `code`, oldest first.
inline std::vector<VariantPtr> ValuesOf(const std::vector<std::pair<int, VariantPtr>>& log, int code) {
  std::vector<VariantPtr> values;
  for (const auto& entry : log)
    if (entry.first == code)
      values.push_back(entry.second);
  return values;
}

// Records the actions its screen sends; the test answers by setting properties.
class RecordingViewModel : public ViewModel {
 public:
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  // The actions of `code`, oldest first.
  std::vector<VariantPtr> Sent(int code) const { return ValuesOf(actions, code); }
  void Answer(const std::string& name, Variant value) {
    setProperty(name, std::make_shared<Variant>(std::move(value)), true);
  }

  std::vector<std::pair<int, VariantPtr>> actions;
};

// The window itself, keeping every event the screens send it before it acts on them.
class RecordingLoginView : public LoginView {
 public:
  void notify(int event, VariantPtr args) override {
    events.emplace_back(event, args);
    LoginView::notify(event, args);
  }
  // The values of `event`, oldest first.
  std::vector<VariantPtr> Sent(int event) const { return ValuesOf(events, event); }

  std::vector<std::pair<int, VariantPtr>> events;
};

class RecordingLoginViewController : public LoginViewController {
 public:
  void create(VariantPtr args) override {
    if (!view_)
      view_ = std::make_shared<RecordingLoginView>();
    view_->create(args);
  }
};

// The last view-model made under each class name.
inline std::map<std::string, std::shared_ptr<RecordingViewModel>>& Models() {
  static std::map<std::string, std::shared_ptr<RecordingViewModel>> models;
  return models;
}

inline void RegisterOnce() {
  static const bool registered = [] {
    for (const char* name : {"LoginViewModel", "LoginQrcodeViewModel", "LoginSmsVerifyViewModel",
                             "FindPasswordViewModel", "ActiveAccountViewModel"}) {
      const std::string type = name;
      ViewModeFactory::Instance().registerObjectCreator(type, [type] {
        auto model = std::make_shared<RecordingViewModel>();
        Models()[type] = model;
        return model;
      });
    }
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "LoginView", [] { return std::make_shared<RecordingLoginViewController>(); });
    return true;
  }();
  (void)registered;
}

// A timer's timeout, delivered now: the tests drive timers instead of waiting for them.
inline void Fire(QTimer* timer) {
  QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

inline QToolButton* ButtonWithText(QWidget* screen, const QString& text) {
  for (QToolButton* button : screen->findChildren<QToolButton*>())
    if (button->text() == text || button->property("login_full_text").toString() == text)
      return button;
  return nullptr;
}

constexpr char kTipText[] = "验证码将发送至{{value1}}";
constexpr char kRetrieveText[] = "获取验证码";

class LoginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::App();
    RegisterOnce();
    char dir_template[] = "/tmp/login_window_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir_template));
    dir_ = dir_template;
    WriteTexts(PolicyLinks("https://example.com/privacy", "https://example.com/service"));
    controller_ = static_cast<LoginViewController*>(ViewRouter::Instance().getObject("LoginView", true));
    controller_->create(nullptr);
    window_ = static_cast<LoginView*>(controller_->getView());
  }

  void TearDown() override {
    controller_->dispose();
    Models().clear();
    biz::AppContext::Instance().set_build_type_debug(false);
    biz::AppContext::Instance().set_env_type(biz::DISTRIBUTION);
    std::filesystem::remove_all(dir_);
  }

  static std::string PolicyLinks(const std::string& private_link, const std::string& service_link) {
    return "\"pc_loginview_policy_private_link\":\"" + private_link + "\",\"pc_loginview_policy_service_link\":\"" +
           service_link + "\"";
  }

  // The table the screens read their texts from; read when a widget is built.
  void WriteTexts(const std::string& extra) {
    std::filesystem::create_directories(dir_ + "/i18n");
    std::ofstream(dir_ + "/i18n/zh_CN.json")
        << "{\"pc_loginview_smsverify_sms_verify_tip\":\"" << kTipText << "\",\"pc_common_retrive_verify_code\":\""
        << kRetrieveText
        << "\",\"pc_loginview_scancode\":\"扫码登录\",\"pc_loginview_qrcode_expired\":\"二维码已失效\","
           "\"pc_loginview_policy_login_agree\":\"登录即同意\",\"pc_loginview_policy_private\":\"隐私政策\","
           "\"pc_loginview_policy_login_and\":\"和\",\"pc_loginview_policy_service\":\"服务协议\","
           "\"pc_evn_daily\":\"日常\",\"pc_evn_prerelease\":\"预发\",\"pc_evn_release\":\"正式\","
           "\"pc_loginview_login\":\"登录\",\"pc_loginview_logging\":\"正在登录\","
        << extra << "}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir_ + "/i18n"), "zh_CN"));
  }

  // Rebuilds the window, so that it reads the texts and the context anew.
  void Rebuild() {
    controller_->dispose();
    controller_->create(nullptr);
    window_ = static_cast<LoginView*>(controller_->getView());
  }

  LoginViewUI* ui() { return static_cast<LoginViewUI*>(window_->getWidget()); }
  QWidget* Screen(const std::string& name) { return window_->getChildWidget(name); }
  template <typename T>
  T* ScreenUi(const std::string& name) {
    return static_cast<T*>(Screen(name));
  }
  RecordingViewModel& Model(const std::string& name) { return *Models().at(name); }
  RecordingLoginView& recorded() { return *static_cast<RecordingLoginView*>(window_); }

  void Switch(Variant::Map record) {
    window_->notify(login_view::kViewEventSwitchView, std::make_shared<Variant>(record));
  }
  void Switch(long target) { Switch(Variant::Map{{"target", Variant(target)}}); }

  // The names of the screens not hidden.
  std::vector<std::string> VisibleScreens() {
    std::vector<std::string> visible;
    for (const char* name : {"LoginContentView", "LoginQrcodeView", "LoginWaitingView", "LoginSmsVerifyView",
                             "FindPasswordView", "ActiveAccountView"})
      if (Screen(name) && !Screen(name)->isHidden())
        visible.push_back(name);
    return visible;
  }

  std::string dir_;
  LoginViewController* controller_ = nullptr;
  LoginView* window_ = nullptr;
};

}  // namespace login_test
}  // namespace client_zell

#endif  // VONMIR_UI_UI_TESTS_LOGIN_WINDOW_TEST_FIXTURE_H_
