// The configuration the run command writes, where the client meets the local gateway: the client reads it with
// its own reader, and the numbers on the gateway's directory cards, fetched over HTTPS, decipher under it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "biz/application/general_config.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/tests/unsigned_gateway_post.h"
#include "tools/gateway/token_service.h"
#include "vonmir_mvvm/ui_vm/profile_popup_view_model.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder with its own copy of general.ini and a running gateway, so
// the script works on the copy and the source tree stays as it is.
class RunConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the folder's real name over the X's, so this must be a writable array.
    char dir[] = "/tmp/run_config_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    fs::create_directories(dir_ / "resources");
    fs::copy_file(fs::path(VONMIR_SOURCE_DIR) / "resources/general.ini", dir_ / "resources/general.ini");
    gateway::GatewayServer::Options options;
    // WriteRunConfig() and Card() repeat this key; change all three together.
    options.api_key = "local-run-api-key";
    options.secret.clear();  // signatures are the server test's concern
    server_ = std::make_unique<gateway::GatewayServer>(options);
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    directory_ = std::make_unique<gateway::DirectoryService>(*server_, *tokens_);
    // Comes before WriteRunConfig() and Card(), which ask the server for its port; Card() also
    // uses the same ca.pem path.
    ASSERT_TRUE(server_->Start((dir_ / "ca.pem").string()));
    token_ = tokens_->Grant();
  }
  void TearDown() override {
    server_->Stop();
    fs::remove_all(dir_);
  }

  // What run_local.sh does with the installation's resources.
  int WriteRunConfig() {
    const std::string command = "bash '" + std::string(VONMIR_SOURCE_DIR) + "/tools/demo/run_config.sh' '" +
                                (dir_ / "resources").string() + "' 127.0.0.1:" + std::to_string(server_->port()) +
                                " tcp://127.0.0.1:1 local-run-api-key secret '" + (dir_ / "key-server").string() + "'";
    // system() returns a wait status, not the bare exit code; it is 0 when the script succeeded,
    // which is all the tests ask.
    return system(command.c_str());
  }

  // The card of `account_id` as the gateway sends it.
  rapidjson::Document Card(int64_t account_id) {
    // Raising nonce_ first gives each request of a test a number of its own: 1, then 2.
    return gateway_testing::UnsignedGatewayPost(
        server_->port(), (dir_ / "ca.pem").string(), "local-run-api-key", "/rpc/fusion/client/getGovUserById",
        {{"access_token", token_}, {"vieweeAccountId", std::to_string(account_id)}}, "zh-CN", ++nonce_);
  }

  fs::path dir_;
  // Declared before the services built on it: members are destroyed in reverse order, so the
  // directory goes first, then the tokens, then the server.
  std::unique_ptr<gateway::GatewayServer> server_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::DirectoryService> directory_;
  std::string token_;
  int nonce_ = 0;
};

TEST_F(RunConfigTest, TheRunConfigurationsCardsShowTheirNumbers) {
  ASSERT_EQ(0, WriteRunConfig());
  biz::GeneralConfig& config = biz::GeneralConfig::Instance();
  // Must come before the decoding below, which is handed only the enciphered value and takes its
  // key from the loaded configuration.
  ASSERT_TRUE(config.LoadLocalConfig((dir_ / "resources/general.ini").string(), biz::DISTRIBUTION));
  EXPECT_EQ("127.0.0.1:" + std::to_string(server_->port()), config.gateway());

  struct Case {
    int64_t account_id;
    std::string mobile;
    std::string short_number;
  };
  // An empty mobile means the field is not checked: 10002 is tested on both numbers, 10001 on the
  // short number alone.
  const Case cases[] = {{10002, "139****0002", "6002"}, {10001, "", "6001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account_id);
    rapidjson::Document card = Card(c.account_id);
    // Stops here on a bad answer, as rapidjson's lookup of "content" is valid only on an object
    // that has it.
    ASSERT_TRUE(card.IsObject() && card.HasMember("content")) << c.account_id;
    const rapidjson::Value& data = card["content"]["data"];
    if (!c.mobile.empty()) {
      EXPECT_EQ(c.mobile, client_zell::fun_rsa128_decode(data["cellphoneNumber"]["value"].GetString()));
    }
    EXPECT_EQ(c.short_number, client_zell::fun_rsa128_decode(data["cellphoneShortNumber"]["value"].GetString()));
  }
}

// A shipped file without its key is no configuration to run with.
TEST_F(RunConfigTest, WithoutTheShippedKeyNothingIsWritten) {
  const fs::path ini = dir_ / "resources/general.ini";
  const std::string shipped = "[com]\nprofilekey=short\n";
  fs::remove(ini);
  {
    std::FILE* file = std::fopen(ini.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs(shipped.c_str(), file);
    // Closing writes the buffered text out before the script reads the file.
    std::fclose(file);
  }
  EXPECT_NE(0, WriteRunConfig());
  // The file still has the 23 bytes written above, 6 for the section line and 17 for the key line;
  // an added setting would make it longer.
  EXPECT_EQ(shipped.size(), fs::file_size(ini));
}

}  // namespace
