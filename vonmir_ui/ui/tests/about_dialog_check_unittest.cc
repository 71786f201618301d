// The about window's check button on the whole road: the update dialog asks the local gateway's configuration
// centre, finds a newer version, and the about window gives way to the update offer, run modally; or the button
// tells that this is the latest version, or that the check failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QTimer>
#include <QToolButton>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "biz/testing/wait.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "tools/gateway/config_centre_service.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/tests/release_key.h"
#include "vonmir_ui/ui/about_dialog.h"
#include "vonmir_ui/ui/update_dialog.h"

namespace {

// Lays out what a version check reads on top of the local gateway's own set-up: texts, paths, the
// running version and the machine's architecture. Each test then makes its own configuration
// centre, because the release entries differ from test to test. The button's text is the state the
// tests watch: T-check at rest, T-checking while an answer is awaited, T-latest or T-failed
// afterwards.
class AboutCheckTest : public biz::pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget, and the tests build one right after
    // this set-up.
    ui_testing::App();
    LocalGatewayTest::SetUp();
    std::filesystem::create_directories(Path("i18n"));
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // Initialize reads it. The directory has to exist by then, as an ofstream does not create one.
    std::ofstream(Path("i18n/zh_CN.json"))
        << "{\"pc_ui_about_check_version\":\"T-check\",\"pc_upgrade_no_update\":\"T-latest\","
           "\"pc_upgrade_checking\":\"T-checking\",\"pc_upgrade_check_failed\":\"T-failed\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(Path("i18n")), "zh_CN"));
    std::filesystem::create_directories(Path("data dir"));
    biz::AppContext::Instance().set_app_data_path(base::FilePath(Path("data dir")));
    biz::AppContext::Instance().set_app_log_path(base::FilePath(Path("log dir")));
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(Path("resources")));
    // The running version is 1.5.0, so an entry with 2.0.0 counts as newer and one with 1.5.0 as
    // the same. The architecture picks the member of the entry, here "amd64".
    UpdateDialog::SetVersionSourcesForTesting([] { return std::string("1.5.0"); }, [] { return std::string("amd64"); });
  }

  void TearDown() override {
    // The sources are set on the class, not on one dialog, so without this they would stay in
    // force for later tests of the same process.
    UpdateDialog::SetVersionSourcesForTesting(nullptr, nullptr);
    LocalGatewayTest::TearDown();
    // Only now that the server has stopped: a request it was still serving calls into the centre.
    centre_.reset();
  }

  // Built on the running server, so a test can make it only after SetUp. It has to outlive the
  // requests, which is why TearDown drops it and not the test body.
  std::unique_ptr<gateway::ConfigCentreService> centre_;
};

TEST_F(AboutCheckTest, ANewerVersionHidesTheAboutWindowAndRunsTheUpdateOffer) {
  biz::login_test::FreshLoginState state;
  state.Open();
  const std::string token = "about-access-token-31";
  // One token for both sides: stored here as the client's grant, after the login state is open,
  // and given to the centre below.
  ASSERT_TRUE(biz::login_test::StoreGrant(token, "refresh"));
  centre_ = std::make_unique<gateway::ConfigCentreService>(*server_);
  centre_->set_access_token(token);
  const std::string key = ui_testing::ReleaseKeyOfThisMachine();
  ASSERT_FALSE(key.empty());
  centre_->SetTenant("900", {3,
                             {{key,
                               "{\"package\":{\"version\":\"2.0.0\",\"description\":[\"a\"]},\"amd64\":{\"url\":"
                               "\"https://dl.example/p.deb\",\"md5\":\"0123456789abcdefABCDEF0123456789\"}}"}}});
  // The manager is one object for the whole process. It is reset after the tenant's entry is in
  // place, so that the first fetch can't leave the test with an earlier test's configuration.
  biz::ConfigCentreManager::Instance().ResetForTesting();
  biz::ConfigCentreManager::Instance().InitFirstGetConfiguration("900");

  auto about = std::make_shared<client_zell::AboutDialog>();
  about->create(nullptr);
  client_zell::AboutDialogUI* ui = about->dialog();
  auto version = std::make_shared<client_zell::Variant>(client_zell::Variant::Map());
  (*version)["version"] = client_zell::Variant("1.5.0");
  about->doModal(version, nullptr);
  ASSERT_TRUE(ui->isVisible());

  bool offered = false;
  bool about_hidden = false;
  // Runs inside the update dialog's own loop once it shows, and closes it.
  QTimer poll;
  // The offer's modal loop holds this thread until the dialog closes, so the look at both windows
  // and the closing have to come from a timer that this loop serves. The about window is looked at
  // before reject(), while the offer is still up.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!ui->updateDialog()->isVisible())
      return;
    offered = true;
    about_hidden = !ui->isVisible();
    ui->updateDialog()->reject();
  });
  // Started before the click, so that it is already running when the offer opens its loop.
  poll.start(10);
  ui->checkButton()->click();
  // No event loop has run since the click, so this is the text the click itself set.
  EXPECT_EQ("T-checking", ui->checkButton()->text()) << "at once, before any answer";
  EXPECT_TRUE(ui->checkButton()->isEnabled());
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return offered; }));
  poll.stop();
  EXPECT_TRUE(about_hidden);
  EXPECT_EQ("2.0.0", ui->updateDialog()->update_config().version);
  // Hidden by the offer, not by the view: the button keeps its text until the view's close.
  EXPECT_EQ("T-checking", ui->checkButton()->text());
  about->notify(client_zell::base_event::kViewEventCloseWindow, nullptr);
  EXPECT_EQ("T-check", ui->checkButton()->text());

  about->dispose();
  // The first fetch and the old crash report's lookup may still be out.
  EXPECT_TRUE(FinishRequests());
  // Tasks already posted to the UI thread run here, before the manager they may use is reset.
  EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
  biz::ConfigCentreManager::Instance().ResetForTesting();
  state.Close();
}

