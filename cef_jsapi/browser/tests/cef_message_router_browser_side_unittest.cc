/*
 * Plays the page against the browser side of the router: Query and Cancel send a page's messages,
 * ScriptedHandler is the family that answers them, and replies are compared as exact text. Two
 * kinds of id meet here. A page names a call by context id and request id, which come back in the
 * reply, while handlers see the router's own query id, which also keys the kept callbacks.
 * Handling is asynchronous, so tests call Settle or Replies before they look at handler records.
 * An unscripted handler takes a query without answering it, which keeps it pending.
 */
#include "cef_jsapi/browser/cef_message_router_browser_side.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef_jsapi/tests/log_capture.h"
#include "cef_jsapi/tests/bridge_test_support.h"

namespace client_zell {
namespace {

using jsapi_testing::kAppPage;

// A family whose answers each test scripts; it keeps every callback it is given.
class ScriptedHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  typedef CefRefPtr<CefMessageRouterBrowserSide::Callback> CallbackRef;

  // Records the query before the script runs, so the lists also hold queries the script then
  // refuses. With no script it returns true without answering, which leaves the query pending
  // until a test answers or cancels it.
  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
               CefRefPtr<CefListValue> arguments, CallbackRef callback) override {
    query_ids.push_back(query_id);
    apis.push_back(api_name.ToString());
    // Assignment, not insert: when query id 1 is given out again after the counter is moved, the
    // newer callback replaces the older.
    callbacks[query_id] = callback;
    return on_query ? on_query(query_id, callback) : true;
  }
  // Records the id before the script runs. Queries the script itself cancels are therefore listed
  // after it, 1, 2, 3 in the nested-cancel test; recording afterwards would give 2, 3, 1.
  void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id) override {
    canceled.push_back(query_id);
    if (on_canceled)
      on_canceled(query_id);
  }

  std::function<bool(int64_t, CallbackRef)> on_query;
  std::function<void(int64_t)> on_canceled;
  std::vector<int64_t> query_ids;
  std::vector<std::string> apis;
  std::vector<int64_t> canceled;
  // Holds a reference past the query's end, so a test can call a callback late and check that
  // nothing is sent.
  std::map<int64_t, CallbackRef> callbacks;
};

CefRefPtr<CefListValue> Strings(std::initializer_list<const char*> texts) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const char* text : texts)
    list->SetString(list->GetSize(), text);
  return list;
}

// Registers two scripted families on the router inherited from BridgeTest. The router is given raw
// pointers to members of this fixture, so they are added after the base set-up and removed before
// the fixture goes.
class RouterTest : public jsapi_testing::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    ASSERT_TRUE(router_->AddHandler("message", &handler_));
    ASSERT_TRUE(router_->AddHandler("platform", &platform_));
  }
  void TearDown() override {
    // Comes before the base tear-down, while router_ and both handlers still exist: removing a
    // family calls OnQueryCanceled for the queries a test left pending.
    router_->RemoveHandler("message");
    router_->RemoveHandler("platform");
    BridgeTest::TearDown();
  }

  ScriptedHandler handler_;
  ScriptedHandler platform_;
};

TEST_F(RouterTest, QueryWithoutHandlerIsRefusedWithItsIds) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  Query(browser->GetMainFrame(), 5, 9, "nothing", "here");
  EXPECT_EQ(Replies(1), std::vector<std::string>{Refusal(browser, 5, 9)});
  EXPECT_EQ(router_->GetPendingCount(nullptr, nullptr), 0);
}

// Success may be called repeatedly and only Failure closes the query, so the count is still 1
// after two successes and 0 after the failure. The success after it must not add a fourth reply.
TEST_F(RouterTest, SuccessesKeepTheQueryUntilFailureEndsIt) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  Query(browser->GetMainFrame(), 1, 2, "message", "listMessage", Strings({"x"}));
  Settle();
  ASSERT_EQ(handler_.query_ids.size(), 1u);
  EXPECT_EQ(handler_.apis[0], "listMessage");
  // The key is the router's query id from the handler's record, not the page's request id 2.
  auto callback = handler_.callbacks[handler_.query_ids[0]];
  callback->Success(Strings({"a"}));
  callback->Success(Strings({"b"}));
  EXPECT_EQ(router_->GetPendingCount(browser, &handler_), 1);
  callback->Failure(7, "bad");
  callback->Success(Strings({"late"}));
  EXPECT_EQ(Replies(3),
            (std::vector<std::string>{Reply(browser, R"([[1,2],true,["a"]])"), Reply(browser, R"([[1,2],true,["b"]])"),
                                      Reply(browser, R"([[1,2],false,[7,"bad"]])")}));
  EXPECT_EQ(router_->GetPendingCount(browser, &handler_), 0);
  EXPECT_TRUE(handler_.canceled.empty());
}

