/*
 * Drives the "search." calls of a hosted page end to end and compares what the page's callback
 * receives, what the engine is asked, what is logged and which events reach the page host. The
 * fixture signs in users A and B, opens their single conversation and notes how many searches the
 * engine has already recorded. Tests are mostly tables of arguments and expected results, run row
 * by row against one page. The records they read grow as calls are made, so rows that compare a
 * whole record or a fresh request first take or clear what earlier rows left.
 */
#include "vonmir_jsapi_handlers/browser/search_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/values.h"
#include "biz/biz_others/search_impl.h"
#include "biz/im/im_message.h"
#include "vonmir_jsapi_handlers/browser/tests/signed_in_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::HasLine;
using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::RefusedAnswer;
using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXSearchChatContentParams;
using ostrel::yorb::test_support::Outcome;
using ostrel::yorb::test_support::User;

// These spellings serve two purposes: recorded requests are compared with them, and
// FailNextEngineCall uses them to pick the call that fails. Both sides need the same text.
const char kChatSearch[] = "OVXSearchService::SearchChatContent";
const char kGroupSearch[] = "OVXSearchService::SearchGroupByName";

// The texts of a page of message dictionaries, in the page's order.
const char kTexts[] =
    "function(a) { return a[1].map(function(m) { return m.baseMessage.content.textContent.text; }); }";
// searchMessageEx's page: each entry's domain and text, and the total.
const char kExPage[] =
    "function(a) { return [a[1].MsgList.map(function(m) {"
    "  return m.domain + ':' + m.baseMessage.content.textContent.text; }), a[1].total]; }";

// The comma depends on the text gathered so far, not on the position, so an empty item shows up
// behind a nonempty one: x, empty, x gives "[x,,x]". The conversation id row with a number in its
// list relies on this.
template <typename T, typename F>
std::string Joined(const std::vector<T>& items, F text) {
  std::string joined;
  for (const T& item : items)
    joined += (joined.empty() ? "" : ",") + text(item);
  return "[" + joined + "]";
}

// What the engine was asked, but the keyword.
std::string Described(const OVXSearchChatContentParams& p) {
  std::ostringstream text;
  // The tests compare this text whole, so field order and spacing are part of every expected
  // string. Flags print as 1 or 0, and tags appear only as a count.
  text << "offset=" << p.offset << " max=" << p.max_num << " start=" << p.start_time << " end=" << p.end_time
       << " types=" << Joined(p.support_msg_types, [](int t) { return std::to_string(t); })
       << " subs=" << Joined(p.support_sub_types, [](int t) { return std::to_string(t); })
       << " cids=" << Joined(p.cids, [](const std::string& cid) { return cid; })
       << " senders=" << Joined(p.sender_ids, [](const ostrel::yorb::OVXUserId& id) { return id.uid; })
       << " tags=" << p.biz_tags.size() << " asc=" << p.is_asc << " highlight=" << p.is_auto_highlight;
  return text.str();
}

// B and A write to each other; A's client owns the pages.
class SearchFamilyTest : public family_testing::SignedInPageTest {
 protected:
  void SetUp() override {
    SignedInPageTest::SetUp();
    // An ASSERT failing in the base SetUp leaves only that function, so without this check the
    // code below would use users that may not exist.
    if (HasFatalFailure())
      return;
    biz::IMMessage::Instance().Initialize();
    // The instance is shared by the tests of the process, so it is reset before a test as well as
    // after it. The jump model test sets a model on it, yet expects to start with none.
    biz::SearchImpl::Instance().UnInitialize();
    cid_ = user_b_->OpenSingle(*user_a_).cid;
    ASSERT_FALSE(cid_.empty());
    // The recorded list may already hold searches from earlier tests or from signing in. Starting
    // the mark at its present size keeps those out of the first TakeSearches.
    seen_searches_ = davidi_testing::SearchRequests().size();
  }
  void TearDown() override {
    // Both services are shut down before the base class takes down the signed-in session they were
    // started on, in the reverse order of SetUp.
    biz::SearchImpl::Instance().UnInitialize();
    biz::IMMessage::Instance().UnInitialize();
    SignedInPageTest::TearDown();
  }

