/*
 * Drives vonmir.net.rpc from a page and checks both ends of a request: the message that leaves the
 * render process and the callback the page then gets. SetUp installs a recording callback, Sent
 * checks the outgoing messages and returns their ids, Answer feeds a reply to RqNet on the
 * renderer, and Pending counts what still waits. A matching reply can only be built from an id
 * that Sent returned, so tests send, collect ids, answer, then read `calls`.
 */
#include <regex>
#include <string>
#include <vector>

#include "cef_jsapi/render/rq_net.h"
#include "cef_jsapi/render/tests/page_bridge_test_support.h"

namespace rqnet_addon {
namespace {

class NetRpcTest : public jsapi_testing::PageBridgeTest {
 protected:
  void SetUp() override {
    PageBridgeTest::SetUp();
    browser_ = OpenPage();
    frame_ = browser_->GetMainFrame();
    // cb overwrites the error object before recording it, so a writable one would show up in
    // `calls` as 'x', 'x', -9. A null first item skips this.
    Page(frame_,
         "window.calls = [], window.cb = function() {"
         "  var items = Array.prototype.slice.call(arguments);"
         "  if (items[0]) { items[0].code = 'x'; items[0].message = 'x'; items[0].status = -9; }"
         "  calls.push(items);"
         "}, 0");
  }
  // The ids of the requests sent so far; checks each request's layout against `sent`.
  std::vector<std::string> Sent() {
    Flow();
    std::vector<std::string> ids;
    const std::regex layout(R"re(\["rpc",\["([0-9a-f]{32})","a",\{"x":"1"\},"b"\]\])re");
    for (size_t i = 0; i < client_->unhandled.size(); ++i) {
      EXPECT_EQ(client_->unhandled[i], kNetAction);
      std::smatch match;
      EXPECT_TRUE(std::regex_match(client_->unhandled_items[i], match, layout)) << client_->unhandled_items[i];
      // A failed match leaves `match` empty, so that id is missing and the caller's size check
      // fails too.
      if (match.size() == 2)
        ids.push_back(match[1]);
    }
    return ids;
  }
  // Hands the render process an answer, as a receiver would.
  void Answer(CefRefPtr<CefListValue> result) {
    // frame_ is the browser's side of the frame; its identifier finds the render-side frame the
    // handler needs.
    CefRefPtr<CefFrame> render_frame = page_renderer_->Frame(frame_->GetIdentifier());
    CefRefPtr<CefListValue> arguments = CefListValue::Create();
    arguments->SetString(0, "rpc_result");
    arguments->SetList(1, result);
    cef_testing::RunOnRenderer([&] { RqNet::OnNetAction(render_frame->GetBrowser(), render_frame, arguments); });
  }
  size_t Pending() {
    CefRefPtr<CefFrame> render_frame = page_renderer_->Frame(frame_->GetIdentifier());
    size_t count = 0;
    // `count` is read right after this, so the task must have finished when RunOnRenderer returns.
    cef_testing::RunOnRenderer([&] { count = RqNet::PendingCount(render_frame->GetBrowser()); });
    return count;
  }
  // Holds the id at index 0; tests add null or an error code at 1, the text at 2 and, for errors,
  // a status at 3.
  static CefRefPtr<CefListValue> Result(const std::string& id) {
    CefRefPtr<CefListValue> result = CefListValue::Create();
    result->SetString(0, id);
    return result;
  }

  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
};

TEST_F(NetRpcTest, BadArgumentsThrowAndSendNothing) {
  for (const char* call :
       {"vonmir.net.rpc('a', {}, 'b')", "vonmir.net.rpc(1, {}, 'b', cb)", "vonmir.net.rpc('a', 'p', 'b', cb)",
        "vonmir.net.rpc('a', {}, 2, cb)", "vonmir.net.rpc('a', {}, 'b', {})", "vonmir.net.rpc('a', {}, 'b', cb, 5)"})
    EXPECT_EQ(Page(frame_, call), "threw: Invalid function parameters") << call;
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Pending(), 0u);
}

TEST_F(NetRpcTest, EachRequestGetsItsIdAndOneAnswer) {
  // The layout in Sent allows only {"x":"1"}, so the number y and the null z must be dropped on
  // the way out.
  EXPECT_EQ(Page(frame_, "vonmir.net.rpc('a', {x: '1', y: 2, z: null}, 'b', cb)"), "undefined");
  Page(frame_, "vonmir.net.rpc('a', {x: '1'}, 'b', cb)");
  Page(frame_, "vonmir.net.rpc('a', {x: '1'}, 'b', cb)");
  const std::vector<std::string> ids = Sent();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(Pending(), 3u);

  CefRefPtr<CefListValue> ok = Result(ids[0]);
  ok->SetNull(1);
  ok->SetString(2, "ok");
  Answer(ok);
  // The first answer used up the request, so this repeat must not add a second [null,"ok"] to
  // `calls`.
  Answer(ok);
  CefRefPtr<CefListValue> failed = Result(ids[1]);
  failed->SetString(1, "404");
  failed->SetString(2, "not found");
  failed->SetInt(3, 3);
  Answer(failed);
  // With nothing at index 3, the status reaches the page as 0.
  CefRefPtr<CefListValue> short_failure = Result(ids[2]);
  short_failure->SetString(1, "500");
  short_failure->SetString(2, "error");
  Answer(short_failure);
  // The error objects are read-only: the callback's overwrites change nothing.
  EXPECT_EQ(Page(frame_, "calls"), R"([[null,"ok"],[{"code":"404","message":"not found","status":3}],)"
                                   R"([{"code":"500","message":"error","status":0}]])");
  EXPECT_EQ(Pending(), 0u);
}

TEST_F(NetRpcTest, ShortOrForeignAnswersLeaveTheRequestWaiting) {
  Page(frame_, "vonmir.net.rpc('a', {x: '1'}, 'b', cb)");
  const std::vector<std::string> ids = Sent();
  ASSERT_EQ(ids.size(), 1u);
  // The id is right, but two items are too few to count as an answer.
  CefRefPtr<CefListValue> two_items = Result(ids[0]);
  two_items->SetNull(1);
  Answer(two_items);
  CefRefPtr<CefListValue> other = Result("0123");
  other->SetNull(1);
  other->SetString(2, "ok");
  Answer(other);
  EXPECT_EQ(Page(frame_, "calls"), "[]");
  EXPECT_EQ(Pending(), 1u);
}

TEST_F(NetRpcTest, RequestsGoWithTheirPage) {
  Page(frame_, "vonmir.net.rpc('a', {x: '1'}, 'b', cb)");
  ASSERT_EQ(Sent().size(), 1u);
  CefRefPtr<CefFrame> render_frame = page_renderer_->Frame(frame_->GetIdentifier());
  // The release goes in through the router, which has to pass it on for the waiting request to be
  // dropped.
  cef_testing::RunOnRenderer([&] {
    page_renderer_->router()->OnContextReleased(render_frame->GetBrowser(), render_frame, render_frame->GetV8Context());
  });
  EXPECT_EQ(Pending(), 0u);
}

TEST(NetRpcIdTest, IdsAreThirtyTwoHexDigits) {
  const std::string first = RqNet::CreateUniqueUUID().ToString();
  // regex_match covers the whole string, so dashes, capitals or extra digits fail.
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  EXPECT_NE(first, RqNet::CreateUniqueUUID().ToString());
}

}  // namespace
}  // namespace rqnet_addon
