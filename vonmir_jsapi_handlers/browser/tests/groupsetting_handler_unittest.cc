#include "vonmir_jsapi_handlers/browser/groupsetting_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/json/json_reader.h"
#include "base/values.h"
#include "biz/biz_others/i18n_manager.h"
#include "platform/cef/testing/cef_value_json.h"
#include "utility/cef_and_base_value_transformation.h"
#include "vonmir_jsapi_handlers/browser/tests/directory_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::HasLine;
using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::kUserA;
using family_testing::kUserB;
using family_testing::RefusedAnswer;
using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXUserId;
using ostrel::yorb::test_support::Outcome;
using ostrel::yorb::test_support::User;

// The same id as the person SetUp adds to the directory, here as text because engine uids and
// script arguments are strings.
const char kUserC[] = "10003";
// The answer of addGroupAdmin and removeGroupAdmin to a wrong argument count, where the other
// served calls give the 306 object.
const char kCodeMinusOne[] = R"([{"code":-1,"message":"invalid arguments"}])";
// The listening page subscribes to the whole set for each case, so an event sent by the wrong API
// is noticed as well as a missing one.
const char* const kPageEvents[] = {"im.conversation.titleChange",       "im.conversation.notifyoff",
                                   "im.conversation.authorityChange",   "im.conversation.atAllTypeChange",
                                   "im.conversation.disableRead",       "im.conversation.clearMsg",
                                   "im.conversation.banwordsTypeChange"};

// Gives null for text that does not parse or whose top level is not an object. The is_dict check
// is also what makes the static_cast below valid.
CefRefPtr<CefDictionaryValue> DictFromJson(const std::string& json) {
  std::unique_ptr<base::Value> parsed = base::JSONReader::Read(json);
  if (!parsed || !parsed->is_dict())
    return nullptr;
  return utility::FromeBaseDictionaryValue(static_cast<const base::DictionaryValue&>(*parsed));
}

// `text` with every "$" replaced by `cid`.
std::string WithCid(std::string text, const std::string& cid) {
  // The search goes on behind the inserted cid, so a "$" inside a cid is not replaced again. With
  // "'$', 1" and cid "c9" the match is at 1, the text becomes "'c9', 1" and the next search starts
  // at 3.
  for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + cid.size()))
    text.replace(at, 1, cid);
  return text;
}

class GroupsettingFamilyTest : public family_testing::DirectoryPageTest {
 protected:
  void SetUp() override {
    DirectoryPageTest::SetUp();
    if (HasFatalFailure())
      return;
    // Carol needs a directory entry because the silence list test expects her name and profile;
    // the texts are loaded for zh_CN because toasts are compared with their Chinese wording.
    AddPerson(10003, "Carol");
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR "/resources/i18n"), "zh_CN"));
  }

  // A group `owner` makes with the others of A, B and C, and `more`.
  std::string Group(User& owner, const std::vector<std::string>& more = {}) {
    // The owner is left out of the invited uids: with B as owner, A and 10003 are invited, plus
    // whatever is in `more`. The title is the same for each group, so groups are told apart by
    // cid. An empty string comes back if creation fails, with the failure already recorded.
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    std::vector<std::string> members = {std::to_string(kUserA), std::to_string(kUserB), kUserC};
    members.insert(members.end(), more.begin(), more.end());
    for (const std::string& uid : members) {
      if (uid != owner.id.uid)
        param.uids.push_back(OVXUserId{uid, "im.test"});
    }
    param.title = "team";
    Outcome<OVXConversation> created;
    owner.group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    // Lets work posted by the creation run before the caller marks the requests or opens its page.
    Quiet(2);
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  // The requests of `method` the engine stand-in received since the last take, each "cid:uid,uid".
  std::vector<std::string> TakeEngineRequests(const std::string& method) {
    // Looks from the mark to the end of the record. A request for cid c with users 10002 and 10003
    // is returned as "c:10002,10003", and one without users as "c:".
    std::vector<std::string> seen;
    const std::vector<davidi_testing::ConvRequest> requests = davidi_testing::ConvRequests();
    for (size_t i = seen_requests_; i < requests.size(); ++i) {
      if (requests[i].method != method)
        continue;
      std::string uids;
      for (const auto& user : requests[i].users)
        uids += (uids.empty() ? "" : ",") + user.uid.uid;
      seen.push_back(requests[i].cid + ":" + uids);
    }
    // The mark moves past requests of other methods too, so a second take for a different method
    // does not find requests made before the first one.
    seen_requests_ = requests.size();
    return seen;
  }
  // Moves the mark to the end of the record. Comparing the record's size with seen_requests_
  // afterwards then tells whether any engine request was made since.
  void ForgetEngineRequests() { seen_requests_ = davidi_testing::ConvRequests().size(); }

  // Every id the directory was asked about since its `before`th request.
  std::vector<std::string> LookedUpSince(size_t before) {
    // Goes by the form field and not by the path, so lookups through any endpoint that uses this
    // field count. Repeated ids are kept, which lets a caller count how often one person was asked
    // for.
    std::vector<std::string> looked_up;
    const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
    for (size_t i = before; i < requests.size(); ++i) {
      auto ids = requests[i].form.find("vieweeAccountIds");
      if (ids != requests[i].form.end())
        looked_up.insert(looked_up.end(), ids->second.begin(), ids->second.end());
    }
    return looked_up;
  }

  size_t seen_requests_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The gate.

TEST_F(GroupsettingFamilyTest, RefusedNamesAnswer306ForTheirPath) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  for (const char* api :
       {"showExpandUrl", "listMembers", "getUpgradeGroupOrgId", "updateJoinGroupSetting",
        "updateVaultryOrgGroupSyncStatus", "searchMemberRealName", "updateSearchable", "updateShowHistory",
        "getGroupAnnounce", "sendOrUpdateGroupAnnounce", "setGroupAnnounceEditFlag", "getGroupAnnounceDraft",
        "saveGroupAnnounceDraft", "deleteGroupAnnounceDraft", "listProfessionGroupLabelAndEnterpriseCount",
        "updateGroupLiveEnabled", "upgradeNormalGroup", "checkCanBeUpgradeServiceGroup", "disableAddFriend"}) {
    // The expected message carries the full script path, such as vonmir.groupsetting.listMembers,
    // while most served calls name their own method when they refuse bad arguments.
    EXPECT_EQ(Call(page, std::string("groupsetting.") + api, "'c'"),
              std::vector<std::string>{RefusedAnswer(std::string("vonmir.groupsetting.") + api)})
        << api;
  }
}

