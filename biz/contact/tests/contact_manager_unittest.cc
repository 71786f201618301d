// The contact manager's answers from its cache alone, and the current user read from the token store.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/testing/answer.h"
#include "biz/testing/log_file.h"
#include "biz/testing/wait.h"

namespace biz {
namespace {

using ProfilePtr = ContactManager::UserProfilePtr;

// The real name is "real " plus the nick, so "seven" gives "real seven", and a lookup that
// returned the wrong one of the two names would not compare equal.
ProfilePtr Profile(int64_t uid, const std::string& nick) {
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(uid);
  profile->set_nick(nick);
  profile->set_real_name("real " + nick);
  return profile;
}

// One answer of the manager, with the thread it came on: a list, or one profile as a list of one.
using Answer = biz_testing::Answer<std::list<ProfilePtr>>;

// Wraps the one profile in a list so that both callback shapes end in the same Answer. A null
// profile is passed on as a list holding null, which Uids then shows as -1.
ContactManager::ProfileCallback OnOne(Answer& answer) {
  auto success = answer.OnSuccess();
  return [success](const ProfilePtr& got) { success({got}); };
}

// A null entry becomes -1 instead of being dereferenced, so it fails a comparison with the
// expected uids and does not crash the test.
std::vector<int64_t> Uids(const std::list<ProfilePtr>& profiles) {
  std::vector<int64_t> uids;
  for (const ProfilePtr& profile : profiles)
    uids.push_back(profile ? profile->uid() : -1);
  return uids;
}

// Both managers are reached through Instance(), so what one test caches or logs in would still be
// there for the next. Resetting before and after each test keeps them independent of their order.
class ContactManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    // The file thread is flushed before the reset, so work a test queued there does not run
    // against managers already cleared. If the flush fails, ASSERT_TRUE leaves TearDown early and
    // the next SetUp does the reset.
    ASSERT_TRUE(biz_testing::FlushFileThread());
    Reset();
  }
  void Reset() {
    ContactManager::Instance().ClearCache();
    KPWAuthManager::Instance().ResetForTesting();
  }
};

TEST_F(ContactManagerTest, NamesOfEverybodyNobodyAndStrangers) {
  ContactManager::Instance().CacheUserProfiles({Profile(7, "seven")});
  struct Case {
    int64_t uid;
    std::string nick;
  };
  // Only uid 7 was cached. 10 gets its name from the localized strings, while 0 and 123456 both
  // give an empty name and differ only in what is logged.
  const Case cases[] = {
      {10, I18NManager::Instance().GetLocalizedString("pc_im_atall")},
      {0, ""},
      {123456, ""},
      {7, "seven"},
  };
  std::vector<int64_t> uids;
  std::map<int64_t, std::string> expected;
  // A stranger has no name and no avatar here: each miss is an error line naming the uid.
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  for (const Case& c : cases) {
    EXPECT_EQ(c.nick, ContactManager::Instance().GetNickByUid(c.uid)) << c.uid;
    EXPECT_EQ(c.nick, ContactManager::Instance().GetRemarkByUid(c.uid)) << c.uid;
    // Each uid goes in twice, so eight uids must come back as a map of four entries.
    uids.push_back(c.uid);
    uids.push_back(c.uid);
    expected[c.uid] = c.nick;
  }
  // One entry per distinct uid, the unknown ones included.
  EXPECT_EQ(expected, ContactManager::Instance().GetNickByUids(uids));
  EXPECT_EQ(expected, ContactManager::Instance().GetRemarkByUids(uids));
  EXPECT_EQ("", ContactManager::Instance().GetMediaIdByUid(123456));
  const std::string text = log.Read();
  EXPECT_EQ("ERROR", biz_testing::LevelOfLineWith(text, "] GetNickByUid Failed, 123456")) << text;
  EXPECT_EQ("ERROR", biz_testing::LevelOfLineWith(text, "] GetMediaIdByUid Failed, 123456")) << text;
  // 0 and 10 are no misses.
  EXPECT_EQ("", biz_testing::LevelOfLineWith(text, "] GetNickByUid Failed, 0")) << text;
  // The line break ends the searched text so that 10 is matched as a whole number and not as the
  // start of a longer uid.
  EXPECT_EQ("", biz_testing::LevelOfLineWith(text, "] GetNickByUid Failed, 10\n")) << text;
  // Comes last because it empties the answers: uid 7 gave "seven" above and gives an empty nick
  // afterwards.
  ContactManager::Instance().UnInitialize();
  EXPECT_FALSE(ContactManager::Instance().IsInitialized());
  EXPECT_EQ("", ContactManager::Instance().GetNickByUid(7));
}

TEST_F(ContactManagerTest, AStoredProfileAnswersTheSecondFormAtOnceOnTheCallersThread) {
  ContactManager::Instance().CacheUserProfiles({Profile(7, "seven")});
  Answer cached;
  ContactManager::Instance().GetUserProfileById2(7, 1, false, OnOne(cached), cached.OnFailure());
  // Nothing waits between the call and this check, so the callback must have run before
  // GetUserProfileById2 returned.
  EXPECT_EQ(1, cached.answers());
  EXPECT_FALSE(cached.on_file_thread());
  EXPECT_EQ((std::vector<int64_t>{7}), Uids(cached.value()));
}

TEST_F(ContactManagerTest, CurrentUserIsReadFromTheTokenStore) {
  {
    // The lock covers the writes to the shared account and is released at the end of the block,
    // before CurrentUser reads.
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    // The fields are changed through the shared pointer and never handed back, so the getters
    // below see them only because this is the store's own object.
    std::shared_ptr<CurrentLoginAccount> account = KPWAuthManager::Instance().GetCurrentLoginAccount();
    account->account_id = 1001;
    account->tenant_id = 42;
    account->gov_employee_account_->account.lastName = L"\u5f20\u4e09";
    account->gov_employee_account_->account.account = "zhangsan";
  }
  EXPECT_EQ(1001, CurrentUser::GetOpenId());
  EXPECT_EQ(42, CurrentUser::GetTenantId());
  // The nick is taken from the wide lastName and converted to UTF-8: two characters of three bytes
  // each.
  EXPECT_EQ("\xe5\xbc\xa0\xe4\xb8\x89", CurrentUser::GetNick());
  EXPECT_EQ("zhangsan", CurrentUser::GetAccount());
}

}  // namespace
}  // namespace biz
