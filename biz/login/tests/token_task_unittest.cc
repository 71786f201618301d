// The token task queue against the local gateway and its token service: waiting for a usable token, one
// refresh for any number of 1207 replies, re-runs in list order, and the ways a task ends.
#include "biz/login/token_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biz/login/kpw_auth_manager.h"
#include "biz/login/kpw_task_mgr.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/orvo_login.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/gateway_call.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/wait.h"
#include "include/wrapper/cef_closure_task.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace {

// SetUp puts this path under the token service's protection, and NewTask uses it unless a test
// names another.
const char kGuardedPath[] = "/rpc/fusion/getGovEmployeeAccountByEmployeeCode";
const char kGuardedData[] = "{\"employee\":{\"employeeCode\":\"E1\"}}";

// What the tasks of one test did, in order.
class Journal {
 public:
  // One call of a task's result callback. The status is -1 when the task used the callback form
  // that receives no HTTP status.
  struct Result {
    std::string task;
    int code;
    int status;
    std::string body;
  };

  // Stores the call as "A(token)", the form that Calls() takes apart again to replace the random
  // token.
  void Called(const std::string& task, const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(task + "(" + token + ")");
    changed_.notify_all();
  }
  // A bare count, raised after the task's own handling of a reply has returned, so a test can wait
  // for replies that lead to no result yet.
  void Replied() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++replies_;
    changed_.notify_all();
  }
  void Finished(const Result& result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(result);
    changed_.notify_all();
  }
  // Keeps the transport's code alone, so a refused connection of task A reads "A:7".
  void Failed(const std::string& task, const ErrorResult& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(task + ":" + std::to_string(error.inter_code()));
    changed_.notify_all();
  }

  // `done` runs under the journal's lock: it reads the members directly.
  bool WaitFor(const std::function<bool()>& done) {
    // The mutex is not recursive, so a condition that called results() or calls() would lock it a
    // second time. The condition is tested before the first wait, so an event that came earlier is
    // not missed; after 20 seconds the outcome is false.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), done);
  }
  // Counts from the start of the test, not from this call: to wait for a second result, ask for 2.
  bool WaitForResults(size_t count) {
    return WaitFor([this, count] { return results_.size() >= count; });
  }
  bool WaitForFailures(size_t count) {
    return WaitFor([this, count] { return failures_.size() >= count; });
  }
  bool WaitForReplies(int count) {
    return WaitFor([this, count] { return replies_ >= count; });
  }

  // Returns a copy made under the lock, so the test can walk through it while callbacks go on
  // adding entries.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<Result> results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }
  std::vector<std::string> failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 private:
  // Guards all the members below, which callbacks write while the test thread waits or reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::vector<Result> results_;
  std::vector<std::string> failures_;
  int replies_ = 0;
};

// A gateway call as the directory's tasks make it: the token goes into the form as "access_token".
class GuardedCallTask : public CTokenTask {
 public:
  // Fills one of the two result callbacks and leaves the other empty, so a result is recorded
  // once. The lambdas copy the name while the base class is being built, which comes before the
  // name is moved into name_. They hold the journal by shared_ptr, so a late callback still finds
  // it.
  GuardedCallTask(std::string name, std::string path, std::shared_ptr<Journal> journal, bool status_form = false)
      : CTokenTask(
            status_form ? ResultFunc_t() : ResultFunc_t([name, journal](int code, const std::string& body) {
              journal->Finished({name, code, -1, body});
            }),
            [name, journal](const ErrorResult& error) { journal->Failed(name, error); },
            status_form ? ResultFuncV2_t([name, journal](int code, int status, const std::string& body) {
              journal->Finished({name, code, status, body});
            })
                        : ResultFuncV2_t()),
        name_(std::move(name)),
        path_(std::move(path)),
        journal_(std::move(journal)) {}

