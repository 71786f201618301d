// FamilyPageTest with a signed-in client behind its pages, for families that reach the business layer: user A
// (10001) is signed in behind the business layer on the engine stand-in, with a token the local gateway
// granted, and B (10002) on the same engine server; the gateway serves the directory's light lookup from the
// people a test names. Each page has a recording host, and a page can listen to page events.
//
//   CefRefPtr<CefBrowser> page = OpenHostedPage();
//   Call(page, "conversation.listMembers", "'cid', 0, 10")   -> {"[null,{...}]"}: each answer's arguments
//   Call(page, ..., 1, "function(a) { return a[1].x; }")     -> each answer as the view makes it
//   Pending(page, "conversation.getIntersectingOrg", "")     -> what came once everything posted has run
//   MeteredCall(page, "message.getImageMessageThumb", ...)   -> the one answer, with its memory and UI stall
//   host(page)->events                                       -> "name {dictionary}" the page's host received
//   Listen(page, {"im.conversation.titleChange"}); Heard(page) -> page events the page's listener received
//   Forge(page->GetMainFrame(), ...), logs_->Take(), TakeOutput() as in FamilyPageTest
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_SIGNED_IN_PAGE_TEST_SUPPORT_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_SIGNED_IN_PAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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
#include "platform/cef/testing/cef_task_testing.h"
#include "testing/peak_memory.h"
#include "testing/ui_stall.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/token_service.h"
#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"
#include "vonmir_jsapi_handlers/browser/tests/recording_page_host.h"

