// The client's own packed pages (web_content.pak of the build) in the engine: each loads and runs its script
// with no console error, the chat page shows a hostile message as text and the contact page names the signed-in user
// and walks the directory from the user's unit.
#include <QApplication>
#include <QWidget>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_parser.h"
#include "cef_jsapi/render/jsapi_sdk_description.h"
#include "cef_jsapi/render/tests/page_bridge_test_support.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"
// Xlib's, which would hide the router callback's method.
#undef Success

namespace {

std::string ProgramFolder() {
  char self[PATH_MAX] = {0};
  const ssize_t size = readlink("/proc/self/exe", self, sizeof(self) - 1);
  const std::string path(self, size > 0 ? static_cast<size_t>(size) : 0);
  return path.substr(0, path.rfind('/'));
}

// The build's packed pages, beside the client library: bin/ next to the test programs' tests/.
std::string BuiltPak() {
  const std::string tests = ProgramFolder();
  return tests.substr(0, tests.rfind('/')) + "/bin/" + biz::WEB_CONTENT_ZIP_FILE_NAME;
}

// Console lines at warning level or above, by browser id.
class PagesClient : public jsapi_testing::Client {
 public:
  using Client::Client;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const CefString& message,
                        const CefString& source, int line) override {
    if (level >= LOGSEVERITY_WARNING)
      faults.push_back(source.ToString() + ":" + std::to_string(line) + " " + message.ToString());
    return true;
  }
  std::vector<std::string> faults;
};

// The directory family's call the contact page makes first, described before any page composes the description.
const bool kContactFamilyDescribed = [] {
  std::string fragment =
      R"(,"pzContact": {"getMyInfo":"0","getUnit":"0","getDeparments":"0","getPersons":"0","showPerson":"0"})";
  __RegisterJsaipSdkItemDescription(fragment);
  return true;
}();

// The pages of the message pane leave it through their family's "backNative".
const bool kPaneFamiliesDescribed = [] {
  std::string fragment =
      R"(,"pzinfo": {"backNative":"0"},"pzzell": {"backNative":"0","getZellList":"0",)"
      R"("markZellAsRead":"0","gotoConversation":"0"},"user": {"batchGetProfile":"0"},"window": {"resolveData":"0"})";
  __RegisterJsaipSdkItemDescription(fragment);
  return true;
}();

class ClientPagesTest : public jsapi_testing::PageBridgeTest {
 protected:
  void AddFamilies() override {
    jsapi_testing::PageBridgeTest::AddFamilies();
    ASSERT_TRUE(router_->AddHandler("pzContact", &handler_));
    ASSERT_TRUE(router_->AddHandler("pzinfo", &info_handler_));
    ASSERT_TRUE(router_->AddHandler("pzzell", &zell_handler_));
    ASSERT_TRUE(router_->AddHandler("user", &user_handler_));
    ASSERT_TRUE(router_->AddHandler("window", &window_handler_));
  }
  void RemoveFamilies() override {
    router_->RemoveHandler("window");
    router_->RemoveHandler("user");
    router_->RemoveHandler("pzzell");
    router_->RemoveHandler("pzinfo");
    router_->RemoveHandler("pzContact");
    jsapi_testing::PageBridgeTest::RemoveFamilies();
  }
  void SetUp() override {
    jsapi_testing::PageBridgeTest::SetUp();
    char pattern[] = "/tmp/client_pages_XXXXXX";
    dir_ = mkdtemp(pattern);
    ASSERT_EQ(cef_testing::CommandOutput("mkdir -p '" + dir_ + "/lib' && cp '" + BuiltPak() + "' '" + dir_ +
                                         "/lib/' && echo copied"),
              "copied\n")
        << "build the target vonmir_web_content first: " << BuiltPak();
    biz::AppContext& context = utility::Singleton<biz::AppContext>::Instance();
    context.set_app_module_path(base::FilePath(dir_ + "/lib"));
    context.set_app_data_path(base::FilePath(dir_ + "/userdata"));
    context.set_tmp_files_dir(base::FilePath(dir_ + "/temp"));
    cef_custom::RegisterSchemeHandlers();
    pages_ = new PagesClient(router_.get());
    window_ = std::make_unique<QWidget>();
    window_->setAttribute(Qt::WA_NativeWindow);
    window_->resize(480, 360);
    window_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    for (auto& browser : pages_->browsers)
      browser->GetHost()->CloseBrowser(true);
    pages_->browsers.clear();
    jsapi_testing::PageBridgeTest::TearDown();
    window_.reset();
    cef_testing::CommandOutput("rm -rf '" + dir_ + "'");
  }

