/*
 * Runs page script against the real bridge and checks both ends: the queries the browser side
 * records and the callbacks, events and values the page sees. Most tests open a page, evaluate
 * calls in it, let the posted messages flow and then compare. Since the hops are asynchronous, a
 * check before Flow would see the state from before the call. The last tests need no page and
 * exercise id numbering, router creation, the store of named callbacks and the building of the
 * script object tree directly.
 */
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/path_service.h"
#include "cef_jsapi/cef_jsapi_protocol.h"
#include "cef_jsapi/render/cef_v8_handler_impl.h"
#include "cef_jsapi/render/tests/page_bridge_test_support.h"
#include "cef_jsapi/render/vonmir_cef_v8_sync_sdk.h"
#include "cef_jsapi/tests/script_test_support.h"

namespace client_zell {
namespace {

using jsapi_testing::PageBridgeTest;

// `cb` stores the arguments of each call as one array, so calls.length is the number of replies.
// Before that it tries to overwrite an error object's members, which must have no effect. A null
// first item, as in a successful reply, skips that attempt.
const char kRecorder[] =
    "window.calls = [], window.cb = function() {"
    "  var items = Array.prototype.slice.call(arguments);"
    "  if (items[0] && typeof items[0] === 'object' && 'msg' in items[0]) { items[0].code = 0; items[0].msg = ''; }"
    "  calls.push(items);"
    "}, 0";

// Matches part of a line, because captured lines also carry a prefix such as the severity.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& seen : lines)
    if (seen.find(line) != std::string::npos)
      return true;
  return false;
}

// Follows one call through its whole life: the page gets a numeric id at once, the handler gets
// the arguments without the callback, and each later reply runs the same callback.
TEST_F(PageBridgeTest, PageCallReachesItsFamilyAndEveryReplyItsCallback) {
  CefRefPtr<CefBrowser> browser = OpenPage();
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  Page(frame, kRecorder);
  // The fixture makes a new router for each test, so the first request id is 1.
  EXPECT_EQ(Page(frame, "(function(){ var id = vonmir.message.listMessage({a: 1}, cb); return [typeof id, id]; })()"),
            R"(["number",1])");
  Flow();
  ASSERT_EQ(handler_.queries, std::vector<std::string>{R"(listMessage [{"a":1}])"});

  CefRefPtr<CefListValue> first = CefListValue::Create();
  // The first reply is (null, {b: 2}), which reaches the page as two arguments.
  first->SetNull(0);
  CefRefPtr<CefDictionaryValue> value = CefDictionaryValue::Create();
  value->SetInt("b", 2);
  first->SetDictionary(1, value);
  handler_.callbacks[0]->Success(first);
  // A reply without items still calls the callback, with no arguments.
  handler_.callbacks[0]->Success(CefListValue::Create());
  // The failure comes last and ends the call: two successes before it left the callback in place,
  // and afterwards nothing is pending.
  handler_.callbacks[0]->Failure(306, "vonmir.message.listMessage invalid arguments");
  Flow();
  // The error object's members are read-only: the page's attempt to overwrite them changes nothing.
  EXPECT_EQ(Page(frame, "calls"),
            R"([[null,{"b":2}],[],[{"code":306,"msg":"vonmir.message.listMessage invalid arguments"},{}]])");
  int pending = -1;
  // The router's bookkeeping belongs to the render thread, so the count is read there.
  cef_testing::RunOnRenderer([&] { pending = page_renderer_->router()->GetPendingCount(nullptr, nullptr); });
  EXPECT_EQ(pending, 0);

  const std::vector<std::string> lines = logs_->Take();
  EXPECT_TRUE(HasLine(lines,
                      "[jsapi][info] render: \"vonmir.message.listMessage\" async impl [send query to "
                      "browser]\r\n"));
  EXPECT_TRUE(HasLine(lines, "[jsapi][info] render: \"vonmir.message.listMessage\" received callback [successed]"));
  EXPECT_TRUE(HasLine(lines,
                      " ExecuteFailureCallback [jsapi][error] render: vonmir.message.listMessage received "
                      "callback [failure]\r\n"));
}

// A query the browser side cancels, as it does for every pending call when the client stops, is an expected end;
// any other failure stays an error.
TEST_F(PageBridgeTest, CanceledQueryIsNoError) {
  CefRefPtr<CefFrame> frame = OpenPage()->GetMainFrame();
  Page(frame, kRecorder);
  // Two calls in one expression give two callbacks, one to fail in each way.
  Page(frame, "vonmir.message.listMessage({a: 1}, cb), vonmir.message.listMessage({a: 2}, cb)");
  Flow();
  ASSERT_EQ(handler_.callbacks.size(), 2u);
  // Throws away the lines logged by the calls themselves, leaving only those of the two failures.
  logs_->Take();
  // Both failures carry the code -1, so it is the message text that decides between the two log
  // levels.
  handler_.callbacks[0]->Failure(-1, "The query has been canceled");
  handler_.callbacks[1]->Failure(-1, "something else");
  Flow();
  // The page's callback runs in both cases; only the logging differs.
  EXPECT_EQ(Page(frame, "calls.length"), "2");
  const std::string line =
      " ExecuteFailureCallback [jsapi][error] render: vonmir.message.listMessage received callback [failure]\r\n";
  const std::vector<std::string> lines = logs_->Take();
  // A captured line starts with its severity number, so the same text can be looked for at each
  // level.
  EXPECT_TRUE(HasLine(lines, std::to_string(logging::LOG_INFO) + " " + line));
  EXPECT_TRUE(HasLine(lines, std::to_string(logging::LOG_ERROR) + " " + line));
  int errors = 0;
  // rfind with position 0 tests for a prefix, and the comparison adds 1 for each error line. The
  // total shows that the canceled query was not logged as an error as well.
  for (const std::string& seen : lines)
    errors += seen.rfind(std::to_string(logging::LOG_ERROR) + " ", 0) == 0;
  EXPECT_EQ(errors, 1);
}

// A function counts as the callback only in last place. Placed first, as in listMessage(cb, {a:
// 1}), it is sent on as an ordinary argument and arrives as null.
TEST_F(PageBridgeTest, OnlyATrailingFunctionIsTheCallback) {
  CefRefPtr<CefFrame> frame = OpenPage()->GetMainFrame();
  Page(frame, kRecorder);
  struct Case {
    const char* call;
    const char* sent;
  } cases[] = {
      {"vonmir.message.listMessage({a: 1}, cb)", R"(listMessage [{"a":1}])"},
      {"vonmir.message.listMessage({a: 1})", R"(listMessage [{"a":1}])"},
      {"vonmir.message.listMessage(cb, {a: 1})", R"(listMessage [null,{"a":1}])"},
      {"vonmir.message.listMessage()", "listMessage []"},
      {"vonmir.deep.mid.leaf.go(7, cb)", "go [7]"},
  };
  for (const Case& test : cases)
    Page(frame, test.call);
  // One Flow delivers all five calls, and the handler must see them in the order they were made.
  Flow();
  ASSERT_EQ(handler_.queries.size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(handler_.queries[i], cases[i].sent) << cases[i].call;
  // The grandchild is the SDK name; its whole path shows in the log.
  EXPECT_TRUE(HasLine(logs_->Take(), "\"vonmir.deep.mid.leaf.go\" async impl"));
  // Request ids run on across calls; context ids are shared by every node of one page.
  EXPECT_EQ(Page(frame, "[vonmir.message.listMessage(), vonmir.deep.mid.leaf.go()]"), "[6,7]");
}

// Object.keys shows both the order and the full content of the root: the two root functions, then
// one child for each registered family.
TEST_F(PageBridgeTest, MainFrameGetsTheSdkTreeAndIframesNone) {
  CefRefPtr<CefBrowser> browser = OpenPage();
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  EXPECT_EQ(Page(frame, "vonmir.name"), R"("vonmir")");
  EXPECT_EQ(Page(frame, "vonmir.deep.mid.name"), R"("mid")");
  // The accessor's own "name", then functions, then child objects, each in ascending byte order.
  EXPECT_EQ(Page(frame, "Object.keys(vonmir)"),
            R"(["name","create","createSequenceId","app","deep","event","message","net","platform","util"])");
  EXPECT_EQ(Page(frame, "typeof vonmir.deep.mid.leaf.go"), R"("function")");

  CefRefPtr<CefFrame> child = cef_testing::AddSubFrame(browser, "child");
  ASSERT_TRUE(child);
  // The iframe's context is created on the render thread; without waiting for it, Page could
  // answer "no frame". The quoted "undefined" expected below is the text typeof gives, so the
  // script did run in the iframe.
  cef_testing::FlushThread(TID_RENDERER);
  EXPECT_EQ(Page(child, "typeof vonmir"), R"("undefined")");
}

// A listener receives the event name first and then the event's values.
TEST_F(PageBridgeTest, ListenersHearEveryEventOfTheirPageInOrder) {
  CefRefPtr<CefBrowser> browser = OpenPage();
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  Page(frame,
       "window.events = [], window.listener = function() { events.push(Array.prototype.slice.call(arguments)); }, 0");
  // Only a call with exactly one function succeeds. The same function may be registered twice and
  // is then called twice per event, as the two equal entries below show.
  EXPECT_EQ(Page(frame,
                 "[vonmir.event.register(listener), vonmir.event.register(listener), vonmir.event.register(),"
                 " vonmir.event.register(listener, listener), vonmir.event.register('listener')]"),
            "[true,true,false,false,false]");
  // A page without listeners, to show that an event sent to it is logged as having no taker and
  // does not reach the first page.
  CefRefPtr<CefBrowser> silent = OpenPage();

  for (CefRefPtr<CefBrowser> target : {browser, silent}) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_event_msg_id");
    CefRefPtr<CefListValue> values = CefListValue::Create();
    values->SetInt(0, 1);
    values->SetString(1, "x");
    add_browser_event_protocol_values(message->GetArgumentList(), "openapi.event.emit", values);
    target->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
  }
  Flow();
  EXPECT_EQ(Page(frame, "events"), R"([["openapi.event.emit",1,"x"],["openapi.event.emit",1,"x"]])");
  const std::vector<std::string> lines = logs_->Take();
  EXPECT_TRUE(HasLine(lines, "[jsapi][info] render: received event callback\"openapi.event.emit\" [successed]"));
  EXPECT_TRUE(HasLine(lines, "[jsapi][error] not find event callback \"openapi.event.emit\"\r\n"));
}

// Three pages: one with a listener and three calls to two families, one with a single call, and
// one that never called anything.
TEST_F(PageBridgeTest, ReleasedContextCancelsItsPendingCallsOnceAndForgetsItsListeners) {
  CefRefPtr<CefBrowser> browser = OpenPage();
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  CefRefPtr<CefBrowser> other = OpenPage();
  CefRefPtr<CefBrowser> idle = OpenPage();
  Page(frame, "vonmir.event.register(function() { window.heard = true; })");
  Page(frame, "[vonmir.message.listMessage(), vonmir.message.listMessage(), vonmir.deep.mid.leaf.go()]");
  Page(other->GetMainFrame(), "vonmir.message.listMessage()");
  Flow();
  ASSERT_EQ(handler_.queries.size(), 4u);

  // Tells the router that the context is gone while the page itself stays loaded, so that its
  // script can still be asked afterwards what it heard.
  auto release = [&](CefRefPtr<CefBrowser> target) {
    CefRefPtr<CefFrame> render_frame = page_renderer_->Frame(target->GetMainFrame()->GetIdentifier());
    cef_testing::RunOnRenderer([&] {
      page_renderer_->router()->OnContextReleased(render_frame->GetBrowser(), render_frame,
                                                  render_frame->GetV8Context());
    });
  };
  release(browser);
  // A page with nothing pending must add no cancellation to the three counted below.
  release(idle);
  Flow();
  // One cancel (context, 0) ends the three of that page and leaves the other page's call.
  EXPECT_EQ(handler_.canceled, 3);
  // The remaining call is the other page's.
  EXPECT_EQ(router_->GetPendingCount(nullptr, &handler_), 1);

  logs_->Take();
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_event_msg_id");
  add_browser_event_protocol_values(message->GetArgumentList(), "late", CefListValue::Create());
  frame->SendProcessMessage(PID_RENDERER, message);
  Flow();
  // The listener would have set this variable; it was never set, so the event reached nobody.
  EXPECT_EQ(Page(frame, "window.heard"), "undefined");
  EXPECT_TRUE(HasLine(logs_->Take(), "[jsapi][error] not find event callback \"late\"\r\n"));
}

// These functions are answered in the render process, from the version variable, the environment
// and the browser's id, so the value is there when the call returns.
TEST_F(PageBridgeTest, SynchronousFunctionsAnswerInsideTheCall) {
  g_cur_version_for_child_process = "1.0.0.1";
  const char* home = getenv("HOME");
  const std::string saved_home = home ? home : "";
  // The trailing slash is there on purpose: the expected directory has none.
  setenv("HOME", "/tmp/vonmir-home/", 1);
  CefRefPtr<CefBrowser> first = OpenPage();
  // A second page, so that getBrowserId can be seen to answer for the page that asks and not for
  // the process.
  CefRefPtr<CefBrowser> second = OpenPage();
  base::FilePath temp;
  ASSERT_TRUE(base::PathService::Get(base::DIR_TEMP, &temp));

  CefRefPtr<CefFrame> frame = first->GetMainFrame();
  EXPECT_EQ(Page(frame, "vonmir.app.getVersion()"), R"("1.0.0.1")");
  EXPECT_EQ(Page(frame, "vonmir.util.appDataDir()"), R"("/tmp/vonmir-home")");
  EXPECT_EQ(Page(frame, "vonmir.util.tempDir()"), "\"" + temp.value() + "\"");
  // All four are described as synchronous but have no answer here. They give undefined, not a
  // request id, and the check of the handler further down shows that they were not sent to the
  // browser process instead.
  for (const char* unserved :
       {"vonmir.util.homeDir()", "vonmir.util.crashRender()", "vonmir.app.getenv()", "vonmir.create()"})
    EXPECT_EQ(Page(frame, unserved), "undefined") << unserved;
  EXPECT_EQ(Page(frame, "vonmir.app.getBrowserId()"), std::to_string(first->GetIdentifier()));
  EXPECT_EQ(Page(second->GetMainFrame(), "vonmir.app.getBrowserId()"), std::to_string(second->GetIdentifier()));
  Flow();
  EXPECT_TRUE(handler_.queries.empty());
  EXPECT_TRUE(HasLine(logs_->Take(), "[jsapi][info] render: \"vonmir.app.getVersion\" sync impl\r\n"));

  // The environment outlives the test, so the earlier value goes back for the tests that follow.
  setenv("HOME", saved_home.c_str(), 1);
  g_cur_version_for_child_process = "";
}

// The step after -1 is 1, as 0 is never given out, and INT_MAX is followed by INT_MIN without
// signed overflow. Negative ids are therefore valid and keep counting up.
TEST(BridgeIdTest, IdsWrapAndSkipZero) {
  struct {
    int32_t last;
    int32_t next;
  } cases[] = {{0, 1}, {5, 6}, {-1, 1}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN + 1}};
  for (const auto& test : cases)
    EXPECT_EQ(NextBridgeId(test.last), test.next) << test.last;
}