 protected:
  // Runs again after a refresh. It reads token_ anew each time, so the second run sends and
  // records the new token.
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override {
    journal_->Called(name_, token_);
    // The reply's lambda captures this copy and not the task, so it adds no hold of its own on the
    // task, which the release checks would notice.
    std::shared_ptr<Journal> journal = journal_;
    PostToGateway(path_, {{"access_token", {token_}}},
                  CallbackHttpResponse([onResponse, journal](HttpResponse& response) {
                    // The order matters: the reply is handed on first and counted after, so once
                    // WaitForReplies(2) returns, both replies have already been passed to the task
                    // code.
                    onResponse(response);
                    journal->Replied();
                  }),
                  CallbackFailure(onFailure));
  }

 private:
  const std::string name_;
  const std::string path_;
  std::shared_ptr<Journal> journal_;
};

class TokenTaskTest : public pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    // The base class comes first because the token service below is built on its server_.
    LocalGatewayTest::SetUp();
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    tokens_->Protect(kGuardedPath, kGuardedData);
    journal_ = std::make_shared<Journal>();
  }

  void TearDown() override {
    // Replies still on hold are let go first, so that no request is left hanging. The server is
    // destroyed before the token service, which answers for the guarded path as long as the server
    // runs.
    server_->ReleaseAll();
    state_.Close();
    server_.reset();
    tokens_.reset();
    LocalGatewayTest::TearDown();
  }

  KPWAuthManager& store() { return KPWAuthManager::Instance(); }

  // The calls the journal saw, each token named by the order it first came in ("access-1", "access-2", ...): the
  // tokens themselves are random.
  std::vector<std::string> Calls() {
    std::map<std::string, std::string> names;
    std::vector<std::string> calls;
    for (const std::string& call : journal_->calls()) {
      const size_t open = call.find('(');
      // An entry without the "A(token)" form is kept as it is.
      if (open == std::string::npos || call.back() != ')') {
        calls.push_back(call);
        continue;
      }
      // Leaves out both brackets: for "A(xyz)", open is 1 and the size 6, so this takes 3
      // characters from position 2, "xyz".
      const std::string token = call.substr(open + 1, call.size() - open - 2);
      // A name is prepared for every call, but emplace keeps an entry that exists. For tokens x,
      // x, y the second call prepares "access-2" and still gets "access-1" back; y then becomes
      // "access-2".
      const std::string name = "access-" + std::to_string(names.size() + 1);
      calls.push_back(call.substr(0, open + 1) + names.emplace(token, name).first->second + ")");
    }
    return calls;
  }

  // On the file-background thread, as the login service does: a grant of the token service stored in the store.
  void SignIn() {
    // The grant comes first, then the refresh token is read, so that the two belong to the same
    // pair.
    const std::string access = tokens_->Grant();
    const std::string refresh = tokens_->refresh_token();
    OnFileThread([access, refresh] {
      stLoginResult result;
      result.accessToken = access;
      result.refreshToken = refresh;
      // Announces the login before its result, the order of a real sign-in. Between the two the
      // store is waiting for tokens, a state that one of the tests below stops in.
      KPWAuthManager::Instance().OnLogin(false);
      KPWAuthManager::Instance().OnLoginWithPasswordResult(result);
    });
  }

  // Returns once the work has run, since the flush waits behind it in the same thread's queue. The
  // test can then rely on the store's new state.
  void OnFileThread(std::function<void()> work) {
    CefPostTask(TID_FILE_BACKGROUND, [work] { work(); });
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  // Counts the refreshes the store starts; with `answer` they go to the login server at once.
  void InstallRefresher(bool answer) {
    store().SetRefresher([this, answer](const std::string& refresh_token) {
      ++refreshes_;
      held_refresh_token_ = refresh_token;
      if (answer)
        login_test::RefreshOverHttp(refresh_token);
    });
  }

  std::shared_ptr<GuardedCallTask> NewTask(const std::string& name, const std::string& path = kGuardedPath,
                                           bool status_form = false) {
    return std::make_shared<GuardedCallTask>(name, path, journal_, status_form);
  }

  // Whether the queue lets go of the task: it leaves the list, and no request or reply holds it any more.
  // The request's own thread drops its hold last, after the callbacks, so this looks again after each pass.
  static bool EventuallyReleased(const std::weak_ptr<CTokenTask>& task) {
    // The caller has to drop its own shared_ptr first, or the task can never expire. Each pass
    // lets the file thread finish its queued work before looking, and after 20 seconds the task
    // counts as not released.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      if (!biz_testing::FlushFileThread())
        return false;
      if (task.expired())
        return true;
      std::this_thread::yield();
    }
    return false;
  }

  login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::shared_ptr<Journal> journal_;
  // Atomic because the refresher may count on another thread than the one the test reads it from.
  std::atomic<int> refreshes_{0};
  std::string held_refresh_token_;
};

