// Shared by the tests of the conversation operations: Alice signed in behind the facade, Bob and Carol on the
// same loopback server, and the contact manager knowing the people the tests name from a real contact
// database, and a directory on the loopback gateway, signed in to, that knows none of them: a stranger is
// looked up there and not found.
#ifndef BIZ_IM_TESTS_IM_CONVERSATION_FIXTURE_H_
#define BIZ_IM_TESTS_IM_CONVERSATION_FIXTURE_H_

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/db_error_result.h"
#include "biz/im/tests/im_test_support.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/pvnet/http_manager.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace im_test {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXGroupMember;

// Every person the tests know has the nick "nick-<uid>" and the real name "real-<uid>".
inline std::string NickOf(int64_t uid) {
  return "nick-" + std::to_string(uid);
}
inline std::string RealNameOf(int64_t uid) {
  return "real-" + std::to_string(uid);
}

class ConversationOpsTest : public ImServiceTest {
 protected:
  static constexpr int64_t kAlice = 1001;
  static constexpr int64_t kBob = 1002;
  static constexpr int64_t kCarol = 1003;
  static constexpr int64_t kTenant = 77;

  void SetUp() override {
    ImServiceTest::SetUp();
    KPWAuthManager::Instance().ResetForTesting();
    {
      std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
      std::shared_ptr<CurrentLoginAccount> account = KPWAuthManager::Instance().GetCurrentLoginAccount();
      account->account_id = kAlice;
      account->tenant_id = kTenant;
      account->gov_employee_account_->account.lastName = L"Alice Operator";
    }
    ContactManager::Instance().ClearCache();
    DBErrorResult error;
    ASSERT_EQ(1, ContactDBManager::Instance()->Open(base::FilePath(dir_ + "/contact"), "im-test-key", error))
        << error.Description();
    Know({kAlice, kBob, kCarol});
    ReachDirectory();
    alice_ = std::make_unique<User>(std::to_string(kAlice));
    bob_ = std::make_unique<User>(std::to_string(kBob));
    carol_ = std::make_unique<User>(std::to_string(kCarol));
    ASSERT_TRUE(alice_->SignIn());
    ASSERT_TRUE(bob_->SignIn());
    ASSERT_TRUE(carol_->SignIn());
  }

  void TearDown() override {
    ImServiceTest::TearDown();
    alice_.reset();
    bob_.reset();
    carol_.reset();
    ASSERT_TRUE(FlushFileThread());
    ContactDBManager::Instance()->Close();
    ContactManager::Instance().ClearCache();
    if (gateway_)
      gateway_->ReleaseAll();
    // The gateway's routes call into the services: it stops, and the requests it is still serving end, first.
    gateway_.reset();
    directory_.reset();
    tokens_.reset();
    // A lookup still out fails at once now that the gateway is gone; it ends here, not in the next case or
    // after exit has destroyed the queue its failure reaches.
    EXPECT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(60)));
    ASSERT_TRUE(FlushFileThread());
    KPWAuthManager::Instance().ResetForTesting();
  }

  // The contact manager learns these people (without nicks when asked): stored as full and as light profiles,
  // with a mobile number so that no lookup asks the directory for one.
  void Know(const std::vector<int64_t>& uids, bool with_nicks = true) {
    std::list<ContactManager::UserProfilePtr> profiles;
    for (int64_t uid : uids) {
      auto profile = std::make_shared<UserProfile>();
      profile->set_uid(uid);
      profile->set_nick(with_nicks ? NickOf(uid) : std::string());
      profile->set_real_name(RealNameOf(uid));
      profile->set_mobile("1380000" + std::to_string(uid));
      profiles.push_back(profile);
    }
    ContactCache& cache = ContactManager::Instance().contact_cache();
    Answer<Done> full;
    Answer<Done> light;
    cache.BulkMergeUserProfile(profiles, OnDone(full), full.OnFailure());
    cache.BulkMergeUserProfileLight(profiles, OnDone(light), light.OnFailure());
    ASSERT_TRUE(full.Wait());
    ASSERT_TRUE(light.Wait());
    ASSERT_TRUE(full.succeeded());
    ASSERT_TRUE(light.succeeded());
  }

  void ReachDirectory() {
    gateway::GatewayServer::Options options;
    options.api_key = pvnet_test::kApiKey;
    options.secret = pvnet_test::kSecret;
    gateway_ = std::make_unique<gateway::GatewayServer>(options);
    ASSERT_TRUE(gateway_->Start(dir_ + "/ca.pem"));
    pvnet_test::ConfigureClient(gateway_->host(), 443, dir_ + "/general.ini");
    HttpManager::Instance().SetCarertPemFilePath(dir_ + "/ca.pem");
    tokens_ = std::make_unique<gateway::TokenService>(*gateway_);
    directory_ = std::make_unique<gateway::DirectoryService>(*gateway_, *tokens_);
    // Its light lookup leaves strangers out rather than marking them as missing.
    gateway_->Route("/rpc/fusion/client/listGovSimpleUserByIds", gateway::Check::kGateway,
                    gateway::Reply::Json(gateway::GatewayOk("[]")));
    KPWAuthManager::Instance().StorageToken(kTokenTypeOrvo, tokens_->Grant(), tokens_->refresh_token());
    KPWAuthManager::Instance().SetTokenStatus(kTokenTypeOrvo, KPWAuthManager::kTokenStatusNormal);
  }

  // Alice's engine behind the facade.
  void AttachAlice() {
    IMService::Instance().SetOVXManager(alice_->manager);
    IMConversation::Instance().Initialize();
    ASSERT_TRUE(FlushFileThread());
  }

  // Lets a chain of hops between the file-background thread, the engines and their upload threads run out.
  void Settle() {
    for (int hop = 0; hop < 4; ++hop) {
      ASSERT_TRUE(FlushFileThread());
      alice_->Barrier();
      bob_->Barrier();
      carol_->Barrier();
      ASSERT_TRUE(davidi_testing::WaitForTransfers());
    }
    ASSERT_TRUE(FlushFileThread());
  }

  // A group that Alice owns, made through her engine directly.
  std::string AliceGroup(const std::vector<int64_t>& others, const std::string& title = "team",
                         const std::string& icon = std::string()) {
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    for (int64_t uid : others)
      param.uids.push_back(ostrel::yorb::OVXUserId{std::to_string(uid), "im.test"});
    param.title = title;
    param.icon = icon;
    ostrel::yorb::test_support::Outcome<OVXConversation> created;
    alice_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  // Alice's engine's record of a conversation, read back directly.
  OVXConversation AliceConv(const std::string& cid) {
    ostrel::yorb::test_support::Outcome<OVXConversation> got;
    alice_->conv->GetConversation(cid, got.OnOk(), got.OnFail());
    EXPECT_TRUE(got.Wait());
    return got.ok.size() ? got.ok.last() : OVXConversation();
  }

  // The requests of `method` the engines received so far.
  static std::vector<davidi_testing::ConvRequest> Requests(const std::string& method) {
    std::vector<davidi_testing::ConvRequest> found;
    for (const davidi_testing::ConvRequest& request : davidi_testing::ConvRequests()) {
      if (request.method == method)
        found.push_back(request);
    }
    return found;
  }

  std::unique_ptr<User> alice_;
  std::unique_ptr<User> bob_;
  std::unique_ptr<User> carol_;
  std::unique_ptr<gateway::GatewayServer> gateway_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::DirectoryService> directory_;
};

}  // namespace im_test
}  // namespace biz

#endif  // BIZ_IM_TESTS_IM_CONVERSATION_FIXTURE_H_