// Everything else in the config is what the other tests use, so the message name alone makes
// Create return null.
TEST(RendererRouterTest, NeedsAQueryMessageName) {
  CefMessageRouterConfig config = MakeVonmirMessageRouterConfig();
  config.jsapi_rpc_message_id = "";
  EXPECT_FALSE(CefMessageRouterRendererSide::Create(config));
}

// Callbacks are stored under two numbers and a name, and a second registration under the same
// three is ignored.
TEST(NamedCallbackTest, FirstStaysAndEraseTakesOnlyItsContext) {
  CefRefPtr<WebEventCallback> first = new WebEventCallback(nullptr);
  VonmirV8HandlerImpl::RegisterCallback(900, 5, "send", first);
  VonmirV8HandlerImpl::RegisterCallback(900, 5, "send", new WebEventCallback(nullptr));
  VonmirV8HandlerImpl::RegisterCallback(900, 5, "subscribe", new WebEventCallback(nullptr));
  VonmirV8HandlerImpl::RegisterCallback(900, 6, "send", new WebEventCallback(nullptr));
  // Four registrations leave three entries, because the second "send" for 5 found its place taken.
  EXPECT_EQ(VonmirV8HandlerImpl::CallbackCount(900), 3u);
  // The store still holds the first object; had the second replaced it, the local reference would
  // be the only one.
  EXPECT_FALSE(first->HasOneRef());
  VonmirV8HandlerImpl::EraseCallback(900, 5);
  // Erasing 5 takes its "send" and "subscribe" together and leaves the "send" of 6.
  EXPECT_EQ(VonmirV8HandlerImpl::CallbackCount(900), 1u);
  EXPECT_TRUE(first->HasOneRef());
  // The store is static, so the last entry is removed to leave nothing behind for other tests.
  VonmirV8HandlerImpl::EraseCallback(900, 6);
  EXPECT_EQ(VonmirV8HandlerImpl::CallbackCount(900), 0u);
}

