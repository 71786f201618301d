// The signed-in user read through the token store: the organisation line of the first main position and the
// values before login.
#include "biz/contact/current_user.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "biz/contact/contact_define.h"
#include "biz/login/kpw_auth_manager.h"

namespace biz {
namespace {

Organization Org(const std::wstring& name, const std::string& code, const std::string& type = "ORG") {
  Organization org;
  org.organizationName = name;
  org.organizationCode = code;
  org.defaultTypeCode = type;
  return org;
}

EmployeePositionLine Line(bool main, const std::string& unit, std::vector<Organization> organizations) {
  EmployeePositionLine line;
  line.employeePosition.mainJob = main;
  line.employeePosition.govaffairsBaseProperties.govEmpPosUnit.code = unit;
  line.organizationLine.organizations = std::move(organizations);
  return line;
}

// The token store is one instance shared by the whole process. It is reset on both sides of a test
// so that neither an earlier test's account nor this one's is seen elsewhere.
class CurrentUserTest : public ::testing::Test {
 protected:
  void SetUp() override { KPWAuthManager::Instance().ResetForTesting(); }
  void TearDown() override { KPWAuthManager::Instance().ResetForTesting(); }

  // Replaces the whole list, so no position from the previous case is left over. The account is
  // changed under the same lock that guards the current account elsewhere in these tests.
  void SetPositions(std::vector<EmployeePositionLine> lines) {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    KPWAuthManager::Instance().GetCurrentLoginAccount()->gov_employee_account_->employeePositionLines = lines;
  }
};

TEST_F(CurrentUserTest, OrganisationLineStartsAtTheUnitOfTheFirstMainPosition) {
  // This list runs from the top down, with the tenant first, the reverse of the lists used for
  // profile conversion.
  const std::vector<Organization> abcd = {Org(L"A", "a", "TENANT"), Org(L"B", "b"), Org(L"C", "c"), Org(L"D", "d")};
  struct Case {
    const char* name;
    std::vector<EmployeePositionLine> lines;
    const char* expected;
  };
  // The line starts at the unit and walks back to the front of the list: unit "c" gives C, B, A,
  // and D below it is left out. The tenant entry is kept. If the first main position has a unit
  // that is not on its list, the result is empty; a later main position is not tried.
  const Case cases[] = {
      {"unit C of A, B, C, D", {Line(true, "c", abcd)}, "C-B-A"},
      {"unit is the first entry", {Line(true, "a", abcd)}, "A"},
      {"unit not on the line", {Line(true, "x", abcd)}, ""},
      {"no main position", {Line(false, "c", abcd)}, ""},
      {"the second position is the main one", {Line(false, "d", abcd), Line(true, "b", abcd)}, "B-A"},
      {"only the first main position counts", {Line(true, "x", abcd), Line(true, "d", abcd)}, ""},
      {"non-ASCII names", {Line(true, "u", {Org(L"省厅", "p"), Org(L"市局", "u")})}, "市局-省厅"},
  };
  for (const Case& c : cases) {
    SetPositions(c.lines);
    EXPECT_EQ(c.expected, CurrentUser::GetOrgLine()) << c.name;
  }
}

// Relies on the reset in SetUp. Ids read as 0 and texts as empty, so callers need no separate
// login check before reading.
TEST_F(CurrentUserTest, BeforeLoginEverythingIsEmpty) {
  EXPECT_EQ(0, CurrentUser::GetOpenId());
  EXPECT_EQ(0, CurrentUser::GetTenantId());
  EXPECT_EQ("", CurrentUser::GetAccount());
  EXPECT_EQ("", CurrentUser::GetNick());
  EXPECT_EQ("", CurrentUser::GetEmployeeCode());
  EXPECT_EQ("", CurrentUser::GetOrgLine());
}

TEST_F(CurrentUserTest, ValuesFollowTheTokenStore) {
  {
    // The inner block releases the lock before the getters run, so they are read as ordinary
    // callers would read them.
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    auto account = KPWAuthManager::Instance().GetCurrentLoginAccount();
    account->account_id = 10001;
    account->tenant_id = 20001;
    account->employee_code = "E1";
    account->gov_employee_account_->account.lastName = L"张三";
    account->gov_employee_account_->account.account = "zhang";
  }
  EXPECT_EQ(10001, CurrentUser::GetOpenId());
  EXPECT_EQ(20001, CurrentUser::GetTenantId());
  EXPECT_EQ("E1", CurrentUser::GetEmployeeCode());
  // The nick shown for the signed-in user is the account's lastName. A profile converted from an
  // employee account takes its nick from nickName instead.
  EXPECT_EQ("张三", CurrentUser::GetNick());
  EXPECT_EQ("zhang", CurrentUser::GetAccount());
  CurrentUser::Instance().setAvatarMediaId("@me");
  EXPECT_EQ("@me", CurrentUser::Instance().avatarMediaId());
}

}  // namespace
}  // namespace biz
