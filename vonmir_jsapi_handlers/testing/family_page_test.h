// The test bench of the handler families: pages of the client's content in the renderer stand-in, with the
// real `vonmir` object, reach every family of the registry through the real router; user A (10001) is signed in
// behind the business layer on the engine stand-in, with a token the local gateway granted, and B (10002) on
// the same engine server. The gateway serves the directory's light lookup from the people a test names.
//
//   CefRefPtr<CefBrowser> page = OpenPage();
//   Call(page, "conversation.listMembers", "'cid', 0, 10")   -> {"[null,{...}]"}: each answer's arguments
//   Call(page, ..., 1, "function(a) { return a[1].x; }")     -> each answer as the view makes it
//   Pending(page, "conversation.getIntersectingOrg", "")     -> what came once everything posted has run
//   host(page)->events                                       -> "name {dictionary}" the page's host received
//   Listen(page, {"im.conversation.titleChange"}); Heard(page) -> page events the page's listener received
//   logs_->Take(), TakeOutput()                              -> log lines and standard output
#ifndef VONMIR_JSAPI_HANDLERS_TESTING_FAMILY_PAGE_TEST_H_
#define VONMIR_JSAPI_HANDLERS_TESTING_FAMILY_PAGE_TEST_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/contact/contact_manager.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/db_error_result.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_service.h"
#include "biz/im/tests/im_test_support.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/pvnet/http_manager.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "cef_jsapi/render/tests/page_bridge_test_support.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/token_service.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

namespace jsapi_testing {

constexpr int64_t kUserA = 10001;
constexpr int64_t kUserB = 10002;
inline const std::string kOutsidePage = "https://outside.example/page.html";

// One person as the directory's light lookup gives it.
struct DirectoryEntry {
  int64_t uid;
  std::string name;
  std::string pinyin;  // syllables joined by "^"
  std::string domain = "local";
};

// The view hosting one page: records the events and calls it gets (calls are not answered), and passes the page
// events it is registered for on to its page, as the page widget does.
class RecordingPageHost : public client_zell::jsapi_handler::PageHost, public client_zell::JsEventReceiver {
 public:
  explicit RecordingPageHost(CefRefPtr<CefBrowser> browser) : browser_(browser) {}

  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) override {
    if (on_event)
      on_event(event_name);
    events.push_back(event_name + " " + (params ? cef_testing::ToJson(params) : "null"));
  }
  void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) override {
    calls.push_back(call_name + " " + (params ? cef_testing::ToJson(params) : "null"));
    replies.push_back(reply);
  }
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_event_msg_id");
    CefRefPtr<CefListValue> items = message->GetArgumentList();
    client_zell::CefJsEventCenter::MakeEventPackage(items, event_name, arguments);
    browser_->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
  }

  std::function<void(const std::string& event_name)> on_event;  // before the event is recorded
  std::vector<std::string> events;                              // "name dictionary-as-JSON"
  std::vector<std::string> calls;
  std::vector<Reply> replies;

 private:
  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(RecordingPageHost);
};

// The render process of the pages, which also records the replies of raw queries (those of context 9).
class PageRenderer : public RouterRenderer {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string items = cef_testing::ToJson(message->GetArgumentList());
    if (items.rfind("[[9,", 0) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      raw_replies_.push_back(std::to_string(browser->GetIdentifier()) + " " + message->GetName().ToString() + " " +
                             items);
      return true;
    }
    return RouterRenderer::OnProcessMessageReceived(browser, frame, source_process, message);
  }
  std::vector<std::string> TakeRawReplies() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(raw_replies_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> raw_replies_;
};

class FamilyPageTest : public BridgeTest {
 protected:
  void SetUp() override {
    sandbox_.SetUp();
    dir_ = sandbox_.dir();
    logs_ = std::make_unique<LogCapture>();
    BridgeTest::SetUp();
    page_renderer_ = new PageRenderer();
    cef_testing::SetRendererApp(page_renderer_.get());
    client_zell::vonmir_runner::InitMessageHandlersDescription();
    client_zell::vonmir_runner::CreateMessageHandlers(families_);
    for (const auto& family : families_)
      ASSERT_TRUE(router_->AddHandler(family.first, family.second));
    client_zell::jsapi_handler::SetPageHostLookup([this](int browser_id) {
      auto host = hosts_.find(browser_id);
      return host == hosts_.end() ? nullptr : CefRefPtr<client_zell::jsapi_handler::PageHost>(host->second);
    });
    SignInUsers();
    testing::internal::CaptureStdout();
  }

