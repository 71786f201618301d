// The settings pages against the real families: each control's call, and its effect where it lands (the engine's
// record of the conversation, the host event, what the page then shows).
#include <QApplication>

#include <algorithm>
#include <string>

#include "biz/im/im_conversation.h"
#include "biz/im/im_message_util.h"
#include <vector>

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

class SettingsPagesTest : public ClientPagesTest {
 protected:
  static void Tick(CefRefPtr<CefBrowser> page, const std::string& box) {
    Run(page, "document.getElementById('" + box + "').click()");
  }
  // The boxes as the page shows them, once `expected`.
  std::string Boxes(CefRefPtr<CefBrowser> page, const std::string& expected) {
    const std::string boxes =
        "(document.getElementById('mute').disabled ? 'loading ' : '') + 'top=' + "
        "document.getElementById('top').checked + ' mute=' + document.getElementById('mute').checked";
    if (!WaitFor(page, boxes + " === '" + expected + "' && 'same'").empty())
      return expected;
    return WaitFor(page, "'now: ' + " + boxes);
  }
  // The engine's record as the boxes would show it.
  std::string Stored(const std::string& cid) {
    const ostrel::yorb::OVXConversation record = EngineRecord(cid);
    return std::string("top=") + (record.top_rank > 0 ? "true" : "false") +
           " mute=" + (record.mute_notification != 0 ? "true" : "false");
  }
  // The group's last line, as its chat shows it, once it is `expected`.
  std::string LastLine(const std::string& cid, const std::string& expected) {
    std::string line;
    QuietUntil([&] { return (line = biz::getTextWithNames(EngineRecord(cid).last_msg)) == expected; });
    return line;
  }
  // How often the pages sent `call`, once the page's other calls have settled.
  size_t Count(const std::string& call) {
    Quiet(4);
    return std::count(calls_->begin(), calls_->end(), call);
  }
  static std::string Click(const std::string& text) {
    return "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '" + text + "').click()";
  }
  static std::string Box(const std::string& title, const std::string& content) {
    return R"(show_msg_box {"content":")" + content +
           R"(","left_btn_txt":"确定","right_btn_txt":"取消","type":0,)"
           R"("window_title":")" +
           title + R"("})";
  }
  // A's group with B, its settings page as A, its owner, sees it; the page's message boxes answer `chosen_`.
  CefRefPtr<CefBrowser> OwnersPage() {
    group_ = GroupOfAAndB("设置测试组").cid;
    CefRefPtr<CefBrowser> page = OpenReady("group-setting/index.html?cid=" + group_);
    if (!page)
      return nullptr;
    EXPECT_EQ(WaitForTexts(page, "li[data-uid]", "Demo 用户群主|同事 二设为群主移除"),
              "Demo 用户群主|同事 二设为群主移除");
    AnswerBoxes(page, &chosen_, &asked_);
    return page;
  }
  bool StoredBecomes(const std::string& cid, const std::string& expected) {
    const bool became = QuietUntil([&] { return Stored(cid) == expected; });
    EXPECT_TRUE(became) << "the engine has " << Stored(cid) << ", not " << expected;
    return became;
  }

  std::string group_;
  int chosen_ = 0;  // the boxes' answer: 1 for 确定, 0 otherwise
  std::vector<std::string> asked_;
};

// Ticking pin and mute changes the engine's record of the conversation; the page, opened again, shows it.
TEST_F(SettingsPagesTest, PinAndMuteReachTheEngineAndShowWhenTheSettingsOpenAgain) {
  const std::string group = GroupOfAAndB("设置测试组").cid;
  const struct {
    const char* page;
    std::string cid;
  } kPages[] = {
      {"group-setting/index.html?cid=", group},
      {"single-conv-setting/index.html?myId=10001&cid=", cid_},
  };
  for (const auto& p : kPages) {
    SCOPED_TRACE(p.page);
    biz::IMConversation::Instance().SetActiveCid(p.cid, true);
    CefRefPtr<CefBrowser> page = OpenReady(p.page + p.cid);
    ASSERT_TRUE(page);
    EXPECT_EQ(Boxes(page, "top=false mute=false"), "top=false mute=false");
    Tick(page, "mute");
    EXPECT_TRUE(StoredBecomes(p.cid, "top=false mute=true"));
    Tick(page, "top");
    EXPECT_TRUE(StoredBecomes(p.cid, "top=true mute=true"));
    page->GetHost()->CloseBrowser(true);

    page = OpenReady(p.page + p.cid);
    ASSERT_TRUE(page);
    EXPECT_EQ(Boxes(page, "top=true mute=true"), "top=true mute=true");
    KeepScreenshot(page, std::string(p.page).substr(0, std::string(p.page).find('/')) + "-ticked");
    Tick(page, "mute");
    Tick(page, "top");
    EXPECT_TRUE(StoredBecomes(p.cid, "top=false mute=false"));
    page->GetHost()->CloseBrowser(true);
  }
}

