// The `window` family called from the client's own page through the real bridge, with a recording host whose
// view the test answers as it likes: a result, an answer without one, no dictionary, never, or twice.
#include "vonmir_jsapi_handlers/browser/window_handler.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/web_content_manager.h"
#include "include/cef_parser.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"
#include "vonmir_jsapi_handlers/browser/tests/json_golden.h"
#include "vonmir_jsapi_handlers/browser/tests/recording_page_host.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::Canceled;
using family_testing::RecordingPageHost;
using family_testing::Refused;
using Strings = std::vector<std::string>;

// The callback ran once with a single null: success with no result. This differs from "[]", where
// it did not run.
const char kNull[] = "[[null]]";
const char kNoBrowser[] = R"([[{"code":3,"message":"can not found browser"}]])";
// The dispatch's line after a member that took the call, or refused it.
const char kServed[] = "handled [sucessed] at OnQuery";
// Both markers are compared with printed text, so their spelling must match what the dispatch
// prints. The fixture also searches for them to tell whether a call has returned.
const char kRefusedLine[] = "[falure] at OnQuery";

std::string Path(const std::string& api) {
  return "vonmir.window." + api;
}

// Text that does not parse, such as "none", or that is no object gives nullptr. The tests use that
// as a view that answers without a dictionary.
CefRefPtr<CefDictionaryValue> Dictionary(const std::string& json) {
  CefRefPtr<CefValue> value = CefParseJSON(json, JSON_PARSER_RFC);
  return value && value->GetType() == VTYPE_DICTIONARY ? value->GetDictionary() : nullptr;
}

// The recording host that also tells when a call reached it, as `on_event` does for events.
class OrderedPageHost : public RecordingPageHost {
 public:
  using RecordingPageHost::RecordingPageHost;
  // The hook runs before the base class records the call, so the order is noted at the moment the
  // call arrives.
  void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) override {
    if (on_event)
      on_event(call_name);
    RecordingPageHost::OnCall(call_name, params, reply);
  }
};

// The handler finds its host through a lookup that reads hosts_ by browser id. A test can
// therefore take a page's host away by erasing its entry, or give a second page a host by adding
// one.
class WindowFamilyTest : public family_testing::FamilyPageTest {
 protected:
  void SetUp() override {
    FamilyPageTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check the code
    // below would go on with no working setup.
    if (HasFatalFailure())
      return;
    SetPageHostLookup([this](int browser_id) -> CefRefPtr<PageHost> {
      auto host = hosts_.find(browser_id);
      return host == hosts_.end() ? nullptr : host->second;
    });
    page_ = OpenPage();
    // The browser id exists only once the page is open, so the host is entered after OpenPage.
    hosts_[page_->GetIdentifier()] = new OrderedPageHost(page_);
    frame_ = page_->GetMainFrame();
    PrepareAnswers(frame_);
    // Every event and call notes whether the dispatch had returned by then: its trace line follows the member.
    host()->on_event = [this](const std::string& name) {
      // The dispatch prints its line once the member has returned. If that line is already in the
      // output, the event was deferred and is noted as "after", otherwise as "during". Lines left
      // over from an earlier call would make a direct event look deferred, so tests drain the
      // output first.
      const std::string output = TakeOutput();
      const bool returned = output.find(kServed) != std::string::npos || output.find(kRefusedLine) != std::string::npos;
      event_order_.push_back(name + (returned ? " after" : " during"));
    };
  }
  void TearDown() override {
    // The lookup captures this fixture, so it is removed before the hosts and the fixture go away.
    SetPageHostLookup(nullptr);
    hosts_.clear();
    FamilyPageTest::TearDown();
  }

  // Needs an entry for the page: operator[] would insert a null host for an unknown id, so a test
  // that has erased the host must not use this.
  CefRefPtr<RecordingPageHost> host() { return hosts_[page_->GetIdentifier()]; }
  // Swapping hands over the list and leaves an empty one, so each case is judged only by its own
  // events. TakeCalls and TakeOrder work the same way.
  Strings TakeEvents() {
    Strings taken;
    taken.swap(host()->events);
    return taken;
  }
  Strings TakeCalls() {
    Strings taken;
    taken.swap(host()->calls);
    return taken;
  }
  Strings TakeOrder() {
    Strings taken;
    taken.swap(event_order_);
    return taken;
  }