  // A text from `sender`, once A's engine has it.
  void Sent(User& sender, const std::string& text) {
    Outcome<OVXMessage>* sent = sender.SendText(cid_, text);
    // A failed ASSERT here returns from this helper only; the calling test carries on and then
    // fails on its own expectations.
    ASSERT_EQ(1u, sent->ok.size()) << text;
    const std::string mid = sent->ok.last().mid;
    // A's own message needs no wait here, but one from B has to arrive at A's client first.
    // Searching before that event could miss the text.
    if (&sender != user_a_.get()) {
      EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == mid; }));
    }
  }

  // The searches A's engine received since the last take.
  std::vector<davidi_testing::SearchRequest> TakeSearches() {
    const std::vector<davidi_testing::SearchRequest> all = davidi_testing::SearchRequests();
    // With a mark of 3 and five recorded requests, this copies the last two. The min keeps the
    // start inside the list should it ever be shorter than the mark.
    std::vector<davidi_testing::SearchRequest> taken(all.begin() + std::min(seen_searches_, all.size()), all.end());
    seen_searches_ = all.size();
    // The page belongs to A's client, so a request under any other uid is a failure, whichever
    // test takes it.
    for (const davidi_testing::SearchRequest& request : taken)
      EXPECT_EQ(request.uid, std::to_string(family_testing::kUserA));
    return taken;
  }

  std::string cid_;
  // Number of recorded requests already handed out; it only moves in SetUp and TakeSearches.
  size_t seen_searches_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The gate.

TEST_F(SearchFamilyTest, RefusedNamesAndWrongCountsAnswer306ForTheirPath) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The last five rows use names that other tests here call successfully with four arguments.
  // Given three, five or none, they are refused just like the names before them.
  ExpectRefusedForTheirPaths(page, "search",
                             {
                                 {"setKeyword", "'k'"},
                                 {"getKeyword", ""},
                                 {"searchAlias", "'k'"},
                                 {"searchUser", "'k', 0, 10, {}"},
                                 {"searchSingleChatUser", "'k'"},
                                 {"searchFunction", "'k'"},
                                 {"jumpMainSearch", "{}"},
                                 {"detectSearchLevel", ""},
                                 {"ftsFullSyncIndex", ""},
                                 {"cleanFtsDB", ""},
                                 {"searchRecommendUser", "'k'"},
                                 {"getRecommendGroupData", ""},
                                 {"batchDecryptTextMsg", "[]"},
                                 {"searchMessage", "'budget', 0, 20"},
                                 {"searchMessage", "'budget', 0, 20, {}, 1"},
                                 {"searchMessageEx", "'budget', 0, 20"},
                                 {"searchMessageEx", ""},
                                 {"searchGroup", "'team', 0, 20"},
                             });
  // Refusal has to come ahead of any work: no engine request, no "web api" line and no host event.
  EXPECT_TRUE(TakeSearches().empty());
  EXPECT_FALSE(HasLine(logs_->Take(), "web api"));
  EXPECT_TRUE(host(page)->events.empty());
}

TEST_F(SearchFamilyTest, AnOutsidePageIsRefusedBeforeTheFamily) {
  // This text matches the keyword below, so a call that slipped through would have something to
  // find.
  Sent(*user_b_, "budget for Q3");
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  // Drops the output of opening the page, so the empty comparison below covers just the two calls.
  TakeOutput();
  EXPECT_EQ(Call(outside, "search.searchMessage", "'budget', 0, 20, {}"), std::vector<std::string>{kCanceledAtPage});
  EXPECT_EQ(Call(outside, "search.searchGroup", "'team', 0, 20, {}"), std::vector<std::string>{kCanceledAtPage});
  // An outside page leaves no "handled" line at all, whereas a hosted page's call gets one even
  // when its arguments are refused.
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_TRUE(TakeSearches().empty());
}