  // The page at `path` under the web content, in the engine, once its own script marked it ready.
  CefRefPtr<CefBrowser> OpenReady(const std::string& path) {
    CefWindowInfo info;
    info.SetAsChild(window_->winId(), CefRect(0, 0, 480, 360));
    const size_t before = pages_->browsers.size();
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, pages_.get(), biz::URL_APP_DESKTOP_WEB_CONTENT + path,
                                              CefBrowserSettings(), nullptr, nullptr));
    EXPECT_TRUE(web_view_testing::Pump([&] {
      return pages_->browsers.size() > before && !pages_->browsers.back()->IsLoading() &&
             !Title(pages_->browsers.back()).empty();
    }));
    if (pages_->browsers.size() == before)
      return nullptr;
    CefRefPtr<CefBrowser> browser = pages_->browsers.back();
    Report(browser, "document.documentElement.dataset.ready === 'true' ? 'ready' : ''");
    EXPECT_TRUE(web_view_testing::Pump([&] { return Title(browser) == "ready"; })) << path << ": " << Title(browser);
    return browser;
  }

  // Puts what `expression` gives into the page's title once it gives something, checking again until then. The
  // script runs in the client's own model of the page too, which has no such DOM: there it does nothing.
  static void Report(CefRefPtr<CefBrowser> browser, const std::string& expression) {
    browser->GetMainFrame()->ExecuteJavaScript(
        "(function poll() { var v; try { v = (function() { return " + expression +
            "; })(); } catch (e) { return; } if (v) document.title = v; else setTimeout(poll, 10); })();",
        "", 0);
  }

  void FireEvent(CefRefPtr<CefBrowser> browser, const std::string& name, CefRefPtr<CefListValue> arguments) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(client_zell::MakeVonmirMessageRouterConfig().jsapi_event_message_id);
    CefRefPtr<CefListValue> items = message->GetArgumentList();
    client_zell::CefJsEventCenter::MakeEventPackage(items, name, arguments);
    browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
  }

  // The index of the first query of `api` from `from` on, once one came.
  size_t WaitForQuery(const std::string& api, size_t from = 0) {
    size_t at = from;
    EXPECT_TRUE(web_view_testing::Pump([&] {
      for (at = from; at < handler_.queries.size(); ++at)
        if (handler_.queries[at].rfind(api + " ", 0) == 0)
          return true;
      return false;
    })) << api
        << " " << testing::PrintToString(handler_.queries);
    return at;
  }
  void Answer(size_t query, const std::string& text) {
    ASSERT_LT(query, handler_.callbacks.size());
    CefRefPtr<CefListValue> answer = CefListValue::Create();
    answer->SetNull(0);
    answer->SetString(1, text);
    handler_.callbacks[query]->Success(answer);
  }

  std::string Title(CefRefPtr<CefBrowser> browser) { return pages_->titles[browser->GetIdentifier()]; }

  jsapi_testing::RecordingHandler info_handler_;
  jsapi_testing::RecordingHandler zell_handler_;
  jsapi_testing::RecordingHandler user_handler_;
  jsapi_testing::RecordingHandler window_handler_;

  // Answers a recorded query with success and `value`.
  static void Succeed(const jsapi_testing::RecordingHandler::CallbackRef& callback, CefRefPtr<CefListValue> value) {
    CefRefPtr<CefListValue> answer = CefListValue::Create();
    answer->SetNull(0);
    answer->SetList(1, value);
    callback->Success(answer);
  }
  static void Succeed(const jsapi_testing::RecordingHandler::CallbackRef& callback,
                      CefRefPtr<CefDictionaryValue> value) {
    CefRefPtr<CefListValue> answer = CefListValue::Create();
    answer->SetNull(0);
    answer->SetDictionary(1, value);
    callback->Success(answer);
  }

  // Whether `family` was asked `query` (the name and its arguments as JSON), from its query `from` on.
  static bool Asked(const jsapi_testing::RecordingHandler& family, const std::string& query, size_t from = 0) {
    return std::find(family.queries.begin() + std::min(from, family.queries.size()), family.queries.end(), query) !=
           family.queries.end();
  }

  // What the engine's window shows once it has painted something, kept beside the test program for people to
  // look at (client_pages/<name>.png).
  void KeepScreenshot(CefRefPtr<CefBrowser> browser, const std::string& name) {
    const auto window = static_cast<WId>(browser->GetHost()->GetWindowHandle());
    QImage shot;
    web_view_testing::Pump([&] {
      shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
      for (int y = 0; y < shot.height(); y += 4) {
        for (int x = 0; x < shot.width(); x += 4) {
          if (shot.pixel(x, y) != shot.pixel(0, 0))
            return true;
        }
      }
      return false;
    });
    const std::string folder = ProgramFolder() + "/client_pages";
    cef_testing::CommandOutput("mkdir -p '" + folder + "'");
    shot.save(QString::fromStdString(folder + "/" + name + ".png"));
  }

  std::string dir_;
  CefRefPtr<PagesClient> pages_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(ClientPagesTest, EveryPageLoadsAndRunsWithoutAConsoleFault) {
  const char* const kPages[] = {
      "chat/index.html",
      "contact/index.html",
      "select-user/index.html?params=%7B%22maxItems%22%3A5%7D",
      "select-user-ex/index.html",
      "create-conversation/index.html?params=%7B%7D",
      "search/index.html",
      "search-more/index.html?cid=1%3A2",
      "zell/index.html",
      "notification/index.html",
      "announcement/index.html",
      "announcement-setting/index.html",
      "group-setting/index.html?uId=10001",
      "single-conv-setting/index.html?myId=10001",
      "workbench/index.html",
      "schedule/index.html",
      "meeting/index.html",
      "video-viewer/index.html",
      "emotion/index.html",
  };
  for (const std::string path : kPages) {
    pages_->faults.clear();
    CefRefPtr<CefBrowser> browser = OpenReady(path);
    ASSERT_TRUE(browser) << path;
    KeepScreenshot(browser, path.substr(0, path.find('/')));
    EXPECT_EQ(pages_->faults, std::vector<std::string>{}) << path;
    browser->GetHost()->CloseBrowser(true);
  }
}