TEST_F(RouterTest, AnswersFromAWorkerArriveInOrder) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  Query(browser->GetMainFrame(), 1, 3, "message", "listMessage");
  Settle();
  auto callback = handler_.callbacks[handler_.query_ids[0]];
  // Answers away from the UI thread. The join makes sure all four answers were given before the
  // replies are collected, and the failure goes last because nothing after it would arrive.
  std::thread([callback] {
    for (const char* text : {"1", "2", "3"})
      callback->Success(Strings({text}));
    callback->Failure(-5, "done");
  }).join();
  EXPECT_EQ(Replies(4), (std::vector<std::string>{
                            Reply(browser, R"([[1,3],true,["1"]])"), Reply(browser, R"([[1,3],true,["2"]])"),
                            Reply(browser, R"([[1,3],true,["3"]])"), Reply(browser, R"([[1,3],false,[-5,"done"]])")}));
}

// An answer given inside OnQuery waits for the return value, since a refusal has to discard it.
// The final count of 1 is the first query, which its success did not end; the refused one left no
// record.
TEST_F(RouterTest, AnswerInsideOnQueryArrivesAfterItReturns) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  // Answered inside, then taken: the success reply comes and the query stays pending.
  handler_.on_query = [](int64_t, ScriptedHandler::CallbackRef callback) {
    callback->Success(Strings({"inside"}));
    return true;
  };
  Query(browser->GetMainFrame(), 1, 1, "message", "a");
  EXPECT_EQ(Replies(1), std::vector<std::string>{Reply(browser, R"([[1,1],true,["inside"]])")});
  EXPECT_EQ(router_->GetPendingCount(browser, nullptr), 1);

  // Answered inside, then refused: only the refusal reaches the page.
  handler_.on_query = [](int64_t, ScriptedHandler::CallbackRef callback) {
    callback->Success(Strings({"dropped"}));
    return false;
  };
  Query(browser->GetMainFrame(), 1, 2, "message", "b");
  EXPECT_EQ(Replies(1), std::vector<std::string>{Refusal(browser, 1, 2)});
  EXPECT_EQ(router_->GetPendingCount(browser, nullptr), 1);
}

// The queries get ids in the order sent: (5,1) is 1, (5,9) is 2, (5,2) is 3 and (6,9) is 4.
// Cancelling (5,9) must hit only query 2, although context 6 also has a request 9.
TEST_F(RouterTest, CancelMessageCoversOneRequestOrTheWholeContext) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  Query(frame, 5, 1, "message", "a");
  Query(frame, 5, 9, "message", "b");
  Query(frame, 5, 2, "message", "c");
  Query(frame, 6, 9, "message", "d");
  Settle();
  ASSERT_EQ(handler_.query_ids, (std::vector<int64_t>{1, 2, 3, 4}));

  Cancel(frame, 5, 9);
  Settle();
  EXPECT_EQ(handler_.canceled, std::vector<int64_t>{2});
  // Request id 0 takes what is left of context 5, queries 1 and 3 in the order they arrived, and
  // leaves query 4 of context 6 pending.
  Cancel(frame, 5, 0);
  Settle();
  EXPECT_EQ(handler_.canceled, (std::vector<int64_t>{2, 1, 3}));
  EXPECT_EQ(router_->GetPendingCount(browser, nullptr), 1);
  // A cancelled query's callback answers nothing; the page was not told either.
  handler_.callbacks[1]->Success(Strings({"late"}));
  Settle();
  EXPECT_TRUE(renderer_->Take().empty());
  EXPECT_TRUE(client_->unhandled.empty());
}