  // `vonmir.window.<api>(<arguments>, callback)` with the dispatch lines of earlier calls taken, so that the
  // order of its events shows.
  std::string CallWindow(const std::string& api, const std::string& arguments) {
    TakeOutput();
    return Call("window." + api, arguments);
  }
  // Starts `vonmir.window.<api>(<arguments>, callback)` and lets every hop run; Answers reads what came.
  std::string Start(const std::string& api, const std::string& arguments) {
    // Unlike Call, this returns the page expression that holds the answers and not the answers
    // themselves. A test can then read them before and after the view replies.
    std::string slot;
    StartCapture();
    EXPECT_EQ(StartCall(frame_, "window." + api, arguments, std::string(), &slot), "0") << api;
    Flow();
    StopCapture();
    return slot;
  }
  std::string Answers(const std::string& slot) { return Page(frame_, slot); }
  // The view answers the host call at `index` with `json` (no dictionary when it is not one).
  void ViewAnswers(size_t index, const std::string& json) {
    // TakeCalls does not empty the replies, so index 0 is the oldest one since replies was last
    // cleared. The tests clear it between cases; otherwise index 0 would answer an earlier call.
    ASSERT_LT(index, host()->replies.size());
    host()->replies[index](Dictionary(json));
    Flow();
  }

  CefRefPtr<CefBrowser> page_;
  std::map<int, CefRefPtr<RecordingPageHost>> hosts_;
  Strings event_order_;
};

// ---------------------------------------------------------------------------------------------------------------
// Description and dispatch.

TEST_F(WindowFamilyTest, EveryNameNotServedIsRefusedWith306ForItsPath) {
  // These 17 members do some work of their own. Each other row with a member is expected to
  // refuse.
  const std::set<std::string> served = {"setTile",
                                        "closeGroupSetting",
                                        "openCreateConversation",
                                        "resolveData",
                                        "openSelectUserWnd",
                                        "openMsgBox",
                                        "openMsgBoxEx",
                                        "openAlert",
                                        "toast",
                                        "openSlidePanel",
                                        "closeLocalSlidePanel",
                                        "openModal",
                                        "closeModalWnd",
                                        "closeSingleConvSettingWnd",
                                        "openSidePaneWithTabBar",
                                        "openCreateZellPanel",
                                        "closeCreateZellPanel"};
  std::set<std::string> refused;
  size_t dispatched = 0;
  for (const auto& row : WindowHandler::Apis()) {
    dispatched += row.member != nullptr;
    if (row.member && !served.count(row.name))
      refused.insert(row.name);
  }
  EXPECT_EQ(WindowHandler::Apis().size(), 95u);
  EXPECT_EQ(dispatched, 93u);
  // The 93 rows with a member less the 17 served names leave 76. A misspelt name in `served` would
  // leave its row among the refused and make this 77.
  EXPECT_EQ(refused.size(), 76u);
  for (const std::string& api : refused) {
    // Arguments change nothing.
    for (const char* arguments : {"", "'a', 1, {b: 2}"}) {
      EXPECT_EQ(Call("window." + api, arguments), Refused(Path(api))) << api << "(" << arguments << ")";
      EXPECT_EQ(TakeOutput(), "[jsapi][error] browser:\"" + Path(api) + "\" [falure] at OnQuery \"return false;\"\n")
          << api;
    }
  }
  // Nothing was taken from the host during the loops, so this covers every refused call made
  // above.
  EXPECT_EQ(TakeEvents(), Strings());
  EXPECT_EQ(TakeCalls(), Strings());
}

TEST_F(WindowFamilyTest, NamesOutsideTheDispatchAreCanceled) {
  TakeOutput();
  // Names are matched exactly, so another case, a missing letter or a trailing space finds
  // nothing. "getName" is described but has no member, and so ends the same way as an unknown
  // name.
  for (const char* api : {"getPosition", "Close", "clos", "close ", "getName", "settile"}) {
    const Strings replies = Forge("window", api);
    // The expected text is built after Forge has run, because forged_requests() is part of it.
    EXPECT_EQ(replies, Strings{Canceled(kForgedContext, forged_requests())}) << api;
    EXPECT_EQ(TakeOutput(), "[jsapi][error] browser:\"" + Path(api) + "\" not find function at OnQuery\r\n\n") << api;
  }
  // An empty name is caught before the search for a member and has its own trace line, but the
  // page gets the same cancellation.
  const Strings replies = Forge("window", "");
  EXPECT_EQ(replies, Strings{Canceled(kForgedContext, forged_requests())});
  EXPECT_EQ(TakeOutput(), "[jsapi][error] browser:\"vonmir.window.\" [falure] api_name is empty() frome render \n");
  // The misspelt name is the served one; the second `close` entry changes nothing.
  EXPECT_EQ(Call("window.getPostion", "1"), Refused(Path("getPostion")));
  EXPECT_EQ(Call("window.close"), Refused(Path("close")));
  EXPECT_EQ(TakeEvents(), Strings());
}

