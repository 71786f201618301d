// The run's key server: a conversation's key goes to its members only, over a channel opened with the user's
// token, and ends with the session; through the encryption stand-in, a member's device opens what another member
// sealed, and the devices of anyone else, or of nobody, do not.
#include "tools/gateway/key_service.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pylor/pylor.h"
#include "pylor/pylor_testing.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/token_service.h"

namespace gateway {
namespace {

const char kTenant[] = "20001";
const char kGroup[] = "7000000000000001";

class KeyServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sorrin::testing::Reset();
    char dir[] = "/tmp/gateway_keys_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    tokens_ = std::make_unique<TokenService>(server_);
    keys_ = std::make_unique<KeyService>(*tokens_, kTenant);
    // The group's members: 10001 and 10003.
    keys_->set_member_check([](const std::string& cid, const std::string& uid) {
      return cid == kGroup && (uid == "10001" || uid == "10003");
    });
    ASSERT_TRUE(keys_->Start(dir_ + "/key-server"));
    for (int64_t account : {10001, 10002, 10003}) {
      rapidjson::Document reply;
      reply.Parse(tokens_->GrantLoginJson(Grantee{account, "E" + std::to_string(account)}).c_str());
      token_[account] = reply["access_token"].GetString();
    }
  }
  void TearDown() override {
    sorrin::testing::Reset();
    keys_.reset();
    tokens_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The channel of `account`'s device, opened with that account's token.
  std::string Channel(int64_t account) {
    const std::string answer =
        keys_->Answer("channel " + token_[account] + " " + kTenant + " " + std::to_string(account));
    return answer.compare(0, 3, "ok ") == 0 ? answer.substr(3) : std::string();
  }

  // The encryption stand-in signed in as `account` on a device of its own, over the run's key server folder.
  bool Device(int64_t account, const std::string& token) {
    sorrin::testing::Reset();
    const std::string base = dir_ + "/device-" + std::to_string(account);
    std::filesystem::create_directories(base);
    sorrin::Pylor* sdk = sorrin::Pylor::getInstance();
    const std::string host = "file://" + dir_ + "/key-server";
    const std::string uid = std::to_string(account);
    const std::string ksid = "KSID-" + uid;
    if (sdk->Init(nullptr, nullptr, nullptr, base.c_str(), static_cast<int>(base.size())) != 0 ||
        sdk->SetHost(host.c_str()) != 0 ||
        sdk->SetUserInfo(kTenant, 5, uid.data(), static_cast<int>(uid.size()), ksid.data(),
                         static_cast<int>(ksid.size()), token.data(), static_cast<int>(token.size())) != 0 ||
        sorrin::Pylor::FlowRequest::ResourceActive(nullptr, nullptr) != 0)
      return false;
    struct Flow {
      std::mutex mutex;
      std::condition_variable done;
      bool reported = false;
      int result = 1;
    } flow;
    auto report = [](void* handle, int result, int) {
      Flow* f = static_cast<Flow*>(handle);
      std::lock_guard<std::mutex> lock(f->mutex);
      f->result = result;
      f->reported = true;
      f->done.notify_all();
      return 0;
    };
    if (sorrin::Pylor::FlowRequest::Negotiation(&flow, report) != 0)
      return false;
    std::unique_lock<std::mutex> lock(flow.mutex);
    flow.done.wait_for(lock, std::chrono::seconds(60), [&] { return flow.reported; });
    return flow.reported && flow.result == 0;
  }

  std::string Seal(const std::string& cid, const std::string& text) {
    std::string out(text.size() + 512, '\0');
    int size = static_cast<int>(out.size());
    if (sorrin::Pylor::CipherRequest::EncryptChat(cid.data(), static_cast<int>(cid.size()), text.data(),
                                                  static_cast<int>(text.size()),
                                                  reinterpret_cast<unsigned char*>(&out[0]), &size) != 0)
      return std::string();
    out.resize(static_cast<size_t>(size));
    return out;
  }

  std::string Open(const std::string& cid, const std::string& sealed) {
    std::string out(sealed.size(), '\0');
    int size = static_cast<int>(out.size());
    if (sorrin::Pylor::CipherRequest::DecryptChat(
            cid.data(), static_cast<int>(cid.size()), reinterpret_cast<const unsigned char*>(sealed.data()),
            static_cast<int>(sealed.size()), reinterpret_cast<unsigned char*>(&out[0]), &size) != 0)
      return "(refused)";
    out.resize(static_cast<size_t>(size));
    return out;
  }

  std::string dir_;
  GatewayServer server_;
  std::unique_ptr<TokenService> tokens_;
  std::unique_ptr<KeyService> keys_;
  std::map<int64_t, std::string> token_;
};

TEST_F(KeyServiceTest, AChannelIsOpenedOnlyWithTheUsersOwnToken) {
  struct Case {
    const char* name;
    std::string line;
    bool opened;
  } cases[] = {
      {"the user's own token", "channel " + token_[10002] + " 20001 10002", true},
      {"nobody's token", "channel access-" + std::string(32, '0') + " 20001 10002", false},
      {"another user's token", "channel " + token_[10001] + " 20001 10002", false},
      {"another tenant", "channel " + token_[10002] + " 20002 10002", false},
      {"a word missing", "channel " + token_[10002] + " 20001", false},
  };
  std::set<std::string> channels;
  for (const Case& c : cases) {
    const std::string answer = keys_->Answer(c.line);
    EXPECT_EQ(c.opened, answer.compare(0, 3, "ok ") == 0) << c.name << ": " << answer;
    if (c.opened) {
      EXPECT_TRUE(channels.insert(answer).second) << c.name;
    }
  }
}

// A conversation's key goes to its members, the same key to each; to nobody else, and to nobody once the session
// the channel was opened in has ended.
TEST_F(KeyServiceTest, AConversationsKeyGoesToItsMembersOnly) {
  const std::map<int64_t, std::string> channel = {
      {10001, Channel(10001)}, {10002, Channel(10002)}, {10003, Channel(10003)}};
  struct Case {
    int64_t account;
    std::string cid;
    bool served;
  } cases[] = {
      {10001, "10001:10002", true}, {10002, "10001:10002", true}, {10003, "10001:10002", false},
      {10001, kGroup, true},        {10003, kGroup, true},        {10002, kGroup, false},
      {10002, "10002:10002", true}, {10003, "1:2:10003", false},  {10003, "7000000000000002", false},
  };
  std::map<std::string, std::string> key_of;
  for (const Case& c : cases) {
    const std::string answer = keys_->Answer("group " + channel.at(c.account) + " " + c.cid);
    SCOPED_TRACE(std::to_string(c.account) + " asks for " + c.cid + ": " + answer);
    EXPECT_EQ(c.served, answer.compare(0, 3, "ok ") == 0);
    if (!c.served)
      continue;
    EXPECT_EQ(3u + 64, answer.size());
    auto known = key_of.emplace(c.cid, answer);
    EXPECT_EQ(known.first->second, answer) << "every member gets the same key";
  }
  EXPECT_NE(key_of["10001:10002"], key_of[kGroup]);
  EXPECT_EQ("refused channel", keys_->Answer("group " + std::string(32, 'a') + " 10001:10002"));

  tokens_->EndSessionsOf(10001);
  EXPECT_EQ("refused channel", keys_->Answer("group " + channel.at(10001) + " 10001:10002"));
  EXPECT_EQ(key_of["10001:10002"], keys_->Answer("group " + channel.at(10002) + " 10001:10002"));
}

// End to end through the encryption stand-in: a text one member seals opens on the other member's device, and not on
// the device of someone outside the conversation, who has the same key server folder, nor without a valid token.
TEST_F(KeyServiceTest, OnlyAMembersDeviceOpensWhatAMemberSealed) {
  const std::string cid = "10001:10002";
  ASSERT_TRUE(Device(10001, token_[10001]));
  const std::string sealed = Seal(cid, "只给你看");
  ASSERT_FALSE(sealed.empty());
  ASSERT_TRUE(Device(10002, token_[10002]));
  EXPECT_EQ("只给你看", Open(cid, sealed));
  ASSERT_TRUE(Device(10003, token_[10003]));
  EXPECT_EQ("(refused)", Open(cid, sealed));
  EXPECT_EQ("", Seal(cid, "posing as a member"));
  EXPECT_FALSE(Device(10003, "access-" + std::string(32, '0'))) << "no channel without a valid token";
  EXPECT_EQ("(refused)", Open(cid, sealed));
}

}  // namespace
}  // namespace gateway