TEST_F(AboutCheckTest, TheButtonTellsTheLatestVersionOnlyWhenTheCheckSaidSo) {
  biz::login_test::FreshLoginState state;
  state.Open();
  const std::string token = "about-access-token-32";
  ASSERT_TRUE(biz::login_test::StoreGrant(token, "refresh"));
  centre_ = std::make_unique<gateway::ConfigCentreService>(*server_);
  centre_->set_access_token(token);
  const std::string key = ui_testing::ReleaseKeyOfThisMachine();
  ASSERT_FALSE(key.empty());
  const std::string same_version =
      "{\"package\":{\"version\":\"1.5.0\",\"description\":[\"a\"]},\"amd64\":{\"url\":"
      "\"https://dl.example/p.deb\",\"md5\":\"0123456789abcdefABCDEF0123456789\"}}";
  struct Case {
    const char* name;
    // The key the entry is stored under; a key other than this machine's leaves the check without
    // a release entry.
    std::string entry_key;
    std::string entry;
    std::string button;
  };
  // T-latest needs a readable entry with nothing to offer: 1.5.0 against the running 1.5.0, or
  // 2.0.0 with a package for arm64 while this machine is amd64. A missing or broken entry is
  // T-failed, and so is 2.0.0 with an ftp address, which must not pass for "latest".
  const Case cases[] = {
      {"the same version", key, same_version, "T-latest"},
      {"no member for this machine", key, "{\"package\":{\"version\":\"2.0.0\"},\"arm64\":{}}", "T-latest"},
      {"no release entry (\"Data Empty\")", "other_update", same_version, "T-failed"},
      {"an entry that is not JSON", key, "{\"package\":", "T-failed"},
      {"a newer version with an unusable package", key,
       "{\"package\":{\"version\":\"2.0.0\",\"description\":[\"a\"]},\"amd64\":{\"url\":"
       "\"ftp://dl.example/p.deb\",\"md5\":\"0123456789abcdefABCDEF0123456789\"}}",
       "T-failed"},
  };
  auto about = std::make_shared<client_zell::AboutDialog>();
  about->create(nullptr);
  client_zell::AboutDialogUI* ui = about->dialog();
  // One window serves all rounds, so a round also shows that nothing of the one before sticks to
  // the button.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    centre_->SetTenant("900", {4, {{c.entry_key, c.entry}}});
    biz::ConfigCentreManager::Instance().ResetForTesting();
    biz::ConfigCentreManager::Instance().InitFirstGetConfiguration("900");
    about->doModal(std::make_shared<client_zell::Variant>(client_zell::Variant::Map()), nullptr);
    ui->checkButton()->click();
    EXPECT_EQ("T-checking", ui->checkButton()->text());
    // Waits for the text to change, not for the expected one: a wrong result then fails in the
    // comparison below, with both texts, instead of running into the timeout.
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return ui->checkButton()->text() != "T-checking"; }));
    EXPECT_EQ(c.button, ui->checkButton()->text().toStdString());
    EXPECT_TRUE(ui->checkButton()->isEnabled()) << "a click checks again";
    EXPECT_FALSE(ui->updateDialog()->isVisible());
    about->notify(client_zell::base_event::kViewEventCloseWindow, nullptr);
    EXPECT_EQ("T-check", ui->checkButton()->text());
    // Requests and posted tasks of this round end here. Otherwise a late answer could reach the
    // next round, whose entry and manager state are different.
    EXPECT_TRUE(FinishRequests());
    EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
  }
  about->dispose();
  biz::ConfigCentreManager::Instance().ResetForTesting();
  state.Close();
}

}  // namespace