TEST_F(WindowFamilyTest, OutsidePageReachesNoWindowCall) {
  CefRefPtr<CefBrowser> outside = OpenPage("https://outside.example/app.html");
  // The outside page has a host as well, so the empty event list at the end shows that the calls
  // were stopped and not merely that there was no window to send to.
  hosts_[outside->GetIdentifier()] = new RecordingPageHost(outside);
  frame_ = outside->GetMainFrame();
  // The list of answers lives in the page, so the new page needs its own before Call can use it.
  PrepareAnswers(frame_);
  TakeOutput();
  for (const char* api : {"window.setTile", "window.closeModalWnd", "window.toast"})
    EXPECT_EQ(Call(api, "1, 'x'"), R"([[{"code":-1,"msg":"The query has been canceled"},{}]])") << api;
  // Without even a trace line, the calls did not get as far as the dispatch.
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_EQ(hosts_[outside->GetIdentifier()]->events, Strings());
}

// ---------------------------------------------------------------------------------------------------------------
// The host window, conversations and panels.

TEST_F(WindowFamilyTest, TitleAndConversationGoToTheHostAndAre306) {
  // Values are read by type. The title 7 becomes "", and so does the cid 5. The uids must be an
  // array: '10002' alone leaves the key out, while an array keeps its items as they are, "10002"
  // as text and 10003 as a number. Without any argument nothing is sent.
  struct Case {
    const char* api;
    const char* arguments;
    Strings events;  // empty: nothing sent
  } cases[] = {
      {"setTile", "'Budget 2027'", {R"(set_window_title {"window_title":"Budget 2027"})"}},
      {"setTile", "7, 'ignored'", {R"(set_window_title {"window_title":""})"}},
      {"setTile", "", {}},
      {"openCreateConversation", "['10002', 10003]", {R"(create_conversation {"cid":"","uids":["10002",10003]})"}},
      {"openCreateConversation", "[], 'g1'", {R"(create_conversation {"cid":"g1","uids":[]})"}},
      {"openCreateConversation", "'10002', 'g1'", {R"(create_conversation {"cid":"g1"})"}},
      {"openCreateConversation", "['10002'], 5", {R"(create_conversation {"cid":"","uids":["10002"]})"}},
      {"openCreateConversation", "", {}},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.api) + "(" + c.arguments + ")";
    // Sent or not, the page gets 306 for the path.
    EXPECT_EQ(CallWindow(c.api, c.arguments), Refused(Path(c.api))) << label;
    EXPECT_EQ(TakeEvents(), c.events) << label;
    // Sent from inside the dispatch, so before the answer the router posts.
    const std::string event = c.events.empty() ? "" : c.events[0].substr(0, c.events[0].find(' '));
    EXPECT_EQ(TakeOrder(), c.events.empty() ? Strings() : Strings{event + " during"}) << label;
  }
}

TEST_F(WindowFamilyTest, PageWithoutHostGetsError3FromResolveData) {
  // From here on the lookup returns nullptr for this page, as for a browser without a window of
  // the client.
  hosts_.erase(page_->GetIdentifier());
  // The title and the conversation send nothing and are 306 as always.
  EXPECT_EQ(Call("window.setTile", "'t'"), Refused(Path("setTile")));
  EXPECT_EQ(Call("window.openCreateConversation", "['10002']"), Refused(Path("openCreateConversation")));
  // Both calls are valid and would send data, so only the missing host is left to report. A call
  // that is invalid anyway gets 306 below, host or no host.
  EXPECT_EQ(Call("window.resolveData", "null, {a: 1}, 0"), kNoBrowser);
  EXPECT_EQ(Call("window.resolveData", "{code: 1}, null, 0"), kNoBrowser);
  // The refusals stay what they are.
  EXPECT_EQ(Call("window.setTile"), Refused(Path("setTile")));
  EXPECT_EQ(Call("window.resolveData", "{code: 2}, {}, 0"), Refused(Path("resolveData")));
  // Deferred calls find no host and answer nothing.
  EXPECT_EQ(Call("window.closeModalWnd"), "[]");
  EXPECT_EQ(Call("window.toast", "0, 'saved'"), "[]");
}

