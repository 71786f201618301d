// The contact manager's cache and directory lookups, and the current user read from the token store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/testing/answer.h"
#include "biz/testing/wait.h"
#include "include/cef_task.h"

namespace biz {
namespace {

using ProfilePtr = ContactManager::UserProfilePtr;

ProfilePtr Profile(int64_t uid, const std::string& nick) {
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(uid);
  profile->set_nick(nick);
  profile->set_real_name("real " + nick);
  return profile;
}

// One answer of the manager, with the thread it came on: a list, or one profile as a list of one.
using Answer = biz_testing::Answer<std::list<ProfilePtr>>;

ContactManager::ProfileCallback OnOne(Answer& answer) {
  auto success = answer.OnSuccess();
  return [success](const ProfilePtr& got) { success({got}); };
}

std::vector<int64_t> Uids(const std::list<ProfilePtr>& profiles) {
  std::vector<int64_t> uids;
  for (const ProfilePtr& profile : profiles)
    uids.push_back(profile ? profile->uid() : -1);
  return uids;
}

class ContactManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    ASSERT_TRUE(biz_testing::FlushFileThread());
    Reset();
  }
  void Reset() {
    ContactManager::Instance().ClearCache();
    ContactManager::Instance().SetDirectoryLookup(nullptr);
    KPWAuthManager::Instance().ResetForTesting();
  }

  // A directory that knows users 1..999 under the nick "u<uid>" and remembers each batch it was asked for.
  void InstallDirectory() {
    ContactManager::Instance().SetDirectoryLookup([this](const std::vector<int64_t>& uids, int64_t tenant_id,
                                                         const ContactManager::FoundCallback& onFound,
                                                         const ContactManager::FailureCallback& onFailure) {
      {
        std::lock_guard<std::mutex> lock(batches_mutex_);
        batches_.push_back(uids);
        tenants_.push_back(tenant_id);
      }
      if (fail_.load()) {
        onFailure(ErrorResult(BIZ_ERROR_INTERNAL, "directory down"));
        return;
      }
      std::vector<ProfilePtr> found;
      for (int64_t uid : uids) {
        if (uid > 0 && uid < 1000)
          found.push_back(Profile(uid, "u" + std::to_string(uid)));
      }
      // The directory answers on a thread of its own, as a network reply would.
      std::thread([onFound, found] { onFound(found); }).detach();
    });
  }

  std::vector<std::vector<int64_t>> batches() {
    std::lock_guard<std::mutex> lock(batches_mutex_);
    return batches_;
  }

  std::mutex batches_mutex_;
  std::vector<std::vector<int64_t>> batches_;
  std::vector<int64_t> tenants_;
  std::atomic<bool> fail_{false};
};

TEST_F(ContactManagerTest, CachedUsersAnswerAtOnceOnTheFileThreadWithoutTheDirectory) {
  InstallDirectory();
  ContactManager::Instance().CacheUserProfiles({Profile(7, "seven"), Profile(8, "eight")});
  Answer answer;
  ContactManager::Instance().GetUserProfileLightByIds({8, 7, 8}, answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  EXPECT_EQ((std::vector<int64_t>{8, 7}), Uids(answer.value()));
  EXPECT_TRUE(answer.on_file_thread());
  EXPECT_TRUE(batches().empty());
  EXPECT_EQ("seven", ContactManager::Instance().GetRemarkByUid(7));
  EXPECT_EQ("", ContactManager::Instance().GetRemarkByUid(9));
}

TEST_F(ContactManagerTest, MissingUsersAreLookedUpAHundredAtATimeAndCached) {
  InstallDirectory();
  KPWAuthManager::Instance().GetCurrentLoginAccount()->tenant_id = 77;
  ContactManager::Instance().CacheUserProfiles({Profile(5000, "cached")});
  std::vector<int64_t> uids = {5000};
  for (int64_t uid = 1; uid <= 250; ++uid)
    uids.push_back(uid);
  uids.push_back(4000);  // unknown to the directory too

  Answer answer;
  ContactManager::Instance().GetUserProfileLightByIds(uids, answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.failed());
  std::vector<std::vector<int64_t>> asked = batches();
  ASSERT_EQ(3u, asked.size());
  EXPECT_EQ(100u, asked[0].size());
  EXPECT_EQ(100u, asked[1].size());
  EXPECT_EQ(51u, asked[2].size());
  EXPECT_EQ((std::vector<int64_t>{77, 77, 77}), tenants_);
  std::vector<int64_t> got = Uids(answer.value());
  ASSERT_EQ(251u, got.size());
  EXPECT_EQ(5000, got.front());  // cached users first
  EXPECT_EQ("u123", ContactManager::Instance().GetNickByUid(123));

  // Now everyone known is cached: only the unknown user is asked for again.
  Answer again;
  ContactManager::Instance().GetUserProfileLightByIds({5, 6, 4000}, again.OnSuccess(), again.OnFailure());
  ASSERT_TRUE(again.Wait());
  EXPECT_EQ((std::vector<int64_t>{5, 6}), Uids(again.value()));
  ASSERT_EQ(4u, batches().size());
  EXPECT_EQ((std::vector<int64_t>{4000}), batches().back());
}

TEST_F(ContactManagerTest, NamesOfEverybodyNobodyAndStrangers) {
  ContactManager::Instance().CacheUserProfiles({Profile(7, "seven")});
  struct Case {
    int64_t uid;
    std::string nick;
  };
  const Case cases[] = {
      {10, I18NManager::Instance().GetLocalizedString("pc_im_atall")},
      {0, ""},
      {123456, ""},
      {7, "seven"},
  };
  std::vector<int64_t> uids;
  std::map<int64_t, std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(c.nick, ContactManager::Instance().GetNickByUid(c.uid)) << c.uid;
    EXPECT_EQ(c.nick, ContactManager::Instance().GetRemarkByUid(c.uid)) << c.uid;
    uids.push_back(c.uid);
    uids.push_back(c.uid);
    expected[c.uid] = c.nick;
  }
  // One entry per distinct uid, the unknown ones included.
  EXPECT_EQ(expected, ContactManager::Instance().GetNickByUids(uids));
  EXPECT_EQ(expected, ContactManager::Instance().GetRemarkByUids(uids));
  EXPECT_EQ("", ContactManager::Instance().GetMediaIdByUid(123456));
  ContactManager::Instance().UnInitialize();
  EXPECT_FALSE(ContactManager::Instance().IsInitialized());
  EXPECT_EQ("", ContactManager::Instance().GetNickByUid(7));
}