TEST_F(RouterTest, MainFrameNavigationCancelsSilentlyAndSubFramesDoNot) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  for (int request = 1; request <= 3; ++request)
    Query(browser->GetMainFrame(), 1, request, "message", "a");
  Settle();
  router_->OnBeforeBrowse(browser, cef_testing::AddSubFrame(browser, "child"));
  EXPECT_TRUE(handler_.canceled.empty());

  browser->GetMainFrame()->LoadURL(biz::URL_APP_DESKTOP + "web_content/other.html");
  // The load cancels asynchronously, so wait for the third cancel; the Settle after it gives a
  // stray reply time to show up before the check that none was sent.
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return handler_.canceled.size() == 3; }));
  Settle();
  EXPECT_EQ(handler_.canceled, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(renderer_->Take().empty());
  EXPECT_EQ(router_->GetPendingCount(nullptr, nullptr), 0);
}

// Moves the counter to its two edges. After -1 the next value would be 0, which is skipped, so the
// id is 1 again; after INT64_MAX the count wraps to INT64_MIN.
TEST_F(RouterTest, QueryIdsStartAtOneAndSkipZero) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  Query(browser->GetMainFrame(), 1, 1, "message", "a");
  Query(browser->GetMainFrame(), 1, 2, "message", "a");
  Settle();
  // The Settle before each move matters: a query still waiting to be processed would take its id
  // from the moved counter.
  router_->SetLastQueryIdForTesting(-1);
  Query(browser->GetMainFrame(), 1, 3, "message", "a");
  Settle();
  router_->SetLastQueryIdForTesting(INT64_MAX);
  Query(browser->GetMainFrame(), 1, 4, "message", "a");
  Settle();
  EXPECT_EQ(handler_.query_ids, (std::vector<int64_t>{1, 2, 1, INT64_MIN}));
}

// With no host configured, an outside page gets through for platform.invokeAPI alone, while the
// client's own page reaches both families.
TEST_F(RouterTest, OutsidePagesReachOnlyTheOpenPlatformCall) {
  struct Case {
    std::string url;
    const char* sdk;
    const char* api;
    bool reaches_handler;
  } cases[] = {
      {"https://outside.example/app.html", "message", "listMessage", false},
      {"https://outside.example/app.html", "platform", "getInfo", false},
      {"https://outside.example/app.html", "platform", "invokeAPI", true},
      {biz::URL_HTTP_DESKTOP + "u1/page.html", "message", "listMessage", false},
      {kAppPage, "message", "listMessage", true},
      {kAppPage, "platform", "getInfo", true},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefBrowser> browser = Open(c.url);
    // Records pile up over the cases, so each one compares the totals of both handlers before and
    // after: a difference of 1 means the call got through, 0 that it was refused.
    const size_t before = handler_.query_ids.size() + platform_.query_ids.size();
    Query(browser->GetMainFrame(), 2, 3, c.sdk, c.api);
    Settle();
    const size_t after = handler_.query_ids.size() + platform_.query_ids.size();
    EXPECT_EQ(after - before, c.reaches_handler ? 1u : 0u) << c.url << " " << c.sdk << "." << c.api;
    std::vector<std::string> replies = renderer_->Take();
    if (c.reaches_handler)
      EXPECT_TRUE(replies.empty()) << c.url;
    else
      EXPECT_EQ(replies, std::vector<std::string>{Refusal(browser, 2, 3)});
  }

  // A configured trusted host reaches every family, but only over https.
  SetJsapiTrustedHosts({"Outside.Example"});
  CefRefPtr<CefBrowser> trusted = Open("https://outside.example/app.html");
  Query(trusted->GetMainFrame(), 2, 4, "message", "listMessage");
  Settle();
  EXPECT_EQ(handler_.apis.back(), "listMessage");
  EXPECT_TRUE(renderer_->Take().empty());
}