TEST_F(TokenTaskTest, TwoRefusedCallsShareOneRefreshAndRunAgainInTheirOrder) {
  SignIn();
  // The refresh waits until both refusals have been read, so that both saw the same stale token.
  InstallRefresher(false);
  // From here the gateway answers the stored access token with 1207, although the store still
  // takes it for usable.
  tokens_->ExpireAccessToken();
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("A"));
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("B"));
  ASSERT_TRUE(journal_->WaitForReplies(2));
  // Both replies were handed over, but work they queued on the file thread may still be pending.
  // The flush lets it run, so that a second refresh would show in the count below.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(1, refreshes_.load());
  // Neither task has ended: both are waiting for the refresh the test is holding back.
  EXPECT_TRUE(journal_->results().empty());

  // The test now sends the held refresh itself, and its result sets both waiting tasks going
  // again.
  login_test::RefreshOverHttp(held_refresh_token_);
  ASSERT_TRUE(journal_->WaitForResults(2));
  EXPECT_EQ(1, tokens_->refresh_count());
  EXPECT_EQ(1, refreshes_.load());
  // Both first calls used the stale token and both repeats the new one, with A ahead of B in each
  // round.
  EXPECT_EQ((std::vector<std::string>{"A(access-1)", "B(access-1)", "A(access-2)", "B(access-2)"}), Calls());
  for (const auto& result : journal_->results()) {
    EXPECT_EQ(kTaskResultOk, result.code) << result.task;
    EXPECT_EQ(gateway::GatewayOk(kGuardedData), result.body) << result.task;
  }
}

TEST_F(TokenTaskTest, RefusalAfterSomeoneElsesRefreshRunsAgainWithoutAnotherRefresh) {
  SignIn();
  InstallRefresher(true);
  // The call goes out with the first token; its refusal is held until the store has a newer one.
  std::atomic<int> seen{0};
  // Replaces the protected route. The first request is refused with a reply kept on hold, and
  // later ones are judged by whether they carry the service's current token.
  server_->Route(kGuardedPath, gateway::Check::kGateway, [this, &seen](const gateway::ReceivedRequest& request) {
    if (seen++ == 0) {
      gateway::Reply refused = gateway::Reply::Json(gateway::GatewayError(1207, "expired"));
      refused.hold = true;
      return refused;
    }
    auto it = request.form.find("access_token");
    const bool current = it != request.form.end() && it->second[0] == tokens_->access_token();
    return gateway::Reply::Json(current ? gateway::GatewayOk(kGuardedData) : gateway::GatewayError(1207, "expired"));
  });
  auto task = NewTask("A");
  CKPWTokenTaskMgr::Instance().AddTask(task);
  // The call must be out before the new pair exists; otherwise it could start with the newer token
  // and would never be refused.
  ASSERT_TRUE(server_->WaitForRequests(1, std::chrono::seconds(20)));
  const std::string access = tokens_->Grant();
  const std::string refresh = tokens_->refresh_token();
  // Stands for a refresh that someone else completed: the store learns the new pair without its
  // refresher being called.
  OnFileThread([access, refresh] {
    auto pair = std::make_shared<stRefreshTokenResult>();
    pair->accessToken = access;
    pair->refreshToken = refresh;
    KPWAuthManager::Instance().OnRefreshTokenResult(true, 0, pair);
  });
  // The refusal now arrives for access-1 while the store already holds access-2. The task sees
  // that its token is outdated and runs again at once, so the refresher stays at 0.
  server_->ReleaseAll();
  ASSERT_TRUE(journal_->WaitForResults(1));
  EXPECT_EQ(kTaskResultOk, journal_->results()[0].code);
  EXPECT_EQ((std::vector<std::string>{"A(access-1)", "A(access-2)"}), Calls());
  EXPECT_EQ(0, refreshes_.load());
}

