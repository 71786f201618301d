// Shared by the tests of the conversation operations: Alice signed in behind the facade, Bob and Carol on the
// same loopback server, and the contact manager knowing the people the tests name.
#ifndef BIZ_IM_TESTS_IM_CONVERSATION_FIXTURE_H_
#define BIZ_IM_TESTS_IM_CONVERSATION_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/im/tests/im_test_support.h"
#include "biz/login/kpw_auth_manager.h"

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
    ContactManager::Instance().SetDirectoryLookup(nullptr);
    Know({kAlice, kBob, kCarol});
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
    ContactManager::Instance().ClearCache();
    KPWAuthManager::Instance().ResetForTesting();
  }

  // The contact manager learns these people.
  void Know(const std::vector<int64_t>& uids) {
    std::vector<ContactManager::UserProfilePtr> profiles;
    for (int64_t uid : uids) {
      auto profile = std::make_shared<UserProfile>();
      profile->set_uid(uid);
      profile->set_nick(NickOf(uid));
      profile->set_real_name(RealNameOf(uid));
      profiles.push_back(profile);
    }
    ContactManager::Instance().CacheUserProfiles(profiles);
  }

  // Alice's engine behind the facade.
  void AttachAlice() {
    IMService::Instance().SetOVXManager(alice_->manager);
    IMConversation::Instance().Initialize();
    ASSERT_TRUE(FlushFileThread());
  }

  // Lets a chain of hops between the file-background thread and the engines run out.
  void Settle() {
    for (int hop = 0; hop < 4; ++hop) {
      ASSERT_TRUE(FlushFileThread());
      alice_->Barrier();
      bob_->Barrier();
      carol_->Barrier();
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
};

}  // namespace im_test
}  // namespace biz

#endif  // BIZ_IM_TESTS_IM_CONVERSATION_FIXTURE_H_
