// The platform family from page script through the real open-platform service, signed in on the local
// gateway: what the service receives of a page's call, and the failure event a refused or unknown call gets.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "biz/scheme/open_service/open_file_service.h"
#include "biz/scheme/tests/open_service_test_support.h"
#include "biz/biz_others/web_constants.h"
#include "cef_jsapi/browser/jsapi_origin_policy.h"
#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"
#include "vonmir_jsapi_handlers/browser/tests/recording_page_host.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using biz::VXOpenService;
using biz::open_service_test::RecordingHost;
using family_testing::FamilyPageTest;

const char kRecorder[] = "test.record";
const char kOutsidePage[] = "https://outside.example/app.html";

class PlatformFamilyTest : public FamilyPageTest {
 protected:
  void SetUp() override {
    FamilyPageTest::SetUp();
    char dir[] = "/tmp/platform_family_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    gateway::GatewayServer::Options options;
    options.api_key = biz::pvnet_test::kApiKey;
    options.secret = biz::pvnet_test::kSecret;
    server_ = std::make_unique<gateway::GatewayServer>(options);
    ASSERT_TRUE(server_->Start(dir_ + "/ca.pem"));
    biz::pvnet_test::ConfigureClient(server_->host(), 443, dir_ + "/general.ini");
    biz::HttpManager::Instance().SetCarertPemFilePath(dir_ + "/ca.pem");
    login_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    centre_ = std::make_unique<gateway::ConfigCentreService>(*server_);
    biz::KPWAuthManager::Instance().SetRefresher(&biz::login_test::RefreshOverHttp);
    biz::ConfigCentreManager::Instance().ResetForTesting();
    service().ResetForTesting();
    host_ = new RecordingHost();
    biz::SetOpenPageHostLookup([this](int browser_id) -> CefRefPtr<biz::OpenPageHost> {
      event_browsers_.push_back(browser_id);
      return host_;
    });

    // Signed in, with the application settings loaded first so that the service's lookups answer at once: the
    // recorder is a name that needs an application's grant.
    centre_->SetApp({1, {{biz::kOpenplatformApplicationJsapiListKey, R"(["test.record"])"}}});
    const std::string access = tokens_->Grant();
    centre_->set_access_token(access);
    ASSERT_TRUE(biz::login_test::StoreGrant(access, tokens_->refresh_token()));
    bool loaded = false;
    biz::ConfigCentreManager::Instance().GetAppConfigurationByKey(
        "probe", [&loaded](int, const std::string&) { loaded = true; }, nullptr, false);
    ASSERT_TRUE(cef_testing::RunUIUntil([&loaded] { return loaded; }));
    ASSERT_TRUE(service().Initialize());
    service().AddMethod(
        kRecorder,
        [this](CefRefPtr<CefWidget>, CefRefPtr<CefDictionaryValue> params, biz::OpenSuccessFunc,
               const biz::OpenFailureFunc&) { recorded_.push_back(cef_testing::ToJson(params)); },
        "");
  }

  void TearDown() override {
    biz_testing::FlushFileThread();
    cef_testing::FlushThread(TID_UI);
    biz::SetOpenPageHostLookup(nullptr);
    service().ResetForTesting();
    biz::ConfigCentreManager::Instance().ResetForTesting();
    server_->ReleaseAll();
    login_.Close();
    // The server's routes call into the services: it stops, and the requests it is still serving end, first.
    server_.reset();
    centre_.reset();
    tokens_.reset();
    EXPECT_TRUE(biz::HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)));
    SetJsapiTrustedHosts({});
    FamilyPageTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static VXOpenService& service() { return VXOpenService::Instance(); }

  // The page's call, then every hop and the service's posts; what the callback received.
  std::string Invoke(const std::string& arguments) {
    const std::string answer = Call("platform.invokeAPI", arguments);
    cef_testing::FlushThread(TID_UI);
    Flow();
    return answer;
  }
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> taken;
    taken.swap(host_->events);
    return taken;
  }
  std::string Identity() const { return R"("identifier":)" + std::to_string(frame_->GetBrowser()->GetIdentifier()); }

  std::string dir_;
  std::unique_ptr<gateway::GatewayServer> server_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::ConfigCentreService> centre_;
  biz::login_test::FreshLoginState login_;
  CefRefPtr<RecordingHost> host_;
  std::vector<int> event_browsers_;
  std::vector<std::string> recorded_;
};

