// For the change-password screens and the sign-out notice: the login tests' gateway, engine stand-in and
// stores under the real change-password view-model, the login window made through the view router, a stand-in
// main window that can come and go, and a process seam that records restarts and kills instead of doing them.
#ifndef VONMIR_UI_UI_TESTS_ACCOUNT_DIALOG_TEST_FIXTURE_H_
#define VONMIR_UI_UI_TESTS_ACCOUNT_DIALOG_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QWidget>

#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_vm/modify_password_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/view_model_test_fixture.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/login_view.h"
#include "vonmir_ui/ui/tests/login_window_test_fixture.h"

namespace client_zell {
namespace account_test {

// Records what would be started and killed; `on_start` and `on_kill` look at the screens at that moment.
class RecordingSeam : public utility::ProcessSeam {
 public:
  std::string ExecutablePath() override { return path; }
  bool StartDetached(const std::vector<std::string>& argv) override {
    events.push_back("start");
    started.push_back(argv);
    if (on_start)
      on_start();
    return true;
  }
  void KillSelf() override {
    events.push_back("kill");
    if (on_kill)
      on_kill();
  }
  void Sleep(std::chrono::milliseconds) override { events.push_back("sleep"); }

  // A space in it: the path must reach the start whole.
  std::string path = "/opt/vonmir gov/vonmir_launcher";
  std::vector<std::string> events;
  std::vector<std::vector<std::string>> started;
  std::function<void()> on_start;
  std::function<void()> on_kill;
};

// The main window's stand-in: a widget, the toasts sent to it and whether it was hidden.
class StubMainView : public BaseQtView {
 public:
  StubMainView() { widget_.resize(900, 600); }
  QWidget* getWidget() override { return &widget_; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void show() override { hidden = false; }
  void hide() override { hidden = true; }
  void dispose() override {}
  void notify(int event, VariantPtr args) override {
    if (event == base_event::kViewEventShowToast)
      toasts.push_back(vm_test::Json(args));
  }
  // The main window shows its own toasts.
  void toast(VariantPtr value) override { toasts.push_back(vm_test::Json(value)); }
  View* getChild(std::string) override { return nullptr; }

  std::vector<std::string> toasts;
  bool hidden = false;

 private:
  QWidget widget_;
};

class StubMainController : public ViewController {
 public:
  void create(VariantPtr) override {
    if (!view_)
      view_ = std::make_shared<StubMainView>();
  }
};

// The real view-model, with the actions its view sent, in order.
class WatchedModifyViewModel : public ModifyPasswordViewModel {
 public:
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, vm_test::Json(args));
    return ModifyPasswordViewModel::actionImpl(code, args);
  }
  std::vector<std::pair<int, std::string>> actions;
};

// The view-models made under "ModifyPasswordViewModel", oldest first.
inline std::vector<std::shared_ptr<WatchedModifyViewModel>>& ModifyModels() {
  static std::vector<std::shared_ptr<WatchedModifyViewModel>> models;
  return models;
}

inline void RegisterOnce() {
  login_test::RegisterOnce();
  static const bool registered = [] {
    ViewModeFactory::Instance().registerObjectCreator("ModifyPasswordViewModel", [] {
      auto model = std::make_shared<WatchedModifyViewModel>();
      ModifyModels().push_back(model);
      return model;
    });
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "MainView", [] { return std::make_shared<StubMainController>(); });
    return true;
  }();
  (void)registered;
}

// The texts behind the keys the screens look up.
constexpr char kOkText[] = "确定";
constexpr char kCancelText[] = "取消";
constexpr char kRetrieveText[] = "获取验证码";
constexpr char kDifferentText[] = "两次输入的密码不一致";
constexpr char kSuccessText[] = "密码修改成功";
constexpr char kAppNameText[] = "应用名称";
constexpr char kKickoutText[] = "账号已在其他设备登录";
constexpr char kCodeTipText[] = "验证码已发送至+{{value1}} {{value2}}，请输入{{value3}}位验证码（{{value2}}）";

// The reset code the gateway sends: digits, as the code field takes nothing else.
constexpr char kResetCode[] = "482916";

class AccountDialogTest : public vm_test::ViewModelTest {
 protected:
  void SetUp() override {
    ViewModelTest::SetUp();
    gateway::DemoAccount demo;
    demo.sms_code = kResetCode;
    accounts_ = std::make_unique<gateway::AccountService>(*server_, *tokens_, demo);
    ui_testing::App();
    RegisterOnce();
    ModifyModels().clear();
    WriteTexts();
    previous_seam_ = utility::SetProcessSeamForTesting(&seam_);
    main_ = ViewRouter::Instance().getObject("MainView", true);
    main_->dispose();
  }

  void TearDown() override {
    if (window_controller_)
      window_controller_->dispose();
    main_->dispose();
    utility::SetProcessSeamForTesting(previous_seam_ == &utility::RealProcessSeam() ? nullptr : previous_seam_);
    ModifyModels().clear();
    login_test::Models().clear();
    ViewModelTest::TearDown();
  }

  void WriteTexts() {
    std::filesystem::create_directories(Path("i18n"));
    std::ofstream(Path("i18n/zh_CN.json"))
        << "{\"pc_common_ok\":\"" << kOkText << "\",\"pc_common_cancel\":\"" << kCancelText
        << "\",\"pc_common_retrive_verify_code\":\"" << kRetrieveText
        << "\",\"pc_modifypasswordview_password_input_different\":\"" << kDifferentText
        << "\",\"pc_modifypasswordview_success\":\"" << kSuccessText << "\",\"pc_env_app_name\":\"" << kAppNameText
        << "\",\"pc_loginview_account_kickout\":\"" << kKickoutText << "\",\"pc_common_input_verify_code_tip\":\""
        << kCodeTipText << "\",\"pc_loginview_network_exception\":\"网络异常\",\"pc_error_failed\":\"失败\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(Path("i18n")), "zh_CN"));
  }

  void ShowMainWindow() { main_->create(nullptr); }
  void RemoveMainWindow() { main_->dispose(); }
  StubMainView* mainView() { return static_cast<StubMainView*>(main_->getView()); }

  void OpenLoginWindow() {
    window_controller_ = static_cast<LoginViewController*>(ViewRouter::Instance().getObject("LoginView", true));
    window_controller_->create(nullptr);
    window_ = static_cast<LoginView*>(window_controller_->getView());
    window_->show();
  }

  // Runs both the UI task queue and Qt's events until `done`.
  static bool Until(const std::function<bool()>& done) {
    return UiUntil([&done] {
      QCoreApplication::processEvents();
      return done();
    });
  }

  RecordingSeam seam_;
  utility::ProcessSeam* previous_seam_ = nullptr;
  ViewController* main_ = nullptr;
  LoginViewController* window_controller_ = nullptr;
  LoginView* window_ = nullptr;
};

}  // namespace account_test
}  // namespace client_zell

#endif  // VONMIR_UI_UI_TESTS_ACCOUNT_DIALOG_TEST_FIXTURE_H_