TEST_F(ClientPagesTest, AHostileMessageShowsAsText) {
  const std::string hostile = "<img src=x onerror=\"window.hostileRan=1\"> and <b>bold</b>";
  CefRefPtr<CefBrowser> browser = OpenReady("chat/index.html");
  ASSERT_TRUE(browser);
  CefRefPtr<CefDictionaryValue> active = CefDictionaryValue::Create();
  active->SetString("cid", "10001:10002");
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetDictionary(0, active);
  FireEvent(browser, "im.conversation.activeChange", arguments);
  // The page asks for the conversation's newest messages; the answer holds the hostile one.
  ASSERT_TRUE(web_view_testing::Pump([&] { return !handler_.callbacks.empty(); }));
  EXPECT_EQ(handler_.queries[0].substr(0, handler_.queries[0].find(' ')), "listMessage");
  CefRefPtr<CefDictionaryValue> text = CefDictionaryValue::Create();
  text->SetString("text", hostile);
  CefRefPtr<CefDictionaryValue> content = CefDictionaryValue::Create();
  content->SetInt("contentType", 1);
  content->SetDictionary("textContent", text);
  CefRefPtr<CefDictionaryValue> base = CefDictionaryValue::Create();
  base->SetString("messageId", "5001");
  base->SetString("conversationId", "10001:10002");
  base->SetString("senderOpenId", "10002");
  base->SetString("createdAt", "1765000000000");
  base->SetDictionary("content", content);
  CefRefPtr<CefDictionaryValue> message = CefDictionaryValue::Create();
  message->SetDictionary("baseMessage", base);
  CefRefPtr<CefListValue> messages = CefListValue::Create();
  messages->SetDictionary(0, message);
  Succeed(handler_.callbacks[0], messages);

  Report(browser,
         "document.querySelector('.bubble') && JSON.stringify([document.querySelector('.bubble').textContent, "
         "document.querySelectorAll('#list img, #list b').length, window.hostileRan === undefined])");
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser).rfind("[", 0) == 0; })) << Title(browser);
  KeepScreenshot(browser, "chat-hostile");
  EXPECT_EQ(Title(browser),
            "[\"" + std::string("<img src=x onerror=\\\"window.hostileRan=1\\\"> and <b>bold</b>") + "\",0,true]");
}