TEST_F(GroupsettingFamilyTest, AnOutsidePageIsRefusedBeforeTheFamily) {
  // A real group that A owns, so the two calls would have something to act on if they were let
  // through.
  const std::string cid = Group(*user_a_);
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  ForgetEngineRequests();
  // Drops what earlier steps wrote, so that the empty output expected below speaks for the two
  // calls alone.
  TakeOutput();
  EXPECT_EQ(Call(outside, "groupsetting.removeMembers", "'" + cid + "', ['10002']"),
            std::vector<std::string>{kCanceledAtPage});
  EXPECT_EQ(Call(outside, "groupsetting.disbandGroup", "'" + cid + "'"), std::vector<std::string>{kCanceledAtPage});
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_TRUE(host(outside)->events.empty());
  // Size still equal to the mark: neither call sent an engine request.
  EXPECT_EQ(davidi_testing::ConvRequests().size(), seen_requests_);
}

// ---------------------------------------------------------------------------------------------------------------
// The served APIs that reach the engine: bad arguments, success, the engine's failure; page events after
// success only.

TEST_F(GroupsettingFamilyTest, EachServedApiAnswersBadArgumentsSuccessAndFailure) {
  // One row per API. The bad arguments are mostly one too few or one too many; removeMembers
  // instead has the right count with a string where an array belongs, so the type check is covered
  // too.
  struct Case {
    const char* api;
    const char* bad_arguments;
    std::string bad_answer;
    const char* arguments;    // "$" stands for the group's cid
    const char* answer;       // likewise
    const char* page_event;   // heard after success, "$" the cid; null for none
    const char* engine_call;  // failed once for the failure; null: no engine call
    // Tells the two failure shapes apart: a failed call carries its text under "msg", an error
    // list under "message".
    bool fails_the_call;      // the page's call fails, rather than an error list answering it
  } cases[] = {
      {"setTop", "'$'", RefusedAnswer("vonmir.groupsetting.setTop"), "'$', true", "[null]", nullptr,
       "OVXConvService::SetTop", false},
      {"updateTitle", "'$'", RefusedAnswer("UpdateTitle"), "'$', '新名'", "[null]",
       R"(["im.conversation.titleChange",{"cId":"$","title":"新名"}])", "OVXGroupService::UpdateDefaultTitle", true},
      {"updateNotifyOffStatus", "'$'", RefusedAnswer("UpdateNotifyOffStatus"), "'$', 2", "[]",
       R"(["im.conversation.notifyoff",{"cId":"$","notificationOff":2}])", "OVXConvService::Mute", false},
      {"removeMembers", "'$', '10003'", RefusedAnswer("RemoveMembers"), "'$', ['10003']", "[null]", nullptr,
       "OVXGroupService::RemoveMembers", true},
      {"removeGroupAdmin", "'$'", kCodeMinusOne, "'$', '10002'", "[null,true]", nullptr,
       "OVXGroupService::RemoveAdmins", false},
      {"transferOwner", "'$'", RefusedAnswer("TransferOwner"), "'$', '10002'", "[]", nullptr,
       "OVXGroupService::SetOwner", true},
      {"disbandGroup", "'$', 1", RefusedAnswer("DisbandGroup"), "'$'", "[null]", nullptr, "OVXGroupService::Dismiss",
       true},
      {"updateAuthority", "'$', 1, 2", RefusedAnswer("OnUpdateAuthority"), "'$', 2", R"([{"authority":"2","cid":"$"}])",
       R"(["im.conversation.authorityChange",{"authority":2,"cId":"$"}])", "OVXGroupService::SetMemberPermission",
       true},
      {"clearChatHistory", "", RefusedAnswer("ClearChatHistory"), "'$'", "[{}]", R"(["im.conversation.clearMsg","$"])",
       "OVXConvService::Clear", true},
      {"getGroupNick", "", RefusedAnswer("GetGroupNick"), "'$'", R"([null,""])", nullptr, nullptr, false},
      {"updateAtAllType", "'$'", RefusedAnswer("UpdateAtAllType"), "'$', 1", "[]",
       R"(["im.conversation.atAllTypeChange",{"atAllType":1,"cId":"$"}])", "OVXGroupService::SetMemberPermission",
       true},
      {"updateDisableRead", "'$'", RefusedAnswer("UpdateDisableRead"), "'$', 1", "[{}]",
       R"(["im.conversation.disableRead",{"cId":"$","disableRead":1}])", "OVXGroupService::SetMemberPermission", true},
      {"updateSilenceAll", "'$'", RefusedAnswer("updateSilenceAll"), "'$', 1", "[]",
       R"(["im.conversation.banwordsTypeChange",{"banwordsType":1,"cId":"$"}])", "OVXGroupService::SilenceAll", true},
      {"removeSilencedMembers", "'$'", RefusedAnswer("removeSilencedMembers"), "'$', '10002'", "[null,true]", nullptr,
       "OVXGroupService::RemoveSilencedBlacklist", true},
      {"removeSilencedWhitelist", "'$'", RefusedAnswer("removeSilencedWhitelist"), "'$', '10002'", "[null,true]",
       nullptr, "OVXGroupService::RemoveSilencedWhitelist", true},
      {"listSilencedMembers", "", RefusedAnswer("listSilencedMembers"), "'$'",
       R"([null,{"blackList":[],"whiteList":[]}])", nullptr, "OVXGroupService::GetSilencedInfo", true},
      {"updateGroupIcon", "'$'", RefusedAnswer("OnUpdateGroupIcon"), "'$', '@icon'", "[null]", nullptr,
       "OVXGroupService::UpdateIcon", true},
  };
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Events are heard in a second page, which shows that they go beyond the page that made the
  // call.
  CefRefPtr<CefBrowser> listener = OpenHostedPage();
  Listen(listener, std::vector<std::string>(std::begin(kPageEvents), std::end(kPageEvents)));
  for (const Case& c : cases) {
    const std::string api = std::string("groupsetting.") + c.api;
    // A new group for each case, because some calls, such as disbandGroup and transferOwner, leave
    // a group that A could not use for the next row.
    const std::string cid = Group(*user_a_);
    ForgetEngineRequests();
    EXPECT_EQ(Call(page, api, WithCid(c.bad_arguments, cid)), std::vector<std::string>{c.bad_answer}) << c.api;
    // Checked right after the bad call and before any good one, while the mark still stands at the
    // group's creation.
    EXPECT_EQ(davidi_testing::ConvRequests().size(), seen_requests_) << c.api << " reached the engine";
    EXPECT_EQ(Heard(listener), "[]") << c.api;

    // getGroupNick is the row without an engine call, so it has no failure to provoke and goes
    // straight to the success check.
    if (c.engine_call) {
      ostrel::yorb::OVXError away;
      away.code = 503;
      away.reason = "engine away";
      // Arms a single failure. It has to come before the success check on the same group: the
      // failed attempt leaves the group usable, whereas a disbanded group could not be disbanded
      // again.
      davidi_testing::FailNextCall(c.engine_call, away);
      const std::vector<std::string> failed = Call(page, api, WithCid(c.arguments, cid));
      // Asserted, not expected, because the next check indexes the first answer.
      ASSERT_EQ(failed.size(), 1u) << c.api;
      EXPECT_EQ(failed[0].find(c.fails_the_call ? R"([{"code":503,"msg":")" : R"([{"code":503,"message":")"), 0u)
          << c.api << ": " << failed[0];
      EXPECT_EQ(Heard(listener), "[]") << c.api;
    }

    EXPECT_EQ(Call(page, api, WithCid(c.arguments, cid)), std::vector<std::string>{WithCid(c.answer, cid)}) << c.api;
    // Exactly one event per successful call, so the whole list is compared. For clearChatHistory
    // it is one inner list holding the event name and the cid; for rows without an event it is
    // empty.
    EXPECT_EQ(Heard(listener), c.page_event ? "[" + WithCid(c.page_event, cid) + "]" : "[]") << c.api;
    // Empties the listener's record for the next case, whose checks begin by expecting "[]". The
    // trailing 0 makes the script's own result a plain number.
    Script(listener, "heard = [], 0");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Calls to the hosting view.

TEST_F(GroupsettingFamilyTest, HostCallsAnswerWhatTheHostReplies) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The rows for one API cover the host's possible replies: success gives true, an error object is
  // handed on, and a reply with neither gives null alone. Errors arrive as the second argument,
  // after null, so page script can't tell them by the first one. addMembers hands on "result"
  // instead.
  struct Case {
    const char* api;
    const char* arguments;
    const char* call;  // as the host received it
    const char* reply;
    const char* answer;
  } cases[] = {
      {"addGroupAdmin", "'c1'", R"(add_group_admin {"cid":"c1"})", R"({"success":true})", "[null,true]"},
      {"addGroupAdmin", "'c1'", R"(add_group_admin {"cid":"c1"})", R"({"success":false,"error":{"code":7}})",
       R"([null,{"code":7}])"},
      {"addGroupAdmin", "'c1'", R"(add_group_admin {"cid":"c1"})", R"({"success":false})", "[null]"},
      {"addSilencedMembers", "'c1'", R"(add_silenced_member {"cid":"c1"})", R"({"success":true})", "[null,true]"},
      {"addSilencedMembers", "'c1'", R"(add_silenced_member {"cid":"c1"})", R"({"error":{"m":"x"}})",
       R"([null,{"m":"x"}])"},
      {"addSilencedWhitelist", "'c1'", R"(add_silenced_white_member {"cid":"c1"})", R"({"success":true})",
       "[null,true]"},
      {"addSilencedWhitelist", "'c1'", R"(add_silenced_white_member {"cid":"c1"})", "{}", "[null]"},
      {"addMembers", "'c1', 'Team'", R"(add_members {"cid":"c1","window_title":"Team"})", R"({"result":{"n":2}})",
       R"([null,{"n":2}])"},
      {"addMembers", "'c1', 'Team'", R"(add_members {"cid":"c1","window_title":"Team"})", "{}", "[null]"},
  };
  for (const Case& c : cases) {
    const std::string api = std::string("groupsetting.") + c.api;
    // Calls and replies are parallel records, so clearing both makes index 0 the call of this row.
    host(page)->calls.clear();
    host(page)->replies.clear();
    // No answer yet: the call has reached the host and remains open until the reply below is run.
    EXPECT_EQ(Pending(page, api, c.arguments), std::vector<std::string>{}) << c.api;
    ASSERT_EQ(host(page)->calls, std::vector<std::string>{c.call}) << c.api;
    CefRefPtr<CefDictionaryValue> reply = DictFromJson(c.reply);
    ASSERT_TRUE(reply) << c.reply;
    StartCapture();
    // Answers in the host's place; the answer still has to travel back to the page, hence the wait
    // before it is read.
    host(page)->replies[0](reply);
    Quiet(4);
    StopCapture();
    // Reads the newest slot, which belongs to this row's call. A slot holds one argument list per
    // callback run, so "[null,true]" is expected as "[[null,true]]", and a second answer would
    // show up as a second inner list.
    EXPECT_EQ(Script(page, "answers[answers.length - 1]"), std::string("[") + c.answer + "]") << c.api << c.reply;
  }
  // Bad counts never reach the host.
  host(page)->calls.clear();
  // The two wrong counts of addGroupAdmin give code -1, while the three calls after them give 306
  // under their method names.
  EXPECT_EQ(Call(page, "groupsetting.addGroupAdmin", ""), std::vector<std::string>{kCodeMinusOne});
  EXPECT_EQ(Call(page, "groupsetting.addGroupAdmin", "'c1', 'c2'"), std::vector<std::string>{kCodeMinusOne});
  EXPECT_EQ(Call(page, "groupsetting.addMembers", "'c1'"), std::vector<std::string>{RefusedAnswer("AddMembers")});
  EXPECT_EQ(Call(page, "groupsetting.addSilencedMembers", ""),
            std::vector<std::string>{RefusedAnswer("addSilencedMembers")});
  EXPECT_EQ(Call(page, "groupsetting.addSilencedWhitelist", "'c1', 1"),
            std::vector<std::string>{RefusedAnswer("addSilencedWhitelist")});
  // Gives a host call that was posted late the time to arrive, without which the emptiness check
  // could pass too early.
  Quiet(2);
  EXPECT_TRUE(host(page)->calls.empty());
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "2 [CGroupSetting] addSilencedMembers invalid arguments\n"));
  EXPECT_TRUE(HasLine(logged, "2 [CGroupSetting] addSilencedWhitelist invalid arguments\n"));
  EXPECT_TRUE(HasLine(logged, "0 web api addGroupAdmin arg: cid=c1\n"));
}

TEST_F(GroupsettingFamilyTest, WithoutAHostCallsStayOpenAndEventsAreDropped) {
  const std::string cid = Group(*user_a_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The page stays open while its host is dropped, so the calls below come from a live page with
  // no view to turn to.
  hosts_.clear();
  for (const char* api : {"addGroupAdmin", "addSilencedMembers", "addSilencedWhitelist"})
    EXPECT_EQ(Pending(page, std::string("groupsetting.") + api, "'" + cid + "'"), std::vector<std::string>{}) << api;
  EXPECT_EQ(Pending(page, "groupsetting.addMembers", "'" + cid + "', 't'"), std::vector<std::string>{});
  // The business call answers as usual.
  EXPECT_EQ(Call(page, "groupsetting.transferOwner", "'" + cid + "', '10002'"), std::vector<std::string>{"[]"});
  // transferOwner and setGroupNick both show a toast through the host when there is one; here the
  // toast has nowhere to go and the page still gets its usual answer.
  EXPECT_EQ(Call(page, "groupsetting.setGroupNick", ""), std::vector<std::string>{"[null]"});
}

// ---------------------------------------------------------------------------------------------------------------
// Membership and roles.

TEST_F(GroupsettingFamilyTest, RemoveMembersAsksForEachUidTextByItsDigits) {
  const std::string cid = Group(*user_a_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Taken after the page is open, so lookups made while opening it are left out.
  const size_t before = gateway_->requests().size();
  // The answer is ignored on purpose of the check: what counts is how the texts were read.
  // "10003abc" becomes 10003 by its leading digits, and "x", having none, becomes 0.
  Call(page, "groupsetting.removeMembers", "'" + cid + "', ['10003abc', 'x']");
  // The service looks the people up before it asks the engine.
  const std::vector<std::string> looked_up = LookedUpSince(before);
  EXPECT_NE(std::find(looked_up.begin(), looked_up.end(), "10003"), looked_up.end());
  EXPECT_NE(std::find(looked_up.begin(), looked_up.end(), "0"), looked_up.end());
}

TEST_F(GroupsettingFamilyTest, QuitTellsTheHostFirstAndQuitGroupOnlyAfterSuccess) {
  // A owns the first group and is a plain member of the second, so one call from A's page is
  // refused for the one and succeeds for the other.
  const std::string own = Group(*user_a_);
  const std::string others = Group(*user_b_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  std::vector<std::string> order;
  host(page)->on_event = [&](const std::string& name) { order.push_back(name); };
  // A member leaves: "active_conv", the answer, then "quit_group".
  EXPECT_EQ(Call(page, "groupsetting.quitGroup", "'" + others + "'"), std::vector<std::string>{"[null]"});
  EXPECT_EQ(host(page)->events, (std::vector<std::string>{"active_conv {\"cid\":\"" + others + "\"}",
                                                          "quit_group {\"cid\":\"" + others + "\"}"}));
  // The owner of a group with members may not leave it: the stand-in refuses, as the server does.
  host(page)->events.clear();
  const std::vector<std::string> refused = Call(page, "groupsetting.quitGroup", "'" + own + "'");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("\"msg\":"), std::string::npos) << refused[0];
  // "active_conv" goes out before the engine's verdict is known, so a refused quit has it as well;
  // the missing "quit_group" is what marks the failure for the host.
  EXPECT_EQ(host(page)->events, std::vector<std::string>{"active_conv {\"cid\":\"" + own + "\"}"});
  // quitGroup takes exactly one argument, and a second one is refused before any group is touched.
  EXPECT_EQ(Call(page, "groupsetting.quitGroup", "'a', 'b'"), std::vector<std::string>{RefusedAnswer("QuitGroup")});
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "0 web api arg: cid=" + others + "\n"));
  EXPECT_TRUE(HasLine(logged, "2 web api QuitGroup biz fail, err: "));
}

TEST_F(GroupsettingFamilyTest, AMemberWithoutTheRightCannotDisbandOrRemove) {
  // B is the owner, so A, whose page makes the calls, has no right to disband the group or remove
  // others from it.
  const std::string others = Group(*user_b_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  for (const std::string& arguments : {"'" + others + "'"}) {
    const std::vector<std::string> refused = Call(page, "groupsetting.disbandGroup", arguments);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("\"msg\":"), std::string::npos) << refused[0];
  }
  // As with quitting, the host hears "active_conv" even though the disbanding is then refused.
  EXPECT_EQ(host(page)->events, std::vector<std::string>{"active_conv {\"cid\":\"" + others + "\"}"});
  const std::vector<std::string> removal = Call(page, "groupsetting.removeMembers", "'" + others + "', ['10003']");
  ASSERT_EQ(removal.size(), 1u);
  EXPECT_NE(removal[0].find("\"msg\":"), std::string::npos) << removal[0];
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "2 web api DisbandGroup biz fail, err: "));
  EXPECT_TRUE(HasLine(logged, "2 RemoveMembers failed. "));
}

