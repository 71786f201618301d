// The urgent-notice controller and the status store's lookups against the local gateway: the forms of the five
// endpoints with exactly the current token, replies handed over whole, transport failures, and read-count
// lookups that wait for one answer and then tell the notice's messages.
#include "biz/contact/kpw_zell_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "biz/contact/zzell_status_store.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/http_manager.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/answer.h"
#include "biz/testing/wait.h"
#include "include/wrapper/cef_closure_task.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace {

using biz_testing::Answer;
using Controller = CKPWZellController;
using Raw = std::pair<int, std::string>;

// Both GetMyZellReadStatus and the store's own lookups land on this path, so the controller test
// and the store tests count requests here.
const char kBatchLoad[] = "/gov/zell/batchLoad.json";

// The test keeps the returned pointer, so it can look at the map again after the call and see what
// the controller changed in it.
Controller::ArgsPtr_t Args(std::map<std::string, std::vector<std::string>> params) {
  return std::make_shared<std::map<std::string, std::vector<std::string>>>(std::move(params));
}

// Packs code and body into one value, because the recorder from OnSuccess takes a single argument.
Controller::ResultFunc_t RawResult(Answer<Raw>& answer) {
  auto record = answer.OnSuccess();
  return [record](int code, const std::string& body) { record(Raw(code, body)); };
}

// All five endpoints share one handler and one prepared reply. A test sets the reply with Serve,
// makes its call, then checks the callbacks and the forms the gateway received.
class ZellControllerTest : public pvnet_test::LocalGatewayTest {
 protected:
  // The order matters: the token service is built on the running server, the routes call the token
  // service, and SignIn needs it to grant a token. A fatal failure in SignIn makes gtest skip the
  // test body.
  void SetUp() override {
    LocalGatewayTest::SetUp();
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    KPWAuthManager::Instance().SetRefresher(&login_test::RefreshOverHttp);
    for (const char* path : {"/gov/zell/detailList.json", kBatchLoad, "/gov/zell/send.json", "/gov/zell/readList.json",
                             "/gov/zell/markRead.json"}) {
      server_->Route(path, gateway::Check::kGateway, [this](const gateway::ReceivedRequest& request) {
        // The token is checked before the prepared reply is looked at, so a call with a refused
        // token gets the refusal whatever Serve has set.
        const std::string refusal = tokens_->Refusal(request);
        if (!refusal.empty())
          return gateway::Reply::Json(refusal);
        // The handler may run while the test is inside Serve; the lock makes it see body, drop and
        // hold from the same Serve call.
        std::lock_guard<std::mutex> lock(mutex_);
        gateway::Reply reply = gateway::Reply::Json(reply_);
        reply.close_connection = drop_;
        reply.hold = hold_;
        return reply;
      });
    }
    SignIn();
  }

  void TearDown() override {
    // The notifiers set by the tests capture locals of the test body by reference. Those are gone
    // by now, so the notifier has to go before anything else can call it.
    ZZellStatusStore::Instance().SetReadStatusChangeNotifier(nullptr);
    // The figures the lookups cached go, as at sign-out.
    ZZellStatusStore::Instance().Clear();
    // A test that stopped at a failed ASSERT may have left replies held; they are let go before
    // the server is destroyed.
    server_->ReleaseAll();
    state_.Close();
    // The server goes before the token service, since its route handlers call through tokens_.
    server_.reset();
    tokens_.reset();
    LocalGatewayTest::TearDown();
  }

  void SignIn() {
    const std::string access = tokens_->Grant();
    ASSERT_TRUE(login_test::StoreGrant(access, tokens_->refresh_token()));
  }

  // Sets all three fields each time, so Serve(body) alone also ends an earlier drop or hold. A
  // reply already held keeps the body it was built with.
  void Serve(const std::string& body, bool drop = false, bool hold = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = body;
    drop_ = drop;
    hold_ = hold;
  }

  // The server's record is not emptied between calls, so counts add up over a whole test. Callers
  // compare with a running total or with a count taken beforehand.
  std::vector<gateway::ReceivedRequest> RequestsTo(const std::string& path) const {
    std::vector<gateway::ReceivedRequest> found;
    for (const auto& request : server_->requests())
      if (request.path == path && request.accepted)
        found.push_back(request);
    return found;
  }

  login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::mutex mutex_;
  // A test that never calls Serve gets this plain success.
  std::string reply_ = gateway::GatewayOk();
  bool drop_ = false;
  bool hold_ = false;
};

using Call = std::function<void(Controller::ArgsPtr_t, Controller::ResultFunc_t, Controller::FailureFunc_t)>;
// Taking the method as a template argument turns five different member functions into the same
// Call type, so they fit in one table.
template <void (Controller::*op)(Controller::ArgsPtr_t, Controller::ResultFunc_t, Controller::FailureFunc_t)>
Call Of() {
  return [](Controller::ArgsPtr_t args, Controller::ResultFunc_t onResult, Controller::FailureFunc_t onFailure) {
    Controller& controller = Controller::Instance();
    (controller.*op)(std::move(args), std::move(onResult), std::move(onFailure));
  };
}