// The pages the message pane shows in place of the chat hand the pane back to the conversation list.
TEST_F(ClientPagesTest, ThePagesOfTheMessagePaneGoBackToTheConversationList) {
  const struct {
    const char* path;
    jsapi_testing::RecordingHandler* family;
  } kPages[] = {
      {"notification/index.html", &info_handler_},
      {"announcement/index.html", &info_handler_},
      {"zell/index.html", &zell_handler_},
  };
  for (const auto& page : kPages) {
    SCOPED_TRACE(page.path);
    CefRefPtr<CefBrowser> browser = OpenReady(page.path);
    ASSERT_TRUE(browser);
    const size_t before = page.family->queries.size();
    Report(browser, "document.querySelector('h1 button.back').textContent");
    ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser) == "‹ 返回"; })) << Title(browser);
    browser->GetMainFrame()->ExecuteJavaScript("document.querySelector('h1 button.back').click();", "", 0);
    ASSERT_TRUE(web_view_testing::Pump([&] {
      for (size_t at = before; at < page.family->queries.size(); ++at)
        if (page.family->queries[at].rfind("backNative ", 0) == 0)
          return true;
      return false;
    })) << testing::PrintToString(page.family->queries);
    browser->GetHost()->CloseBrowser(true);
  }
}

// The urgent-notice page asks for the first page of the unread notices in the family's four texts, lists the
// notices of the answer, and a notice opens the chat of its message and is marked read.
TEST_F(ClientPagesTest, TheNoticePageListsTheUnreadNoticesAndANoticeOpensItsChat) {
  CefRefPtr<CefBrowser> browser = OpenReady("zell/index.html");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(web_view_testing::Pump([&] { return !zell_handler_.callbacks.empty(); }));
  EXPECT_EQ(zell_handler_.queries[0], R"(getZellList ["unread","0","down","50"])");
  CefRefPtr<CefDictionaryValue> page = CefDictionaryValue::Create();
  page->SetString("currentUid", "10001");
  page->SetString("zellList", R"({"success":true,"content":{"data":[{"zellId":"z1","cid":"10001:10002","mid":"5001",)"
                              R"("content":"请速回电","createdAt":"1765000000000"}]}})");
  Succeed(zell_handler_.callbacks[0], page);

  Report(browser,
         "document.querySelector('#notices li:not(.muted)') && "
         "document.querySelector('#notices li:not(.muted)').firstChild.textContent");
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser) == "请速回电"; })) << Title(browser);
  browser->GetMainFrame()->ExecuteJavaScript("document.querySelector('#notices li').click();", "", 0);
  ASSERT_TRUE(web_view_testing::Pump([&] {
    return Asked(zell_handler_, R"(markZellAsRead ["z1"])") &&
           Asked(zell_handler_, R"(gotoConversation ["10001:10002","5001"])");
  })) << testing::PrintToString(zell_handler_.queries);

  // The other tab asks again.
  browser->GetMainFrame()->ExecuteJavaScript("document.querySelector('button[data-tab=all]').click();", "", 0);
  ASSERT_TRUE(web_view_testing::Pump([&] { return Asked(zell_handler_, R"(getZellList ["all","0","down","50"])"); }))
      << testing::PrintToString(zell_handler_.queries);
}