// Builds the script objects straight from a description text, with no page, no browser process and
// no registered fragments.
class SdkTreeTest : public jsapi_testing::ScriptTest {
 protected:
  // The keys of an object built from `text`, and of each child object, as "key:[keys]"; the accessor's own
  // "name" is left out.
  std::string Tree(const std::string& text) {
    // Each call makes its own router and root handler, so nothing from one description can show up
    // in the next.
    CefRefPtr<CefMessageRouterRendererSideImpl> router =
        new CefMessageRouterRendererSideImpl(MakeVonmirMessageRouterConfig());
    CefRefPtr<VonmirV8HandlerImpl> root = new VonmirV8HandlerImpl(router, MakeVonmirMessageRouterConfig());
    root->LoadSdkDescriptor(nullptr, text);
    // The assignment creates a global and also returns the same object, so what ExposeSdk adds to
    // it is what the walk below finds under window_sdk.
    CefRefPtr<CefV8Value> object = Eval("window_sdk = {}");
    root->ExposeSdk(object);
    // Functions are listed by name alone, and objects are entered: {"a":{"b":"0"}} reads as
    // [a:[b]].
    return Eval(
               "(function walk(o) { return '[' + Object.keys(o).filter(function(k) { return k !== 'name'; "
               "}).map(function(k) {"
               " return typeof o[k] === 'object' ? k + ':' + walk(o[k]) : k; }).join(',') + ']'; })(window_sdk)")
        ->GetStringValue()
        .ToString();
  }
};