// The site a family is given to (the meeting host, for the family its meeting page calls) reaches that family
// alone, at its own scheme, host and port.
TEST_F(RouterTest, AFamilysSiteReachesThatFamilyOnly) {
  // Scheme, host and port must all agree, the host without regard to case, while path and query
  // are ignored. The fourth case has the right host but the default https port instead of 8443, so
  // it is refused.
  SetJsapiFamilySite("message", "https://outside.example:8443");
  struct Case {
    std::string url;
    const char* sdk;
    bool reaches_handler;
  } cases[] = {
      {"https://outside.example:8443/conference/start.html?m_code=1", "message", true},
      {"https://OUTSIDE.example:8443/x", "message", true},
      {"https://outside.example:8443/conference/start.html", "platform", false},
      {"https://outside.example/conference/start.html", "message", false},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefBrowser> browser = Open(c.url);
    const size_t before = handler_.query_ids.size() + platform_.query_ids.size();
    Query(browser->GetMainFrame(), 2, 3, c.sdk, "getInfo");
    Settle();
    const size_t after = handler_.query_ids.size() + platform_.query_ids.size();
    EXPECT_EQ(after - before, c.reaches_handler ? 1u : 0u) << c.url << " " << c.sdk;
    // Empties the collected replies, so that the exact comparison in the next loop sees its own
    // refusal and nothing left over.
    renderer_->Take();
  }
  // Taken back, and never given to a site without https.
  for (const char* site : {"", "http://outside.example:8443"}) {
    SetJsapiFamilySite("message", site);
    CefRefPtr<CefBrowser> browser = Open("https://outside.example:8443/conference/start.html");
    const size_t before = handler_.query_ids.size();
    Query(browser->GetMainFrame(), 2, 3, "message", "getInfo");
    Settle();
    EXPECT_EQ(before, handler_.query_ids.size()) << site;
    EXPECT_EQ(renderer_->Take(), std::vector<std::string>{Refusal(browser, 2, 3)}) << site;
  }
}

// The decision depends on scheme and host. Letter case, a port on the app address and a trailing
// dot on the host do not change it, but a subdomain of a configured host is not covered, nor is a
// configured host over plain http.
TEST(JsapiOriginPolicyTest, OnlyTheClientsOwnContentAndTrustedHostsAreTrusted) {
  SetJsapiTrustedHosts({"apps.example.org"});
  // Several cases hold a trusted name outside the host. Text before an at sign is user
  // information, so the host is what follows it; a hash starts the fragment, and in an https
  // address a backslash ends the host as a slash would. All of these must come out false.
  struct Case {
    std::string url;
    bool trusted;
  } cases[] = {
      {biz::URL_APP_DESKTOP + "web_content/index.html", true},
      {"APP://DESKTOP.VONMIRGOV.EXAMPLE/x", true},
      {"app://desktop.vonmirgov.example:80/x", true},
      {"app://other.example/x", false},
      {biz::URL_HTTP_DESKTOP + "u1/a.html", false},
      {biz::URL_HTTP_TMP + "a.html", false},
      {biz::URL_HTTP_LOC + "a.html", false},
      {"https://apps.example.org/x", true},
      {"http://apps.example.org/x", false},
      {"https://apps.example.org.evil.example/x", false},
      {"https://evil.example/apps.example.org", false},
      {"https://apps.example.org@evil.example/x", false},
      {"app://desktop.vonmirgov.example@evil.example/x", false},
      {"https://evil.example\\.apps.example.org/x", false},
      {"https://evil.example#.apps.example.org", false},
      {"https://APPS.Example.ORG./x", true},
      {"https://x.apps.example.org/x", false},
      {"app://evil.example\\.desktop.vonmirgov.example/x", false},
      {"", false},
      {"about:blank", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsJsapiTrustedPage(c.url), c.trusted) << c.url;
  // Setting a list replaces the previous one, so an empty list withdraws the host.
  SetJsapiTrustedHosts({});
  EXPECT_FALSE(IsJsapiTrustedPage("https://apps.example.org/x"));
}

// A second AddHandler under a used name fails and changes nothing. Names are compared with case,
// so Message finds no family and request 2 is refused while request 1 goes to the first handler.
TEST_F(RouterTest, TakenNameKeepsTheFirstHandler) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  ScriptedHandler second;
  EXPECT_FALSE(router_->AddHandler("message", &second));
  Query(browser->GetMainFrame(), 1, 1, "message", "a");
  Query(browser->GetMainFrame(), 1, 2, "Message", "a");
  Settle();
  EXPECT_EQ(handler_.query_ids.size(), 1u);
  EXPECT_TRUE(second.query_ids.empty());
  EXPECT_EQ(renderer_->Take(), std::vector<std::string>{Refusal(browser, 1, 2)});
}