// The picker names the people chosen before it opened (here the user, who must stay in) through the user family,
// and hands the choice back to its opener.
TEST_F(ClientPagesTest, ThePickerNamesThePeopleChosenBeforeItOpenedAndHandsTheChoiceBack) {
  CefRefPtr<CefBrowser> browser = OpenReady(
      "create-conversation/index.html?params=%7B%22requiredItems%22%3A%7B%22uids%22%3A%5B%2210001%22%5D%7D%7D");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(web_view_testing::Pump([&] { return !user_handler_.callbacks.empty(); }));
  EXPECT_EQ(user_handler_.queries[0], R"(batchGetProfile [["10001"],{"forceLocalData":false}])");
  CefRefPtr<CefListValue> profiles =
      CefParseJSON(R"([{"userProfile":{"uid":10001,"nick":"Demo 用户"}}])", JSON_PARSER_RFC)->GetList();
  Succeed(user_handler_.callbacks[0], profiles);
  Report(browser,
         "document.getElementById('picked').textContent.indexOf('Demo') > 0 && "
         "document.getElementById('picked').textContent");
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser) == "已选择：Demo 用户"; })) << Title(browser);

  // Confirming hands the choice to the opener: the error, the data and the callback value the family takes.
  browser->GetMainFrame()->ExecuteJavaScript("document.querySelector('button.primary').click();", "", 0);
  ASSERT_TRUE(web_view_testing::Pump([&] { return !window_handler_.queries.empty(); }));
  const std::string& resolved = window_handler_.queries[0];
  EXPECT_EQ(resolved.rfind(R"(resolveData [null,{)", 0), 0u) << resolved;
  EXPECT_NE(resolved.find(R"("selectedUids":["10001"])"), std::string::npos) << resolved;
  EXPECT_EQ(resolved.substr(resolved.size() - 4), ",{}]") << resolved;
}

// The directory's answer for the signed-in account, as the gateway sends it: the name is in the account record,
// behind a list of positions that carry none.
TEST_F(ClientPagesTest, TheContactPageNamesTheSignedInUser) {
  CefRefPtr<CefBrowser> browser = OpenReady("contact/index.html");
  ASSERT_TRUE(browser);
  size_t asked = 0;
  ASSERT_TRUE(web_view_testing::Pump([&] {
    for (asked = 0; asked < handler_.queries.size(); ++asked)
      if (handler_.queries[asked].find("getMyInfo ") != std::string::npos)
        return true;
    return false;
  })) << testing::PrintToString(handler_.queries);
  CefRefPtr<CefListValue> answer = CefListValue::Create();
  answer->SetNull(0);
  answer->SetString(
      1, R"({"success":true,"content":{"success":true,"responseCode":0,"data":{"employeePositionLines":[)"
         R"({"employeePosition":{"mainJob":true,"employeeCode":"E10001","organizationCode":"ORG1"},)"
         R"("organizationLine":{"organizations":[{"organizationName":"示范单位","organizationCode":"ORG1"}]}}],)"
         R"("tenantId":1,"employee":{"employeeName":"演示用户","employeeCode":"E10001"},)"
         R"("account":{"id":10001,"account":"demo","lastName":"演示用户","nickName":"演示用户"}}}})");
  handler_.callbacks[asked]->Success(answer);

  Report(browser, "Array.from(document.querySelectorAll('.pad.muted')).map((n) => n.textContent).join('|')");
  ASSERT_TRUE(web_view_testing::Pump([&] { return !Title(browser).empty() && Title(browser) != "ready"; }))
      << Title(browser);
  EXPECT_EQ(Title(browser), "当前登录：演示用户");
}

// The gateway's replies, in its envelope. The signed-in account's record names its unit in each position's base
// properties; it has no name of its own at the top.
std::string GatewayReply(const std::string& data) {
  return R"({"success":true,"errorCode":0,"errorMsg":"","content":{"success":true,"responseCode":0,)"
         R"("responseMessage":"","data":)" +
         data + "}}";
}
std::string AccountRecord(const std::string& id, const std::string& name, const std::string& unit_code,
                          const std::string& unit_name) {
  return R"({"employeePositionLines":[{"employeePosition":{"mainJob":true,"employeeCode":"E)" + id +
         R"(","organizationCode":")" + unit_code + R"(","govaffairsBaseProperties":{"govEmpPosUnit":{"code":")" +
         unit_code + R"(","name":")" + unit_name + R"("},"govEmpPosJob":"科员"}},"organizationLine":)" +
         R"({"organizations":[{"organizationName":")" + unit_name + R"(","organizationCode":")" + unit_code +
         R"("}]}}],"tenantId":20001,"employee":{"employeeName":")" + name + R"(","employeeCode":"E)" + id +
         R"("},"account":{"id":)" + id + R"(,"account":"a)" + id + R"(","nickName":")" + name + R"("}})";
}