// A leading byte order mark is skipped, functions come before child objects, and a byte that is
// not UTF-8 becomes the replacement character. When an object's key is repeated the later one
// replaces the earlier, so the two "o" leave q and not p. Malformed text gives an empty tree, not
// the part read so far: `{"a":"0",}` does not yield a.
TEST_F(SdkTreeTest, DescriptionsBecomeFunctionsAndObjects) {
  struct {
    std::string text;
    std::string tree;
  } cases[] = {
      {R"({"createSequenceId":"1","create":"1","fs":{"openFileDialog":"0","openFilesDialog":"0"}})",
       "[create,createSequenceId,fs:[openFileDialog,openFilesDialog]]"},
      {"\xEF\xBB\xBF{\"b\":\"0\",\"a\":{}}", "[b,a:[]]"},
      {R"({"a":{"b":{"c":{"go":"0"}}}})", "[a:[b:[c:[go]]]]"},
      {R"({"x":"0","x":"1","o":{"p":"0"},"o":{"q":"0"}})", "[x,o:[q]]"},
      {"{\"b\xff\":\"0\"}", "[b\xEF\xBF\xBD]"},
      {"{", "[]"},
      {"", "[]"},
      {R"({"a":"0",})", "[]"},
      {R"({"a":"0"} x)", "[]"},
  };
  for (const auto& test : cases)
    EXPECT_EQ(Tree(test.text), test.tree) << test.text;
}

}  // namespace
}  // namespace client_zell