// No test step signs in here, so no token can be expected. The task ends with an empty body and
// without having called the gateway.
TEST_F(TokenTaskTest, SignedOutStoreEndsTheTaskAtOnceWithCode2) {
  auto task = NewTask("A");
  std::weak_ptr<CTokenTask> watch = task;
  CKPWTokenTaskMgr::Instance().AddTask(task);
  // Drops the test's own hold, so that the weak pointer tells whether the queue has let go.
  task.reset();
  ASSERT_TRUE(journal_->WaitForResults(1));
  EXPECT_EQ(kTaskResultRefreshFailed, journal_->results()[0].code);
  EXPECT_EQ("", journal_->results()[0].body);
  EXPECT_TRUE(journal_->calls().empty());
  EXPECT_TRUE(EventuallyReleased(watch));
  // Counted again after the release, when nothing is left that could report a second result.
  EXPECT_EQ(1u, journal_->results().size());
}

TEST_F(TokenTaskTest, TaskAddedDuringLoginWaitsForTheTokens) {
  OnFileThread([] { KPWAuthManager::Instance().OnLogin(false); });
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("A"));
  // Gives the queue its chance to run the task. Without the flush, an empty call list might just
  // mean that it had not got there yet.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_TRUE(journal_->calls().empty());

  SignIn();
  ASSERT_TRUE(journal_->WaitForResults(1));
  EXPECT_EQ(kTaskResultOk, journal_->results()[0].code);
  EXPECT_EQ((std::vector<std::string>{"A(access-1)"}), Calls());
}

// The gateway's 1206 concerns the refresh token, so a refresh would be pointless: the task ends
// with that reply as its body, and the store becomes signed out. Task B then ends without a call
// and with an empty body.
TEST_F(TokenTaskTest, RefusedRefreshTokenEndsThisAndLaterTasksWithCode2) {
  SignIn();
  InstallRefresher(true);
  tokens_->RevokeRefreshToken();
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("A"));
  ASSERT_TRUE(journal_->WaitForResults(1));
  EXPECT_EQ(kTaskResultRefreshFailed, journal_->results()[0].code);
  EXPECT_EQ(gateway::GatewayError(1206, "refresh token invalid"), journal_->results()[0].body);
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeOrvo));

  CKPWTokenTaskMgr::Instance().AddTask(NewTask("B"));
  ASSERT_TRUE(journal_->WaitForResults(2));
  EXPECT_EQ(kTaskResultRefreshFailed, journal_->results()[1].code);
  EXPECT_EQ("", journal_->results()[1].body);
  EXPECT_EQ((std::vector<std::string>{"A(access-1)"}), Calls());
  EXPECT_EQ(0, refreshes_.load());
}

TEST_F(TokenTaskTest, FailedRefreshEndsTheWaitingTasks) {
  SignIn();
  InstallRefresher(true);
  tokens_->ExpireAccessToken();
  // The login server refuses the refresh token; the gateway still only says the access token is stale.
  server_->Route("/rpc/oauth2/refresh_token.json", gateway::Check::kGateway,
                 gateway::Reply::Json(gateway::TokenError(40001, "invalid refresh token")));
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("A"));
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("B"));
  ASSERT_TRUE(journal_->WaitForResults(2));
  // Both tasks waited on the same refresh, so its failure ends both. The body is empty because the
  // gateway gave no final reply.
  for (const auto& result : journal_->results()) {
    EXPECT_EQ(kTaskResultRefreshFailed, result.code) << result.task;
    EXPECT_EQ("", result.body) << result.task;
  }
  EXPECT_EQ(1, refreshes_.load());
}