TEST_F(WindowFamilyTest, ResolvedDataReachesTheOpenerUnanswered) {
  // Three arguments are needed, and the first one decides. With null or a text the data is sent,
  // or null if the data is no dictionary. With {code: 1} null is sent whatever the data is.
  // Another code, no code or the text '1' is refused and nothing is sent.
  struct Case {
    const char* arguments;
    const char* answer;  // nullptr: never answered
    Strings events;
  } cases[] = {
      {"null, {picked: ['10002'], n: 2}, 'cb'", nullptr, {R"(set_browser_data {"n":2,"picked":["10002"]})"}},
      {"null, 'not a dictionary', 'cb'", nullptr, {"set_browser_data null"}},
      {"'error text', {a: 1}, 0", nullptr, {R"(set_browser_data {"a":1})"}},
      {"{code: 1, message: 'cancel'}, {a: 1}, 0", nullptr, {"set_browser_data null"}},
      {"{code: 2}, {a: 1}, 0", "306", {}},
      {"{}, {a: 1}, 0", "306", {}},
      {"{code: '1'}, {a: 1}, 0", "306", {}},
      {"null, {a: 1}", "306", {}},
      {"", "306", {}},
  };
  for (const Case& c : cases) {
    // "306" in the table is only a marker: any non-null answer stands for the refusal with this
    // path.
    EXPECT_EQ(CallWindow("resolveData", c.arguments), c.answer ? Refused(Path("resolveData")) : "[]") << c.arguments;
    EXPECT_EQ(TakeEvents(), c.events) << c.arguments;
    EXPECT_EQ(TakeOrder(), c.events.empty() ? Strings() : Strings{"set_browser_data during"}) << c.arguments;
  }
}