// Removing a family cancels its queries 1 and 2 and tells the page about both, unlike navigation
// or closing, which stay silent. The handler's list is checked without a Settle, because the
// cancels reach it before RemoveHandler returns.
TEST_F(RouterTest, RemovingAHandlerCancelsItsQueriesWithReplies) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  Query(browser->GetMainFrame(), 1, 1, "message", "a");
  Query(browser->GetMainFrame(), 1, 2, "message", "b");
  Query(browser->GetMainFrame(), 1, 3, "platform", "invokeAPI");
  Settle();
  EXPECT_FALSE(router_->RemoveHandler("nothing"));
  EXPECT_TRUE(router_->RemoveHandler("message"));
  EXPECT_EQ(handler_.canceled, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(Replies(2), (std::vector<std::string>{Refusal(browser, 1, 1), Refusal(browser, 1, 2)}));
  EXPECT_EQ(router_->GetPendingCount(nullptr, nullptr), 1);
  // The name is free again; a query for it is refused meanwhile.
  Query(browser->GetMainFrame(), 1, 4, "message", "a");
  EXPECT_EQ(Replies(1), std::vector<std::string>{Refusal(browser, 1, 4)});
  EXPECT_TRUE(router_->AddHandler("message", &handler_));
}

// Both browsers use the page ids (1,1), and their records must still be kept apart. Either
// argument of the count narrows it and null matches everything: 3 in all, 2 for the second
// browser, 2 for the message handler.
TEST_F(RouterTest, CountsAndCancelsAcrossBrowsers) {
  CefRefPtr<CefBrowser> first = Open(kAppPage);
  CefRefPtr<CefBrowser> second = Open(kAppPage);
  Query(first->GetMainFrame(), 1, 1, "message", "a");
  Query(second->GetMainFrame(), 1, 1, "message", "a");
  Query(second->GetMainFrame(), 1, 2, "platform", "invokeAPI");
  Settle();
  EXPECT_EQ(router_->GetPendingCount(nullptr, nullptr), 3);
  EXPECT_EQ(router_->GetPendingCount(second, nullptr), 2);
  EXPECT_EQ(router_->GetPendingCount(nullptr, &handler_), 2);
  EXPECT_EQ(router_->GetPendingCount(second, &platform_), 1);

  // Closing and a renderer's end cancel without replies; CancelPending replies.
  router_->OnBeforeClose(first);
  Settle();
  EXPECT_EQ(handler_.canceled.size(), 1u);
  EXPECT_TRUE(renderer_->Take().empty());
  std::thread([this, second] { router_->CancelPending(second, &platform_); }).join();
  EXPECT_EQ(Replies(1), std::vector<std::string>{Refusal(second, 1, 2)});
  EXPECT_EQ(platform_.canceled.size(), 1u);
  router_->OnRenderProcessTerminated(second);
  Settle();
  EXPECT_EQ(handler_.canceled.size(), 2u);
  EXPECT_TRUE(renderer_->Take().empty());
  EXPECT_EQ(router_->GetPendingCount(nullptr, nullptr), 0);
}

// A handler told of a cancel may cancel again; each query is still cancelled once.
TEST_F(RouterTest, CancelInsideOnQueryCanceledCancelsEachOnce) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  for (int request = 1; request <= 3; ++request)
    Query(browser->GetMainFrame(), 1, request, "message", "a");
  Settle();
  // Closing starts with query 1. Its script runs a nested CancelPending, which takes queries 2 and
  // 3 and replies to them, so the outer pass finds nothing left. Query 1 belongs to the silent
  // close and gets no reply, and the late answers send nothing.
  handler_.on_canceled = [this, browser](int64_t query_id) {
    if (query_id == 1)
      router_->CancelPending(browser, nullptr);
    handler_.callbacks[query_id]->Success(Strings({"late"}));
  };
  router_->OnBeforeClose(browser);
  Settle();
  EXPECT_EQ(handler_.canceled, (std::vector<int64_t>{1, 2, 3}));
  // Only the nested cancel replies, to the two it found.
  EXPECT_EQ(renderer_->Take(), (std::vector<std::string>{Refusal(browser, 1, 2), Refusal(browser, 1, 3)}));
}

// One query more than the limit pushes out the oldest: request 1 is cancelled with a refusal and
// the count stays at the limit.
TEST_F(RouterTest, PendingQueriesOfABrowserAreBounded) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  const int total = static_cast<int>(kMaxPendingQueriesPerBrowser) + 1;
  for (int request = 1; request <= total; ++request)
    Query(browser->GetMainFrame(), 1, request, "platform", "invokeAPI");
  EXPECT_EQ(Replies(1), std::vector<std::string>{Refusal(browser, 1, 1)});
  EXPECT_EQ(platform_.canceled, std::vector<int64_t>{1});
  EXPECT_EQ(router_->GetPendingCount(browser, nullptr), static_cast<int>(kMaxPendingQueriesPerBrowser));
}

