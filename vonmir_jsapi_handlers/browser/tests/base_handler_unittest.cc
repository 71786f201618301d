/*
 * Checks how a handler family's queries are dispatched, answered, refused and logged. A small
 * family with a table of rows is registered with the router next to the event family; a test sends
 * a query under a family and function name, the matching member answers through the shared reply
 * helpers, and the test compares what reaches the page, standard output and the log. Standard
 * output is captured from the end of set-up until tear-down, so a test reads it by taking what has
 * gathered and restarting the capture.
 */
#include "vonmir_jsapi_handlers/browser/base_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging_terminal.h"
#include "cef_jsapi/tests/log_capture.h"
#include "cef_jsapi/tests/bridge_test_support.h"
#include "vonmir_jsapi_handlers/browser/event_handler.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using jsapi_testing::kAppPage;

// A family built the way every family is, under the tray family's name.
class TrayFamily : public BaseHandler {
 public:
  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
               CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) override {
    // Row order and null members matter: "shape" has two rows with a member and the first,
    // OnShape, has to run, while "listed" has a null member first and has to fall through to its
    // later row. "declared" has just a null member, so a query for it ends like one for an unknown
    // name.
    static const ApiTable<TrayFamily> apis = {
        {"listed", Described::kAsync, kEmptyProperty, nullptr},  // this row is never dispatched
        {"declared", Described::kSync, kNoProperty, nullptr},    // nor is this name
        {"chatMsgNotify", Described::kAsync, kNoProperty, &TrayFamily::OnChatMsgNotify},
        {"shape", Described::kAsync, kNoProperty, &TrayFamily::OnShape},
        {"keep", Described::kAsync, kNoProperty, &TrayFamily::OnKeep},
        {"shape", Described::kAsync, "x", &TrayFamily::OnChatMsgNotify},  // a later row of a matched name
        {"listed", Described::kNo, kNoProperty, &TrayFamily::OnShape},    // dispatched, not described
    };
    // The "tray" passed here becomes part of paths such as vonmir.tray.shape, in the dispatch
    // lines as well as in the 306 message.
    return DispatchQuery("tray", apis, browser, frame, query_id, api_name, arguments, callback);
  }

  bool OnChatMsgNotify(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue> arguments,
                       CefRefPtr<Callback>) {
    // Returns false without answering, so the 306 that reaches the page comes from DispatchQuery
    // and not from the member.
    return false;
  }
  // The text at index 0 picks the reply helper to call, so the caller must pass it. A kind that
  // matches no branch returns true with no answer given.
  bool OnShape(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue> arguments,
               CefRefPtr<Callback> callback) {
    const std::string kind = arguments->GetString(0).ToString();
    if (kind == "none") {
      CallbackSucessResult(callback);
    } else if (kind == "text") {
      CallbackSucessResult(callback, std::string("t"));
    } else if (kind == "literal") {
      // A string literal converts to bool more readily than to std::string in overload resolution,
      // so this kind pins that the page gets "lit" and not true.
      CallbackSucessResult(callback, "lit");
    } else if (kind == "bool") {
      CallbackSucessResult(callback, true);
    } else if (kind == "list") {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      list->SetInt(0, 1);
      CallbackSucessResult(callback, list);
    } else if (kind == "dictionary") {
      CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
      dictionary->SetString("k", "v");
      CallbackSucessResult(callback, dictionary);
    } else if (kind == "error") {
      CallbackErrorResult(callback, 5, std::string("x"));
    } else if (kind == "wide error") {
      CallbackErrorResult(callback, 5, std::wstring(L"x"));
    } else if (kind == "answered then refused") {
      // The answer is already on its way when false is returned; the dispatcher adds its 306 and
      // does not take the first answer back.
      CallbackSucessResult(callback, true);
      return false;
    }
    return true;
  }
  bool OnKeep(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
              CefRefPtr<Callback> callback) {
    // Holding a reference keeps the callback usable after this member has returned, so a test can
    // answer the same query a second time.
    kept = callback;
    CallbackErrorResult(callback, 7, std::string("not yet"));
    return true;
  }

  CefRefPtr<Callback> kept;
};