TEST_F(ClientPagesTest, TheContactPageOpensTheUsersUnitIntoItsPeopleAndAPersonIntoTheCard) {
  CefRefPtr<CefBrowser> browser = OpenReady("contact/index.html");
  ASSERT_TRUE(browser);
  Answer(WaitForQuery("getUnit"), GatewayReply(AccountRecord("10001", "演示用户", "ORG1", "示范单位")));
  const std::string rows =
      "Array.from(document.querySelectorAll('#root li[data-kind]')).map((n) => n.dataset.kind + ':' + "
      "n.textContent).join('|')";
  Report(browser, rows);
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser) != "ready"; })) << Title(browser);
  EXPECT_EQ(Title(browser), "unit:▸ 示范单位");

  // Opened, the unit asks for its sub-units and its people by its code.
  const size_t before = handler_.queries.size();
  browser->GetMainFrame()->ExecuteJavaScript("document.querySelector('[data-code=\"ORG1\"]').click()", "", 0);
  const size_t units = WaitForQuery("getDeparments", before);
  const size_t people = WaitForQuery("getPersons", before);
  const std::string query = R"(["{\"organizationCode\":\"ORG1\",\"pageNo\":1,\"pageSize\":100}"])";
  EXPECT_EQ(handler_.queries[units], "getDeparments " + query);
  EXPECT_EQ(handler_.queries[people], "getPersons " + query);
  Answer(units, GatewayReply(R"({"pageNo":1,"pageSize":100,"totalCount":1,"data":[{"organizationName":"办公室",)"
                             R"("parentCode":"ORG1","organizationCode":"ORG1-1","leaf":true}]})"));
  Answer(people, GatewayReply(R"({"pageNo":1,"pageSize":100,"totalCount":2,"data":[)" +
                              AccountRecord("10001", "演示用户", "ORG1", "示范单位") + "," +
                              AccountRecord("10002", "同事二", "ORG1", "示范单位") + "]}"));
  Report(browser, "document.querySelector('[data-kind=person]') && " + rows);
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser).find("person:") != std::string::npos; }))
      << Title(browser);
  EXPECT_EQ(Title(browser), "unit:▾ 示范单位|unit:▸ 办公室|person:用户演示用户科员|person:事二同事二科员");
  KeepScreenshot(browser, "contact-unit");

  // A person opens the profile card of that account in its tenant.
  const size_t clicked = handler_.queries.size();
  browser->GetMainFrame()->ExecuteJavaScript("document.querySelector('[data-id=\"10002\"]').click()", "", 0);
  const size_t card = WaitForQuery("showPerson", clicked);
  ASSERT_LT(card, handler_.queries.size());
  EXPECT_EQ(handler_.queries[card], R"(showPerson ["{\"accountId\":\"10002\",\"tenantId\":\"20001\",\"applyId\":\"\",)"
                                    R"(\"isFromNewContact\":false}"])");
}

// A refusal of the directory, inside a reply the client hands through as it came, shows in words.
TEST_F(ClientPagesTest, TheContactPageShowsTheDirectorysRefusalInWords) {
  CefRefPtr<CefBrowser> browser = OpenReady("contact/index.html");
  ASSERT_TRUE(browser);
  Answer(WaitForQuery("getUnit"), GatewayReply(AccountRecord("10001", "演示用户", "ORG1", "示范单位")));
  Report(browser, "document.querySelector('[data-code]') && 'unit'");
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser) == "unit"; })) << Title(browser);
  const size_t before = handler_.queries.size();
  browser->GetMainFrame()->ExecuteJavaScript("document.querySelector('[data-code=\"ORG1\"]').click()", "", 0);
  Answer(WaitForQuery("getDeparments", before),
         R"({"success":true,"errorCode":0,"errorMsg":"","content":{"success":false,"responseCode":40401,)"
         R"("responseMessage":"单位不存在"}})");
  Answer(WaitForQuery("getPersons", before), GatewayReply(R"({"pageNo":1,"pageSize":100,"totalCount":0,"data":[]})"));
  Report(browser, "document.querySelector('li.error') && document.querySelector('li.error').textContent");
  ASSERT_TRUE(web_view_testing::Pump([&] { return Title(browser) != "unit"; })) << Title(browser);
  EXPECT_EQ(Title(browser), "读取通讯录失败：单位不存在（错误码 40401）");
}

}  // namespace