TEST_F(GroupsettingFamilyTest, TransferOwnerNeedsAUidAboveZeroAndToastsTheNewOwner) {
  const std::string cid = Group(*user_a_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // "x" has no digits and reads as 0, so all three texts fail the same rule that the uid must be
  // above zero.
  for (const char* uid : {"0", "-5", "x"}) {
    EXPECT_EQ(Call(page, "groupsetting.transferOwner", "'" + cid + "', '" + uid + "'"),
              std::vector<std::string>{RefusedAnswer("TransferOwner")})
        << uid;
  }
  EXPECT_EQ(Call(page, "groupsetting.transferOwner", "'', '10002'"),
            std::vector<std::string>{RefusedAnswer("TransferOwner")});
  // The arguments are logged before they are checked, which is why refused calls have lines too.
  // The empty cid leaves its line ending in "cid=".
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "0 web api arg: uid=0, cid=" + cid + "\n"));
  EXPECT_TRUE(HasLine(logged, "0 web api arg: uid=-5, cid=" + cid + "\n"));
  EXPECT_TRUE(HasLine(logged, "0 web api arg: uid=10002, cid=\n"));
  // Refused transfers show no toast; this also means the single event expected below belongs to
  // the successful call.
  EXPECT_TRUE(host(page)->events.empty());
  EXPECT_EQ(Call(page, "groupsetting.transferOwner", "'" + cid + "', '10002'"), std::vector<std::string>{"[]"});
  // The localised text, then the new owner's nick.
  EXPECT_EQ(host(page)->events, std::vector<std::string>{R"(show_toast {"message":"群主已转让给同事 二","type":0})"});
}