// Every refresh works, yet the new token is refused as well, so a limit has to break the circle.
// The last permitted refusal ends the task instead of asking for another token, which makes one
// refresh fewer than calls: a limit of 3 would mean 3 calls and 2 refreshes.
TEST_F(TokenTaskTest, GatewayThatKeepsRefusingFreshTokensEndsTheTask) {
  SignIn();
  InstallRefresher(true);
  server_->Route("/rpc/always/refused", gateway::Check::kGateway,
                 gateway::Reply::Json(gateway::GatewayError(1207, "expired")));
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("A", "/rpc/always/refused"));
  ASSERT_TRUE(journal_->WaitForResults(1));
  EXPECT_EQ(kTaskResultRetryCount, journal_->results()[0].code);
  EXPECT_EQ(CTokenTask::kMaxAccessTokenRefusals, static_cast<int>(journal_->calls().size()));
  EXPECT_EQ(CTokenTask::kMaxAccessTokenRefusals - 1, refreshes_.load());
}

// The queue acts on token refusals and passes the rest on untouched. A 502 with an HTML page and a
// service error are both kTaskResultOk, and the task's owner has to judge status and body.
TEST_F(TokenTaskTest, AnyOtherReplyIsCode0WithItsBodyAndStatus) {
  SignIn();
  server_->Route("/rpc/broken", gateway::Check::kGateway, gateway::Reply::Json("<html>bad gateway</html>", 502));
  server_->Route("/rpc/refused", gateway::Check::kGateway, gateway::Reply::Json(gateway::ServiceError(300, "no")));
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("html", "/rpc/broken", true));
  // Waits for the first result before adding the second task, so that the indexes below are
  // certain.
  ASSERT_TRUE(journal_->WaitForResults(1));
  CKPWTokenTaskMgr::Instance().AddTask(NewTask("service", "/rpc/refused", true));
  ASSERT_TRUE(journal_->WaitForResults(2));
  const auto results = journal_->results();
  EXPECT_EQ(kTaskResultOk, results[0].code);
  EXPECT_EQ(502, results[0].status);
  EXPECT_EQ("<html>bad gateway</html>", results[0].body);
  EXPECT_EQ(kTaskResultOk, results[1].code);
  EXPECT_EQ(200, results[1].status);
  EXPECT_EQ(gateway::ServiceError(300, "no"), results[1].body);
}

TEST_F(TokenTaskTest, TransportFailureReachesOnlyTheFailureCallbackAndEndsTheTask) {
  SignIn();
  // Done after the sign-in, so the task has a token and gets as far as the connection, which the
  // closed port refuses.
  Configure("127.0.0.1:" + std::to_string(pvnet_test::ClosedPort()), 443);
  auto task = NewTask("A");
  std::weak_ptr<CTokenTask> watch = task;
  CKPWTokenTaskMgr::Instance().AddTask(task);
  task.reset();
  ASSERT_TRUE(journal_->WaitForFailures(1));
  // 7 is libcurl's CURLE_COULDNT_CONNECT.
  EXPECT_EQ(std::vector<std::string>{"A:7"}, journal_->failures());
  EXPECT_TRUE(EventuallyReleased(watch));
  // Checked after the release, when no reply can still turn up and produce a result.
  EXPECT_TRUE(journal_->results().empty());
}

// Both managers draw from the same counter: the two ids taken by hand are followed by first + 2
// for the added task. Stopping and removing an id that no queued task has must leave the queue
// working, as the task that follows shows.
TEST_F(TokenTaskTest, IdsComeFromOneCounterAndUnknownIdsChangeNothing) {
  const uint32_t first = CKPWTaskMgr::GetNewId();
  EXPECT_EQ(first + 1, CKPWTaskMgr::GetNewId());
  SignIn();
  CKPWTokenTaskMgr::Instance().StopTask(first);
  CKPWTokenTaskMgr::Instance().RemoveTask(first);
  const uint32_t id = CKPWTokenTaskMgr::Instance().AddTask(NewTask("A"));
  EXPECT_EQ(first + 2, id);
  ASSERT_TRUE(journal_->WaitForResults(1));
  EXPECT_EQ(kTaskResultOk, journal_->results()[0].code);
}

}  // namespace
}  // namespace biz
