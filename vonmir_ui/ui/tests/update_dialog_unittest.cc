// The update offer: the release entry's cases (architecture member, overrides, versions, change logs), packages
// that may not be fetched (hostile URLs, names and digests), the dialog's geometry, the updater started by
// argument vector, and a whole check against the local gateway's configuration centre.
#include "vonmir_ui/ui/update_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_params.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "biz/testing/wait.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "testing/child_program.h"
#include "tools/gateway/config_centre_service.h"
#include "utility/json_parse.h"
#include "utility/process_seam.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/tests/release_key.h"

namespace {

const char kMd5[] = "0123456789abcdefABCDEF0123456789";
const char kHeader[] = "更新内容:";

std::string Release(const std::string& package, const std::string& arch_name, const std::string& arch) {
  std::string json = "{";
  if (!package.empty())
    json += "\"package\":" + package;
  if (!arch_name.empty())
    json += std::string(package.empty() ? "" : ",") + "\"" + arch_name + "\":" + arch;
  return json + "}";
}

std::string Arch(const std::string& url, const std::string& md5 = kMd5, const std::string& extra = "") {
  return "{\"url\":\"" + url + "\",\"md5\":\"" + md5 + "\"" + extra + "}";
}

const char kPackage[] = "{\"version\":\"2.0.0\",\"description\":[\"a\",\"b\"]}";

class UpdateOfferDialogTest : public biz::pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    ui_testing::App();
    LocalGatewayTest::SetUp();
    std::filesystem::create_directories(Path("i18n"));
    std::ofstream(Path("i18n/zh_CN.json"))
        << "{\"pc_upgrade_log_content_header\":\"" << kHeader << "\",\"pc_upgrade_immediately\":\"立即更新\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(Path("i18n")), "zh_CN"));
    std::filesystem::create_directories(Path("data dir"));
    biz::AppContext::Instance().set_app_data_path(base::FilePath(Path("data dir")));
    biz::AppContext::Instance().set_app_log_path(base::FilePath(Path("log dir")));
    Installed("1.5.0", "amd64");
    dialog_ = std::make_unique<UpdateDialog>(nullptr);
  }

  void TearDown() override {
    dialog_.reset();
    UpdateDialog::SetVersionSourcesForTesting(nullptr, nullptr);
    utility::SetProcessSeamForTesting(nullptr);
    LocalGatewayTest::TearDown();
    // Only now that the server has stopped: a request it was still serving calls into the centre.
    centre_.reset();
  }

  static void Installed(const std::string& version, const std::string& machine) {
    UpdateDialog::SetVersionSourcesForTesting([version] { return version; }, [machine] { return machine; });
  }

  QLabel* LogDetail() { return dialog_->findChild<QLabel*>("label_log_detail"); }
  QToolButton* UpdateButton() { return dialog_->findChild<QToolButton*>("button_update"); }

  std::unique_ptr<UpdateDialog> dialog_;
  std::unique_ptr<gateway::ConfigCentreService> centre_;
};

