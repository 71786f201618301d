// In-app URLs: the split and the scheme table, the unsafe-URL test, the observers, and the product schemes'
// actions over recording views that note every call and the thread it came on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "biz/conference/conference_manager.h"
#include "biz/scheme/scheme_handler/vonmir_scheme_handler.h"
#include "biz/scheme/scheme_manager.h"
#include "biz/scheme/tests/open_service_test_support.h"
#include "biz/testing/wait.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "vonmir_mvvm/ui_base/base_router.h"

namespace biz {
namespace {

using client_zell::AlertCallback;
using client_zell::DialogView;
using client_zell::PopupView;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::View;
using client_zell::ViewController;

// One thing a recording view was asked to do. For the popup and the dialog, which have no event
// number, event is 0. on_ui is taken when the call arrives, since the thread cannot be told
// afterwards.
struct Call {
  std::string target;
  int event;
  VariantPtr args;
  bool on_ui;
};

// One list for all the recording views, because the factories create them and the tests hold no
// pointer to them. It outlives a test, so SetUp clears it. The order of entries is the order in
// which the views were reached.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

void Record(const std::string& target, int event, VariantPtr args) {
  Calls().push_back({target, event, std::move(args), CefCurrentlyOn(TID_UI)});
}

class RecordingView : public View {
 public:
  explicit RecordingView(std::string name) : name_(std::move(name)) {}
  using View::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int event, VariantPtr args) override { Record(name_, event, args); }
  Info info() override { return Info(); }
  View* getChild(std::string name) override {
    auto found = children.find(name);
    return found == children.end() ? nullptr : found->second.get();
  }
  std::map<std::string, client_zell::ViewPtr> children;