TEST_F(PlatformFamilyTest, FilesChosenForAPageThroughItsViewMayBeUploaded) {
  OpenFamilyPage();
  const std::string chosen = dir_ + "/chosen.txt";
  const std::string other = dir_ + "/other.txt";
  for (const std::string& path : {chosen, other})
    std::ofstream(path) << "bytes";
  CefRefPtr<family_testing::RecordingPageHost> view = new family_testing::RecordingPageHost(frame_->GetBrowser());
  view->on_call = [&chosen](const std::string&, PageHost::Reply reply) {
    CefRefPtr<CefListValue> paths = CefListValue::Create();
    paths->SetString(0, chosen);
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetList("result", paths);
    reply(answer);
  };
  SetPageHostLookup([view](int) -> CefRefPtr<PageHost> { return view; });
  EXPECT_FALSE(biz::OpenFileService::Instance().MayUpload(chosen));
  EXPECT_EQ(Call("fs.openFilesDialog"), R"([[null,[")" + chosen + R"("]]])");
  SetPageHostLookup(nullptr);
  EXPECT_TRUE(biz::OpenFileService::Instance().MayUpload(chosen));
  EXPECT_FALSE(biz::OpenFileService::Instance().MayUpload(other));
}

TEST_F(PlatformFamilyTest, ServiceGetsThePageIdentityOverPageKeysAndTheMessageIdAsGiven) {
  OpenFamilyPage();
  const std::string origin = std::string(R"("origin":")") + jsapi_testing::kAppPage + "\"";
  struct Case {
    const char* arguments;
    std::string params;  // what the service's action received; empty: it did not run
  } cases[] = {
      {"7, 'test.record', {identifier: 99, origin: 'https://evil.example/', instanceId: 'i-1', k: {}, n: 1}",
       "{" + Identity() + R"(,"instanceId":"i-1","k":{},"msgId":7,"n":1,)" + origin + "}"},
      {"'a', 'test.record'", "{" + Identity() + R"(,"msgId":"a",)" + origin + "}"},
      {"{}, 'test.record', null", "{" + Identity() + R"(,"msgId":{},)" + origin + "}"},
      {"[1, 'x'], 'test.record', 'text'", "{" + Identity() + R"(,"msgId":[1,"x"],)" + origin + "}"},
      {"1", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    recorded_.clear();
    // Never answered through the query, whatever becomes of the call.
    EXPECT_EQ(Invoke(c.arguments), "[]") << c.arguments;
    EXPECT_EQ(recorded_, c.params.empty() ? std::vector<std::string>() : std::vector<std::string>{c.params})
        << c.arguments;
    EXPECT_EQ(TakeEvents(), std::vector<std::string>()) << c.arguments;
  }
}

TEST_F(PlatformFamilyTest, RefusedAndUnknownCallsAnswerTheListenerOnceWithTheirMessageId) {
  OpenFamilyPage();
  const std::string unknown =
      R"(openapi.event.emit [{"body":{"errorCode":"-1","errorMessage":"API NOT EXIST"},"msgId":"m1",)"
      R"("success":false,"type":"response"}])";
  EXPECT_EQ(Invoke("'m1', 'no.such.api', {}"), "[]");
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{unknown});
  // The gateway request over the signed channel is not offered to pages: it answers as an unknown name.
  EXPECT_EQ(Invoke("'m1', 'service.request.httpOverVkp', {}"), "[]");
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{unknown});
  const int own_browser = frame_->GetBrowser()->GetIdentifier();
  EXPECT_EQ(event_browsers_, (std::vector<int>{own_browser, own_browser}));

  // An outside application without grants reaches the gate, which refuses it; its action never runs.
  OpenFamilyPage(kOutsidePage);
  recorded_.clear();
  EXPECT_EQ(Invoke("5, 'test.record', {instanceId: 'i-1'}"), "[]");
  EXPECT_EQ(recorded_, std::vector<std::string>());
  EXPECT_EQ(TakeEvents(),
            std::vector<std::string>{
                R"(openapi.event.emit [{"body":{"errorCode":"7","errorMessage":"API not authed"},"msgId":5,)"
                R"("success":false,"type":"response"}])"});
  // Every other family stays closed to it.
  EXPECT_EQ(Call("util.getItem", "'isAppShowEmotion'"), R"([[{"code":-1,"msg":"The query has been canceled"},{}]])");
}

// Pages as the client loads them, with the open-API page script that every page gets.
class PlatformFamilyScriptTest : public PlatformFamilyTest {
 protected:
  bool RunsOpenApiScript() const override { return true; }
};

TEST_F(PlatformFamilyScriptTest, PageScriptRunsCleanAndItsRequestsReachTheService) {
  OpenFamilyPage();
  Flow();
  // The script reads the page's SDK as it starts: no error on the console, only its own line.
  EXPECT_EQ(client_->console,
            std::vector<std::string>{std::to_string(frame_->GetBrowser()->GetIdentifier()) + " injected"});
  recorded_.clear();
  Page(frame_, std::string("window.postMessage({type: 'request', msgId: 'e1', methodName: 'test.record', ") +
                   "body: {agentId: 12}}, '" + biz::SCHEME_APP + "://" + biz::DOMAIN_DESKTOP_VONMIR + "')");
  Flow();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(recorded_, std::vector<std::string>{"{\"agentId\":\"12\"," + Identity() + R"(,"msgId":"e1","origin":")" +
                                                jsapi_testing::kAppPage + "\"}"});
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
