// What the prepare dialog's and the meeting window's view-model tests share: the local gateway with its
// conference service, directory and token pair, the user 10001 "张三" signed in, the web meeting host pointed at
// the gateway, the shipped localisation table, the log in a file of its own, and recording dialogs in place of
// the message box, the contact picker and the meeting window.
#ifndef VONMIR_MVVM_UI_VM_TESTS_CONFERENCE_DIALOGS_TEST_FIXTURE_H_
#define VONMIR_MVVM_UI_VM_TESTS_CONFERENCE_DIALOGS_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/conference/conference_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/db_error_result.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/log_file.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "tools/gateway/conference_service.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/token_service.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"

namespace client_zell {
namespace conference_test {

constexpr int64_t kSelfId = 10001;
constexpr char kSelfNick[] = "张三";
constexpr int64_t kInviterId = 10002;
constexpr char kInviterNick[] = "李四";
constexpr char kInviterMediaId[] = "media-inviter";

// What reached the recording dialogs, in order, as "<name>.<call> <json>".
inline std::vector<std::string>& DialogLog() {
  static std::vector<std::string> seen;
  return seen;
}
// The last result callback each recording dialog was given, by name, for the test to answer.
inline std::map<std::string, AlertCallback>& Pending() {
  static std::map<std::string, AlertCallback> pending;
  return pending;
}
inline std::vector<std::string> DialogCalls(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : DialogLog())
    if (line.compare(0, prefix.size(), prefix) == 0)
      found.push_back(line);
  return found;
}

class RecordingDialog : public DialogView {
 public:
  explicit RecordingDialog(std::string name) : name_(std::move(name)) {}
  using DialogView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  void doModal(VariantPtr args, AlertCallback done) override { Record("doModal", args, std::move(done)); }
  void showDialog(VariantPtr args, AlertCallback done) override { Record("showDialog", args, std::move(done)); }

 private:
  void Record(const char* call, const VariantPtr& args, AlertCallback done) {
    DialogLog().push_back(name_ + "." + call + " " + vm_test::Json(args));
    Pending()[name_] = std::move(done);
  }
  std::string name_;
};

// The bound view's side: the properties it watches, each firing as "name=json"; the rest does nothing.
class StandInView : public View {
 public:
  using View::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  View* getChild(std::string) override { return nullptr; }

  // Binds this view to `model` and watches `names`.
  void Bind(const ViewModelPtr& model, const std::vector<std::string>& names) {
    bind(model);
    for (const std::string& property : names)
      model->bind(property, [this, property](VariantPtr, VariantPtr value) {
        fired.push_back(property + "=" + vm_test::Json(value));
      });
  }
  std::vector<std::string> fired;
};

class ConferenceDialogsTest : public biz::pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    LocalGatewayTest::SetUp();
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    conference_ = std::make_unique<gateway::ConferenceService>(*server_);
    conference_->set_token_check([this](const gateway::ReceivedRequest& request) { return tokens_->Refusal(request); });
    directory_ = std::make_unique<gateway::DirectoryService>(*server_, *tokens_);
    gateway::DirectoryPerson inviter;
    inviter.account_id = kInviterId;
    inviter.employee_code = "E10002";
    inviter.name = kInviterNick;
    inviter.avatar = kInviterMediaId;
    directory_->SetPerson(inviter);
    biz::KPWAuthManager::Instance().SetRefresher(&biz::login_test::RefreshOverHttp);
    biz::DBErrorResult error;
    ASSERT_EQ(1, biz::ContactDBManager::Instance()->Open(base::FilePath(Path("contact")), "conference-key", error))
        << error.Description();
    biz::ContactManager::Instance().ClearCache();
    ASSERT_TRUE(biz::login_test::StoreGrant(tokens_->Grant(), tokens_->refresh_token()));
    {
      std::lock_guard<std::recursive_mutex> lock(biz::vx_auth_lock_current_account_);
      auto account = biz::KPWAuthManager::Instance().GetCurrentLoginAccount();
      account->account_id = kSelfId;
      account->gov_employee_account_->account.lastName = base::UTF8ToWide(kSelfNick);
    }
    // The meeting page is served by the gateway itself.
    std::ofstream(Path("general.ini"), std::ios::app) << "webmeeting=https://" << server_->host() << "\n";
    ASSERT_TRUE(
        biz::AppContext::Instance().server_information().InitByConfigFile(Path("general.ini"), biz::DISTRIBUTION));
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(
        base::FilePath(std::string(VONMIR_SOURCE_DIR) + "/resources/i18n"), "zh_CN"));
    static const bool registered = [] {
      for (const char* name : {"MsgBoxDialog", "SelectContactsDialog", "ConferenceVideoView"}) {
        const std::string dialog = name;
        DialogContainer::Instance().getObjectFactory().registerObjectCreator(
            dialog, [dialog] { return std::make_shared<RecordingDialog>(dialog); });
      }
      return true;
    }();
    (void)registered;
    biz::ConferenceManager::Instance().setPrepareMeetingCode("", false);
    biz::ConferenceManager::Instance().setInMeetingCode("");
    DialogLog().clear();
    Pending().clear();
  }

  void TearDown() override {
    EXPECT_TRUE(FinishRequests());
    EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
    Pending().clear();
    DialogLog().clear();
    biz::ConferenceManager::Instance().setPrepareMeetingCode("", false);
    biz::ConferenceManager::Instance().setInMeetingCode("");
    server_->ReleaseAll();
    biz::ContactDBManager::Instance()->Close();
    biz::ContactManager::Instance().ClearCache();
    state_.Close();
    server_.reset();
    conference_.reset();
    directory_.reset();
    tokens_.reset();
    LocalGatewayTest::TearDown();
  }

  // Every answer of the gateway and the directory has been posted, and the UI queue has run what they posted.
  void Settle() {
    ASSERT_TRUE(FinishRequests());
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }

  // The form field `name` of each request to `path`, in order.
  std::vector<std::string> Sent(const std::string& path, const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& request : RequestsTo(path))
      values.push_back(request.field(name));
    return values;
  }

  static std::string Text(const char* key) { return biz::I18NManager::Instance().GetLocalizedString(key); }
  // The message box's request for a failure text, as the recording dialog writes it.
  static std::string ErrorBox(const char* key) {
    return "MsgBoxDialog.doModal " +
           vm_test::Json(vm_test::MapOf({{"content", Variant(Text(key))},
                                         {"left_btn_txt", Variant(Text("pc_common_ok"))},
                                         {"right_btn_txt", Variant(Text("pc_common_close"))},
                                         {"window_title", Variant(Text("pc_common_error_notify"))}}));
  }

  biz::login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::ConferenceService> conference_;
  std::unique_ptr<gateway::DirectoryService> directory_;
  biz_testing::ScopedLogFile log_;
};

}  // namespace conference_test
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_TESTS_CONFERENCE_DIALOGS_TEST_FIXTURE_H_