 private:
  std::string name_;
};

// Builds the tree the schemes notify. The child names double as targets in Calls(), so they have
// to be the names the handlers look up.
class MainController : public ViewController {
 public:
  void create(VariantPtr) override {
    auto main = std::make_shared<RecordingView>("MainView");
    for (const char* child : {"WorkbenchView", "VerticalBar", "IMView"})
      main->children[child] = std::make_shared<RecordingView>(child);
    view_ = main;
  }
};

// Notes only showPopup and drops the callback, so whoever opens the popup never hears a result
// from it.
class RecordingPopup : public PopupView {
 public:
  using View::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  void showPopup(VariantPtr args, AlertCallback) override { Record("ProfilePopup", 0, args); }
};

// doModal returns at once instead of blocking until the dialog closes, which lets the test go on.
// showDialog notes nothing, so a meeting opened that way would be missing from Calls().
class RecordingDialog : public DialogView {
 public:
  using View::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  void doModal(VariantPtr args, AlertCallback) override { Record("ConferencePrepareDialog", 0, args); }
  void showDialog(VariantPtr, AlertCallback) override {}
};

struct Action {
  int action;
  CefRefPtr<CefDictionaryValue> params;
  bool on_ui;
};

class RecordingObserver : public SchemeManagerObserver {
 public:
  void schemeAction(int action, CefRefPtr<CefDictionaryValue> params, SchemeCallBack, SchemeErrorCallBack) override {
    actions.push_back({action, params, CefCurrentlyOn(TID_UI)});
  }
  std::vector<Action> actions;
};

// Lets posted UI work run.
void Settle() {
  // ASSERT_TRUE leaves only this function when the flush fails; the failure is recorded but the
  // calling test goes on.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
}

const char kAuthCodePath[] = "/rpc/oauth2/vonmir_auth_code.json";

// Over the open-platform fixture: the local gateway, the client signed in, "gov.example" a white domain.
class SchemeTest : public open_service_test::OpenServiceTest {
 protected:
  // Runs once for the suite, as the factories belong to singletons. The creators have to be
  // registered before MainView is asked for, because that request relies on the first of them.
  static void SetUpTestSuite() {
    client_zell::ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "MainView", [] { return std::make_shared<MainController>(); });
    client_zell::PopupViewContainer::Instance().getObjectFactory().registerObjectCreator(
        "ProfilePopup", [] { return std::make_shared<RecordingPopup>(); });
    client_zell::DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "ConferencePrepareDialog", [] { return std::make_shared<RecordingDialog>(); });
    client_zell::ViewRouter::Instance().getObject("MainView", true)->create(nullptr);
  }

  void SetUp() override {
    OpenServiceTest::SetUp();
    StartWithSettings({{kJsapiAuthconfigWhitelistKey, R"(["gov.example"])"}});
    ASSERT_TRUE(SchemeManager::Instance().init());
    SchemeManager::Instance().registerObserver(&observer_);
    Calls().clear();
  }
  // Undoes SetUp in reverse. Posted work has to run first, while the observer and the scheme table
  // are still there, and the observer has to be unregistered before the fixture destroys it, as
  // the manager was given its plain address.
  void TearDown() override {
    Settle();
    SchemeManager::Instance().unregisterObserver(&observer_);
    SchemeManager::Instance().uninit();
    OpenServiceTest::TearDown();
  }

  // No test opens a page under window 0, so with the default a link that needs its originating
  // page opens nothing.
  bool Match(const std::string& url, int from_window = 0) {
    return SchemeManager::Instance().matchToHandle(from_window, url, "", true);
  }

  // Serves the auth-code endpoint, keeping each form it receives.
  void ServeAuthCode(gateway::Reply reply) {
    server_->Route(kAuthCodePath, gateway::Check::kGateway, [this, reply](const gateway::ReceivedRequest& request) {
      std::lock_guard<std::mutex> lock(forms_mutex_);
      forms_.push_back(request.form);
      return reply;
    });
  }

  // The browser actions once `count` of them arrived.
  std::vector<std::string> BrowserUrls(size_t count) {
    // The code request is asynchronous, so the UI loop is run until enough actions are in. `count`
    // is the total since the list was last cleared, not the number of new ones: after one action,
    // BrowserUrls(2).back() is the second.
    EXPECT_TRUE(cef_testing::RunUIUntil([&] { return observer_.actions.size() >= count; }));
    std::vector<std::string> urls;
    for (const Action& a : observer_.actions) {
      EXPECT_EQ(2, a.action);
      EXPECT_TRUE(a.on_ui);
      urls.push_back(a.params->GetString("redirectUrl").ToString());
    }
    return urls;
  }

  // Take() empties what has been caught so far, so tests call it before a step to make the lines
  // they read afterwards speak of that step only.
  open_service_test::LogLines log_;
  RecordingObserver observer_;
  std::mutex forms_mutex_;
  std::vector<gateway::Form> forms_;
};

TEST(SchemeSplit, SchemeHostAndPathAreCutAtTheFirstSeparatorsWithNothingDecoded) {
  struct Case {
    std::string url;
    bool split;
    std::string scheme, host, urn;
  } cases[] = {
      {"vonmir://vonmirclient/page/link?url=a%2Fb", true, "vonmir", "vonmirclient", "page/link"},
      {"vonmirgov://vonmirclient/action/openapp", true, "vonmirgov", "vonmirclient", "action/openapp"},
      {"vididudiv://vonmirclient", true, "vididudiv", "vonmirclient", ""},
      {"vididudiv://vonmirclient/", true, "vididudiv", "vonmirclient", ""},
      {"VONMIR://h%2F/a/b?c=/d?e", true, "VONMIR", "h%2F", "a/b"},
      {"vonmir://vonmirclient?x=1", true, "vonmir", "vonmirclient?x=1", ""},
      {"vonmir:vonmirclient/page/link", false, "", "", ""},
  };
  for (const Case& c : cases) {
    BaseSchemeHandler::HandleStru stru;
    stru.url = c.url;
    EXPECT_EQ(c.split, SplitSchemeUrl(&stru)) << c.url;
    EXPECT_EQ(c.scheme, stru.scheme) << c.url;
    EXPECT_EQ(c.host, stru.host) << c.url;
    EXPECT_EQ(c.urn, stru.urn) << c.url;
  }
}