TEST_F(UpdateOfferDialogTest, ReleaseEntryCases) {
  struct Case {
    const char* name;
    std::string installed;
    std::string machine;
    std::string data;
    bool newer;           // the check's result
    bool offered;         // checkVersionResult(true) emitted
    std::string version;  // the offer's version afterwards
    UpdateDialog::CheckOutcome outcome;
  };
  const auto O = UpdateDialog::kCheckOffered;
  const auto U = UpdateDialog::kCheckUpToDate;
  const auto F = UpdateDialog::kCheckFailed;
  const std::string url = "https://dl.example/client/p.deb";
  const Case cases[] = {
      {"newer with change log", "1.5.0", "amd64", Release(kPackage, "amd64", Arch(url)), true, true, "2.0.0", O},
      {"equal version", "2.0.0", "amd64", Release(kPackage, "amd64", Arch(url)), false, false, "2.0.0", U},
      {"older offer", "2.0.1", "amd64", Release(kPackage, "amd64", Arch(url)), false, false, "2.0.0", U},
      {"no member for this machine", "1.5.0", "amd64", Release(kPackage, "arm64", Arch(url)), false, false, "2.0.0", U},
      {"package only", "1.5.0", "amd64", Release(kPackage, "", ""), false, false, "2.0.0", U},
      {"member overrides the version", "2.5.0", "amd64",
       Release(kPackage, "amd64", Arch(url, kMd5, ",\"version\":\"3.0.0\"")), true, true, "3.0.0", O},
      {"member without version uses the package's", "2.5.0", "amd64", Release(kPackage, "amd64", Arch(url)), false,
       false, "2.0.0", U},
      {"other machine's member", "1.5.0", "arm64", Release(kPackage, "arm64", Arch(url)), true, true, "2.0.0", O},
      {"no description", "1.5.0", "amd64", Release("{\"version\":\"2.0.0\"}", "amd64", Arch(url)), true, false, "2.0.0",
       F},
      {"empty description", "1.5.0", "amd64", Release("{\"version\":\"2.0.0\",\"description\":[]}", "amd64", Arch(url)),
       true, false, "2.0.0", F},
      {"description not an array", "1.5.0", "amd64",
       Release("{\"version\":\"2.0.0\",\"description\":\"a\"}", "amd64", Arch(url)), true, false, "2.0.0", F},
      {"member's description overrides", "1.5.0", "amd64",
       Release(kPackage, "amd64", Arch(url, kMd5, ",\"description\":[\"c\"]")), true, true, "2.0.0", O},
      {"empty value", "1.5.0", "amd64", "", false, false, "", F},
      {"not JSON", "1.5.0", "amd64", "{\"package\":", false, false, "", F},
      {"not an object", "1.5.0", "amd64", "[1,2]", false, false, "", F},
      {"member not an object", "1.5.0", "amd64", Release(kPackage, "amd64", "\"x\""), false, false, "2.0.0", F},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    dialog_ = std::make_unique<UpdateDialog>(nullptr);
    Installed(one.installed, one.machine);
    QSignalSpy spy(dialog_.get(), &UpdateDialog::checkVersionResult);
    EXPECT_EQ(one.newer, dialog_->UpdateCheckVersionByJsonCfgFile(one.data, false));
    ASSERT_EQ(one.offered ? 1 : 0, spy.count());
    if (one.offered) {
      EXPECT_TRUE(spy.at(0).at(0).toBool());
    }
    EXPECT_EQ(one.version, dialog_->update_config().version);
    EXPECT_EQ(one.outcome, dialog_->last_check_outcome());
    EXPECT_EQ(one.offered, UpdateButton()->isEnabled());
    EXPECT_TRUE(dialog_->isHidden()) << "the owners show it";
  }
}

TEST_F(UpdateOfferDialogTest, OfferCarriesTheNumberedChangeLogAndTheDestination) {
  QSignalSpy spy(dialog_.get(), &UpdateDialog::checkVersionResult);
  ASSERT_TRUE(dialog_->UpdateCheckVersionByJsonCfgFile(Release(kPackage, "amd64", Arch("https://dl.example/a/b/p.deb")),
                                                       false));
  ASSERT_EQ(1, spy.count());
  const UpdateConfig& offer = dialog_->update_config();
  EXPECT_EQ("1. a\n2. b", offer.install_description);
  EXPECT_EQ(QString(kHeader) + "\n1. a\n2. b", LogDetail()->text());
  EXPECT_EQ(Qt::PlainText, LogDetail()->textFormat());
  EXPECT_EQ(Path("data dir") + "/package/p.deb", offer.dest_package_path);
  EXPECT_EQ("https://dl.example/a/b/p.deb", offer.package_url);
  EXPECT_EQ(kMd5, offer.package_md5);

  // Checking only fills the offer: nothing published.
  auto quiet = std::make_unique<UpdateDialog>(nullptr);
  QSignalSpy none(quiet.get(), &UpdateDialog::checkVersionResult);
  EXPECT_TRUE(quiet->UpdateCheckVersionByJsonCfgFile(Release(kPackage, "amd64", Arch("https://h/q.deb")), true));
  EXPECT_EQ(0, none.count());
  EXPECT_EQ(Path("data dir") + "/package/q.deb", quiet->update_config().dest_package_path);
  EXPECT_FALSE(quiet->findChild<QToolButton*>("button_update")->isEnabled());
}

