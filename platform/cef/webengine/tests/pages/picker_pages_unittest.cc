// The people pickers against the real families: a search by name or pinyin initials lists the directory's people,
// and cancelling hands the opener nothing, or closes the window when the opener is gone.
#include <QApplication>

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "biz/contact/contact_manager.h"
#include "tools/gateway/account_service.h"
#include "vonmir_mvvm/helper/helper.h"

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

class PickerPagesTest : public ClientPagesTest {
 protected:
  static void Search(CefRefPtr<CefBrowser> page, const std::string& keyword) {
    Run(page, "var i = document.querySelector('input[type=search]'); i.value = '" + keyword +
                  "'; i.dispatchEvent(new Event('input'))");
  }
};

TEST_F(PickerPagesTest, ASearchByNameOrInitialsListsThePeopleFound) {
  const struct {
    const char* keyword;
    const char* rows;
  } kCases[] = {
      {"同事", "事二同事 二"},
      {"ts", "事二同事 二"},
      {"tong shi", "事二同事 二"},
      {"nobody", "未找到人员"},
  };
  // The new-conversation picker also as the client opens it: the user themself required, at most 500.
  const char kAsTheClientOpensIt[] =
      "create-conversation/index.html?params="
      "%7B%22maxItems%22%3A500%2C%22panelTypeOptions%22%3A%5B%7B%22enableVonmirVisibility%22%3Atrue%2C%22type%22%3A2%"
      "7D%5D%2C%22panelTypes%22%3A%5B2%2C1%5D%2C%22requiredItems%22%3A%7B%22uids%22%3A%5B%2210001%22%5D%7D%7D";
  for (const char* path : {"create-conversation/index.html?params=%7B%7D", kAsTheClientOpensIt,
                           "select-user/index.html", "select-user-ex/index.html"}) {
    CefRefPtr<CefBrowser> page = OpenReady(path);
    ASSERT_TRUE(page);
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(path) + " " + c.keyword);
      Search(page, c.keyword);
      EXPECT_EQ(WaitForTexts(page, "#candidates li", c.rows), c.rows);
    }
    if (path == kAsTheClientOpensIt) {
      Search(page, "ts");
      WaitForTexts(page, "#candidates li", "事二同事 二");
      KeepScreenshot(page, "create-conversation-initials");
    }
    page->GetHost()->CloseBrowser(true);
  }
}

// Adding to a group of A, B and C, A's recent people are B, C and D: the members show chosen and cannot be
// unticked, D alone is offered, and the picked line names D only.
TEST_F(PickerPagesTest, AddingToAGroupOffersOnlyThePeopleNotInIt) {
  ostrel::yorb::test_support::User carol("10003");
  ostrel::yorb::test_support::User dave("10004");
  ASSERT_TRUE(carol.SignIn());
  ASSERT_TRUE(dave.SignIn());
  // Named as the local run's directory names them.
  AddPerson(10003, gateway::ThirdColleague().name);
  AddPerson(10004, "同事 四");
  for (ostrel::yorb::test_support::User* peer : {user_b_.get(), &carol, &dave})
    user_a_->OpenSingle(*peer);
  // The conversation list has fetched its people's profiles by the time the user adds members, so that the
  // recent conversations are named.
  auto fetched = std::make_shared<std::atomic<int>>(0);
  biz::ContactManager::Instance().GetUserProfileByIds(
      {10002, 10003, 10004}, [fetched](const std::list<biz::ContactManager::UserProfilePtr>&) { *fetched = 1; },
      [fetched](const biz::ErrorResult&) { *fetched = 2; });
  ASSERT_TRUE(web_view_testing::Pump([&] { return *fetched != 0; }));
  ASSERT_EQ(*fetched, 1);
  // The group as the client makes it: named after the people picked, by the user.
  ostrel::yorb::OVXGroupCreateGroupConvParam param;
  param.uids = {user_b_->id, carol.id};
  param.title = "同事 二, 同事 三";
  param.operator_nick = gateway::DemoAccount().name;
  ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXConversation> created;
  user_a_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
  ASSERT_TRUE(created.Wait());
  ASSERT_EQ(created.ok.size(), 1u);
  Quiet(2);
  // As the chat's 添加成员 opens it, through the same builder: the places the chat's limit of 999 leaves free
  // beside three members, in a group whose type the client has not cached (-1).
  const std::string url = client_zell::MakeAddMemberSelectUserUrl(created.ok.last().cid, 999 - 3, -1);
  const size_t query = url.find("?params=");
  ASSERT_NE(query, std::string::npos) << url;
  CefRefPtr<CefBrowser> page = OpenReady("select-user/index.html" + url.substr(query));
  ASSERT_TRUE(page);
  const std::string rows =
      "Array.from(document.querySelectorAll('#candidates li')).map((li) => { const b = li.querySelector('input'); "
      "return li.dataset.uid + (b.checked ? ' chosen' : '') + (b.disabled ? ' fixed' : '') + "
      "(li.querySelector('.member') ? ' in' : ''); }).sort().join('|')";
  const char kRows[] = "10002 chosen fixed in|10003 chosen fixed in|10004";
  EXPECT_EQ(WaitFor(page, rows + " === '" + kRows + "' && 'same'"), "same") << WaitFor(page, "'now: ' + " + rows);
  EXPECT_EQ(WaitFor(page, "document.getElementById('picked').textContent"), "未选择人员");
  EXPECT_EQ(WaitFor(page, "document.querySelector('button.primary').disabled && 'off'"), "off");
  EXPECT_EQ(WaitForTexts(page, "#candidates li label", "事四同事 四|事三同事 三已在群中|事二同事 二已在群中"),
            "事四同事 四|事三同事 三已在群中|事二同事 二已在群中");
  KeepScreenshot(page, "add-members-picker");
  Run(page, "document.querySelector('li[data-uid=\"10004\"] input').click()");
  EXPECT_EQ(WaitFor(page,
                    "document.getElementById('picked').textContent === '已选择：' + "
                    "document.querySelector('li[data-uid=\"10004\"] label').lastChild.textContent && "
                    "!document.querySelector('button.primary').disabled && 'dave'"),
            "dave");
  // A member's box stays ticked when clicked; the answer holds the members beside D.
  Run(page, "document.querySelector('li[data-uid=\"10003\"] input').click()");
  Run(page, "document.querySelector('button.primary').click()");
  const std::string answer = HostEvent(page, "set_browser_data");
  for (const char* uid : {"10002", "10003", "10004"})
    EXPECT_NE(answer.find(std::string("\"") + uid + "\""), std::string::npos) << answer;
}

TEST_F(PickerPagesTest, CancellingHandsTheOpenerNothing) {
  CefRefPtr<CefBrowser> page = OpenReady("select-user/index.html");
  ASSERT_TRUE(page);
  Run(page, "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '取消').click()");
  EXPECT_EQ(HostEvent(page, "set_browser_data"), "null");
}

// With its opener gone the family cannot hand anything back: the page closes its window through a call the
// window family serves, not one it refuses.
TEST_F(PickerPagesTest, CancellingWithTheOpenerGoneClosesTheWindow) {
  CefRefPtr<CefBrowser> page = OpenReady("select-user/index.html");
  ASSERT_TRUE(page);
  hosts_.erase(page->GetIdentifier());
  Run(page, "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '取消').click()");
  // The family answers that there is no browser to hand the data to; the page then closes its window.
  EXPECT_TRUE(Sent("vonmir.window.closeModalWnd(0 arguments)"));
}

}  // namespace
