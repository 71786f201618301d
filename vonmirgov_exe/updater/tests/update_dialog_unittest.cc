// The updater's window against the local HTTPS gateway (Qt offscreen): only a complete, verified package
// reaches the install page; every other download stays on the progress page.
#include "vonmirgov_exe/updater/update_dialog.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/pvnet/http_manager.h"
#include "tools/gateway/gateway_server.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_updater {
namespace {

namespace fs = std::filesystem;

// Standard MD5, computed apart from the downloader's own digest.
std::string Md5Hex(const std::string& data) {
  // Each byte becomes two digits, high half first (0xaf gives "af"), so the 16 bytes of an MD5
  // give the 32 digits that the downloader requires.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

// Reads the table that SetUpTestSuite loads, so expected texts follow the zh_CN resources instead
// of being repeated here.
QString Localized(const char* key) {
  return QString::fromUtf8(biz::I18NManager::Instance().GetLocalizedString(key).c_str());
}

// Runs the event loop until `done` holds; false when it did not within the limit.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(40)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    // The dialog lives on this thread, so its timers and queued calls advance only while events
    // are processed here. The short sleep keeps the loop from spinning.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs one dialog at a time against a gateway of its own. The application and the string table are
// set up once for the suite; the folder, the server and the server configuration are made anew for
// each test.
class UpdateDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt picks its platform plugin when the application is created, so this has to come before
    // ProgramApp().
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's one application, also when the suite runs again (a repeated or shuffled run).
    ui_testing::ProgramApp();
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(
        base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("i18n"), "zh_CN"));
  }

  void SetUp() override {
    char dir[] = "/tmp/update_dialog_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    // A folder that does not exist yet, with a blank in its name.
    dest_ = dir_ + "/pkg/sub dir/update.deb";
    gateway::GatewayServer::Options options;
    server_ = std::make_unique<gateway::GatewayServer>(options);
    ASSERT_TRUE(server_->Start(dir_ + "/ca.pem"));
    // The same ca.pem that Start was given, so server_ is trusted and a second gateway with
    // another file is not.
    biz::HttpManager::Instance().SetCarertPemFilePath(dir_ + "/ca.pem");
    std::ofstream(dir_ + "/general.ini") << "[com]\npackageName=vonmirgov\nenv=0\n[svr0]\norvo=127.0.0.1\n";
    ASSERT_TRUE(
        biz::AppContext::Instance().server_information().InitByConfigFile(dir_ + "/general.ini", biz::DISTRIBUTION));
  }
  void TearDown() override {
    // The dialog goes while its server still exists. The pointer is null if a test has already
    // deleted the dialog or never opened one, and deleting null does nothing.
    delete dialog_.data();
    server_->ReleaseAll();
    server_.reset();
    fs::remove_all(dir_);
  }

  void Open(const std::string& url, const std::string& md5, int64_t stall_ms = 30000) {
    dialog_ = new UpdateDialog({"-version", "2.0.0", "-package_url", url, "-package_md5", md5, "-dest_path", dest_});
    // DownloadPackage copies this limit into its task, so it must be set before the download
    // starts; a later value would not reach the running task.
    dialog_->downloader().set_stall_timeout_ms(stall_ms);
    dialog_->set_progress_interval(std::chrono::milliseconds(50));
    dialog_->show();
  }
  QString PageName() const {
    // Relies on the object names given in setupUi. An unknown name yields null, which is
    // dereferenced here, so a rename there must be followed here and in Label.
    return dialog_->findChild<QStackedWidget*>("stack_widget_status")->currentWidget()->objectName();
  }
  QString Label(const char* name) const { return dialog_->findChild<QLabel*>(name)->text(); }

  std::string dir_;
  std::string dest_;
  std::unique_ptr<gateway::GatewayServer> server_;
  // Becomes null by itself when the dialog is destroyed, but does not own it.
  QPointer<UpdateDialog> dialog_;
};