namespace family_testing {

// The router's refusal, as the page's callback receives it.
inline const char kCanceledAtPage[] = R"([{"code":-1,"msg":"The query has been canceled"},{}])";

// A 306 refusal for `name` (an API path, or a method's short name), as the page's callback receives it.
inline std::string RefusedAnswer(const std::string& name) {
  return R"([{"code":306,"message":")" + name + R"( invalid arguments"}])";
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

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

class SignedInPageTest : public FamilyPageTest {
 protected:
  using FamilyPageTest::Call;

  void SetUp() override {
    sandbox_.SetUp();
    dir_ = sandbox_.dir();
    FamilyPageTest::SetUp();
    if (HasFatalFailure())
      return;
    client_zell::jsapi_handler::SetPageHostLookup([this](int browser_id) {
      auto host = hosts_.find(browser_id);
      return host == hosts_.end() ? nullptr : CefRefPtr<client_zell::jsapi_handler::PageHost>(host->second);
    });
    SignInUsers();
  }

  void TearDown() override {
    if (capturing_)
      StopCapture();
    client_zell::jsapi_handler::SetPageHostLookup(nullptr);
    for (auto& host : hosts_) {
      for (const std::string& name : host_events_[host.first])
        client_zell::CefJsEventCenter::Instance().UnregistrEvent(name, host.second.get());
    }
    FamilyPageTest::TearDown();
    hosts_.clear();
    sandbox_.TearDown();
    user_a_.reset();
    user_b_.reset();
    ASSERT_TRUE(biz_testing::FlushFileThread());
    biz::ContactDBManager::Instance()->Close();
    biz::ContactManager::Instance().ClearCache();
    if (gateway_)
      gateway_->ReleaseAll();
    // The gateway's routes call into the token service: it stops, and the requests it is still serving end, first.
    gateway_.reset();
    tokens_.reset();
    // A lookup still out fails at once now that the gateway is gone; it ends here, not in the next case or
    // after exit has destroyed the queue its failure reaches.
    EXPECT_TRUE(biz::HttpManager::Instance().WaitForRequests(std::chrono::seconds(60)));
    ASSERT_TRUE(biz_testing::FlushFileThread());
    biz::KPWAuthManager::Instance().ResetForTesting();
  }

  // A page at `url` with its recording host.
  CefRefPtr<CefBrowser> OpenHostedPage(const std::string& url = jsapi_testing::kAppPage) {
    CefRefPtr<CefBrowser> page = OpenPage(url);
    hosts_[page->GetIdentifier()] = new RecordingPageHost(page);
    PrepareAnswers(page->GetMainFrame());
    Script(page, "window.heard = [], 0");
    return page;
  }
  CefRefPtr<RecordingPageHost> host(CefRefPtr<CefBrowser> page) { return hosts_[page->GetIdentifier()]; }

  std::string Script(CefRefPtr<CefBrowser> page, const std::string& code) { return Page(page->GetMainFrame(), code); }

  // `vonmir.<api>(<arguments>, callback)` in the page; waits for `count` answers and for everything posted
  // after them. Each answer is the callback's arguments as a JSON array, or what `view` (a script function of
  // that array) makes of them.
  std::vector<std::string> Call(CefRefPtr<CefBrowser> page, const std::string& api, const std::string& arguments,
                                size_t count = 1, const std::string& view = std::string()) {
    std::string slot;
    StartCapture();
    const std::string started = StartCall(page->GetMainFrame(), api, arguments, view, &slot);
    if (started == "0")
      QuietUntil([&] { return AnswerCount(page, slot) >= count; });
    Quiet(4);
    StopCapture();
    // Checked once the capture is over, so that a failure shows.
    EXPECT_EQ(started, "0") << api;
    EXPECT_GE(AnswerCount(page, slot), count) << api;
    return Answers(page, slot);
  }
  // What one answered call cost until its answer: the process's peak memory growth and the UI thread's longest
  // stall, the UI thread running its queue as the client's main loop runs it.
  struct Metered {
    std::string answer;  // as Call gives it; empty when none came within a minute
    double growth_mb = 0;
    double stall_ms = 0;
  };
  Metered MeteredCall(CefRefPtr<CefBrowser> page, const std::string& api, const std::string& arguments,
                      const std::string& view = std::string()) {
    std::string slot;
    Metered metered;
    StartCapture();
    metered.growth_mb = peak_memory::PeakGrowthMb([&] {
      ui_stall::UiStallMeter meter;
      if (StartCall(page->GetMainFrame(), api, arguments, view, &slot) == "0")
        cef_testing::RunUIUntil([&] { return AnswerCount(page, slot) >= 1; }, std::chrono::seconds(60));
      metered.stall_ms = meter.LongestStallMs();
    });
    Quiet(4);
    StopCapture();
    const std::vector<std::string> answers = Answers(page, slot);
    EXPECT_EQ(answers.size(), 1u) << api;
    if (answers.size() == 1)
      metered.answer = answers[0];
    return metered;
  }
  // As Call for a call that may never be answered: the answers once everything posted has run.
  std::vector<std::string> Pending(CefRefPtr<CefBrowser> page, const std::string& api, const std::string& arguments) {
    std::string slot;
    StartCapture();
    const std::string started = StartCall(page->GetMainFrame(), api, arguments, std::string(), &slot);
    Quiet(6);
    StopCapture();
    EXPECT_EQ(started, "0") << api;
    return Answers(page, slot);
  }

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

  // Each call of `vonmir.<sdk>.<api>(<arguments>)` is answered once with 306 for its path.
  void ExpectRefusedForTheirPaths(CefRefPtr<CefBrowser> page, const std::string& sdk,
                                  const std::vector<std::pair<std::string, std::string>>& calls) {
    for (const auto& call : calls) {
      EXPECT_EQ(Call(page, sdk + "." + call.first, call.second),
                std::vector<std::string>{RefusedAnswer("vonmir." + sdk + "." + call.first)})
          << call.first << "(" << call.second << ")";
    }
  }

  // The next call of the engine's `method` fails with 503 "engine away".
  static void FailNextEngineCall(const std::string& method) {
    ostrel::yorb::OVXError away;
    away.code = 503;
    away.reason = "engine away";
    davidi_testing::FailNextCall(method, away);
  }

  // A group A makes with B, as A's engine has it.
  ostrel::yorb::OVXConversation GroupOfAAndB(const std::string& title) {
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    param.uids = {user_b_->id};
    param.title = title;
    ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXConversation> created;
    user_a_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    EXPECT_EQ(created.ok.size(), 1u) << title;
    Quiet(2);
    return created.ok.size() ? created.ok.last() : ostrel::yorb::OVXConversation();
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
      TurnLoops();
    }
  }
  // The loops the pages' calls and answers travel through; a bench whose pages live in another loop turns it too.
  virtual void TurnLoops() { Settle(); }

  // Quiet rounds until `done` holds: for what also waits on a thread the rounds do not flush (a database's, the
  // network's), which a loaded machine may hold up for seconds.
  bool QuietUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit)
        return false;
      Quiet(1);
    }
    return true;
  }

  static constexpr char kLightLookup[] = "/rpc/fusion/client/listGovSimpleUserByIds";

  biz::im_test::ImSandbox sandbox_;
  std::string dir_;
  std::map<int, CefRefPtr<RecordingPageHost>> hosts_;
  std::map<int, std::vector<std::string>> host_events_;
  std::unique_ptr<ostrel::yorb::test_support::User> user_a_;
  std::unique_ptr<ostrel::yorb::test_support::User> user_b_;
  std::unique_ptr<gateway::GatewayServer> gateway_;
  std::unique_ptr<gateway::TokenService> tokens_;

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

 protected:
  // The answers in a slot of StartCall so far.
  size_t AnswerCount(CefRefPtr<CefBrowser> page, const std::string& slot) {
    const std::string length = Script(page, slot + ".length");
    return !length.empty() && length.find_first_not_of("0123456789") == std::string::npos ? std::stoul(length) : 0;
  }
  std::vector<std::string> Answers(CefRefPtr<CefBrowser> page, const std::string& slot) {
    std::vector<std::string> answers;
    const size_t count = AnswerCount(page, slot);
    for (size_t i = 0; i < count; ++i)
      answers.push_back(Script(page, slot + "[" + std::to_string(i) + "]"));
    return answers;
  }
};

}  // namespace family_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_SIGNED_IN_PAGE_TEST_SUPPORT_H_