class BaseHandlerTest : public jsapi_testing::BridgeTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because router_ is used on the next line.
    BridgeTest::SetUp();
    ASSERT_TRUE(router_->AddHandler("tray", &tray_));
    ASSERT_TRUE(router_->AddHandler("event", &event_));
    browser_ = Open(kAppPage);
    // Starts after the page is open, so that output from opening it does not mix with the lines a
    // test compares.
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    // Ends the capture that SetUp or the last TakeOutput started. googletest allows one standard
    // output capture at a time, so leaving it open would make the next test's CaptureStdout abort.
    output_ += testing::internal::GetCapturedStdout();
    // The router was given the plain addresses of two fixture members, so both are taken out
    // before the fixture is destroyed.
    router_->RemoveHandler("tray");
    router_->RemoveHandler("event");
    browser_ = nullptr;
    BridgeTest::TearDown();
  }
  // Returns the output since SetUp or the previous call. Reading ends the capture, so a new one is
  // started at once; TearDown relies on one being open.
  std::string TakeOutput() {
    std::string taken = output_ + testing::internal::GetCapturedStdout();
    output_.clear();
    testing::internal::CaptureStdout();
    return taken;
  }
  CefRefPtr<CefListValue> Text(const char* text) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetString(0, text);
    return list;
  }

  TrayFamily tray_;
  EventHandler event_;
  CefRefPtr<CefBrowser> browser_;
  std::string output_;
};

TEST_F(BaseHandlerTest, RepliesHaveTheirShapesAtThePage) {
  // The page's callback is called with the items, so it sees the page view as its arguments.
  struct Case {
    // Sent as the first argument, where OnShape reads it.
    const char* kind;
    // The answer's items as they stand in the message to the renderer. Success puts null first and
    // then the value, if there is one; an error is a single object.
    std::string items;
    std::string page_view;
  } cases[] = {
      {"none", "[null]", "[null]"},
      {"text", R"([null,"t"])", R"([null,"t"])"},
      {"literal", R"([null,"lit"])", R"([null,"lit"])"},
      {"bool", "[null,true]", "[null,true]"},
      {"list", "[null,[1]]", "[null,[1]]"},
      {"dictionary", R"([null,{"k":"v"}])", R"([null,{"k":"v"}])"},
      {"error", R"([{"code":5,"message":"x"}])", R"([{"code":5,"message":"x"}])"},
      {"wide error", R"([{"code":5,"message":"x"}])", R"([{"code":5,"message":"x"}])"},
  };
  // Drops what the page view has gathered so far, so that the first case compares just its own
  // call.
  renderer_->TakePage();
  // Counts up by one for each case and is the second id in the expected header: the third case,
  // "literal", expects [[1,3],true,[null,"lit"]]. The header has true for the error kinds too, so
  // the page tells an error by its first item.
  int request = 0;
  for (const Case& c : cases) {
    ++request;
    Query(browser_->GetMainFrame(), 1, request, "tray", "shape", Text(c.kind));
    EXPECT_EQ(Replies(1),
              std::vector<std::string>{Reply(browser_, "[[1," + std::to_string(request) + "],true," + c.items + "]")})
        << c.kind;
    EXPECT_EQ(renderer_->TakePage(), std::vector<std::string>{c.page_view}) << c.kind;
  }
  // An answer does not close a query, be it a success or an error: after eight cases, eight
  // queries are still pending.
  EXPECT_EQ(router_->GetPendingCount(browser_, &tray_), request);
}

TEST_F(BaseHandlerTest, RefusedMemberAnswers306WithThePath) {
  // Sent without arguments, which the member does not look at; its false return alone leads to the
  // 306.
  Query(browser_->GetMainFrame(), 1, 1, "tray", "chatMsgNotify");
  EXPECT_EQ(Replies(1),
            std::vector<std::string>{Reply(
                browser_, R"([[1,1],true,[{"code":306,"message":"vonmir.tray.chatMsgNotify invalid arguments"}]])")});
  // A member that answers and then refuses gives the page both answers.
  Query(browser_->GetMainFrame(), 1, 2, "tray", "shape", Text("answered then refused"));
  // The order counts: the member's own answer arrives first and the 306 follows, under the same
  // ids.
  EXPECT_EQ(Replies(2),
            (std::vector<std::string>{
                Reply(browser_, "[[1,2],true,[null,true]]"),
                Reply(browser_, R"([[1,2],true,[{"code":306,"message":"vonmir.tray.shape invalid arguments"}]])")}));
}