TEST_F(ZellControllerTest, EachCallSendsTheCallersFormWithExactlyTheCurrentToken) {
  // A refusal of the service still reaches the caller whole, under code 0.
  const std::string refused = gateway::ServiceError(500, "no such notice");
  Serve(refused);
  const struct {
    Call call;
    const char* path;
  } calls[] = {
      {Of<&Controller::GetZellList>(), "/gov/zell/detailList.json"},
      {Of<&Controller::GetMyZellReadStatus>(), kBatchLoad},
      {Of<&Controller::SendZellMessage>(), "/gov/zell/send.json"},
      {Of<&Controller::GetMyZellReadList>(), "/gov/zell/readList.json"},
      {Of<&Controller::MarkZellAsRead>(), "/gov/zell/markRead.json"},
  };
  for (const auto& c : calls) {
    // Two zellId values show that a repeated field keeps both values in order; the stale token
    // shows that the caller's own token is replaced, not sent beside the current one.
    auto args = Args({{"zellId", {"901", "902"}}, {"access_token", {"stale"}}});
    Answer<Raw> answer;
    c.call(args, RawResult(answer), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.path;
    ASSERT_TRUE(answer.succeeded()) << c.path;
    EXPECT_TRUE(answer.on_file_thread()) << c.path;
    EXPECT_EQ(Raw(0, refused), answer.value()) << c.path;
    const std::vector<gateway::ReceivedRequest> sent = RequestsTo(c.path);
    ASSERT_EQ(1u, sent.size()) << c.path;
    EXPECT_EQ((std::vector<std::string>{"901", "902"}), sent[0].form.at("zellId")) << c.path;
    EXPECT_EQ(std::vector<std::string>{tokens_->access_token()}, sent[0].form.at("access_token")) << c.path;
    // args is the very map passed in, so the controller writes the token into the caller's map and
    // not only into a copy.
    EXPECT_EQ(std::vector<std::string>{tokens_->access_token()}, args->at("access_token")) << c.path;
  }
}

TEST_F(ZellControllerTest, ACallHeldByARefreshSendsTheNewToken) {
  const std::string before = tokens_->access_token();
  tokens_->ExpireAccessToken();
  Answer<Raw> answer;
  Controller::Instance().MarkZellAsRead(Args({{"zellIds", {"7"}}}), RawResult(answer), nullptr);
  ASSERT_TRUE(answer.Wait());
  EXPECT_EQ(0, answer.value().first);
  // Without this check the last comparison would also hold if no refresh had happened.
  ASSERT_NE(before, tokens_->access_token());
  const std::vector<gateway::ReceivedRequest> sent = RequestsTo("/gov/zell/markRead.json");
  // How many forms were sent is left open; only the last one has to carry the new token.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(std::vector<std::string>{tokens_->access_token()}, sent.back().form.at("access_token"));
}

TEST_F(ZellControllerTest, TransportFailuresReachOnlyAFailureCallback) {
  Serve(gateway::GatewayOk(), true);
  Answer<Raw> told;
  Controller::Instance().SendZellMessage(Args({}), RawResult(told), told.OnFailure());
  ASSERT_TRUE(told.Wait());
  EXPECT_TRUE(told.failed());
  // Results arrive on the file thread, as the first test checks, but failures do not.
  EXPECT_FALSE(told.on_file_thread());

  // Without a failure callback nothing answers; the next call shows the first has ended.
  Answer<Raw> silent;
  Controller::Instance().SendZellMessage(Args({}), RawResult(silent), nullptr);
  // Two is the call above plus this one. Switching the reply earlier could give this call the good
  // answer.
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return RequestsTo("/gov/zell/send.json").size() == 2; }));
  Serve(gateway::GatewayOk());
  Answer<Raw> after;
  Controller::Instance().SendZellMessage(Args({}), RawResult(after), nullptr);
  ASSERT_TRUE(after.Wait());
  // Results are delivered on the file thread, so a stray one must have run before silent is
  // counted.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(0, silent.answers());
}

