// Shared by the file and media tests: Alice signed in behind the IM engine service and Bob beside her on the
// engine stand-in; the local gateway serves both the gateway calls and, as the media server, the files of the
// stand-in's media store over HTTPS; the token store holds a granted token; the crypto service can be
// activated for the tests that encrypt.
#ifndef BIZ_IM_TESTS_FILES_IM_FILE_FIXTURE_H_
#define BIZ_IM_TESTS_FILES_IM_FILE_FIXTURE_H_

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "biz/biz_others/media_id_manager.h"
#include "biz/crypto/crypto_service.h"
#include "biz/crypto/crypto_service_testing.h"
#include "biz/im/im_file_downloader.h"
#include "biz/im/im_file_service.h"
#include "biz/im/im_file_uploader.h"
#include "biz/im/tests/im_test_support.h"
#include "biz/im/tests/media_server_test_support.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/http_manager.h"
#include "pylor/pylor_testing.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace file_test {

using im_test::Answer;
using im_test::User;

constexpr char kApiKey[] = "file-api-key";
constexpr char kSecret[] = "file-gateway-secret";
constexpr char kMediaPrefix[] = "/xvmedia/";

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

using im_test::StoredFileOfName;

// The callbacks of one message-form download (the downloader's or the message facade's, which are the same),
// as "create:<id>", "success:<id>", "failure:<id>:<code>:<reason>"; progress is only noted.
class Transfer {
 public:
  IMFileDownloader::CreateCallback OnCreate() {
    return [this](long id) { Add("create:" + std::to_string(id)); };
  }
  IMFileDownloader::ProgressCallback OnProgress() {
    return [this](long, long current, long total, int last) {
      progress_zero_ = progress_zero_ && last == 0;
      progressed_ = progressed_ || (current > 0 && total > 0);
    };
  }
  IMFileDownloader::SuccessCallback OnSuccess() {
    return [this](long id) { End("success:" + std::to_string(id)); };
  }
  IMFileDownloader::FailureCallback OnFailure() {
    return [this](long id, const ErrorResult& e) {
      End("failure:" + std::to_string(id) + ":" + std::to_string(e.code()) + ":" + e.reasonA());
    };
  }
  bool Wait() { return done_.Wait(); }
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Every progress report's last value was 0.
  bool progress_zero() const { return progress_zero_; }
  // Some progress report counted bytes.
  bool progressed() const { return progressed_; }

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  void End(const std::string& event) {
    Add(event);
    done_.OnSuccess()(event);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::atomic<bool> progress_zero_{true};
  std::atomic<bool> progressed_{false};
  Answer<std::string> done_;
};

// The task id of a download that started, and that it ended with the outcome given.
inline long Started(const std::vector<std::string>& events, const std::string& outcome) {
  EXPECT_EQ(2u, events.size());
  if (events.size() != 2)
    return 0;
  const long id = std::stol(events[0].substr(strlen("create:")));
  EXPECT_NE(0, id);
  EXPECT_EQ(outcome + ":" + std::to_string(id), events[1].substr(0, events[1].find(':', outcome.size() + 1)));
  return id;
}

class ImFileTest : public im_test::ImServiceTest {
 protected:
  void SetUp() override {
    ImServiceTest::SetUp();
    gateway::GatewayServer::Options options;
    options.api_key = kApiKey;
    options.secret = kSecret;
    server_ = std::make_unique<gateway::GatewayServer>(options);
    ASSERT_TRUE(server_->Start(dir_ + "/ca.pem"));
    server_->RoutePrefix(kMediaPrefix, gateway::Check::kNone, [this](const gateway::ReceivedRequest& request) {
      const std::string stored = StoredFileOfName(request.path.substr(sizeof(kMediaPrefix) - 1));
      if (stored.empty())
        return gateway::Reply::Bytes("no such media", 404);
      gateway::Reply reply = gateway::Reply::Bytes(ReadAll(stored));
      reply.hold = hold_media_;
      return reply;
    });
    const std::string ini = dir_ + "/general.ini";
    WriteAll(ini, "[com]\nenv=0\n[svr0]\norvo=" + server_->host() + "\norvoprot=443\ngateway=" + server_->host() +
                      "\ngatewayak=" + kApiKey + "\ngatewaysk=" + kSecret + "\nfilesvr=" + server_->host() +
                      "\nfileport=443\n");
    ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(ini, DISTRIBUTION));
    HttpManager::Instance().SetCarertPemFilePath(dir_ + "/ca.pem");
    HttpManager::Instance().Initialize();

    login_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    ASSERT_TRUE(login_test::StoreGrant(tokens_->Grant(), tokens_->refresh_token()));

    davidi_testing::SetMediaStoreDir(dir_ + "/media-store");
    alice_dir_ = dir_ + "/userdata/1001";
    bob_dir_ = dir_ + "/userdata/1002";
    std::filesystem::create_directories(alice_dir_);
    std::filesystem::create_directories(bob_dir_);
    alice_ = std::make_unique<User>("1001");
    bob_ = std::make_unique<User>("1002");
    ASSERT_TRUE(alice_->SignIn());
    ASSERT_TRUE(bob_->SignIn());
    BeAlice();
  }