TEST_F(UpdateOfferDialogTest, PackagesThatMayNotBeFetchedAreNeverOffered) {
  struct Case {
    std::string url;
    std::string md5;
  };
  const Case cases[] = {
      {"https://h/$(touch x).deb", kMd5},
      {"https://h/a;reboot", kMd5},
      {"https://h/a b.deb", kMd5},
      {"https://h/.profile", kMd5},
      {"https://h/p.deb?x=1", kMd5},
      {"https://h/p.deb#f", kMd5},
      {"https://h/", kMd5},
      {"https://h", kMd5},
      {"ftp://h/p.deb", kMd5},
      // The updater fetches over https only: an http package would be offered and then refused.
      {"http://h:8080/x/p.deb", kMd5},
      {"file:///etc/p.deb", kMd5},
      {"//h/p.deb", kMd5},
      {"p.deb", kMd5},
      {"https://h/..", kMd5},
      {"https://h/p.deb\n", kMd5},
      {"https://h/p.deb", "0123456789abcdef0123456789abcde"},
      {"https://h/p.deb", "0123456789abcdef0123456789abcdefa"},
      {"https://h/p.deb", "0123456789abcdef0123456789abcdeg"},
      {"https://h/p.deb", "0123456789abcdef 123456789abcdef"},
      {"https://h/p.deb", ""},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.url + " / " + one.md5);
    dialog_ = std::make_unique<UpdateDialog>(nullptr);
    QSignalSpy spy(dialog_.get(), &UpdateDialog::checkVersionResult);
    std::string url = one.url;
    // JSON escapes for the line feed case.
    if (!url.empty() && url.back() == '\n')
      url = url.substr(0, url.size() - 1) + "\\n";
    EXPECT_FALSE(dialog_->UpdateCheckVersionByJsonCfgFile(Release(kPackage, "amd64", Arch(url, one.md5)), false));
    EXPECT_EQ(0, spy.count());
    EXPECT_EQ("", dialog_->update_config().dest_package_path);
  }
  // The plain forms pass: a port, and every character of a plain name.
  for (const std::string url : {"https://h:8080/x/p.deb", "https://h/Vonmir_2.0-1.amd64.deb"}) {
    dialog_ = std::make_unique<UpdateDialog>(nullptr);
    EXPECT_TRUE(dialog_->UpdateCheckVersionByJsonCfgFile(Release(kPackage, "amd64", Arch(url)), false)) << url;
  }
}

TEST_F(UpdateOfferDialogTest, DescriptionIsNumberedOneLineAnElement) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {"[\"a\",\"b\"]", "1. a\n2. b"},        {"[\"only\"]", "1. only"}, {"[]", ""}, {"\"a\"", ""}, {"{\"a\":1}", ""},
      {"[\"a\",7,\"c\"]", "1. a\n2. \n3. c"},
  };
  for (const Case& one : cases) {
    rapidjson::Document doc;
    ASSERT_EQ(utility::JsonParseResult::kOk, utility::ParseJson(one.json, doc)) << one.json;
    EXPECT_EQ(one.text, dialog_->GetDescription(doc)) << one.json;
  }
}

TEST_F(UpdateOfferDialogTest, DialogIsFourHundredByThreeHundredThirtyWithItsTwoParts) {
  dialog_->show();
  ASSERT_TRUE(ui_testing::WaitFor([this] { return dialog_->isVisible(); }));
  EXPECT_EQ(QSize(400, 330), dialog_->size());
  EXPECT_EQ(QSize(360, 240), LogDetail()->size());
  EXPECT_EQ(360, UpdateButton()->parentWidget()->width());
  EXPECT_EQ(30, UpdateButton()->height());
  EXPECT_FALSE(UpdateButton()->isEnabled());
  dialog_->hide();
}

// Everything the seam was asked; the start goes through to the real one.
class UpdaterSeam : public utility::ProcessSeam {
 public:
  std::string ExecutablePath() override { return exe; }
  bool StartDetached(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return utility::RealProcessSeam().StartDetached(argv);
  }
  void KillSelf() override { ++kills; }
  void Sleep(std::chrono::milliseconds) override {}
  std::string exe;
  std::vector<std::vector<std::string>> started;
  int kills = 0;
};

TEST_F(UpdateOfferDialogTest, UpdateButtonStartsTheUpdaterBesideTheExecutableWithExactlyItsArguments) {
  // The updater stand-in writes what it got, one argument a line.
  std::filesystem::create_directories(Path("opt dir"));
  const std::string updater = Path("opt dir/corvel_updater");
  const std::string out = Path("argv.txt");
  std::ofstream(updater) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
                         << "'\n";
  std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
  UpdaterSeam seam;
  seam.exe = Path("opt dir/vonmir_launcher");
  utility::SetProcessSeamForTesting(&seam);

  const std::string url = "https://dl.example/pkg/Vonmir-2.0.deb";
  ASSERT_TRUE(dialog_->UpdateCheckVersionByJsonCfgFile(Release(kPackage, "amd64", Arch(url)), false));
  QWidget* row = UpdateButton()->parentWidget();
  EXPECT_FALSE(row->isHidden());
  UpdateButton()->click();
  EXPECT_TRUE(row->isHidden());
  ASSERT_EQ(1u, seam.started.size());
  const std::vector<std::string> expected = {
      updater,    "-package_url", url, "-package_md5", kMd5, "-dest_path", Path("data dir") + "/package/Vonmir-2.0.deb",
      "-log_dir", Path("log dir")};
  EXPECT_EQ(expected, seam.started[0]);
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return std::filesystem::exists(out); }));
  std::string lines;
  for (size_t i = 1; i < expected.size(); ++i)
    lines += expected[i] + "\n";
  EXPECT_EQ(lines, testing_child::ReadWhole(out));
  EXPECT_EQ(0, seam.kills);

  // Without the executable's path nothing starts.
  UpdaterSeam blind;
  utility::SetProcessSeamForTesting(&blind);
  UpdateButton()->click();
  EXPECT_TRUE(blind.started.empty());
}