// The group's members are named from the directory; "添加成员" has the hosting view open its member picker under its
// title.
TEST_F(SettingsPagesTest, AddingMembersOpensTheHostsPickerUnderItsTitle) {
  const std::string group = GroupOfAAndB("设置测试组").cid;
  CefRefPtr<CefBrowser> page = OpenReady("group-setting/index.html?cid=" + group);
  ASSERT_TRUE(page);
  EXPECT_EQ(WaitForTexts(page, "li[data-uid] .name", "Demo 用户|同事 二"), "Demo 用户|同事 二");
  PageHost(page)->on_call = [](const std::string&, client_zell::jsapi_handler::PageHost::Reply reply) {
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetDictionary("result", CefDictionaryValue::Create());
    reply(answer);
  };
  Run(page, "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '添加成员').click()");
  ASSERT_TRUE(QuietUntil([&] { return !PageHost(page)->calls.empty(); }));
  EXPECT_EQ(PageHost(page)->calls[0], R"(add_members {"cid":")" + group + R"(","window_title":"添加成员"})");
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
}

// The owner removes a member from the group's settings, asked first in the client's message box: 取消 keeps them,
// 确定 takes them out of the group in the engine and off the list. Only the owner is offered it, for others only.
TEST_F(SettingsPagesTest, TheOwnerRemovesAMemberOnceAsked) {
  CefRefPtr<CefBrowser> page = OwnersPage();
  ASSERT_TRUE(page);
  const std::string remove = "document.querySelector('li[data-uid=\"10002\"] button.remove').click()";
  const auto members = [&] {
    std::string ids;
    for (const ostrel::yorb::OVXUserId& uid : EngineRecord(group_).userids)
      ids += (ids.empty() ? "" : ",") + uid.uid;
    return ids;
  };
  Run(page, remove);
  ASSERT_TRUE(QuietUntil([&] { return asked_.size() == 1; }));
  EXPECT_EQ(asked_[0], Box("移出群聊", "确定将同事 二移出群聊吗？"));
  Quiet(4);
  EXPECT_EQ("10001,10002", members());

  chosen_ = 1;
  Run(page, remove);
  ASSERT_TRUE(QuietUntil([&] { return asked_.size() == 2; }));
  EXPECT_EQ(WaitForTexts(page, "li[data-uid]", "Demo 用户群主"), "Demo 用户群主");
  EXPECT_TRUE(QuietUntil([&] { return members() == "10001"; })) << members();
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
  KeepScreenshot(page, "group-setting-removed");
}

// The owner hands the group over to a member once asked: the list marks the new owner and offers A no member's
// removal any more, and the group's chat tells everyone.
TEST_F(SettingsPagesTest, TheOwnerHandsTheGroupOverOnceAsked) {
  CefRefPtr<CefBrowser> page = OwnersPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(WaitForTexts(page, ".toolbar button:not([hidden])", "添加成员|退出群聊|解散群聊"),
            "添加成员|退出群聊|解散群聊");
  KeepScreenshot(page, "group-setting-owner");
  chosen_ = 1;
  Run(page, "document.querySelector('li[data-uid=\"10002\"] button.owner').click()");
  EXPECT_EQ(WaitForTexts(page, "li[data-uid]", "同事 二群主|Demo 用户"), "同事 二群主|Demo 用户");
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], Box("转让群主", "确定将群主转让给同事 二吗？"));
  EXPECT_EQ(EngineRecord(group_).owner_uid.uid, "10002");
  EXPECT_EQ(WaitForTexts(page, ".toolbar button:not([hidden])", "添加成员|退出群聊"), "添加成员|退出群聊");
  EXPECT_EQ(LastLine(group_, "Demo 用户将群主转让给同事 二"), "Demo 用户将群主转让给同事 二");
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
}