TEST_F(GroupsettingFamilyTest, RemoveGroupAdminMakesTheMemberOrdinary) {
  const std::string cid = Group(*user_a_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  ForgetEngineRequests();
  EXPECT_EQ(Call(page, "groupsetting.removeGroupAdmin", "'" + cid + "', '10002x'"),
            std::vector<std::string>{"[null,true]"});
  // "10002x" is cut to its leading digits before it goes on, so both the engine request and the
  // log line carry 10002.
  EXPECT_EQ(TakeEngineRequests("OVXGroupService::RemoveAdmins"), std::vector<std::string>{cid + ":10002"});
  EXPECT_TRUE(HasLine(logs_->Take(), "0 web api removeGroupAdmin arg: cid=" + cid + ", uid=10002\n"));
}

// ---------------------------------------------------------------------------------------------------------------
// Title, nick, permissions.

TEST_F(GroupsettingFamilyTest, TitleLogsItsSizeInBytesOnly) {
  const std::string cid = Group(*user_a_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  EXPECT_EQ(Call(page, "groupsetting.updateTitle", "'" + cid + "', '新名'"), std::vector<std::string>{"[null]"});
  const std::vector<std::string> logged = logs_->Take();
  // The size counts UTF-8 bytes, not characters: the title has two characters of three bytes each,
  // hence 6.
  EXPECT_TRUE(HasLine(logged, "0 web api arg: searchText size=6, cid=" + cid + "\n"));
  // The title itself is user content and must stay out of the log; only its length may appear.
  EXPECT_FALSE(HasLine(logged, "新名"));
}

TEST_F(GroupsettingFamilyTest, SetGroupNickAnswersThenToastsNotImplemented) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  for (const char* arguments : {"", "'c1', 'nick'"})
    EXPECT_EQ(Call(page, "groupsetting.setGroupNick", arguments), std::vector<std::string>{"[null]"}) << arguments;
  // Neither the missing arguments nor the two given ones are checked, so both calls end alike, and
  // the list holds one toast for each of them.
  EXPECT_EQ(host(page)->events, std::vector<std::string>(2, R"(show_toast {"message":"暂不支持该功能","type":1})"));
}

// ---------------------------------------------------------------------------------------------------------------
// Silence lists.

TEST_F(GroupsettingFamilyTest, SilencedListsMergeTheirIdsAndCompleteEachMember) {
  // The two extra uids must be members here so that they can be put on the lists below.
  const std::string cid = Group(*user_a_, {"10077", "x"});  // neither in the directory
  // Fills the black list through A's engine directly, because the page's addSilencedMembers only
  // asks the host and changes no list itself. Waiting for the outcome makes sure the entries are
  // there before the page reads them.
  auto silence = [&](const std::vector<std::string>& uids) {
    ostrel::yorb::OVXGroupUpdateSilencedBlackList param;
    param.cid = cid;
    param.duration = 3600;
    for (const std::string& uid : uids)
      param.members.push_back({OVXUserId{uid, "im.test"}, uid});
    Outcome<int> done;
    user_a_->group->AddSilencedBlacklist(param, done.OnDone(), done.OnFail());
    EXPECT_TRUE(done.Wait());
  };
  // The counterpart for the white list, which takes no duration.
  auto exempt = [&](const std::vector<std::string>& uids) {
    ostrel::yorb::OVXGroupUpdateSilencedWhiteList param;
    param.cid = cid;
    for (const std::string& uid : uids)
      param.members.push_back({OVXUserId{uid, "im.test"}, uid});
    Outcome<int> done;
    user_a_->group->AddSilencedWhitelist(param, done.OnDone(), done.OnFail());
    EXPECT_TRUE(done.Wait());
  };
  silence({std::to_string(kUserB), kUserC, "10077", "x"});
  // B and x end up on both lists, while Carol and 10077 are on the black list only. This overlap
  // is what the merging of ids is tested with.
  exempt({std::to_string(kUserB), "x"});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Reduces each member to uid, name, avatar, its sorted key names and whether its profile text
  // holds an employee code. The profile is taken from whichever of the two keys is filled, with an
  // empty string for members that have neither. Only the black list is sorted, so its order is
  // free while the white list's order is checked.
  const char kView[] =
      "function(a) { function e(m) { return [m.uid, m.name, m.avatar, Object.keys(m).sort().join(),"
      "  (m.extension || m.zellzell || '').indexOf('\"employeeCode\"') >= 0]; }"
      "  return [a[1].blackList.map(e).sort(), a[1].whiteList.map(e)]; }";
  // Set after the page is open and the lists are filled, so the count below covers the lookups of
  // this one call.
  const size_t before = gateway_->requests().size();
  // B is on both lists and looked up once: "extension" on the black list, "zellzell" on the white one;
  // 10077 and x have no profile; x reads as 0 on the black list and stays as the engine gave it on the white one.
  EXPECT_EQ(Call(page, "groupsetting.listSilencedMembers", "'" + cid + "'", 1, kView),
            std::vector<std::string>{R"([[["0","","","avatar,extension,name,uid",false],)"
                                     R"(["10002","同事 二","@colleague-avatar","avatar,extension,name,uid",true],)"
                                     R"(["10003","Carol","","avatar,extension,name,uid",true],)"
                                     R"(["10077","","","avatar,extension,name,uid",false]],)"
                                     R"([["10002","同事 二","@colleague-avatar","avatar,name,uid,zellzell",true],)"
                                     R"(["x","","","avatar,name,uid,zellzell",false]]])"});
  const std::vector<std::string> looked_up = LookedUpSince(before);
  // B appears twice in the answer and must be asked for once; looking up each list on its own
  // would give 2.
  EXPECT_EQ(std::count(looked_up.begin(), looked_up.end(), "10002"), 1) << looked_up.size();
  EXPECT_TRUE(HasLine(logs_->Take(), "0 web api listSilencedMembers arg: cid=" + cid + "\n"));
  // The removals.
  ForgetEngineRequests();
  EXPECT_EQ(Call(page, "groupsetting.removeSilencedMembers", "'" + cid + "', '10003x'"),
            std::vector<std::string>{"[null,true]"});
  const std::vector<davidi_testing::ConvRequest> requests = davidi_testing::ConvRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "OVXGroupService::RemoveSilencedBlacklist");
  // The removal carries its own duration, not the 3600 used when silencing. The request is the
  // last one in the record because nothing else was called after it.
  EXPECT_EQ(requests.back().duration, 1471228928);
  EXPECT_TRUE(HasLine(logs_->Take(), "0 web api removeSilencedMembers arg: cid=" + cid + ", uid=10003\n"));
}