// A page that keeps calling a family that answers: the bound lets go of answered records silently, so no
// callback of the page fires twice, and an unanswered query is cancelled only by unanswered ones.
TEST_F(RouterTest, TheBoundCountsOnlyUnansweredQueries) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  Query(browser->GetMainFrame(), 1, 1, "platform", "invokeAPI");
  // Request 1 stays unanswered and requests 2 to the limit plus 5 are answered once each, so five
  // records must go. Five answered ones go, although the unanswered platform query is older.
  const int total = static_cast<int>(kMaxPendingQueriesPerBrowser) + 5;
  handler_.on_query = [](int64_t, ScriptedHandler::CallbackRef callback) {
    callback->Success(Strings({"ok"}));
    return true;
  };
  for (int request = 2; request <= total; ++request) {
    Query(browser->GetMainFrame(), 1, request, "message", "getMessageById");
    Settle();  // answered before the next call, as a page awaiting each answer
  }
  std::vector<std::string> replies = Replies(total - 1);
  EXPECT_EQ(std::count_if(replies.begin(), replies.end(),
                          [](const std::string& reply) { return reply.find("canceled") != std::string::npos; }),
            0);
  // The handler is told of the five records let go through OnQueryCanceled, although the page
  // hears nothing about them.
  EXPECT_TRUE(handler_.canceled.size() == 5u && platform_.canceled.empty());
  EXPECT_EQ(router_->GetPendingCount(browser, &platform_), 1);
  EXPECT_EQ(router_->GetPendingCount(browser, nullptr), static_cast<int>(kMaxPendingQueriesPerBrowser));

  // A let-go record's callback answers nothing more.
  handler_.callbacks[handler_.query_ids.front()]->Success(Strings({"again"}));
  Settle();
  EXPECT_TRUE(renderer_->Take().empty());
}

// Sends raw messages with broken layouts. An unreadable query returns false, but an unreadable
// cancel still returns true, and each of the three logs one line. The fourth message has a foreign
// name, so it returns false without a log line.
TEST_F(RouterTest, UnreadableMessagesAreLoggedAndNotAnswered) {
  CefRefPtr<CefBrowser> browser = Open(kAppPage);
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  auto message = [](const char* name, std::function<void(CefRefPtr<CefListValue>)> fill) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
    fill(m->GetArgumentList());
    return m;
  };
  jsapi_testing::LogCapture log;
  EXPECT_FALSE(router_->OnProcessMessageReceived(
      browser, frame, PID_RENDERER, message("vonmir_jsapi_rpc_msg_id", [](auto l) { l->SetString(0, "x"); })));
  EXPECT_FALSE(
      router_->OnProcessMessageReceived(browser, frame, PID_RENDERER, message("vonmir_jsapi_rpc_msg_id", [](auto l) {
                                          // The ids are valid here, so reading gets past them and
                                          // fails at item 1, a string where the list of names
                                          // belongs.
                                          add_cef_protocol_values(l, 1, 1);
                                          l->SetString(1, "message");
                                        })));
  EXPECT_TRUE(router_->OnProcessMessageReceived(browser, frame, PID_RENDERER,
                                                message("vonmir_jsapi_rpc_msg_cancel_id", [](auto l) {})));
  EXPECT_FALSE(router_->OnProcessMessageReceived(browser, frame, PID_RENDERER,
                                                 message("ClientRenderer.FocusedNodeChanged", [](auto l) {})));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"2 get_cef_protocol_values() failed\n",
                                                  "2 get_render_vonmir_protocol_values() failed\n",
                                                  "2 get_cef_protocol_values() failed\n"}));
  Settle();
  EXPECT_TRUE(renderer_->Take().empty());
  EXPECT_TRUE(handler_.query_ids.empty());
}

TEST(RouterCreateTest, NeedsTheQueryName) {
  CefMessageRouterConfig config = MakeVonmirMessageRouterConfig();
  EXPECT_TRUE(CefMessageRouterBrowserSide::Create(config));
  config.jsapi_rpc_message_id = "";
  EXPECT_FALSE(CefMessageRouterBrowserSide::Create(config));
}

}  // namespace
}  // namespace client_zell
