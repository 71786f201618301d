/*
 * Drives the functionalConvSetting calls from page script in a hosted page of signed-in user A and
 * checks each at three places: the answer the page's callback got, the conversation as A's engine
 * holds it afterwards, and the log. SetUp makes the two conversations that the cases pin and mute.
 * Reading the state back through A's engine, rather than trusting the page's answer, is what shows
 * that a call took effect or that a refusal left things alone. Each logs_->Take() is matched
 * against the calls made since the last one, so its place in a test matters.
 */
#include "vonmir_jsapi_handlers/browser/functional_conv_setting_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vonmir_jsapi_handlers/browser/tests/signed_in_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::HasLine;
using ostrel::yorb::OVXConversation;
using ostrel::yorb::test_support::Outcome;

// A's conversations with B: the one-to-one conversation and a group, so that pinning changes A's order.
class FunctionalConvSettingFamilyTest : public family_testing::SignedInPageTest {
 protected:
  // The order of creation is part of the fixture: the group comes second, so it leads A's list
  // until the one-to-one conversation is pinned. Both cids are asserted because the tests paste
  // them into script text, where an empty one would still make a valid call.
  void SetUp() override {
    SignedInPageTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // code below would use users that may not exist.
    if (HasFatalFailure())
      return;
    single_ = user_a_->OpenSingle(*user_b_).cid;
    group_ = GroupOfAAndB("later").cid;
    ASSERT_FALSE(single_.empty());
    ASSERT_FALSE(group_.empty());
  }

  // A's conversation list as A's engine orders it.
  std::vector<std::string> Order() {
    // Asks for up to 100 conversations from the start of the list and waits for the callback. When
    // listing fails, the failure is recorded and an empty list is returned, which then differs
    // from the expected order as well.
    Outcome<std::vector<OVXConversation>> listed;
    user_a_->conv->ListLocalConversationsWithOffset(0, 100, listed.OnOk(), listed.OnFail());
    EXPECT_TRUE(listed.Wait());
    std::vector<std::string> cids;
    for (const OVXConversation& conv : listed.ok.size() ? listed.ok.last() : std::vector<OVXConversation>())
      cids.push_back(conv.cid);
    return cids;
  }
  OVXConversation Conversation(const std::string& cid) {
    Outcome<OVXConversation> found;
    user_a_->conv->GetConversation(cid, found.OnOk(), found.OnFail());
    EXPECT_TRUE(found.Wait());
    // On failure this is a default conversation, so the caller's next check runs on default
    // values; the EXPECT above is what reports the real cause.
    return found.ok.size() ? found.ok.last() : OVXConversation();
  }

  std::string single_;
  std::string group_;
};

TEST_F(FunctionalConvSettingFamilyTest, SetTopPinsAndUnpinsTheConversation) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Fixes the starting order, so that the swap after pinning can only come from setTop.
  ASSERT_EQ(Order(), (std::vector<std::string>{group_, single_}));
  EXPECT_EQ(Call(page, "functionalConvSetting.setTop", "'" + single_ + "', true"), std::vector<std::string>{"[null]"});
  EXPECT_EQ(Order(), (std::vector<std::string>{single_, group_}));
  EXPECT_NE(Conversation(single_).top_rank, 0);
  EXPECT_EQ(Call(page, "functionalConvSetting.setTop", "'" + single_ + "', false"), std::vector<std::string>{"[null]"});
  // Unpinning has to bring the rank back to 0, and the order then falls back to the group first.
  EXPECT_EQ(Conversation(single_).top_rank, 0);
  EXPECT_EQ(Order(), (std::vector<std::string>{group_, single_}));
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "0 web api FunctionalConvSettingHandler::SetTop, cid = " + single_ + ",top = true\n"));
  EXPECT_TRUE(HasLine(logged, "0 web api FunctionalConvSettingHandler::SetTop, cid = " + single_ + ",top = false\n"));
}

TEST_F(FunctionalConvSettingFamilyTest, AnyNonZeroStatusSwitchesNotificationsOff) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    int status;
    // The zeros sit between non-zero values so that unmuting is seen from a muted state: 2 mutes,
    // 0 unmutes, 1 mutes, -1 keeps it muted, 0 unmutes again.
    bool muted;
  } cases[] = {{2, true}, {0, false}, {1, true}, {-1, true}, {0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, "functionalConvSetting.updateNotifyStatus", "'" + group_ + "', " + std::to_string(c.status)),
              std::vector<std::string>{"[null]"})
        << c.status;
    EXPECT_EQ(Conversation(group_).mute_notification, c.muted) << c.status;
    EXPECT_TRUE(HasLine(logs_->Take(), "0 web api CFuncionalConv::UpdateNotifyStatus, cid = " + group_ +
                                           ",status = " + std::to_string(c.status) + "\n"))
        << c.status;
  }
}

// Wrong counts and the two panels are answered 306 for their paths and reach no engine.
TEST_F(FunctionalConvSettingFamilyTest, RefusalsAnswer306ForThePath) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  ExpectRefusedForTheirPaths(page, "functionalConvSetting",
                             {
                                 {"setTop", "'" + single_ + "'"},
                                 {"setTop", "'" + single_ + "', true, 1"},
                                 {"updateNotifyStatus", "'" + group_ + "'"},
                                 {"updateNotifyStatus", "'" + group_ + "', 1, 2"},
                                 {"openFunctionalConvSettingPanel", "'" + group_ + "'"},
                                 {"openFunctionalConvSettingPanel", ""},
                                 {"closeFunctionalConvSettingPanel", "1, 2, 3"},
                             });
  // Refused calls leave no "web api" line, which the served calls above do write; the two state
  // checks then confirm that nothing was pinned or muted.
  EXPECT_FALSE(HasLine(logs_->Take(), "web api"));
  EXPECT_EQ(Conversation(single_).top_rank, 0);
  EXPECT_FALSE(Conversation(group_).mute_notification);
}

TEST_F(FunctionalConvSettingFamilyTest, AnEngineFailureAnswersTheErrorList) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    const char* api;
    const char* engine_call;
    const char* line;
  } cases[] = {
      {"setTop", "OVXConvService::SetTop", "2 [WEB GROUP_SETTING] SetTopConversation failed, reason: code=503,"},
      {"updateNotifyStatus", "OVXConvService::Mute",
       "2 [WEB GROUP_SETTING] UpdateNotificationOffStatus failed, reason: code=503,"},
  };
  for (const Case& c : cases) {
    FailNextEngineCall(c.engine_call);
    // The same arguments fit both APIs: 1 serves as the pin flag for setTop and as a non-zero
    // status for updateNotifyStatus, so both calls pass the argument check and get as far as the
    // engine.
    const std::vector<std::string> answers =
        Call(page, std::string("functionalConvSetting.") + c.api, "'" + group_ + "', 1");
    ASSERT_EQ(answers.size(), 1u) << c.api;
    // Compares just the start of the answer, up to the opening quote of the message, because the
    // message text is not part of what is checked.
    EXPECT_EQ(answers[0].find(R"([{"code":503,"message":")"), 0u) << c.api << ": " << answers[0];
    EXPECT_TRUE(HasLine(logs_->Take(), c.line)) << c.api;
  }
  EXPECT_EQ(Conversation(group_).top_rank, 0);
  EXPECT_FALSE(Conversation(group_).mute_notification);
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