TEST_F(GroupsettingFamilyTest, SilenceAllTakesOnlyZeroOrOne) {
  const std::string cid = Group(*user_a_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  CefRefPtr<CefBrowser> listener = OpenHostedPage();
  Listen(listener, {"im.conversation.banwordsTypeChange"});
  // 2 passes the argument check, so this is not the 306 refusal but a failed call: an error under
  // "msg" followed by an empty object.
  EXPECT_EQ(Call(page, "groupsetting.updateSilenceAll", "'" + cid + "', 2"),
            std::vector<std::string>{R"([{"code":-1,"msg":"type must be 0 or 1"},{}])"});
  // The listener is subscribed before the call, so an empty record means that no event was sent.
  EXPECT_EQ(Heard(listener), "[]");
  EXPECT_TRUE(HasLine(logs_->Take(),
                      "2 [CGroupSetting] updateSilenceAll onBizFailure,cId : " + cid + ", silenceAllType : 2\n"));
}

// ---------------------------------------------------------------------------------------------------------------
// Icon.

TEST_F(GroupsettingFamilyTest, AnEmptyIconPutsTheDefaultBackOrFails) {
  const std::string cid = Group(*user_a_);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  ForgetEngineRequests();
  EXPECT_EQ(Call(page, "groupsetting.updateGroupIcon", "'" + cid + "', '@new-icon'"),
            std::vector<std::string>{"[null]"});
  // A copy taken before the calls below, so its last entry is the request of the call just made,
  // with the icon passed on unchanged.
  const std::vector<davidi_testing::ConvRequest> requests = davidi_testing::ConvRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "OVXGroupService::UpdateIcon");
  EXPECT_EQ(requests.back().icon, "@new-icon");
  const std::string no_default = R"([{"code":-1,"msg":"no default conversation icon"},{}])";
  // An empty icon asks for the default one, as deleteGroupIcon does. There is none for this group,
  // so both calls end in the same failure.
  EXPECT_EQ(Call(page, "groupsetting.updateGroupIcon", "'" + cid + "', ''"), std::vector<std::string>{no_default});
  EXPECT_EQ(Call(page, "groupsetting.deleteGroupIcon", "'" + cid + "'"), std::vector<std::string>{no_default});
  // deleteGroupIcon accepts the cid alone; the extra argument gives the 306 refusal instead of the
  // missing default.
  EXPECT_EQ(Call(page, "groupsetting.deleteGroupIcon", "'" + cid + "', 'x'"),
            std::vector<std::string>{RefusedAnswer("OnDeleteGroupIcon")});
  const std::vector<std::string> logged = logs_->Take();
  // The two lines separate the two ways deleteGroupIcon can fail: a business failure after the
  // arguments were accepted, and a refusal of the arguments themselves.
  EXPECT_TRUE(HasLine(logged, "2 web api OnDeleteGroupIcon biz fail, err: "));
  EXPECT_TRUE(HasLine(logged, "2 [CGroupSetting] OnDeleteGroupIcon invalid arguments\n"));
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