// The client does not hear from the updater: whether it starts or not, the row is gone and the change log stays.
TEST_F(UpdateOfferDialogTest, UpdaterThatCannotStartOnlyHidesTheRow) {
  const std::string url = "https://dl.example/pkg/Vonmir-2.0.deb";
  const struct {
    const char* name;
    std::string exe;  // no corvel_updater beside it
    size_t starts;
  } kCases[] = {{"no executable path", "", 0},
                {"no updater beside the executable", Path("empty dir/vonmir_launcher"), 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UpdaterSeam seam;
    seam.exe = c.exe;
    utility::SetProcessSeamForTesting(&seam);
    dialog_ = std::make_unique<UpdateDialog>(nullptr);
    ASSERT_TRUE(dialog_->UpdateCheckVersionByJsonCfgFile(Release(kPackage, "amd64", Arch(url)), false));
    UpdateButton()->click();
    EXPECT_TRUE(UpdateButton()->parentWidget()->isHidden());
    EXPECT_EQ(c.starts, seam.started.size());
    EXPECT_EQ(QString(kHeader) + "\n1. a\n2. b", LogDetail()->text());
    EXPECT_EQ(0, seam.kills);
  }
}

TEST_F(UpdateOfferDialogTest, CheckAsksTheConfigurationCentreForThisSystemsEntryAndOffers) {
  biz::login_test::FreshLoginState state;
  state.Open();
  const std::string token = "update-access-token-77";
  ASSERT_TRUE(biz::login_test::StoreGrant(token, "refresh"));
  centre_ = std::make_unique<gateway::ConfigCentreService>(*server_);
  centre_->set_access_token(token);
  const std::string key = ui_testing::ReleaseKeyOfThisMachine();
  ASSERT_FALSE(key.empty());
  centre_->SetTenant("900", {3,
                             {{"old_crash_report", "1"},
                              {key, Release(kPackage, "amd64", Arch("https://dl.example/p.deb"))},
                              {"other_update", Release("{\"version\":\"9.0.0\"}", "amd64", Arch("https://x/q.deb"))}}});
  biz::ConfigCentreManager::Instance().ResetForTesting();
  biz::ConfigCentreManager::Instance().InitFirstGetConfiguration("900");

  QSignalSpy spy(dialog_.get(), &UpdateDialog::checkVersionResult);
  EXPECT_FALSE(dialog_->CheckNewVersion(false));
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return spy.count() > 0; }));
  EXPECT_EQ(1, spy.count());
  EXPECT_EQ("2.0.0", dialog_->update_config().version);
  EXPECT_EQ(Path("data dir") + "/package/p.deb", dialog_->update_config().dest_package_path);
  // The first fetch and the old crash report's lookup are answered too, so that only the next check's
  // lookup can bring the newer entry.
  ASSERT_TRUE(FinishRequests());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));

  // An answer that comes after the dialog went reaches nobody: it arrives in the same UI task that tells the
  // key's listener of the newer entry.
  bool changed = false;
  biz::ConfigCentreManager::Instance().RegisterNotifyConfigurationCB(
      key, [&changed](const std::string&, const std::string&) { changed = true; });
  centre_->SetTenant(
      "900",
      {4,
       {{"old_crash_report", "1"},
        {key, Release("{\"version\":\"2.1.0\",\"description\":[\"z\"]}", "amd64", Arch("https://dl.example/p.deb"))}}});
  dialog_->CheckNewVersion(false);
  dialog_.reset();
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return changed; }));
  biz::ConfigCentreManager::Instance().UnRegisterNotifyConfigurationCB(key);
  EXPECT_TRUE(FinishRequests());
  EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
  biz::ConfigCentreManager::Instance().ResetForTesting();
  state.Close();
}

}  // namespace