TEST_F(ContactManagerTest, FailuresReachTheCallerOnce) {
  struct Case {
    const char* label;
    std::vector<int64_t> uids;
    bool directory_fails;
  };
  const Case cases[] = {{"empty id list", {}, false}, {"directory down", {1, 2}, true}};
  for (const Case& c : cases) {
    InstallDirectory();
    fail_ = c.directory_fails;
    Answer answer;
    ContactManager::Instance().GetUserProfileLightByIds(c.uids, answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    ASSERT_TRUE(biz_testing::FlushFileThread());
    EXPECT_TRUE(answer.failed()) << c.label;
    EXPECT_EQ(1, answer.answers()) << c.label;
  }
}

TEST_F(ContactManagerTest, SingleProfileLookups) {
  ContactManager::Instance().CacheUserProfiles({Profile(7, "seven")});
  // Cached: answered inside the call, on the caller's thread.
  Answer cached;
  ContactManager::Instance().GetUserProfileById2(7, 1, false, OnOne(cached), cached.OnFailure());
  EXPECT_EQ(1, cached.answers());
  EXPECT_EQ((std::vector<int64_t>{7}), Uids(cached.value()));

  // Without a directory nobody else is known.
  Answer unknown;
  ContactManager::Instance().GetUserProfileById2(8, 1, false, OnOne(unknown), unknown.OnFailure());
  ASSERT_TRUE(unknown.Wait());
  EXPECT_TRUE(unknown.failed());

  Answer empty;
  ContactManager::Instance().GetUserProfileById(8, OnOne(empty), empty.OnFailure());
  ASSERT_TRUE(empty.Wait());
  EXPECT_FALSE(empty.failed());
  EXPECT_EQ((std::vector<int64_t>{-1}), Uids(empty.value()));  // an empty pointer: not found

  // Remote asks the directory even for a cached user.
  InstallDirectory();
  Answer remote;
  ContactManager::Instance().GetUserProfileById2(7, 3, true, OnOne(remote), remote.OnFailure());
  ASSERT_TRUE(remote.Wait());
  EXPECT_EQ("u7", remote.value().front()->nick());
  EXPECT_EQ((std::vector<int64_t>{3}), tenants_);
}

TEST_F(ContactManagerTest, CurrentUserIsReadFromTheTokenStore) {
  {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    std::shared_ptr<CurrentLoginAccount> account = KPWAuthManager::Instance().GetCurrentLoginAccount();
    account->account_id = 1001;
    account->tenant_id = 42;
    account->gov_employee_account_->account.lastName = L"\u5f20\u4e09";
    account->gov_employee_account_->account.account = "zhangsan";
  }
  EXPECT_EQ(1001, CurrentUser::GetOpenId());
  EXPECT_EQ(42, CurrentUser::GetTenantId());
  EXPECT_EQ("\xe5\xbc\xa0\xe4\xb8\x89", CurrentUser::GetNick());
  EXPECT_EQ("zhangsan", CurrentUser::GetAccount());
}

}  // namespace
}  // namespace biz