// Every message asking for the figures of a notice the store does not hold sends its own lookup from that
// notice on (an id that is no number from the number it begins with), and each learns the figures once its
// lookup is answered; afterwards the store answers at once.
TEST_F(ZellControllerTest, EachReadCountMissAsksTheServerAndTellsItsMessage) {
  std::mutex told_mutex;
  std::vector<ZellReadStatus> told;
  ZZellStatusStore::Instance().SetReadStatusChangeNotifier([&](const ZellReadStatus& drs) {
    std::lock_guard<std::mutex> lock(told_mutex);
    told.push_back(drs);
  });
  // The reply is held so that all three lookups miss. Answered at once, the first could fill the
  // store and the second message would find the figures there.
  Serve(gateway::GatewayOk(R"({"data":[{"zellId":"4401","sourceId":"1001:1002","unreadCount":3,"readCount":4}]})"),
        false, true);
  ZZellStatusStore& store = ZZellStatusStore::Instance();
  for (const char* mid : {"m1", "m2"}) {
    ZellReadStatus drs;
    drs.zellId = "4401";
    EXPECT_FALSE(store.GetMyZellReadCount("1001:1002", "lid", mid, drs)) << mid;
  }
  ZellReadStatus nonsense;
  nonsense.zellId = "44x";
  EXPECT_FALSE(store.GetMyZellReadCount("1001:1002", "lid", "m3", nonsense));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return RequestsTo(kBatchLoad).size() == 3; }));
  // A multiset keeps both 4401 cursors and ignores the order in which the requests arrived.
  std::multiset<std::string> cursors;
  for (const gateway::ReceivedRequest& request : RequestsTo(kBatchLoad)) {
    EXPECT_EQ(std::vector<std::string>{"20"}, request.form.at("pageSize"));
    ASSERT_EQ(1u, request.form.at("startCursor").size());
    cursors.insert(request.form.at("startCursor")[0]);
  }
  EXPECT_EQ((std::multiset<std::string>{"44", "4401", "4401"}), cursors);
  server_->ReleaseAll();
  ASSERT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(20)));
  ASSERT_TRUE(biz_testing::FlushFileThread());
  {
    std::lock_guard<std::mutex> lock(told_mutex);
    // Two, not three: the served row is for 4401, while m3 asked for 44x and is told nothing.
    ASSERT_EQ(2u, told.size());
    std::sort(told.begin(), told.end(), [](const ZellReadStatus& a, const ZellReadStatus& b) { return a.mid < b.mid; });
    for (size_t i = 0; i < told.size(); ++i) {
      EXPECT_EQ("1001:1002", told[i].cid);
      EXPECT_EQ(i == 0 ? "m1" : "m2", told[i].mid);
      EXPECT_EQ(3, told[i].unreadCount);
      EXPECT_EQ(4, told[i].readCount);
    }
  }
  ZellReadStatus again;
  again.zellId = "4401";
  // The empty strings show that a hit needs only the zellId.
  EXPECT_TRUE(store.GetMyZellReadCount("", "", "", again));
  EXPECT_EQ(3, again.unreadCount);
  EXPECT_EQ(3u, RequestsTo(kBatchLoad).size());
}

// A lookup answered after a sign-out belongs to the user who left: the store neither caches its figures nor
// tells the messages, while the next user's own lookup, sent after the old answer was released, is taken. The
// control row shows the held answer is taken when no sign-out came between.
TEST_F(ZellControllerTest, ALookupAnsweredAfterASignOutIsDropped) {
  for (bool sign_out : {false, true}) {
    SCOPED_TRACE(sign_out ? "signed out meanwhile" : "control");
    std::mutex told_mutex;
    std::vector<ZellReadStatus> told;
    auto told_unread = [&] {
      std::lock_guard<std::mutex> lock(told_mutex);
      std::vector<int32_t> unread;
      for (const ZellReadStatus& status : told)
        unread.push_back(status.unreadCount);
      return unread;
    };
    ZZellStatusStore::Instance().SetReadStatusChangeNotifier([&](const ZellReadStatus& drs) {
      std::lock_guard<std::mutex> lock(told_mutex);
      told.push_back(drs);
    });
    Serve(gateway::GatewayOk(R"({"data":[{"zellId":"4402","sourceId":"1001:1002","unreadCount":1,"readCount":2}]})"),
          false, true);
    ZZellStatusStore& store = ZZellStatusStore::Instance();
    // The second row starts with the control row's request already recorded: sent is 1 there, and
    // the wait below is for 2.
    const size_t sent = RequestsTo(kBatchLoad).size();
    ZellReadStatus drs;
    drs.zellId = "4402";
    EXPECT_FALSE(store.GetMyZellReadCount("1001:1002", "lid", "m1", drs));
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return RequestsTo(kBatchLoad).size() == sent + 1; }));
    int32_t expected = 1;
    if (sign_out) {
      store.Clear();
      // The held reply still says 1 and later requests get 5, so the figure tells which answer was
      // taken.
      Serve(gateway::GatewayOk(R"({"data":[{"zellId":"4402","sourceId":"1001:1002","unreadCount":5,"readCount":2}]})"));
      server_->ReleaseAll();
      ASSERT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(20)));
      ZellReadStatus next;
      next.zellId = "4402";
      // A miss here shows the old answer left nothing in the store.
      EXPECT_FALSE(store.GetMyZellReadCount("1001:1002", "lid", "m2", next));
      expected = 5;
    } else {
      server_->ReleaseAll();
    }
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return !told_unread().empty(); }));
    ASSERT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(20)));
    // Compared as a whole list: had the old answer also been told after the sign-out, it would
    // hold a 1 beside the 5.
    EXPECT_EQ(std::vector<int32_t>{expected}, told_unread());
    ZellReadStatus again;
    again.zellId = "4402";
    EXPECT_TRUE(store.GetMyZellReadCount("", "", "", again));
    EXPECT_EQ(expected, again.unreadCount);
    ZZellStatusStore::Instance().SetReadStatusChangeNotifier(nullptr);
    // Otherwise the next row would find 4402 cached and its first lookup would not miss.
    store.Clear();
  }
}

}  // namespace
}  // namespace biz