// The owner disbands the group once asked; 取消 keeps it.
TEST_F(SettingsPagesTest, TheOwnerDisbandsTheGroupOnceAsked) {
  CefRefPtr<CefBrowser> page = OwnersPage();
  ASSERT_TRUE(page);
  Run(page, Click("解散群聊"));
  ASSERT_TRUE(QuietUntil([&] { return asked_.size() == 1; }));
  EXPECT_EQ(asked_[0], Box("解散群聊", "确定解散该群聊吗？"));
  EXPECT_EQ(Count("vonmir.groupsetting.disbandGroup(1 arguments)"), 0u);

  chosen_ = 1;
  Run(page, Click("解散群聊"));
  EXPECT_EQ(LastLine(group_, "Demo 用户解散了群聊"), "Demo 用户解散了群聊");
  EXPECT_TRUE(QuietUntil([&] { return EngineRecord(group_).status == ostrel::yorb::CONV_STATUS_DISMISSED; }));
  EXPECT_EQ(HostEvent(page, "active_conv"), R"({"cid":")" + group_ + R"("})");
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
}

// The owner of a group with others in it is told why they cannot leave it yet, and nothing is asked of the server.
TEST_F(SettingsPagesTest, TheOwnerIsToldToHandTheGroupOverBeforeLeaving) {
  CefRefPtr<CefBrowser> page = OwnersPage();
  ASSERT_TRUE(page);
  Run(page, Click("退出群聊"));
  EXPECT_EQ(WaitForTexts(page, ".error", "群主需先转让群主才能退出群聊"), "群主需先转让群主才能退出群聊");
  EXPECT_EQ(Count("vonmir.groupsetting.quitGroup(1 arguments)"), 0u);
  EXPECT_EQ(EngineRecord(group_).userids.size(), 2u);
  // As the chat's side panel holds it, scrolled down to the owner's buttons.
  Run(page,
      "document.getElementById('root').style.width = '360px'; "
      "document.querySelector('.scroll').scrollTop = 100000");
  KeepScreenshot(page, "group-setting-owner-leaving");

  // Once handed over, what was said no longer holds: it goes, and leaving now asks the server.
  chosen_ = 1;
  Run(page, "document.querySelector('li[data-uid=\"10002\"] button.owner').click()");
  EXPECT_EQ(WaitForTexts(page, "li[data-uid]", "同事 二群主|Demo 用户"), "同事 二群主|Demo 用户");
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
  Run(page, Click("退出群聊"));
  EXPECT_TRUE(QuietUntil([&] { return EngineRecord(group_).userids.size() == 1; }));
  EXPECT_EQ(Count("vonmir.groupsetting.quitGroup(1 arguments)"), 1u);
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
}

// A page that still shows A as the owner after A handed the group over elsewhere: the server's refusals of its
// owner's actions read in Chinese.
TEST_F(SettingsPagesTest, TheServersRefusalsOfTheOwnersActionsReadInChinese) {
  const struct {
    std::string click;
    std::string shown;
  } kCases[] = {
      {"document.querySelector('li[data-uid=\"10002\"] button.owner').click()", "转让群主失败：只有群主可以转让群主"},
      {Click("解散群聊"), "解散群聊失败：只有群主可以解散群聊"},
      {"document.querySelector('li[data-uid=\"10002\"] button.remove').click()",
       "移出群成员失败：只有群主或管理员可以移除成员"},
  };
  CefRefPtr<CefBrowser> page = OwnersPage();
  ASSERT_TRUE(page);
  ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> handed;
  user_a_->group->SetOwner({"Demo 用户", group_, {user_b_->id, "同事 二"}}, handed.OnDone(), handed.OnFail());
  ASSERT_TRUE(handed.Wait());
  ASSERT_EQ(handed.fail.size(), 0u);
  chosen_ = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shown);
    Run(page, "document.querySelector('.error') && document.querySelector('.error').remove()");
    Run(page, c.click);
    EXPECT_EQ(WaitFor(page, "document.querySelector('.error') && document.querySelector('.error').textContent"),
              c.shown + "（错误码 " + std::to_string(ostrel::yorb::OVX_ERR_CODE_FORBIDDEN) + "）");
  }
  EXPECT_EQ(EngineRecord(group_).status, ostrel::yorb::CONV_STATUS_NORMAL);
}