// ---------------------------------------------------------------------------------------------------------------
// The search box.

TEST_F(SearchFamilyTest, SearchBoxEventsReachTheHostUnanswered) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // An empty answers list means the page's callback is never run. A placeholder that is not a
  // string, such as 42, becomes an empty text, and surplus arguments are ignored. With no argument
  // at all setPlaceholder is refused and sends no event. Closing the box reaches the host as a
  // loss of focus.
  struct Case {
    const char* api;
    const char* arguments;
    std::vector<std::string> events;
    std::vector<std::string> answers;
  } cases[] = {
      {"setPlaceholder", "''", {R"(set_place_holder {"place_holder":""})"}, {}},
      {"setPlaceholder", "42", {R"(set_place_holder {"place_holder":""})"}, {}},
      {"setPlaceholder", "'搜索消息', 'second'", {R"(set_place_holder {"place_holder":"搜索消息"})"}, {}},
      {"setPlaceholder", "", {}, {RefusedAnswer("SetPlaceholder")}},
      {"closeSearch", "1, 2, 3", {R"(set_focus {"focus":false})"}, {}},
      {"focusInput", "", {R"(set_focus {"focus":true})"}, {}},
  };
  for (const Case& c : cases) {
    // The host keeps adding to its events and each row compares the whole list, so the previous
    // row's events must go first.
    host(page)->events.clear();
    TakeOutput();
    EXPECT_EQ(Pending(page, std::string("search.") + c.api, c.arguments), c.answers)
        << c.api << "(" << c.arguments << ")";
    EXPECT_EQ(host(page)->events, c.events) << c.api << "(" << c.arguments << ")";
    // Taken, whether answered or not.
    EXPECT_EQ(TakeOutput(),
              std::string("[jsapi][info] browser:\"vonmir.search.") + c.api + "\" handled [sucessed] at OnQuery\n");
  }
}