TEST_F(SchemeTest, TheTableAnswersByExactSchemeAndTheProductPathsAreExact) {
  // vxmd is taken whatever follows it. For the product schemes the host and path have to match to
  // the letter: a capital in the host or a trailing slash is enough to miss, while the query is
  // ignored. A scheme in capitals finds no handler.
  struct Case {
    const char* url;
    bool handled;
  } cases[] = {
      {"https://gov.example/x", false},
      {"vxmd://anything", true},
      {"http://gov.example/", false},
      {"VONMIR://vonmirclient/action/zell/list", false},
      {"vonmirgov:/vonmirclient/action/zell/list", false},
      {"vonmir://vonmirclient/action/zell/list", true},
      {"vonmirgov://vonmirclient/action/zell/list", true},
      {"vididudiv://vonmirclient/action/zell/list?x=1", true},
      {"vididudiv://vonmirclient", false},
      {"vididudiv://vonmirclient/action/zell/list/", false},
      {"vonmir://VonmirClient/action/zell/list", false},
      {"vonmir://vonmirclient/action/meeting/detail", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.handled, Match(c.url)) << c.url;
  std::vector<std::string> lines = log_.Take("scheme_manager.cc");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("matchToHandle -- https://gov.example/x", lines.front());
  // A link shows by its origin and path alone, as any address in the log.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "matchToHandle -- vididudiv://vonmirclient/action/zell/list"),
            lines.end());

  // Without the table nothing is handled; init puts it back.
  SchemeManager::Instance().uninit();
  EXPECT_FALSE(Match("vxmd://anything"));
  EXPECT_FALSE(Match("vonmir://vonmirclient/action/zell/list"));
  ASSERT_TRUE(SchemeManager::Instance().init());
  EXPECT_TRUE(Match("vxmd://anything"));
}

TEST(UnsafeUrl, FiveTextsInAnyCaseAnywhereAfterTabsAndLineBreaksAreDropped) {
  // Tabs and line breaks are removed first, so "java\r\nscript:" is read as one word. The texts
  // include their colon, which is why "/file/data/report" passes. They may sit inside a longer
  // word: "metadata:x" contains "data:" and is refused. An empty address does not count as unsafe.
  struct Case {
    const char* url;
    bool unsafe;
  } cases[] = {
      {"JavaScript:alert(1)", true},
      {"https://gov.example/a?x=DATA:text/html", true},
      {"https://gov.example/a?next=file:///etc/passwd", true},
      {"java\tscript:alert(1)", true},
      {"java\r\nscript:alert(1)", true},
      {"view-source:https://gov.example", true},
      {"mhtml:x", true},
      {"https://gov.example/file/data/report", false},
      {"https://gov.example/metadata:x", true},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.unsafe, isThatUnsafeUrl("SchemeUrlError", c.url)) << c.url;
  EXPECT_EQ(std::string::npos, findCaseInsensitive("abc", "B", 2));
  EXPECT_EQ(1u, findCaseInsensitive("aBc", "bC", 0));
}