  void TearDown() override {
    output_ += testing::internal::GetCapturedStdout();
    // The failures' own report went into the capture too.
    if (HasFailure())
      std::fputs(output_.c_str(), stdout);
    client_zell::jsapi_handler::SetPageHostLookup(nullptr);
    for (auto& host : hosts_) {
      for (const std::string& name : host_events_[host.first])
        client_zell::CefJsEventCenter::Instance().UnregistrEvent(name, host.second.get());
    }
    for (const auto& family : families_) {
      router_->RemoveHandler(family.first);
      delete family.second;
    }
    families_.clear();
    BridgeTest::TearDown();
    hosts_.clear();
    sandbox_.TearDown();
    user_a_.reset();
    user_b_.reset();
    ASSERT_TRUE(biz_testing::FlushFileThread());
    biz::ContactDBManager::Instance()->Close();
    biz::ContactManager::Instance().ClearCache();
    if (gateway_)
      gateway_->ReleaseAll();
    tokens_.reset();
    gateway_.reset();
    biz::KPWAuthManager::Instance().ResetForTesting();
    logs_.reset();
  }

  // A page at `url` with its recording host.
  CefRefPtr<CefBrowser> OpenPage(const std::string& url = kAppPage) {
    const size_t before = client_->browsers.size();
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), url, CefBrowserSettings(), nullptr, nullptr));
    EXPECT_TRUE(cef_testing::RunUIUntil([&] {
      return client_->browsers.size() > before && !client_->browsers.back()->IsLoading() &&
             page_renderer_->Frame(client_->browsers.back()->GetMainFrame()->GetIdentifier());
    }));
    Settle();
    CefRefPtr<CefBrowser> page = client_->browsers.back();
    hosts_[page->GetIdentifier()] = new RecordingPageHost(page);
    Script(page, "window.answers = {}, window.heard = [], 0");
    return page;
  }
  CefRefPtr<RecordingPageHost> host(CefRefPtr<CefBrowser> page) { return hosts_[page->GetIdentifier()]; }

  // Runs `code` in the page's main frame: its value as JSON, "undefined", or "threw: <message>".
  std::string Script(CefRefPtr<CefBrowser> page, const std::string& code) {
    return EvalInPage(page_renderer_->Frame(page->GetMainFrame()->GetIdentifier()), code);
  }

  // `vonmir.<api>(<arguments>, callback)` in the page; waits for `count` answers and for everything posted
  // after them. Each answer is the callback's arguments as a JSON array, or what `view` (a script function of
  // that array) makes of them.
  std::vector<std::string> Call(CefRefPtr<CefBrowser> page, const std::string& api, const std::string& arguments,
                                size_t count = 1, const std::string& view = std::string()) {
    const std::string id = Start(page, api, arguments, view);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (AnswerCount(page, id) < count && std::chrono::steady_clock::now() < limit)
      Quiet(1);
    EXPECT_GE(AnswerCount(page, id), count) << api;
    Quiet(4);
    return Answers(page, id);
  }
  // As Call for a call that may never be answered: the answers once everything posted has run.
  std::vector<std::string> Pending(CefRefPtr<CefBrowser> page, const std::string& api, const std::string& arguments) {
    const std::string id = Start(page, api, arguments, std::string());
    Quiet(6);
    return Answers(page, id);
  }

  // A query as the page's renderer would send it, for names its SDK lacks: the reply's items, as Reply() and
  // Refusal() (context 9) give them.
  std::string RawQuery(CefRefPtr<CefBrowser> page, const char* sdk, const char* api,
                       CefRefPtr<CefListValue> arguments = CefListValue::Create()) {
    Query(page->GetMainFrame(), 9, ++raw_queries_, sdk, api, arguments);
    Quiet(2);
    const std::vector<std::string> replies = page_renderer_->TakeRawReplies();
    return replies.size() == 1 ? replies[0] : std::to_string(replies.size()) + " replies";
  }
  std::string Refusal(CefRefPtr<CefBrowser> page, int request_id) { return BridgeTest::Refusal(page, 9, request_id); }

  // The page's listener hears `names`: the host registers for them and the page registers its listener.
  void Listen(CefRefPtr<CefBrowser> page, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      client_zell::CefJsEventCenter::Instance().RegistrEvent(name, host(page).get());
      host_events_[page->GetIdentifier()].push_back(name);
    }
    Script(page, "vonmir.event.register(function() { heard.push(Array.prototype.slice.call(arguments)); })");
  }
  // Every event the page's listener heard, as JSON: [[name, arguments...], ...].
  std::string Heard(CefRefPtr<CefBrowser> page) {
    Quiet(4);
    return Script(page, "heard");
  }

  // The directory's light lookup knows these people and nobody else.
  void SetDirectory(const std::vector<DirectoryEntry>& people) {
    std::string records;
    for (const DirectoryEntry& person : people) {
      records += std::string(records.empty() ? "" : ",") + "{\"accountId\":" + std::to_string(person.uid) +
                 ",\"notExist\":false,\"name\":\"" + person.name + "\",\"nameFullPinyin\":\"" + person.pinyin +
                 "\",\"avatar\":\"\",\"memo\":\"\",\"queryedDomain\":\"" + person.domain +
                 "\",\"queryedDomainTag\":\"\"}";
    }
    gateway_->Route(kLightLookup, gateway::Check::kGateway,
                    gateway::Reply::Json(gateway::GatewayOk("[" + records + "]")));
  }
  void FailDirectory(int status) {
    gateway_->Route(kLightLookup, gateway::Check::kGateway, gateway::Reply::Bytes("directory down", status));
  }

  // Lets every chain of hops between the UI, file-background, engine and render threads run out.
  void Quiet(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      biz_testing::FlushFileThread();
      user_a_->Barrier();
      user_b_->Barrier();
      Settle();
    }
  }

  std::string TakeOutput() {
    std::string taken = output_ + testing::internal::GetCapturedStdout();
    output_.clear();
    testing::internal::CaptureStdout();
    return taken;
  }

  static constexpr char kLightLookup[] = "/rpc/fusion/client/listGovSimpleUserByIds";

  biz::im_test::ImSandbox sandbox_;
  std::string dir_;
  std::unique_ptr<LogCapture> logs_;
  CefRefPtr<PageRenderer> page_renderer_;
  client_zell::vonmir_runner::MessageHandlerMap families_;
  std::map<int, CefRefPtr<RecordingPageHost>> hosts_;
  std::map<int, std::vector<std::string>> host_events_;
  std::unique_ptr<ostrel::yorb::test_support::User> user_a_;
  std::unique_ptr<ostrel::yorb::test_support::User> user_b_;
  std::unique_ptr<gateway::GatewayServer> gateway_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::string output_;

 private:
  // A signed in behind the business layer with the gateway's token; both on the engine server.
  void SignInUsers() {
    gateway::GatewayServer::Options options;
    options.api_key = biz::pvnet_test::kApiKey;
    options.secret = biz::pvnet_test::kSecret;
    gateway_ = std::make_unique<gateway::GatewayServer>(options);
    ASSERT_TRUE(gateway_->Start(dir_ + "/ca.pem"));
    biz::pvnet_test::ConfigureClient(gateway_->host(), 443, dir_ + "/general.ini");
    biz::HttpManager::Instance().SetCarertPemFilePath(dir_ + "/ca.pem");
    tokens_ = std::make_unique<gateway::TokenService>(*gateway_);
    biz::KPWAuthManager::Instance().ResetForTesting();
    {
      std::lock_guard<std::recursive_mutex> lock(biz::vx_auth_lock_current_account_);
      std::shared_ptr<biz::CurrentLoginAccount> account = biz::KPWAuthManager::Instance().GetCurrentLoginAccount();
      account->account_id = kUserA;
      account->tenant_id = 20001;
    }
    biz::KPWAuthManager::Instance().StorageToken(biz::kTokenTypeOrvo, tokens_->Grant(), tokens_->refresh_token());
    biz::KPWAuthManager::Instance().SetTokenStatus(biz::kTokenTypeOrvo, biz::KPWAuthManager::kTokenStatusNormal);
    biz::ContactManager::Instance().ClearCache();
    biz::DBErrorResult error;
    ASSERT_EQ(1, biz::ContactDBManager::Instance()->Open(base::FilePath(dir_ + "/contact"), "family-key", error))
        << error.Description();
    SetDirectory({{kUserA, "Alice", "a^li^si"}, {kUserB, "Bob", "bao^bo"}});
    user_a_ = std::make_unique<ostrel::yorb::test_support::User>(std::to_string(kUserA));
    user_b_ = std::make_unique<ostrel::yorb::test_support::User>(std::to_string(kUserB));
    ASSERT_TRUE(user_a_->SignIn());
    ASSERT_TRUE(user_b_->SignIn());
    biz::IMService::Instance().SetOVXManager(user_a_->manager);
    biz::IMConversation::Instance().Initialize();
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  std::string Start(CefRefPtr<CefBrowser> page, const std::string& api, const std::string& arguments,
                    const std::string& view) {
    const std::string id = std::to_string(++calls_);
    const std::string callback = "function() { var a = Array.prototype.slice.call(arguments); answers[" + id +
                                 "].push(" + (view.empty() ? "a" : "(" + view + ")(a)") + "); }";
    EXPECT_EQ(Script(page, "answers[" + id + "] = [], vonmir." + api + "(" + arguments +
                               (arguments.empty() ? "" : ", ") + callback + "), 0"),
              "0")
        << api;
    return id;
  }
  size_t AnswerCount(CefRefPtr<CefBrowser> page, const std::string& id) {
    return static_cast<size_t>(std::stoul(Script(page, "answers[" + id + "].length")));
  }
  std::vector<std::string> Answers(CefRefPtr<CefBrowser> page, const std::string& id) {
    std::vector<std::string> answers;
    const size_t count = AnswerCount(page, id);
    for (size_t i = 0; i < count; ++i)
      answers.push_back(Script(page, "answers[" + id + "][" + std::to_string(i) + "]"));
    return answers;
  }

  int calls_ = 0;
  int raw_queries_ = 0;
};

}  // namespace jsapi_testing

#endif  // VONMIR_JSAPI_HANDLERS_TESTING_FAMILY_PAGE_TEST_H_