TEST_F(SearchFamilyTest, FocusThenCloseReachTheHostInOrderAndNoHostDropsThem) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  EXPECT_EQ(Pending(page, "search.focusInput", ""), std::vector<std::string>{});
  EXPECT_EQ(Pending(page, "search.closeSearch", ""), std::vector<std::string>{});
  EXPECT_EQ(host(page)->events,
            (std::vector<std::string>{R"(set_focus {"focus":true})", R"(set_focus {"focus":false})"}));

  // This reference keeps the recorder alive once hosts_ is cleared, so the test can still see that
  // nothing reached it.
  CefRefPtr<family_testing::RecordingPageHost> gone = host(page);
  gone->events.clear();
  hosts_.clear();
  // Without a host the calls neither answer nor report an error; the event is simply dropped.
  for (const char* api : {"setPlaceholder", "closeSearch", "focusInput"})
    EXPECT_EQ(Pending(page, std::string("search.") + api, "'x'"), std::vector<std::string>{}) << api;
  EXPECT_TRUE(gone->events.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Message search.

// The page's arguments as the engine receives them.
TEST_F(SearchFamilyTest, MessageSearchParametersFromThePage) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The end used when no usable endTime is given is the largest int64. Times are read from strings
  // only: '5' gives 5, while the number 5, an empty string and 'soon' keep the default. '0' is a
  // real value and gives end=0.
  const std::string all_time = " end=9223372036854775807";
  // What a search without filters sends, shared by the rows that change only the window or the
  // times.
  const std::string rest = " types=[] subs=[] cids=[] senders=[] tags=0 asc=1 highlight=1";
  // Offset and size arrive as script numbers. A fraction is cut toward zero, so 10.9 gives 10 and
  // -3.5 gives -3, and 1e12 is held at 2147483647. Negative and zero values go through to the
  // engine, and options that are not an object count as empty.
  struct Case {
    const char* api;
    // Page message types are translated, not copied, and the two calls differ: [1, 1, 4] gives
    // types 1 for searchMessage but 1 and 6 for searchMessageEx. Types come out once each in order
    // of first appearance, while sub types may repeat: 501 given twice yields a single 101 but
    // 6003 twice.
    std::string arguments;
    // Id lists keep their order, length and duplicates. An entry that is not a string still holds
    // its place, as an empty conversation id or as sender 0; 'x' also becomes sender 0. A filter
    // that is not a list is ignored.
    std::string asked;
  } cases[] = {
      {"searchMessage", "'budget', 0, 20, {}", "offset=0 max=20 start=0" + all_time + rest},
      {"searchMessage", "'budget', 3, 10.9, {}", "offset=3 max=10 start=0" + all_time + rest},
      {"searchMessage", "'budget', 0, -3.5, {}", "offset=0 max=-3 start=0" + all_time + rest},
      {"searchMessage", "'budget', 0, 1e12, {}", "offset=0 max=2147483647 start=0" + all_time + rest},
      {"searchMessage", "'', -1, 0, 'not options'", "offset=-1 max=0 start=0" + all_time + rest},
      {"searchMessage", "'budget', 0, 20, {startTime: '5', endTime: '77'}", "offset=0 max=20 start=5 end=77" + rest},
      {"searchMessage", "'budget', 0, 20, {startTime: 5, endTime: 77}", "offset=0 max=20 start=0" + all_time + rest},
      {"searchMessage", "'budget', 0, 20, {endTime: ''}", "offset=0 max=20 start=0" + all_time + rest},
      {"searchMessage", "'budget', 0, 20, {endTime: 'soon'}", "offset=0 max=20 start=0" + all_time + rest},
      {"searchMessage", "'budget', 0, 20, {endTime: '0'}", "offset=0 max=20 start=0 end=0" + rest},
      {"searchMessage", "'budget', 0, 20, {supportMsgTypeList: [1, 1, 4]}",
       "offset=0 max=20 start=0" + all_time + " types=[1] subs=[] cids=[] senders=[] tags=0 asc=1 highlight=1"},
      {"searchMessageEx", "'budget', 0, 20, {supportMsgTypeList: [1, 1, 4]}",
       "offset=0 max=20 start=0" + all_time + " types=[1,6] subs=[] cids=[] senders=[] tags=0 asc=1 highlight=1"},
      {"searchMessage", "'budget', 0, 20, {supportMsgTypeList: [501, 501]}",
       "offset=0 max=20 start=0" + all_time +
           " types=[101] subs=[6000,6003,6003] cids=[] senders=[] tags=0 asc=1 highlight=1"},
      {"searchMessage", "'budget', 0, 20, {supportMsgTypeList: [2, 102, 1200, 1400, 1]}",
       "offset=0 max=20 start=0" + all_time +
           " types=[2,101,1] subs=[7,1205] cids=[] senders=[] tags=0 asc=1 highlight=1"},
      {"searchMessage", "'budget', 0, 20, {conversationIds: ['" + cid_ + "', 5, '" + cid_ + "']}",
       "offset=0 max=20 start=0" + all_time + " types=[] subs=[] cids=[" + cid_ + ",," + cid_ +
           "] senders=[] tags=0 asc=1 highlight=1"},
      {"searchMessage", "'budget', 0, 20, {senderIds: ['10002', 'x', 10001]}",
       "offset=0 max=20 start=0" + all_time + " types=[] subs=[] cids=[] senders=[10002,0,0] tags=0 asc=1 highlight=1"},
      {"searchMessage", "'budget', 0, 20, {conversationIds: 'c1', senderIds: {}, supportMsgTypeList: 1}",
       "offset=0 max=20 start=0" + all_time + rest},
  };
  for (const Case& c : cases) {
    Call(page, std::string("search.") + c.api, c.arguments);
    const std::vector<davidi_testing::SearchRequest> asked = TakeSearches();
    // Each call must cause exactly one request. This is an ASSERT because the lines below read
    // asked[0].
    ASSERT_EQ(asked.size(), 1u) << c.api << "(" << c.arguments << ")";
    EXPECT_EQ(asked[0].method, kChatSearch);
    EXPECT_EQ(Described(asked[0].chat), c.asked) << c.api << "(" << c.arguments << ")";
  }
}