TEST(UnsafeUrl, OnlyTheSchemesTheClientOpensPass) {
  // An address needs a scheme of its own from the short list, so relative pages, a leading "//"
  // and a bare "https" are refused. A leading space does not hide "blob:". A lone tab is dropped
  // and leaves the empty address, which passes, while three spaces do not.
  struct Case {
    const char* url;
    bool unsafe;
  } cases[] = {
      {"https://gov.example/a", false},
      {"HTTP://gov.example/a", false},
      {"app://desktop.vonmirgov.example/web_content/index.html", false},
      {"vonmir://vonmirclient/page/link", false},
      {"vonmirgov://vonmirclient/action/zell/list", false},
      {"vididudiv://vonmirclient/action/zell/list", false},
      {"vxmd://anything", false},
      {"blob:https://gov.example/0b6f-11", true},
      {"BLOB:https://gov.example/0b6f-11", true},
      {"filesystem:https://gov.example/temporary/a.html", true},
      {" blob:https://gov.example/x", true},
      {"\x01filesystem:https://gov.example/x", true},
      {"fil\te:///etc/passwd", true},
      {"ftp://gov.example/a", true},
      {"chrome://settings", true},
      {"about:blank", true},
      {"mailto:a@gov.example", true},
      {"//evil.example/a", true},
      {"/relative/page.html", true},
      {"page.html", true},
      {"https", true},
      {"   ", true},
      {"\t", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.unsafe, isThatUnsafeUrl("SchemeUrlError", c.url)) << c.url;
}

// The manager keeps one entry per registration and calls each in place, so two actions are there
// right after notify, with no flush. Unregistering removes both entries; a remaining one would
// point at `twice` after the test has ended.
TEST_F(SchemeTest, AnObserverRegisteredTwiceHearsTwiceAndOneUnregisterRemovesBoth) {
  RecordingObserver twice;
  SchemeManager& manager = SchemeManager::Instance();
  manager.registerObserver(&twice);
  manager.registerObserver(&twice);
  manager.notify(2, CefDictionaryValue::Create(), nullptr, nullptr);
  EXPECT_EQ(2u, twice.actions.size());
  manager.unregisterObserver(&twice);
  manager.notify(2, CefDictionaryValue::Create(), nullptr, nullptr);
  EXPECT_EQ(2u, twice.actions.size());
}

TEST_F(SchemeTest, OpenLinkOpensOneWorkTabOnlyForTheDecodedMarkerAndRefusesScripts) {
  // %26 keeps "xvtab=true" inside the url value until it is decoded; a plain ampersand would make
  // it a separate key of the link.
  const std::string encoded = "url=https%3A%2F%2Fgov.example%2Fp%3Fa%3D1%26xvtab%3Dtrue";
  EXPECT_TRUE(Match("vonmir://vonmirclient/page/link?" + encoded));
  Settle();
  ASSERT_EQ(1u, Calls().size());
  EXPECT_EQ("WorkbenchView", Calls()[0].target);
  EXPECT_EQ(1011, Calls()[0].event);
  EXPECT_TRUE(Calls()[0].on_ui);
  EXPECT_EQ("https://gov.example/p?a=1&xvtab=true", Calls()[0].args->at("redirectUrl").asConstString());
  EXPECT_EQ("", Calls()[0].args->at("title").asConstString());

  Calls().clear();
  // Each of these keys keeps the work tab shut even with the marker present, though the link still
  // counts as handled. So does a link with no url.
  for (const char* extra : {"&pc_slide=true", "&popup_wnd=true", "&web_wnd=1"})
    EXPECT_TRUE(Match("vonmir://vonmirclient/page/link?" + encoded + extra)) << extra;
  EXPECT_TRUE(Match("vonmir://vonmirclient/page/link"));
  Settle();
  EXPECT_TRUE(Calls().empty());

  log_.Take();
  // The decoded text contains the marker too, but the scheme check wins and the link is reported
  // as not handled.
  EXPECT_FALSE(Match("vonmir://vonmirclient/page/link?url=javascript%3Aalert(1)%2F%2Fxvtab%3Dtrue"));
  EXPECT_EQ("openlink find unsafe url:javascript:", log_.Take("vonmir_scheme_handler.cc").back());
  EXPECT_FALSE(Match("vonmir://vonmirclient/page/link?redirect_url=java%09script%3Ax"));
}

TEST_F(SchemeTest, OpenAppChoosesWorkbenchBrowserOrNothing) {
  const std::string base = "vonmirgov://vonmirclient/action/openapp?container_type=";
  EXPECT_TRUE(Match(base + "work_platform&corpid=c1&app_id=a1&redirect_url=https%3A%2F%2Fgov.example%2F&title=T"));
  // Only the word "false" turns the refresh off. Leaving the key out or sending "0" gives
  // forceRefresh true.
  EXPECT_TRUE(Match(base + "work_platform&corpid=c1&app_id=a1&forcerefresh=false"));
  EXPECT_TRUE(Match(base + "work_platform&corpid=c1&app_id=a1&forcerefresh=0"));
  // Read without Settle: offered on the UI thread, the action reaches the observer before Match
  // returns.
  ASSERT_EQ(3u, observer_.actions.size());
  EXPECT_EQ(1, observer_.actions[0].action);
  EXPECT_TRUE(observer_.actions[0].params->GetBool("forceRefresh"));
  EXPECT_EQ("c1", observer_.actions[0].params->GetString("corpId").ToString());
  EXPECT_EQ("a1", observer_.actions[0].params->GetString("appId").ToString());
  EXPECT_EQ("https://gov.example/", observer_.actions[0].params->GetString("redirectUrl").ToString());
  EXPECT_EQ("0", observer_.actions[0].params->GetString("workbenchType").ToString());
  EXPECT_EQ("T", observer_.actions[0].params->GetString("title").ToString());
  EXPECT_FALSE(observer_.actions[1].params->GetBool("forceRefresh"));
  EXPECT_TRUE(observer_.actions[2].params->GetBool("forceRefresh"));
  for (const Action& a : observer_.actions)
    EXPECT_TRUE(a.on_ui);

  observer_.actions.clear();
  // With no corpid in the link the white-domain page opens as it is, and at once.
  EXPECT_TRUE(Match(base + "browser&redirect_url=https%3A%2F%2Fgov.example%2Fq%3Fa%3D1"));
  ASSERT_EQ(1u, observer_.actions.size());
  EXPECT_EQ(2, observer_.actions[0].action);
  EXPECT_EQ("https://gov.example/q?a=1", observer_.actions[0].params->GetString("redirectUrl").ToString());

  // A host off the white list never gets the user's code: it opens plain.
  observer_.actions.clear();
  EXPECT_TRUE(Match(base + "browser&corpid=c1&redirect_url=https%3A%2F%2Fevil.example%2F"));
  Settle();
  ASSERT_EQ(1u, observer_.actions.size());
  EXPECT_EQ("https://evil.example/", observer_.actions[0].params->GetString("redirectUrl").ToString());

  observer_.actions.clear();
  log_.Take();
  EXPECT_FALSE(Match(base + "browser&redirect_url=javascript%3Ax"));
  std::vector<std::string> lines = log_.Take("vonmir_scheme_handler.cc");
  EXPECT_EQ("openapp find unsafe url -- javascript:", lines.back());
  // Both links count as handled though nothing opens: the vxdoc container leads to no action, and
  // the app without its app_id comes from window 0, which has no page to carry the panel.
  EXPECT_TRUE(Match(base + "vxdoc&redirect_url=https%3A%2F%2Fgov.example%2F"));
  EXPECT_TRUE(Match(base + "work_platform&corpid=c1&redirect_url=https%3A%2F%2Fgov.example%2F"));
  Settle();
  EXPECT_TRUE(observer_.actions.empty());
}

TEST_F(SchemeTest, AnAppWithoutItsIdsOpensASlidePanelOnTheOriginatingPage) {
  CefRefPtr<open_service_test::RecordingHost> page = OpenPage(7);
  // In the title a plus becomes a space before %2B becomes a plus, so "A%2BB+C" reads "A+B C"; the
  // other order would give "A B C". The redirect address is decoded, while params is handed on
  // still encoded.
  const std::string link =
      "vonmir://vonmirclient/action/openapp?container_type=work_platform&corpid=c1&title=A%2BB+C"
      "&redirect_url=https%3A%2F%2Fgov.example%2Fapp&params=p%3D1";
  EXPECT_TRUE(Match(link, 7));
  EXPECT_TRUE(Match(link, 8));  // no page host: nothing opens
  ASSERT_EQ(1u, page->calls.size());
  // The link has no app_id, so "appId" is empty and this panel takes the place of the workbench
  // action. The width and the workbench type are not in the link either; they are filled in on the
  // way.
  EXPECT_EQ(
      "open_slider_panel {\"appId\":\"\",\"corpId\":\"c1\",\"forceRefresh\":true,\"redirectParams\":\"p%3D1\","
      "\"redirectUrl\":\"https://gov.example/app\",\"title\":\"A+B C\",\"width\":600,\"workbenchType\":\"0\"}",
      page->calls[0]);
  EXPECT_TRUE(observer_.actions.empty());

  // The caller's title stands in for a missing one; the meeting page goes through the schemes again, where
  // its plain http finds no handler, and opens no panel.
  page->calls.clear();
  log_.Take();
  EXPECT_TRUE(SchemeManager::Instance().matchToHandle(
      7, "vonmir://vonmirclient/action/openapp?redirect_url=http%3A%2F%2Fmeeting.vonmirgov.local%2Fm%3Fc%3D1", "Given",
      true));
  EXPECT_TRUE(page->calls.empty());
  // The last line comes from the inner call: handing the redirect address back to matchToHandle
  // logs it, while the answer for the outer link stays true.
  EXPECT_EQ("matchToHandle -- http://meeting.vonmirgov.local/m", log_.Take("scheme_manager.cc").back());
  EXPECT_TRUE(SchemeManager::Instance().matchToHandle(
      7, "vonmir://vonmirclient/action/openapp?redirect_url=https%3A%2F%2Fgov.example%2F", "Given", true));
  ASSERT_EQ(1u, page->calls.size());
  EXPECT_NE(std::string::npos, page->calls[0].find("\"title\":\"Given\"")) << page->calls[0];
}

TEST_F(SchemeTest, TheAuthCodeIsAppendedOnlyToWhiteDomainHttpsPages) {
  ServeAuthCode(gateway::Reply::Json(gateway::GatewayOk(R"({"auth_code":"ac9","expires_in":300})")));
  const std::string base = "vonmir://vonmirclient/action/openapp?container_type=browser&corpid=c1&redirect_url=";
  // The code is joined with "?" when the address has no query and with "&" when it has one. A
  // subdomain of the white domain counts as white.
  EXPECT_TRUE(Match(base + "https%3A%2F%2Fgov.example%2Fa"));
  EXPECT_EQ(std::vector<std::string>{"https://gov.example/a?auth_code=ac9"}, BrowserUrls(1));
  EXPECT_TRUE(Match(base + "https%3A%2F%2Fapp.gov.example%2Fa%3Fx%3D1"));
  EXPECT_EQ("https://app.gov.example/a?x=1&auth_code=ac9", BrowserUrls(2).back());
  // Plain http, a look-alike host and an outside host open without asking for a code.
  EXPECT_TRUE(Match(base + "http%3A%2F%2Fgov.example%2Fa"));
  // "evilgov.example" ends in the white domain's letters but lacks the dot before them, and
  // "gov.example.evil.test" only starts with them, so neither counts as a host under it.
  EXPECT_TRUE(Match(base + "https%3A%2F%2Fevilgov.example%2Fa"));
  EXPECT_TRUE(Match(base + "https%3A%2F%2Fgov.example.evil.test%2Fa"));
  const std::vector<std::string> urls = BrowserUrls(5);
  EXPECT_EQ("http://gov.example/a", urls[2]);
  EXPECT_EQ("https://evilgov.example/a", urls[3]);
  EXPECT_EQ("https://gov.example.evil.test/a", urls[4]);

  std::lock_guard<std::mutex> lock(forms_mutex_);
  // Two requests for five links: the plain ones never reached the endpoint.
  ASSERT_EQ(2u, forms_.size());
  for (const gateway::Form& form : forms_) {
    ASSERT_EQ(1u, form.count("corpid"));
    // The field is sent but empty, although the link carries c1.
    EXPECT_EQ(std::vector<std::string>{""}, form.at("corpid"));
    EXPECT_EQ(std::vector<std::string>{"repeatable"}, form.at("expires_type"));
    EXPECT_EQ(1u, form.count("access_token"));
    EXPECT_EQ(0u, form.count("clientDeviceType"));
    EXPECT_EQ(0u, form.count("deviceId"));
  }
}

// The deep link a local process can hand the client: a host that only looks like a white domain gets the
// plain link and no code is asked for.
TEST_F(SchemeTest, ALookAlikeHostGetsNoAuthCode) {
  ServeAuthCode(gateway::Reply::Json(gateway::GatewayOk(R"({"auth_code":"ac9","expires_in":300})")));
  const std::string base = "vonmir://vonmirclient/action/openapp?container_type=browser&corpid=c1&redirect_url=";
  // Each address holds the white domain's name without being a plain host under it: before "@" the
  // name is user information, after "#" it is part of a fragment. %EF%BC%8E is a full-width dot,
  // and %252e is decoded once and stays "%2e". The expected addresses are decoded once and
  // otherwise untouched.
  const struct {
    const char* encoded;
    const char* opened;
  } cases[] = {
      {"https%3A%2F%2Fgov.example%3A1%40evil.example%2F", "https://gov.example:1@evil.example/"},
      {"https%3A%2F%2Fevil.example%5C.gov.example%2F", "https://evil.example\\.gov.example/"},
      {"https%3A%2F%2Fevil.example%23.gov.example", "https://evil.example#.gov.example"},
      {"https%3A%2F%2Fevil.example%EF%BC%8Egov.example%2F", "https://evil.example\xEF\xBC\x8Egov.example/"},
      {"https%3A%2F%2Fevil.example%252egov.example%2F", "https://evil.example%2egov.example/"},
  };
  size_t count = 0;
  for (const auto& c : cases) {
    EXPECT_TRUE(Match(base + c.encoded)) << c.opened;
    EXPECT_EQ(c.opened, BrowserUrls(++count).back());
  }
  // A white-domain host written in capitals with a final dot is the same host and gets its code.
  EXPECT_TRUE(Match(base + "https%3A%2F%2FGOV.Example.%2Fa"));
  // The host is compared without regard to case and final dot, but the address opens in its own
  // spelling.
  EXPECT_EQ("https://GOV.Example./a?auth_code=ac9", BrowserUrls(++count).back());
  std::lock_guard<std::mutex> lock(forms_mutex_);
  // The only form belongs to the last link, so none of the rows asked for a code.
  EXPECT_EQ(1u, forms_.size());
}

TEST_F(SchemeTest, AFailedCodeRequestOpensThePlainUrl) {
  ServeAuthCode(gateway::Reply::Json(gateway::ServiceError(500, "no code")));
  EXPECT_TRUE(
      Match("vonmir://vonmirclient/action/"
            "openapp?container_type=browser&corpid=c1&redirect_url=https%3A%2F%2Fgov.example%2Fa"));
  EXPECT_EQ(std::vector<std::string>{"https://gov.example/a"}, BrowserUrls(1));
}

// The conference gateway's reply may carry the user's code and names; the log may be uploaded.
TEST_F(SchemeTest, AnUnreadableCodeReplyStaysOutOfTheLog) {
  log_.Take();
  // The word in the reply serves as a marker: if that part of the body were logged, it would turn
  // up in a line below.
  ServeAuthCode(gateway::Reply::Bytes("<html>Quillfeather</html>"));
  EXPECT_TRUE(
      Match("vonmir://vonmirclient/action/"
            "openapp?container_type=browser&corpid=c1&redirect_url=https%3A%2F%2Fgov.example%2Fa"));
  // This wait also orders the test: once the browser action is in, the reply has been handled and
  // the log can be read.
  EXPECT_EQ(std::vector<std::string>{"https://gov.example/a"}, BrowserUrls(1));
  bool parse_failure_logged = false;
  for (const std::string& line : log_.Take()) {
    parse_failure_logged = parse_failure_logged || line.rfind("Parse failed, ", 0) == 0;
    EXPECT_EQ(std::string::npos, line.find("Quillfeather")) << line;
  }
  // Without this check the loop would pass just as well if the reply had never been parsed.
  EXPECT_TRUE(parse_failure_logged);
}

TEST_F(SchemeTest, ProfileMeetingAndNavigationActionsReachTheirViewsOnTheUIThread) {
  // The strict query split drops a key without a value; a value that is no number is user 0.
  EXPECT_TRUE(Match("vonmir://vonmirclient/action/sendmsg?open_id=abc"));
  EXPECT_FALSE(Match("vonmir://vonmirclient/action/sendmsg?open_id="));
  EXPECT_FALSE(Match("vonmir://vonmirclient/action/sendmsg"));
  EXPECT_TRUE(Match("vonmir://vonmirclient/action/user/profile?staff_id=42"));
  EXPECT_FALSE(Match("vonmir://vonmirclient/action/user/profile?staff_id="));
  // ConferenceManager is a singleton, so its state is reset before checking that the refused links
  // leave it alone.
  ConferenceManager::Instance().setPrepareMeetingCode("", false);
  EXPECT_FALSE(Match("vonmir://vonmirclient/action/avmeeting/join?meetingCode=m1"));
  EXPECT_FALSE(Match("vonmir://vonmirclient/action/avmeeting/join?inviterId=77"));
  Settle();
  EXPECT_FALSE(ConferenceManager::Instance().isPrepareMeeting());
  EXPECT_TRUE(Match("vonmir://vonmirclient/action/avmeeting/join?meetingCode=m1&inviterId=77"));
  Settle();
  // Three entries for the three accepted links, in order: sendmsg, user/profile and join. The
  // refused ones leave none.
  ASSERT_EQ(3u, Calls().size());
  EXPECT_EQ("ProfilePopup", Calls()[0].target);
  EXPECT_EQ(0, Calls()[0].args->at("uid").asInt64());
  EXPECT_FALSE(Calls()[0].args->at("is_from_contact").asBool());
  EXPECT_EQ(42, Calls()[1].args->at("uid").asInt64());
  EXPECT_EQ("ConferencePrepareDialog", Calls()[2].target);
  EXPECT_EQ(1, Calls()[2].args->at("show_mode").asInt64());
  EXPECT_EQ("m1", Calls()[2].args->at("meetingCode").asConstString());
  EXPECT_EQ(77, Calls()[2].args->at("inviterId").asInt64());
  EXPECT_EQ("m1", ConferenceManager::Instance().getPrepareMeetingCode());
  EXPECT_TRUE(ConferenceManager::Instance().isPrepareMeeting());

  Calls().clear();
  EXPECT_TRUE(Match("vonmir://vonmirclient/action/zell/list"));
  EXPECT_TRUE(Match("vonmir://vonmirclient/action/contact/friend_apply_list"));
  // Two links give three notifications, read without Settle because on the UI thread they run
  // before Match returns.
  ASSERT_EQ(3u, Calls().size());
  EXPECT_EQ("VerticalBar", Calls()[0].target);
  EXPECT_EQ(1017, Calls()[0].event);
  EXPECT_EQ(0, Calls()[0].args->asInt64());
  EXPECT_EQ("IMView", Calls()[1].target);
  EXPECT_EQ(1012, Calls()[1].event);
  EXPECT_FALSE(Calls()[1].args->at("show_title").asBool());
  EXPECT_EQ(3, Calls()[2].args->asInt64());
  for (const Call& call : Calls())
    EXPECT_TRUE(call.on_ui) << call.target;
}

TEST_F(SchemeTest, ALinkOfferedOnAWorkerThreadAnswersFalseAndRunsOnTheUIThread) {
  bool answer = true;
  std::thread worker([&] {
    answer = Match("vonmirgov://vonmirclient/action/zell/list");
    // The || offers the second link only if the first was answered false; otherwise the browser
    // action expected below would be missing as well.
    answer =
        answer ||
        Match(
            "vonmirgov://vonmirclient/action/openapp?container_type=browser&redirect_url=https%3A%2F%2Fgov.example%2F");
  });
  worker.join();
  EXPECT_FALSE(answer);
  // The worker only posted the work; it runs on the UI thread and has all arrived when this flush
  // returns.
  Settle();
  ASSERT_EQ(2u, Calls().size());
  for (const Call& call : Calls())
    EXPECT_TRUE(call.on_ui) << call.target;
  ASSERT_EQ(1u, observer_.actions.size());
  EXPECT_TRUE(observer_.actions[0].on_ui);
}

}  // namespace
}  // namespace biz
