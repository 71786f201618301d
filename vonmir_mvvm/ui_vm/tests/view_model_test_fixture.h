// The login window's view-models on the real sign-in road: the login tests' gateway, engine stand-in and
// stores, a recording view bound to each view-model, the UI queue pumped by the test, a small localisation
// table, the usage-tracking stand-in's event file, and the log written to a file that the tests read back.
#ifndef VONMIR_MVVM_UI_VM_TESTS_VIEW_MODEL_TEST_FIXTURE_H_
#define VONMIR_MVVM_UI_VM_TESTS_VIEW_MODEL_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "YQForPCTesting.h"
#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/login/tests/login_flow_fixture.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "tools/gateway/account_service.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"

namespace client_zell {
namespace vm_test {

// The view's side: every property that fired, in order, with the value the handler got.
class PropertyRecorder {
 public:
  // Binds `names` on `model` and activates it.
  void Watch(const ViewModelPtr& model, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const std::string property = name;
      model->bind(property, [this, property](VariantPtr, VariantPtr value) { fired_.push_back({property, value}); });
    }
    model->activate();
  }

  size_t size() const { return fired_.size(); }
  size_t Count(const std::string& name) const {
    size_t count = 0;
    for (const auto& one : fired_)
      count += one.first == name ? 1 : 0;
    return count;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& one : fired_)
      names.push_back(one.first);
    return names;
  }
  // The value of the last firing of `name`; null when it never fired or fired empty.
  VariantPtr Last(const std::string& name) const {
    for (auto it = fired_.rbegin(); it != fired_.rend(); ++it)
      if (it->first == name)
        return it->second;
    return nullptr;
  }
  std::string LastJson(const std::string& name) const { return Json(Last(name)); }

 private:
  std::vector<std::pair<std::string, VariantPtr>> fired_;
};

// The texts of the keys the view-models look up.
constexpr char kNetworkText[] = "网络异常";
constexpr char kLoginFailedText[] = "登录失败";
constexpr char kSmsCodeErrorText[] = "验证码错误";
// A second-factor code that no log line can hold by chance.
constexpr char kSmsCode[] = "z9q7w3";

class ViewModelTest : public biz::login_test::LoginFlowTest {
 protected:
  void SetUp() override {
    LoginFlowTest::SetUp();
    gateway::DemoAccount demo;
    demo.sms_code = kSmsCode;
    accounts_ = std::make_unique<gateway::AccountService>(*server_, *tokens_, demo);

    log_file_ = Path("client.log");
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE | logging::LOG_TO_STDERR;
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));

    std::filesystem::create_directories(Path("i18n"));
    std::ofstream(Path("i18n/zh_CN.json"))
        << "{\"pc_loginview_network_exception\":\"网络异常\",\"pc_loginview_login\":\"登录\","
           "\"pc_error_failed\":\"失败\",\"pc_loginview_smsverify_code_error\":\"验证码错误\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(Path("i18n")), "zh_CN"));

    yqpc_testing::SetRecordDirectory(Path("yq"));
    yqpc_testing::Reset();
    biz::YqInterface::Instance().init("https://127.0.0.1/yq/upload", "40617253", "1.2.3.4");
  }

  void TearDown() override {
    // Answers still on their way land before the stores go.
    cef_testing::FlushThread(TID_UI);
    LoginFlowTest::TearDown();
    yqpc_testing::Reset();
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
  }

  // Pumps the UI queue until `name` fired on `recorder` at least `count` times.
  static bool UntilFired(const PropertyRecorder& recorder, const std::string& name, size_t count = 1) {
    return UiUntil([&] { return recorder.Count(name) >= count; });
  }

  // The click names reported to the usage tracker, oldest first.
  static std::vector<std::string> Clicks() {
    std::vector<std::string> names;
    for (const auto& record : yqpc_testing::ReadRecords())
      if (record.function == "pageButtonClicked")
        names.push_back(record.args.empty() ? "" : record.args[0]);
    return names;
  }

  // The paths the gateway was asked for, in order.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const auto& request : server_->requests())
      paths.push_back(request.path);
    return paths;
  }
  size_t CountPath(const std::string& path) const {
    size_t count = 0;
    for (const auto& one : Paths())
      count += one == path ? 1 : 0;
    return count;
  }

  // None of `secrets` stands in the log file or in what the program wrote on standard error so far.
  void ExpectNotLogged(const std::vector<std::string>& secrets) {
    std::stringstream text;
    text << std::ifstream(log_file_).rdbuf();
    // Standard error is held back in a file while the tests run; read it from its start.
    struct stat held_stat;
    const bool held_in_file = fstat(STDERR_FILENO, &held_stat) == 0 && S_ISREG(held_stat.st_mode);
    const int held = held_in_file ? open("/proc/self/fd/2", O_RDONLY) : -1;
    if (held >= 0) {
      char buffer[4096];
      ssize_t got;
      while ((got = read(held, buffer, sizeof(buffer))) > 0)
        text.write(buffer, got);
      close(held);
    }
    const std::string all = text.str();
    for (const std::string& secret : secrets) {
      ASSERT_FALSE(secret.empty());
      EXPECT_EQ(std::string::npos, all.find(secret)) << secret;
    }
  }

  std::string log_file_;
};

}  // namespace vm_test
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_TESTS_VIEW_MODEL_TEST_FIXTURE_H_
