// The settings pages against the real families: each control's call, and its effect where it lands (the engine's
// record of the conversation, the host event, what the page then shows).
#include <QApplication>

#include <string>

#include "biz/im/im_conversation.h"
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
  bool StoredBecomes(const std::string& cid, const std::string& expected) {
    const bool became = QuietUntil([&] { return Stored(cid) == expected; });
    EXPECT_TRUE(became) << "the engine has " << Stored(cid) << ", not " << expected;
    return became;
  }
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
  const std::string group = GroupOfAAndB("设置测试组").cid;
  CefRefPtr<CefBrowser> page = OpenReady("group-setting/index.html?cid=" + group);
  ASSERT_TRUE(page);
  EXPECT_EQ(WaitForTexts(page, "li[data-uid]", "Demo 用户|同事 二移除"), "Demo 用户|同事 二移除");
  int chosen = 0;
  std::vector<std::string> asked;
  AnswerBoxes(page, &chosen, &asked);
  const std::string remove = "document.querySelector('li[data-uid=\"10002\"] button.remove').click()";
  const std::string box = R"(show_msg_box {"content":"确定将同事 二移出群聊吗？","left_btn_txt":"确定",)"
                          R"("right_btn_txt":"取消","type":0,"window_title":"移出群聊"})";
  const auto members = [&] {
    std::string ids;
    for (const ostrel::yorb::OVXUserId& uid : EngineRecord(group).userids)
      ids += (ids.empty() ? "" : ",") + uid.uid;
    return ids;
  };
  Run(page, remove);
  ASSERT_TRUE(QuietUntil([&] { return asked.size() == 1; }));
  EXPECT_EQ(asked[0], box);
  Quiet(4);
  EXPECT_EQ("10001,10002", members());

  chosen = 1;
  Run(page, remove);
  ASSERT_TRUE(QuietUntil([&] { return asked.size() == 2; }));
  EXPECT_EQ(WaitForTexts(page, "li[data-uid]", "Demo 用户"), "Demo 用户");
  EXPECT_TRUE(QuietUntil([&] { return members() == "10001"; })) << members();
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
  KeepScreenshot(page, "group-setting-removed");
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