// The sending order matters, as results come oldest first. The capital in the third text shows
// that case is ignored, and "lunch?" must never be found.
TEST_F(SearchFamilyTest, MessageSearchFindsTheTextsBetweenAAndB) {
  Sent(*user_b_, "budget draft");
  Sent(*user_a_, "lunch?");
  Sent(*user_a_, "Budget approved");
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    const char* api;
    const char* arguments;
    // A script function applied to the callback's arguments; a[1] holds the page of results, and
    // only the returned value is compared.
    const char* view;
    // Both texts match, yet the Ex call with size 1 reports a total of 1: the total follows the
    // entries returned, not all matches. The colon leading each Ex entry comes from an empty
    // domain.
    const char* answer;
  } cases[] = {
      // No window given: all time, oldest first.
      {"searchMessage", "'budget', 0, 20, {}", kTexts, R"(["budget draft","Budget approved"])"},
      {"searchMessage", "'budget', 1, 20, {}", kTexts, R"(["Budget approved"])"},
      {"searchMessage", "'budget', 0, 20, {senderIds: ['10002']}", kTexts, R"(["budget draft"])"},
      {"searchMessage", "'budget', 0, 20, {endTime: '1'}", kTexts, "[]"},
      {"searchMessage", "'nothing like it', 0, 20, {}", kTexts, "[]"},
      {"searchMessageEx", "'budget', 0, 20, {supportMsgTypeList: [1]}", kExPage,
       R"([[":budget draft",":Budget approved"],2])"},
      {"searchMessageEx", "'budget', 0, 1, {}", kExPage, R"([[":budget draft"],1])"},
      {"searchMessageEx", "'nothing like it', 0, 20, {}", kExPage, "[[],0]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, std::string("search.") + c.api, c.arguments, 1, c.view), std::vector<std::string>{c.answer})
        << c.api << "(" << c.arguments << ")";
  }
  const std::vector<std::string> logged = logs_->Take();
  // The line gives the keyword's length, 6 for "budget", and not the keyword itself. Logs are
  // taken once after the loop, so the count below covers every row.
  EXPECT_TRUE(HasLine(logged,
                      "0 web api SearchMessage arg: keyword size=6, offset=0, size=20, start_time=0, "
                      "end_time=9223372036854775807\n"));
  EXPECT_TRUE(HasLine(logged,
                      "0 web api SearchMessage arg: keyword size=6, offset=0, size=20, start_time=0, "
                      "end_time=1\n"));
  // The Ex form logs no argument line: five lines for the five plain searches.
  EXPECT_EQ(
      std::count_if(logged.begin(), logged.end(),
                    [](const std::string& line) { return line.find("web api SearchMessage") != std::string::npos; }),
      5);
}