TEST_F(BaseHandlerTest, DispatchLinesGoToStandardOutputAndTheLog) {
  jsapi_testing::LogCapture log;
  Query(browser_->GetMainFrame(), 1, 1, "tray", "shape", Text("none"));
  Query(browser_->GetMainFrame(), 1, 2, "tray", "chatMsgNotify");
  Query(browser_->GetMainFrame(), 1, 3, "tray", "nothing");
  // An empty function name has its own line, different from the one for an unknown name, but the
  // page is refused in the same way.
  Query(browser_->GetMainFrame(), 1, 4, "tray", "");
  Query(browser_->GetMainFrame(), 1, 5, "tray", "listed", Text("none"));
  Query(browser_->GetMainFrame(), 1, 6, "tray", "declared");
  std::vector<std::string> replies = Replies(6);
  const std::vector<std::string> logged = log.Take();
  // Looks for the three refusals anywhere among the six replies, so their order is left open here;
  // the order of the lines is checked below.
  EXPECT_NE(std::find(replies.begin(), replies.end(), Refusal(browser_, 1, 3)), replies.end());
  EXPECT_NE(std::find(replies.begin(), replies.end(), Refusal(browser_, 1, 4)), replies.end());
  EXPECT_NE(std::find(replies.begin(), replies.end(), Refusal(browser_, 1, 6)), replies.end());
  // One line per query, in the order the queries were sent.
  const std::vector<std::string> lines = {
      "[jsapi][info] browser:\"vonmir.tray.shape\" handled [sucessed] at OnQuery",
      "[jsapi][error] browser:\"vonmir.tray.chatMsgNotify\" [falure] at OnQuery \"return false;\"",
      "[jsapi][error] browser:\"vonmir.tray.nothing\" not find function at OnQuery\r\n",
      "[jsapi][error] browser:\"vonmir.tray.\" [falure] api_name is empty() frome render ",
      // The first row of the name has no member; the later one serves it.
      "[jsapi][info] browser:\"vonmir.tray.listed\" handled [sucessed] at OnQuery",
      "[jsapi][error] browser:\"vonmir.tray.declared\" not find function at OnQuery\r\n",
  };
  std::string expected_output;
  // Standard output gets a line end after every line, so a "not find function" line, which already
  // has one, ends in "\r\n\n".
  for (const std::string& line : lines)
    expected_output += line + "\n";
  EXPECT_EQ(TakeOutput(), expected_output);
  ASSERT_EQ(logged.size(), lines.size());
  // The log has the same lines, "\r\n" included; the log ends a line only where it has no line end yet.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The leading "0 " is the info severity, which the lines marked [error] have as well.
    EXPECT_EQ(logged[i], "0 " + line + (line.back() == '\n' ? "" : "\n"));
  }
}

// The dispatch lines go to standard output whatever the terminal's level, and to the log at INFO.
TEST_F(BaseHandlerTest, DispatchLinesReachStandardOutputAlsoWithATerminalKeptToWarnings) {
  jsapi_testing::LogCapture log;
  logging::SetTerminalMinLogLevel(logging::LOG_WARNING);
  Query(browser_->GetMainFrame(), 1, 1, "tray", "shape", Text("none"));
  Query(browser_->GetMainFrame(), 1, 2, "tray", "nothing");
  // The replies are not compared; the call is here so that both queries are through before the
  // terminal level is set back.
  Replies(2);
  // TearDown does not reset this level, so the test does it itself.
  logging::SetTerminalMinLogLevel(logging::LOG_INFO);
  EXPECT_EQ(TakeOutput(),
            "[jsapi][info] browser:\"vonmir.tray.shape\" handled [sucessed] at OnQuery\n"
            "[jsapi][error] browser:\"vonmir.tray.nothing\" not find function at OnQuery\r\n\n");
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "0 [jsapi][info] browser:\"vonmir.tray.shape\" handled [sucessed] at OnQuery\n",
                            "0 [jsapi][error] browser:\"vonmir.tray.nothing\" not find function at OnQuery\r\n"}));
}

TEST_F(BaseHandlerTest, ErrorAnswerLeavesTheQueryOpen) {
  Query(browser_->GetMainFrame(), 3, 1, "tray", "keep");
  EXPECT_EQ(Replies(1), std::vector<std::string>{Reply(browser_, R"([[3,1],true,[{"code":7,"message":"not yet"}]])")});
  // Answers from outside OnQuery, after the error has gone out, and still reaches the page under
  // the same ids 3 and 1.
  BaseHandler::CallbackSucessResult(tray_.kept, std::string("now"));
  EXPECT_EQ(Replies(1), std::vector<std::string>{Reply(browser_, R"([[3,1],true,[null,"now"]])")});
}

TEST_F(BaseHandlerTest, EventFamilyRefusesEveryQuery) {
  Query(browser_->GetMainFrame(), 1, 1, "event", "register");
  Query(browser_->GetMainFrame(), 1, 2, "event", "");
  EXPECT_EQ(Replies(2), (std::vector<std::string>{Refusal(browser_, 1, 1), Refusal(browser_, 1, 2)}));
  EXPECT_EQ(TakeOutput(),
            "[jsapi][error] browser:\"vonmir.event.register\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.event.\" [falure] api_name is empty() frome render \n");
  // Null for both asks for the count over all browsers and handlers: a refused query is not kept
  // open, unlike the answered ones above.
  EXPECT_EQ(router_->GetPendingCount(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