TEST_F(WindowFamilyTest, ClosingAndPanelEventsFollowTheDispatchUnanswered) {
  // The four calls that close a window send the same empty event whatever they are given. The
  // panels want an exact count: three arguments for openSlidePanel and openCreateZellPanel, one
  // for openSidePaneWithTabBar. A wrong count sends nothing and, unlike setTile, is not refused
  // either. The page cannot choose the tab bar: with_tab_bar: true still goes out as false.
  struct Case {
    const char* api;
    const char* arguments;
    Strings events;
  } cases[] = {
      {"closeGroupSetting", "", {"close_window {}"}},
      {"closeModalWnd", "{result: 1}", {"close_window {}"}},
      {"closeSingleConvSettingWnd", "'x', 2", {"close_window {}"}},
      {"closeCreateZellPanel", "", {"close_window {}"}},
      {"closeLocalSlidePanel", "'x'", {"close_local_side_panel {}"}},
      {"openSlidePanel",
       "'Files', 'https://docs.example/a?b=1', {with_tab_bar: true}",
       {R"(open_side_panel {"redirect_url":"https://docs.example/a?b=1","title":"Files","with_tab_bar":false})"}},
      {"openSlidePanel", "'Files', 'https://docs.example/a'", {}},
      {"openSlidePanel", "'Files', 'https://docs.example/a', {}, 4", {}},
      {"openSidePaneWithTabBar",
       "'http://127.0.0.1:8080/tabs'",
       {R"(open_side_panel {"address":"address","redirect_url":"http://127.0.0.1:8080/tabs","with_tab_bar":true})"}},
      {"openSidePaneWithTabBar", "'https://a.example/', 'x'", {}},
      {"openSidePaneWithTabBar", "", {}},
      {"openCreateZellPanel",
       "'New notice', '#ffffff', 'app://desktop.vonmirgov.example/web_content/zell/create.html'",
       {R"(open_create_zell_panel {"address":"","bkcolor":"#ffffff","redirect_url":)"
        R"("app://desktop.vonmirgov.example/web_content/zell/create.html","title":"New notice","with_tab_bar":false})"}},
      {"openCreateZellPanel", "'New notice', 'https://a.example/'", {}},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.api) + "(" + c.arguments + ")";
    EXPECT_EQ(CallWindow(c.api, c.arguments), "[]") << label;
    EXPECT_EQ(TakeEvents(), c.events) << label;
    const std::string event = c.events.empty() ? "" : c.events[0].substr(0, c.events[0].find(' '));
    // These events are sent after the dispatch has returned, where setTile and resolveData send
    // theirs from inside it.
    EXPECT_EQ(TakeOrder(), c.events.empty() ? Strings() : Strings{event + " after"}) << label;
  }
}

TEST_F(WindowFamilyTest, PanelUrlsOtherThanWebOrOwnContentAreRefusedUnsent) {
  const std::vector<std::pair<std::string, bool>> urls = {
      {"https://docs.example/a", true},
      {"HTTP://docs.example/a", true},
      {"app://desktop.vonmirgov.example/web_content/index.html", true},
      {"javascript:alert(1)", false},
      {"java\\tscript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>x</b>", false},
      {"vonmir://vonmirclient/open", false},
      {"custom-app://open", false},
      {"https://docs.example/?next=javascript:alert(1)", false},
      {"/relative/page.html", false},
      {"", false},
  };
  for (const auto& url : urls) {
    // Each sends one event or host call when the URL passes.
    struct PanelCall {
      const char* api;
      std::string arguments;
    } calls[] = {
        {"openSlidePanel", "'t', '" + url.first + "', {}"},
        {"openSidePaneWithTabBar", "'" + url.first + "'"},
        {"openCreateZellPanel", "'t', '#fff', '" + url.first + "'"},
        {"openModal", "'t', '" + url.first + "', {}"},
    };
    for (const PanelCall& call : calls) {
      const std::string label = std::string(call.api) + "(" + call.arguments + ")";
      // A modal page is 306 whether it is requested or not.
      const bool answered = url.second && std::string(call.api) != "openModal";
      EXPECT_EQ(Call(std::string("window.") + call.api, call.arguments), answered ? "[]" : Refused(Path(call.api)))
          << label;
      // openModal makes a host call while the other three send events, so the two lists are added
      // up. Taking both also empties them for the next round.
      EXPECT_EQ(TakeEvents().size() + TakeCalls().size(), url.second ? 1u : 0u) << label;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Message boxes, toasts, the user picker and modal pages.

TEST_F(WindowFamilyTest, UserPickerOpensItsPageWithTheParametersLessEmptyChildren) {
  char dir[] = "/tmp/vonmir_window_index_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string index = std::string(dir) + "/app.json";
  // The index tells the manager which page belongs to each picker, so the file must be complete
  // before Initialize reads the directory.
  std::ofstream(index) << R"({"selectUserModal":{"path":"picker/index.html"},)"
                          R"("selectUserModalEx":{"path":"picker/message.html"}})";
  ASSERT_TRUE(biz::WebContentManager::Instance().Initialize(base::FilePath(dir)));
  // Empty dictionaries and lists are dropped at every depth shown: `empty`, `none` and the inner
  // `e` vanish, while `nested` stays because it still holds k. Only the boolean true in
  // isNeedInputMessage chooses the message page; the text 'true' is passed on but opens the
  // ordinary one.
  struct Case {
    const char* params;
    const char* page;
    const char* json;  // the parameters as the page's URL carries them
  } cases[] = {
      {"{title: 'Pick & send', max: 20, uids: ['10002'], empty: {}, none: [], nested: {e: {}, k: 'v w'}}",
       "picker/index.html", R"({"max": 20, "nested": {"k": "v w"}, "title": "Pick & send", "uids": ["10002"]})"},
      {"{isNeedInputMessage: true, hint: '\u4f60\u597d=?'}", "picker/message.html",
       R"({"hint": "\u4f60\u597d=?", "isNeedInputMessage": true})"},
      {"{isNeedInputMessage: false}", "picker/index.html", R"({"isNeedInputMessage": false})"},
      {"{isNeedInputMessage: 'true'}", "picker/index.html", R"({"isNeedInputMessage": "true"})"},
  };
  for (const Case& c : cases) {
    TakeOutput();
    Start("openSelectUserWnd", std::string("'Choose people', ") + c.params);
    EXPECT_EQ(TakeOrder(), Strings{"select_users after"}) << c.params;
    const Strings calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u) << c.params;
    const std::string prefix = R"(select_users {"url":")";
    ASSERT_EQ(calls[0].rfind(prefix, 0), 0u) << calls[0];
    // The first quote after the prefix must end the URL. This works because quotes inside the
    // parameters are encoded; a bare one would cut the URL short and fail the next check.
    const size_t end = calls[0].find('"', prefix.size());
    EXPECT_EQ(calls[0].substr(end), R"(","window_title":"Choose people"})") << c.params;
    // An outside reader of the URL gets the page and the parameters back.
    const std::string url = calls[0].substr(prefix.size(), end - prefix.size());
    const std::string file = std::string(dir) + "/url";
    // The URL goes through a file, so its characters need no quoting in the shell command.
    std::ofstream(file) << url;
    // The script prints the page's address, the number of query items and the decoded parameters
    // with sorted keys. The count must be 1: the '&' in 'Pick & send' or the '=' in the hint would
    // break up the query if it were not encoded.
    const obj_to_dict_testing::JqResult read = obj_to_dict_testing::RunCommand(
        "/usr/bin/python3 -c 'import sys, json, urllib.parse as p; u = p.urlsplit(open(sys.argv[1]).read()); "
        "q = p.parse_qs(u.query); print(u.scheme + \"://\" + u.netloc + u.path, len(q)); "
        "print(json.dumps(json.loads(q[\"params\"][0]), sort_keys=True))' " +
        file + " 2>&1");
    EXPECT_EQ(read.output, std::string("app://desktop.vonmirgov.example/web_content/") + c.page + " 1\n" + c.json)
        << c.params;
    host()->replies.clear();
  }
  // The manager is one instance for the process, so it is loaded again from an index without
  // entries before the directory goes. rmdir removes only an empty directory, which is why both
  // files are unlinked first.
  std::ofstream(index) << "[]";
  biz::WebContentManager::Instance().Initialize(base::FilePath(dir));
  unlink(index.c_str());
  unlink((std::string(dir) + "/url").c_str());
  rmdir(dir);
}

TEST_F(WindowFamilyTest, UserPickerTakesExactlyACaptionAndADictionary) {
  // One argument, three, or a second one that is no dictionary opens nothing. The page is not
  // told: its callback stays uncalled, with no 306.
  for (const char* arguments : {"'Choose'", "'Choose', {a: 1}, 3", "'Choose', 'a'", "'Choose', [1]", ""}) {
    EXPECT_EQ(Call("window.openSelectUserWnd", arguments), "[]") << arguments;
    EXPECT_EQ(TakeCalls(), Strings()) << arguments;
  }
}

TEST_F(WindowFamilyTest, UserPickerAnswersFromTheViewAsItAnswers) {
  // A dictionary in "result" becomes the callback's second argument, and a result of another type
  // gives a plain null. An answer with a code and message but no result is passed on as the error.
  struct Case {
    const char* view;  // the view's answer; "none" for no dictionary
    std::string page;
  } cases[] = {
      {R"({"result":{"uids":["10002"]}})", R"([[null,{"uids":["10002"]}]])"},
      {R"({"result":"not a dictionary"})", kNull},
      {R"({"code":5,"message":"closed"})", R"([[{"code":5,"message":"closed"}]])"},
      {"none", kNull},
  };
  for (const Case& c : cases) {
    const std::string slot = Start("openSelectUserWnd", "'Choose', {a: 1}");
    // The page must still be waiting at this point, which shows that the answer checked below
    // comes from the view.
    EXPECT_EQ(Answers(slot), "[]") << c.view;
    ViewAnswers(0, c.view);
    EXPECT_EQ(Answers(slot), c.page) << c.view;
    host()->replies.clear();
    TakeCalls();
  }
  // A view that answers twice answers the page twice; one that never answers leaves it waiting.
  std::string slot = Start("openSelectUserWnd", "'Choose', {a: 1}");
  ViewAnswers(0, R"({"result":{"n":1}})");
  // The index is 0 again on purpose: the same reply is run a second time, and the page's list
  // grows to two entries.
  ViewAnswers(0, R"({"result":{"n":2}})");
  EXPECT_EQ(Answers(slot), R"([[null,{"n":1}],[null,{"n":2}]])");
  host()->replies.clear();
  slot = Start("openSelectUserWnd", "'Choose', {a: 1}");
  // One more round gives a late or made-up answer the chance to appear before the list is checked.
  Flow();
  EXPECT_EQ(Answers(slot), "[]");
}

TEST_F(WindowFamilyTest, MessageBoxesSendTheirTextsAndTypeAndAnswerTheChoice) {
  const std::string box = R"(show_msg_box {"content":"%c","left_btn_txt":"%l","right_btn_txt":"%r",)"
                          R"("type":%t,"window_title":"%w"})";
  // Fills the five placeholders of the expected call. Each stands in the template once, and the
  // texts must not contain one themselves, or a later replacement would hit the wrong place.
  auto Box = [&box](const char* w, const char* c, const char* l, const char* r, const char* t) {
    std::string text = box;
    for (const auto& part :
         std::vector<std::pair<std::string, std::string>>{{"%c", c}, {"%l", l}, {"%r", r}, {"%t", t}, {"%w", w}}) {
      text.replace(text.find(part.first), part.first.size(), part.second);
    }
    return text;
  };
  // openMsgBox needs four texts and sends type 0 even when a fifth argument says 1. openMsgBoxEx
  // takes any count shown here, fills gaps with "" and uses the fifth argument as the type.
  // openAlert sends type 2 and no right button. openMsgBox passes on the view's error, or null if
  // there is no dictionary; the other two answer with a number, which is 0 when the result is
  // missing or is a text such as "1".
  struct Case {
    const char* api;
    const char* arguments;
    std::string call;                                          // empty: no box, never answered
    std::vector<std::pair<std::string, std::string>> answers;  // the view's answer, the page's
  } cases[] = {
      {"openMsgBox",
       "'Delete', 'Delete the file?', 'Cancel', 'Delete'",
       Box("Delete", "Delete the file?", "Cancel", "Delete", "0"),
       {{R"({"result":1})", R"([null,1])"},
        {R"({"code":9,"message":"gone"})", R"([{"code":9,"message":"gone"}])"},
        {"none", "[null]"}}},
      {"openMsgBox",
       "'Delete', 'Delete the file?', 'Cancel', 'Delete', 1",
       Box("Delete", "Delete the file?", "Cancel", "Delete", "0"),
       {{R"({"result":0})", R"([null,0])"}}},
      {"openMsgBox", "'Delete', 'Delete the file?', 'Cancel'", "", {}},
      {"openMsgBoxEx",
       "'T', 'C', 'L', 'R', 1",
       Box("T", "C", "L", "R", "1"),
       {{R"({"result":2})", R"([null,2])"}, {R"({"code":9})", R"([null,0])"}, {"none", "[null,0]"}}},
      {"openMsgBoxEx", "'T', 'C', 'L', 'R'", Box("T", "C", "L", "R", "0"), {{R"({"result":1})", R"([null,1])"}}},
      {"openMsgBoxEx", "", Box("", "", "", "", "0"), {{R"({"result":"1"})", R"([null,0])"}}},
      {"openAlert",
       "'Saved', 'The file is saved.', 'OK'",
       Box("Saved", "The file is saved.", "OK", "", "2"),
       {{R"({"result":1})", R"([null,1])"}, {"{}", R"([null,0])"}}},
      {"openAlert", "'Saved', 5", Box("Saved", "", "", "", "2"), {{"none", R"([null,0])"}}},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.api) + "(" + c.arguments + ")";
    // A case without answers expects no box. The single empty pair makes the loop run once, since
    // with an empty list that case would not be checked at all.
    for (const auto& answer : c.answers.empty() ? decltype(c.answers){{"", ""}} : c.answers) {
      logs_->Take();
      TakeOutput();
      const std::string slot = Start(c.api, c.arguments);
      EXPECT_EQ(TakeCalls(), c.call.empty() ? Strings() : Strings{c.call}) << label;
      EXPECT_EQ(TakeOrder(), c.call.empty() ? Strings() : Strings{"show_msg_box after"}) << label;
      EXPECT_EQ(Answers(slot), "[]") << label;
      // Without a box there is no reply to run, so ViewAnswers would fail on the index.
      if (c.call.empty())
        continue;
      ViewAnswers(0, answer.first);
      EXPECT_EQ(Answers(slot), "[" + answer.second + "]") << label << " " << answer.first;
      const Strings lines = logs_->Take();
      // openMsgBox logs this line once for each answer of the view, be it a result, an error or no
      // dictionary. The other two do not log it.
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "0 show_msg_box Callback Success\n"),
                std::string(c.api) == "openMsgBox" ? 1 : 0)
          << label;
      host()->replies.clear();
    }
  }
}

TEST_F(WindowFamilyTest, ToastKindsMapToTheHostsAndOthersAreRefused) {
  // The page's kinds 0, 1 and 2 become the host's 0, 2 and 1, so the last two change places.
  // Another kind is refused with 306. With fewer than two arguments nothing happens and the page
  // gets no answer, and a text that is no string is shown as "".
  struct Case {
    const char* arguments;
    const char* answer;  // "306" or never answered
    Strings events;
  } cases[] = {
      {"0, 'Saved'", nullptr, {R"(show_view_toast {"text":"Saved","type":0})"}},
      {"1, 'Note'", nullptr, {R"(show_view_toast {"text":"Note","type":2})"}},
      {"2, 'Failed'", nullptr, {R"(show_view_toast {"text":"Failed","type":1})"}},
      {"2, 7", nullptr, {R"(show_view_toast {"text":"","type":1})"}},
      {"3, 'x'", "306", {}},
      {"-1, 'x'", "306", {}},
      {"1", nullptr, {}},
      {"", nullptr, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallWindow("toast", c.arguments), c.answer ? Refused(Path("toast")) : "[]") << c.arguments;
    EXPECT_EQ(TakeEvents(), c.events) << c.arguments;
    EXPECT_EQ(TakeOrder(), c.events.empty() ? Strings() : Strings{"show_view_toast after"}) << c.arguments;
  }
}

TEST_F(WindowFamilyTest, ModalPageIs306AtOnceThenTheViewsAnswer) {
  // The call needs exactly three arguments, the last a dictionary. Of that, only width and height
  // are passed on, each only when it is given and not -1, so {width: 600} sends no height and
  // `other` is dropped. The page's address travels as "url" in a host call, where the event of the
  // same name has "redirect_url".
  struct Case {
    const char* arguments;
    std::string call;  // empty: nothing requested
  } cases[] = {
      {"'Form', 'https://forms.example/f', {width: 600, height: 400}",
       R"(open_side_panel {"height":400,"url":"https://forms.example/f","width":600,"window_title":"Form"})"},
      {"'Form', 'https://forms.example/f', {width: 600}",
       R"(open_side_panel {"url":"https://forms.example/f","width":600,"window_title":"Form"})"},
      {"'Form', 'https://forms.example/f', {width: -1, height: -1, other: 1}",
       R"(open_side_panel {"url":"https://forms.example/f","window_title":"Form"})"},
      {"'Form', 'https://forms.example/f'", ""},
      {"'Form', 'https://forms.example/f', 'wide'", ""},
      {"'Form', 'https://forms.example/f', {}, 4", ""},
      // The log shows the origin and path only, whether the page is opened or refused.
      {"'Form', 'https://forms.example/f?token=s3cret#code=s3cret', {}",
       R"(open_side_panel {"url":"https://forms.example/f?token=s3cret#code=s3cret","window_title":"Form"})"},
      {"'Form', 'https://forms.example/f?token=s3cret'", ""},
  };
  for (const Case& c : cases) {
    logs_->Take();
    TakeOutput();
    const std::string slot = Start("openModal", c.arguments);
    EXPECT_EQ(TakeCalls(), c.call.empty() ? Strings() : Strings{c.call}) << c.arguments;
    EXPECT_EQ(TakeOrder(), c.call.empty() ? Strings() : Strings{"open_side_panel after"}) << c.arguments;
    // Requested or not, the page has 306 for the path first.
    EXPECT_EQ(Answers(slot), Refused(Path("openModal"))) << c.arguments;
    // The lines are taken once and checked twice: first all of them for the token, then the
    // handler's own for their text.
    Strings lines = logs_->Take();
    for (const std::string& line : lines)
      EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    // The dispatch's own lines are removed, so that the first two left are the handler's, still in
    // the order they were logged.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.find("[jsapi]") != std::string::npos; }),
                lines.end());
    // This must stop the test when it fails, because the next lines read the first two entries.
    ASSERT_GE(lines.size(), 2u) << c.arguments;
    EXPECT_EQ(lines[0], "0 WindowHandler OnOpenModal\n");
    EXPECT_EQ(lines[1], "0 WindowHandler OnOpenModal page https://forms.example/f\n");
    host()->replies.clear();
  }
  // Unlike in the user picker, an answer with a code is not passed on as an error: {"code":4}
  // gives the page a plain null, as does a result that is no dictionary.
  struct Answer {
    const char* view;
    const char* page;
  } answers[] = {
      {R"({"result":{"ok":true}})", R"([[null,{"ok":true}]])"},
      {R"({"result":3})", kNull},
      {R"({"code":4})", kNull},
      {"none", kNull},
  };
  const std::string refused = Refused(Path("openModal"));
  for (const Answer& a : answers) {
    const std::string slot = Start("openModal", "'Form', 'https://forms.example/f', {}");
    EXPECT_EQ(Answers(slot), refused) << a.view;
    ViewAnswers(0, a.view);
    // The view's answer reaches the page's callback second.
    const std::string page = a.page;
    // Two lists are joined into one: the refusal "[[{...}]]" loses its last bracket, the answer
    // "[[null]]" its first, and with a comma between them they read "[[{...}],[null]]".
    EXPECT_EQ(Answers(slot), refused.substr(0, refused.size() - 1) + "," + page.substr(1)) << a.view;
    // Without this, ViewAnswers(0, ...) would run the reply of the call before.
    host()->replies.clear();
    TakeCalls();
  }
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