TEST_F(SearchFamilyTest, AnEngineFailureAnswersTheErrorList) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    const char* api;
    const char* engine_call;
    const char* line;
  } cases[] = {
      {"searchMessage", kChatSearch, "2 web api biz fail, err: code=503,"},
      {"searchMessageEx", kChatSearch, "2 web api biz fail, err: code=503,"},
      {"searchGroup", kGroupSearch, "2 web api SearchGroupImpl SearchConversation biz fail, err: code=503,"},
  };
  for (const Case& c : cases) {
    // Armed anew for each row, just before the call that should meet the failure.
    FailNextEngineCall(c.engine_call);
    // A failure answers with a single argument, the error object, where a success puts null first
    // and the data second.
    EXPECT_EQ(Call(page, std::string("search.") + c.api, "'budget', 0, 20, {}"),
              std::vector<std::string>{R"([{"code":503,"message":"engine away"}])"})
        << c.api;
    EXPECT_TRUE(HasLine(logs_->Take(), c.line)) << c.api;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Group search and the jump model.

TEST_F(SearchFamilyTest, GroupSearchFindsTheGroupOfAAndBByTitle) {
  const OVXConversation created = GroupOfAAndB("budget committee");
  const std::string group = created.cid;
  // Serves as the exact boundary for the startCreatedAt rows.
  const int64_t created_at = created.created_at;
  ASSERT_FALSE(group.empty());
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const char kFound[] = "function(a) { return a[1].map(function(c) { return c.conversationId + ':' + c.title; }); }";
  const std::string found = "[\"" + group + ":budget committee\"]";
  struct Case {
    std::string arguments;
    std::string answer;
    // The start is inclusive: the group's own creation time finds it, one more does not. As with
    // message times, only a string counts, so the number 5 leaves the start at 0.
    int64_t start_time;
    // Null where the row does not check the log.
    const char* line;
  } cases[] = {
      {"'committee', 0, 10, {}", found, 0, "offset=0, max_num=10, startCreateAt=0"},
      {"'COMMITTEE', 0, 10, 'not options'", found, 0, "offset=0, max_num=10, startCreateAt=0"},
      // The group search reads its count as an integer: a fraction counts 0.
      {"'committee', 0, 10.7, {}", "[]", 0, "offset=0, max_num=0, startCreateAt=0"},
      {"'committee', 0, 10, {startCreatedAt: '" + std::to_string(created_at) + "'}", found, created_at, nullptr},
      {"'committee', 0, 10, {startCreatedAt: '" + std::to_string(created_at + 1) + "'}", "[]", created_at + 1, nullptr},
      {"'committee', 0, 10, {startCreatedAt: 5}", found, 0, nullptr},
      {"'committee', 1, 10, {}", "[]", 0, "offset=1, max_num=10, startCreateAt=0"},
      {"'lunch', 0, 10, {}", "[]", 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, "search.searchGroup", c.arguments, 1, kFound), std::vector<std::string>{c.answer})
        << c.arguments;
    const std::vector<davidi_testing::SearchRequest> asked = TakeSearches();
    ASSERT_EQ(asked.size(), 1u) << c.arguments;
    EXPECT_EQ(asked[0].method, kGroupSearch);
    EXPECT_EQ(asked[0].group.start_time, c.start_time) << c.arguments;
    // No row can narrow the end, so every group search runs to the largest int64.
    EXPECT_EQ(asked[0].group.end_time, INT64_MAX) << c.arguments;
    EXPECT_TRUE(asked[0].group.is_asc);
    // Taken even when there is no line to check, so a later row cannot pass on an earlier row's
    // line.
    const std::vector<std::string> logged = logs_->Take();
    if (c.line) {
      EXPECT_TRUE(HasLine(logged, std::string("0 web api SearchGroup arg: ") + c.line + "\n")) << c.arguments;
    }
  }
}

TEST_F(SearchFamilyTest, JumpModelIsAnsweredEmptyUntilSet) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // With no model set, the page gets a list holding one empty object, not an empty list.
  EXPECT_EQ(Call(page, "search.getMainSearchCurrentJumpModel", ""), std::vector<std::string>{"[null,[{}]]"});
  base::DictionaryValue model;
  model.SetString("cid", cid_);
  model.SetInteger("type", 2);
  // Set directly on the shared instance, since the page only reads the model here. Its keys and
  // values come back unchanged, and the extra arguments in the next call make no difference.
  biz::SearchImpl::Instance().SetMainSearchJumpModel(model);
  const std::string answer = "[null,[{\"cid\":\"" + cid_ + "\",\"type\":2}]]";
  EXPECT_EQ(Call(page, "search.getMainSearchCurrentJumpModel", "1, 'any'"), std::vector<std::string>{answer});
  // The page's copy is its own: the model stays.
  EXPECT_EQ(Call(page, "search.getMainSearchCurrentJumpModel", ""), std::vector<std::string>{answer});
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