  void TearDown() override {
    for (const std::string& id : media_ids_)
      MediaIdManager::Instance().RemoveMediaFile(id, "origin");
    if (server_)
      server_->ReleaseAll();
    ASSERT_TRUE(biz_testing::FlushFileThread());
    AppContext::Instance().set_app_current_user_data_path(base::FilePath());
    crypto_testing::Reset();
    sorrin::testing::Reset();
    ImServiceTest::TearDown();
    login_.Close();
    alice_.reset();
    bob_.reset();
    server_.reset();
    tokens_.reset();
    // A transfer still out fails at once now that the server is gone; it ends here, not after exit has
    // destroyed what its failure reaches.
    EXPECT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(60)));
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  // Whose engine and data directory the client uses.
  void BeAlice() {
    IMService::Instance().SetOVXManager(alice_->manager);
    AppContext::Instance().set_app_current_user_data_path(base::FilePath(alice_dir_));
  }
  void BeBob() {
    IMService::Instance().SetOVXManager(bob_->manager);
    AppContext::Instance().set_app_current_user_data_path(base::FilePath(bob_dir_));
  }

  // The crypto service of the signed-in user, with its keys negotiated.
  void ActivateCrypto() {
    std::filesystem::create_directories(dir_ + "/crypto");
    crypto_testing::Reset();
    sorrin::testing::Reset();
    crypto_testing::SetNegotiationPollInterval(std::chrono::milliseconds(1));
    const std::string host = "https://127.0.0.1:9", sdk_dir = dir_ + "/crypto";
    service_param param{Counted(host), Counted(sdk_dir)};
    ASSERT_EQ(0, create_crypto(service_type_zv, &param));
    const std::string tid = "77", uid = "1001", ksid = "0123456789ABCDEF", token = "access-token";
    service_activate_param activate{Counted(tid), Counted(uid), Counted(ksid), Counted(token), true};
    ASSERT_EQ(0, activate_crypto(&activate));
    ASSERT_TRUE(biz_testing::WaitUntil(crypto_testing::IsNegotiated));
  }

  // A file of the test's own directory.
  std::string MakeFile(const std::string& name, const std::string& content) {
    std::filesystem::create_directories(dir_ + "/src");
    const std::string path = dir_ + "/src/" + name;
    WriteAll(path, content);
    return path;
  }

  // Media ids the test made: their download records are forgotten afterwards, since the next test's store
  // hands out the same ids again.
  std::string Remember(const std::string& media_id) {
    media_ids_.insert(media_id);
    return media_id;
  }

  // A file uploaded as it is through Alice's engine; its media id.
  std::string PlainUpload(const std::string& name, const std::string& content) {
    Answer<std::string> uploaded;
    ostrel::yorb::OVXUploadFileParam param;
    param.path = MakeFile(name, content);
    alice_->manager->GetMediaService()->UploadFile(
        param, nullptr, nullptr, nullptr, uploaded.OnSuccess(),
        [&uploaded](const ostrel::yorb::OVXError&) { uploaded.OnFailure()(ErrorResult(-1, "upload failed")); });
    EXPECT_TRUE(uploaded.Wait());
    EXPECT_TRUE(uploaded.succeeded());
    return Remember(uploaded.value());
  }

  // An encrypted upload by Alice; its media id and the Base64 keys stored with it.
  std::string EncryptedUpload(const std::string& name, const std::string& content, std::string* acl, std::string* cwk) {
    Answer<std::string> uploaded;
    IMFileUploader::Instance().UploadFile(
        MakeFile(name, content), IMFileUploader::PathCreateCallback(), IMFileUploader::PathProgressCallback(),
        [&uploaded](const std::string&, const std::string& id) { uploaded.OnSuccess()(id); },
        [&uploaded](const std::string&, const ErrorResult& e) { uploaded.OnFailure()(e); });
    EXPECT_TRUE(uploaded.Wait());
    const std::string id = Remember(uploaded.value());
    Answer<IMFileService::MetaMap> meta;
    IMFileService::getMeta(id, {"acl", "cwk"}, meta.OnSuccess(), [&meta](ErrorResult e) { meta.OnFailure()(e); });
    EXPECT_TRUE(meta.Wait());
    *acl = meta.value()["acl"];
    *cwk = meta.value()["cwk"];
    return id;
  }

  std::string dest(const std::string& name) const { return dir_ + "/" + name; }

  std::unique_ptr<gateway::GatewayServer> server_;
  std::unique_ptr<gateway::TokenService> tokens_;
  login_test::FreshLoginState login_;
  std::unique_ptr<User> alice_;
  std::unique_ptr<User> bob_;
  std::string alice_dir_;
  std::string bob_dir_;
  std::set<std::string> media_ids_;
  // Media replies wait until the server releases them.
  std::atomic<bool> hold_media_{false};

 private:
  static crypto_string Counted(const std::string& text) {
    return crypto_string{const_cast<char*>(text.c_str()), text.size()};
  }
};

}  // namespace file_test
}  // namespace biz

#endif  // BIZ_IM_TESTS_FILES_IM_FILE_FIXTURE_H_