// "发起群聊" in a one-to-one chat has the hosting view start a group with the other person.
TEST_F(SettingsPagesTest, StartingAGroupFromAOneToOneChatNamesTheOtherPerson) {
  biz::IMConversation::Instance().SetActiveCid(cid_, true);
  CefRefPtr<CefBrowser> page = OpenReady("single-conv-setting/index.html?myId=10001");
  ASSERT_TRUE(page);
  EXPECT_EQ(Boxes(page, "top=false mute=false"), "top=false mute=false");
  Run(page, "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '发起群聊').click()");
  EXPECT_EQ(HostEvent(page, "create_conversation"), R"({"cid":")" + cid_ + R"(","uids":["10002"]})");
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
}

// "清空聊天记录" asks in the client's message box first: 取消 keeps the history, 确定 clears it in the engine.
TEST_F(SettingsPagesTest, ClearingTheHistoryAsksFirstAndOnlyItsConfirmationClears) {
  user_b_->SendText(cid_, "要清空的消息");
  ASSERT_TRUE(QuietUntil([&] { return !EngineRecord(cid_).last_msg.mid.empty(); }));
  biz::IMConversation::Instance().SetActiveCid(cid_, true);
  CefRefPtr<CefBrowser> page = OpenReady("single-conv-setting/index.html?myId=10001");
  ASSERT_TRUE(page);
  EXPECT_EQ(Boxes(page, "top=false mute=false"), "top=false mute=false");
  int chosen = 0;  // the box's answer: 1 for 确定, 0 otherwise
  PageHost(page)->on_call = [&chosen](const std::string&, client_zell::jsapi_handler::PageHost::Reply reply) {
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetInt("result", chosen);
    reply(answer);
  };
  const std::string click =
      "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '清空聊天记录').click()";
  const std::string asked = R"(show_msg_box {"content":"确定要清空聊天记录吗？清空后不能恢复。","left_btn_txt":"确定",)"
                            R"("right_btn_txt":"取消","type":0,"window_title":"清空聊天记录"})";
  Run(page, click);
  ASSERT_TRUE(QuietUntil([&] { return PageHost(page)->calls.size() == 1; }));
  EXPECT_EQ(PageHost(page)->calls[0], asked);
  Quiet(4);
  EXPECT_FALSE(EngineRecord(cid_).last_msg.mid.empty());

  chosen = 1;
  Run(page, click);
  ASSERT_TRUE(QuietUntil([&] { return PageHost(page)->calls.size() == 2; }));
  EXPECT_EQ(PageHost(page)->calls[1], asked);
  EXPECT_TRUE(QuietUntil([&] { return EngineRecord(cid_).last_msg.mid.empty(); }));
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
}

// The client keeps no setting of the message boxes: the page shows the unit's, read through the cloud settings,
// and offers no change. It names the box the title bar's gear opened it for.
TEST_F(SettingsPagesTest, TheAnnouncementSettingsShowTheUnitsSetting) {
  const struct {
    const char* query;
    const char* named;
  } kBoxes[] = {
      {"appKey=app-7&msgKey=msg-9", R"(["公告设置","有新公告时提醒我"])"},
      {"appKey=&msgKey=workNotification", R"(["工作通知设置","有新工作通知时提醒我"])"},
  };
  for (const auto& box : kBoxes) {
    SCOPED_TRACE(box.query);
    CefRefPtr<CefBrowser> page = OpenReady(std::string("announcement-setting/index.html?") + box.query);
    ASSERT_TRUE(page);
    EXPECT_EQ(WaitFor(page,
                      "document.getElementById('note').textContent.indexOf('单位') >= 0 && "
                      "JSON.stringify([document.getElementById('notify').checked, "
                      "document.getElementById('notify').disabled, document.getElementById('note').textContent])"),
              R"([true,true,"单位未作设置，按默认提醒；本客户端不能更改"])");
    EXPECT_EQ(WaitFor(page,
                      "JSON.stringify([document.querySelector('h1').textContent, "
                      "document.querySelector('label').textContent])"),
              box.named);
    EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
    KeepScreenshot(page, &box == &kBoxes[0] ? "announcement-setting" : "announcement-setting-work");
    page->GetHost()->CloseBrowser(true);
  }
}

}  // namespace