TEST_F(UpdateDialogTest, VerifiedPackageReachesTheInstallPage) {
  const std::string body(300000, 'p');
  server_->Route("/pkg/update.deb", gateway::Check::kNone, gateway::Reply::Bytes(body));
  Open(server_->Url("/pkg/update.deb"), Md5Hex(body));
  // No event loop has run since Open, so the progress page must still be the current one.
  EXPECT_EQ("page_processing", PageName());
  ASSERT_TRUE(WaitFor([&] { return PageName() == "page_confirm"; }));
  EXPECT_EQ("100%", Label("label_progress_percent"));
  std::ifstream in(dest_, std::ios::binary);
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
  EXPECT_TRUE(body == std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  EXPECT_EQ(Localized("pc_upgrade_install_tip").replace("{app_name}", Localized("pc_env_app_name")),
            Label("label_confirm_tip"));
}

// A failed download shows no message: the dialog stays on the processing page at its last percentage, and its
// timer goes on.
TEST_F(UpdateDialogTest, FailedDownloadsStayWhereTheyGotToAndOfferNoInstall) {
  const std::string body = "package bytes";
  // Four of the 13 declared bytes arrive, which ProgressPercent turns into 30 (400 / 13); the 1500
  // ms limit then has to end the wait for the rest.
  gateway::Reply stalled = gateway::Reply::Bytes(body.substr(0, 4));
  stalled.stall = true;
  stalled.declared_length = static_cast<long long>(body.size());
  server_->Route("/ok.deb", gateway::Check::kNone, gateway::Reply::Bytes(body));
  server_->Route("/missing.deb", gateway::Check::kNone, gateway::Reply::Bytes("not found", 404));
  server_->Route("/stalled.deb", gateway::Check::kNone, stalled);
  // The same file from a server whose certificate no trusted authority signed.
  gateway::GatewayServer stranger;
  ASSERT_TRUE(stranger.Start(dir_ + "/stranger-ca.pem"));
  stranger.Route("/ok.deb", gateway::Check::kNone, gateway::Reply::Bytes(body));

  // Each case breaks one thing only. The 404 reply, for instance, comes with the right MD5 of its
  // own body, so the status alone must make it fail.
  struct Case {
    const char* what;
    std::string url;
    std::string md5;
    // A running total over the cases in their order. It stops at 3 because the stranger counts its
    // own requests, and DownloadPackage refuses plain http and a missing MD5 before it creates a
    // task.
    size_t requests;  // what the trusted server has seen once the failure shows
  } cases[] = {
      {"wrong md5", server_->Url("/ok.deb"), Md5Hex("other bytes"), 1},
      {"404", server_->Url("/missing.deb"), Md5Hex("not found"), 2},
      {"stall", server_->Url("/stalled.deb"), Md5Hex(body), 3},
      {"untrusted certificate", stranger.Url("/ok.deb"), Md5Hex(body), 3},
      {"plain http", "http://" + server_->host() + "/ok.deb", Md5Hex(body), 3},
      {"no md5", server_->Url("/ok.deb"), "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.url, c.md5, 1500);
    ASSERT_TRUE(WaitFor([&] { return dialog_->download_failed(); }));
    // Lets calls still queued behind the failure run first, so that a late switch to the install
    // page would be noticed.
    QApplication::processEvents();
    EXPECT_EQ("page_processing", PageName());
    EXPECT_NE("100%", Label("label_progress_percent"));
    EXPECT_EQ(Localized("pc_upgrade_package_downloading"), Label("label_status"));
    const QList<QTimer*> timers = dialog_->findChildren<QTimer*>();
    // 50 ms is the progress interval set in Open, which tells that timer from others in the
    // dialog.
    EXPECT_TRUE(std::any_of(timers.begin(), timers.end(),
                            [](const QTimer* timer) { return timer->isActive() && timer->interval() == 50; }));
    EXPECT_FALSE(fs::exists(dest_));
    EXPECT_EQ(c.requests, server_->requests().size());
    server_->ReleaseAll();
    // Open overwrites the pointer without deleting, so the old dialog and its timer have to end
    // here.
    delete dialog_.data();
  }
  // The stranger's certificate ended the handshake: no request reached it.
  EXPECT_EQ(0u, stranger.requests().size());
  stranger.ReleaseAll();
}

TEST_F(UpdateDialogTest, WithoutAPackageUrlNothingIsDownloaded) {
  // Built without Open, which always passes a URL.
  dialog_ = new UpdateDialog({"-dest_path", dest_});
  dialog_->show();
  QApplication::processEvents();
  EXPECT_EQ("page_processing", PageName());
  EXPECT_EQ("0%", Label("label_progress_percent"));
  EXPECT_EQ(Localized("pc_upgrade_package_downloading"), Label("label_status"));
  EXPECT_EQ(0u, server_->requests().size());
}

TEST_F(UpdateDialogTest, InstallOnAnUnknownSystemSaysSoAndEndsNothing) {
  const std::string body = "deb";
  server_->Route("/pkg.deb", gateway::Check::kNone, gateway::Reply::Bytes(body));
  Open(server_->Url("/pkg.deb"), Md5Hex(body));
  std::ofstream(dir_ + "/os-release") << "ID=debian\n";
  // Replaces the installer before the click, so the test does not depend on the machine's own
  // os-release.
  dialog_->set_installer(Installer(dir_ + "/os-release", dir_ + "/apps"));
  ASSERT_TRUE(WaitFor([&] { return PageName() == "page_confirm"; }));
  QToolButton* confirm = dialog_->findChild<QToolButton*>("button_confirm");
  // click() emits its signal at once on this thread, so the result can be checked without running
  // the event loop.
  confirm->click();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_FALSE(confirm->isEnabled());
  EXPECT_EQ(Localized("pc_upgrade_os_unsupported"), Label("label_confirm_tip"));
}

}  // namespace
}  // namespace client_updater
