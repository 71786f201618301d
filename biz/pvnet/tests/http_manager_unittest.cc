// Signed requests against the local gateway over real TLS.
#include "biz/pvnet/http_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "biz/pvnet/orvo_contact.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/test_pki.h"

namespace biz {
namespace {

using gateway::Check;
using gateway::Reply;
using pvnet_test::LocalGatewayTest;
using pvnet_test::Outcome;

class HttpManagerTest : public LocalGatewayTest {
 protected:
  // A gateway request built the way the endpoint wrappers build theirs.
  HttpRequest* NewGatewayRequest(HttpMethod method, const std::string& uri, const HttpForm& form) {
    ServerInformation& info = AppContext::Instance().server_information();
    // Host and key are read when the request is built, so Configure has to be called before this
    // and does not affect a request that already exists.
    return new HttpRequest(method, info.GetGatewayUrl(), info.GetGatewayApikey(), uri, form, true);
  }
  void Perform(HttpRequest* request, Outcome& outcome) {
    // The failure lambda refers to the caller's Outcome, so the test has to keep it alive until
    // the request has answered. Its ErrorResult parameter selects the detailed failure form; the
    // other form passes only a code and a text.
    PerformHttpRequest(request, outcome.OnResponse(), [&outcome](ErrorResult& error) { outcome.OnFailure()(error); });
  }
};

TEST_F(HttpManagerTest, SignedPostIsAcceptedAndAnsweredOnTheWorkerThread) {
  Outcome outcome;
  // The ids are given out of order and one contains a space, so the body expected below shows both
  // sorting and escaping.
  OrvoContact().GetGovUserById({{"access_token", {"tok"}}, {"ids", {"2", "1 0"}}}, outcome.OnResponse(),
                               outcome.OnFailure());
  ASSERT_TRUE(outcome.Wait());
  ASSERT_TRUE(outcome.responded()) << outcome.error().inter_reason();
  EXPECT_EQ(200u, outcome.response().code);
  EXPECT_EQ(gateway::GatewayOk(), outcome.response().body);
  EXPECT_EQ("application/json;charset=UTF-8", outcome.response().type);
  EXPECT_NE(std::this_thread::get_id(), outcome.thread());

  auto requests = server_->requests();
  ASSERT_EQ(1u, requests.size());
  const gateway::ReceivedRequest& seen = requests[0];
  EXPECT_TRUE(seen.accepted) << seen.refusal_reason;
  EXPECT_TRUE(seen.signature_verified);
  EXPECT_EQ("POST", seen.method);
  EXPECT_EQ("/rpc/fusion/client/getGovUserById", seen.path);
  // Values of one field are sorted, which puts "1 0" before "2", and the space travels as %20.
  EXPECT_EQ("access_token=tok&ids=1%200&ids=2", seen.body);
  EXPECT_EQ(pvnet_test::kApiKey, seen.header("apiKey"));
  // Empty header values are not put on the wire.
  EXPECT_FALSE(seen.has_header("X-Hmac-Auth-IP"));
  EXPECT_FALSE(seen.has_header("X-Hmac-Auth-Mac"));
}

TEST_F(HttpManagerTest, TamperedRequestsAreRefusedByTheGateway) {
  // Signed with another secret.
  Outcome wrong_secret;
  HttpRequest* request = NewGatewayRequest(kHttpMethodPost, "/rpc/x", {{"a", {"1"}}});
  // Calling AddRequest and RunRequest separately lets the test choose the signing secret, which
  // PerformHttpRequest does not take as an argument.
  HttpManager::Instance().AddRequest(request, "not-the-secret");
  HttpManager::Instance().RunRequest(request, wrong_secret.OnResponse(),
                                     [&](ErrorResult& error) { wrong_secret.OnFailure()(error); });
  // Signed, then the form changed.
  Outcome changed_form;
  request = NewGatewayRequest(kHttpMethodPost, "/rpc/x", {{"a", {"1"}}});
  HttpManager::SignRequest(request, pvnet_test::kSecret, true);
  request->http_form["a"] = {"2"};
  // An empty secret makes AddRequest prepare the request without signing it again. The signature
  // therefore still covers a=1 while the body sent says a=2.
  HttpManager::Instance().AddRequest(request, "");
  HttpManager::Instance().RunRequest(request, changed_form.OnResponse(),
                                     [&](ErrorResult& error) { changed_form.OnFailure()(error); });

  for (Outcome* outcome : {&wrong_secret, &changed_form}) {
    ASSERT_TRUE(outcome->Wait());
    // A refusal by the gateway is an HTTP answer, so it arrives through the response callback with
    // status 401 and not through the failure callback.
    ASSERT_TRUE(outcome->responded());
    EXPECT_EQ(401u, outcome->response().code);
    EXPECT_EQ(gateway::GatewayError(gateway::kRefusedSignature, "signature mismatch"), outcome->response().body);
  }
}

TEST_F(HttpManagerTest, ErrorStatusBodyStillReachesTheResponseCallback) {
  const std::string body = gateway::ServiceError(300, "busy");
  server_->Route("/rpc/broken", Check::kGateway, Reply::Json(body, 500));
  Outcome outcome;
  Perform(NewGatewayRequest(kHttpMethodPost, "/rpc/broken", {}), outcome);
  ASSERT_TRUE(outcome.Wait());
  ASSERT_TRUE(outcome.responded());
  EXPECT_EQ(500u, outcome.response().code);
  EXPECT_EQ(body, outcome.response().body);
  // The response's header text includes the status line.
  EXPECT_NE(std::string::npos, outcome.response().header.find("HTTP/1.1 500"));
  // An error status must not trigger the failure callback in addition to the response callback.
  EXPECT_EQ(1, outcome.answers());
}

TEST_F(HttpManagerTest, ClosedPortIsATransferFailureThatDoesNotLeakTheQuery) {
  const std::string host = "127.0.0.1:" + std::to_string(pvnet_test::ClosedPort());
  // The host already carries its port, and the URL expected below shows that 443 is not appended
  // to it.
  Configure(host, 443);
  Outcome outcome;
  Perform(NewGatewayRequest(kHttpMethodGet, "/one-configuration/getAppConfig",
                            {{"access_token", {"secret-token-value"}}, {"cc", {"1"}}}),
          outcome);
  ASSERT_TRUE(outcome.Wait());
  ASSERT_FALSE(outcome.responded());
  EXPECT_EQ(-1, outcome.error().code());
  // code() stays at the general -1, while inter_code() carries curl's own reason for the failure.
  EXPECT_EQ(CURLE_COULDNT_CONNECT, outcome.error().inter_code());
  // Every query value is masked, even the harmless cc=1, while the field names stay readable.
  const std::string url_part = " url: https://" + host + "/one-configuration/getAppConfig?access_token=***&cc=***";
  const std::string& reason = outcome.error().inter_reason();
  // This has to stop the test when it fails: the subtraction below is unsigned, so a shorter
  // reason would wrap to a huge offset and substr would throw.
  ASSERT_GE(reason.size(), url_part.size());
  EXPECT_EQ(url_part, reason.substr(reason.size() - url_part.size())) << reason;
  // debugString() is a second way for the query to get out, so it is searched separately.
  EXPECT_EQ(std::string::npos, outcome.error().debugString().find("secret-token-value"));
}

TEST_F(HttpManagerTest, CodeAndTextFailureGetsMinusOneAndAnEmptyReason) {
  Configure("127.0.0.1:" + std::to_string(pvnet_test::ClosedPort()), 443);
  std::mutex mutex;
  std::condition_variable done;
  bool called = false;
  int code = 0;
  // Starts as something other than the expected text, so the final check proves that the callback
  // really stored an empty reason.
  std::string reason = "unset";
  // This overload reports failures as a code and a text. For the same closed port it gives the
  // general -1 and not CURLE_COULDNT_CONNECT.
  PerformHttpRequest(
      NewGatewayRequest(kHttpMethodPost, "/rpc/x", {}), [](HttpResponse&) {},
      [&](int got_code, std::string& got_reason) {
        std::lock_guard<std::mutex> lock(mutex);
        code = got_code;
        reason = got_reason;
        called = true;
        done.notify_all();
      });
  std::unique_lock<std::mutex> lock(mutex);
  // `called` is tested under the mutex before sleeping, so a callback that ran before this line is
  // not lost.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return called; }));
  EXPECT_EQ(-1, code);
  EXPECT_EQ("", reason);
}

TEST_F(HttpManagerTest, GetCarriesTheEscapedFormAsItsQuery) {
  Outcome with_form;
  Perform(NewGatewayRequest(kHttpMethodGet, "/one-configuration/getAppConfig", {{"access_token", {"a b"}}}), with_form);
  ASSERT_TRUE(with_form.Wait());
  Outcome without_form;
  Perform(NewGatewayRequest(kHttpMethodGet, "/configCenter/getUserConfig", {}), without_form);
  ASSERT_TRUE(without_form.Wait());

  auto requests = server_->requests();
  ASSERT_EQ(2u, requests.size());
  for (const auto& seen : requests) {
    EXPECT_TRUE(seen.accepted) << seen.refusal_reason;
    EXPECT_EQ("GET", seen.method);
    // The path tells the two requests apart: the one without a form must have an empty query, the
    // other the escaped one.
    EXPECT_EQ(seen.path == "/configCenter/getUserConfig" ? "" : "access_token=a%20b", seen.query);
  }
}

TEST_F(HttpManagerTest, SignedRequestDoesNotFollowRedirects) {
  Reply redirect = Reply::Json("{}", 302);
  // The target is on the same server, so a redirect that was followed would show up as a second
  // request there.
  redirect.headers = {{"Location", server_->Url("/elsewhere")}};
  server_->Route("/rpc/moved", Check::kGateway, redirect);
  Outcome outcome;
  Perform(NewGatewayRequest(kHttpMethodPost, "/rpc/moved", {}), outcome);
  ASSERT_TRUE(outcome.Wait());
  ASSERT_TRUE(outcome.responded());
  // The caller gets the 302 itself and can decide what to do with it.
  EXPECT_EQ(302u, outcome.response().code);
  EXPECT_EQ(1u, server_->requests().size());
}

TEST_F(HttpManagerTest, SlowAndDroppedRepliesAreTransferFailures) {
  Reply held;
  held.hold = true;
  server_->Route("/rpc/slow", Check::kGateway, held);
  Reply dropped;
  dropped.close_connection = true;
  server_->Route("/rpc/dropped", Check::kGateway, dropped);

  Outcome slow;
  HttpRequest* request = NewGatewayRequest(kHttpMethodPost, "/rpc/slow", {});
  // The limit belongs to this single request and is set before Perform hands it over; without it
  // the held reply would leave only some other limit to end the wait.
  request->timeout = 1;
  Perform(request, slow);
  Outcome gone;
  Perform(NewGatewayRequest(kHttpMethodPost, "/rpc/dropped", {}), gone);

  ASSERT_TRUE(slow.Wait());
  EXPECT_FALSE(slow.responded());
  EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, slow.error().inter_code());
  ASSERT_TRUE(gone.Wait());
  EXPECT_FALSE(gone.responded());
  // Just any error is asked for, because curl can report a closed connection in more than one way,
  // for example as an empty reply or as a receive error.
  EXPECT_NE(0, gone.error().inter_code());
}

TEST_F(HttpManagerTest, FinalizeWaitsForTheRequestsStillRunning) {
  ASSERT_EQ(HttpManager::kReady, HttpManager::Instance().Initialize());
  // The delay only makes a Finalize that does not wait visible; the answer comes well within its bound.
  Reply late = Reply::Json("{}");
  late.hold = true;
  late.delay = std::chrono::milliseconds(300);
  server_->Route("/rpc/late", Check::kGateway, late);
  Outcome outcome;
  Perform(NewGatewayRequest(kHttpMethodPost, "/rpc/late", {}), outcome);
  // Finalize must meet a request that is really in flight, so the test first waits until the
  // server has received it.
  ASSERT_TRUE(server_->WaitForRequests(1, std::chrono::seconds(20)));

  EXPECT_EQ(HttpManager::kIdle, HttpManager::Instance().Finalize());
  // There is no outcome.Wait() before this check on purpose: the callback must already have run
  // when Finalize returns.
  EXPECT_EQ(1, outcome.answers());
  EXPECT_TRUE(outcome.responded()) << outcome.error().inter_reason();
}

// At quit a server that goes silent, before its answer or in the middle of its body, holds nothing up: Finalize ends
// the request within its bound (a few seconds, taken from timers, so load hardly lengthens it), and the request's
// callback does not run after Finalize has returned, not even once the server answers. The server stays silent
// until the test lets it go.
TEST_F(HttpManagerTest, FinalizeEndsRequestsOfASilentServerAndNothingCallsBackAfterIt) {
  // Far above Finalize's own bound, far below the wait for the server it used to do.
  constexpr std::chrono::milliseconds kFinalizeBound(12000);
  struct Case {
    const char* name;
    Reply reply;
  } cases[] = {{"held before the answer", Reply::Json("{}")}, {"stalled in the body", Reply::Json("{\"a\":")}};
  cases[0].reply.hold = true;
  cases[1].reply.stall = true;
  // Five bytes are sent of a declared 100, so the client knows that more is due and keeps waiting
  // in the middle of the body.
  cases[1].reply.declared_length = 100;
  cases[1].reply.rest = std::string(93, ' ');
  // The server's list of requests grows across both rows, so the number to wait for is 1 in the
  // first round and 2 in the second.
  size_t sent = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Route("/rpc/silent", Check::kGateway, c.reply);
    // Needed in each round, because the Finalize of the round before left the manager idle.
    ASSERT_EQ(HttpManager::kReady, HttpManager::Instance().Initialize());
    // The callbacks would run on another thread than the test, hence the atomics.
    std::atomic<bool> finalized{false};
    std::atomic<int> answers{0};
    std::atomic<int> late{0};
    // Refers to locals of this round. The WaitForRequests further down ensures that no request is
    // left that could call it after they are gone.
    auto answered = [&] {
      ++answers;
      if (finalized)
        ++late;
    };
    HttpRequest* request = NewGatewayRequest(kHttpMethodPost, "/rpc/silent", {});
    request->timeout = 0;  // no time-out of its own: only Finalize ends it
    PerformHttpRequest(
        request, [&](HttpResponse&) { answered(); }, [&](ErrorResult&) { answered(); });
    ASSERT_TRUE(server_->WaitForRequests(++sent, std::chrono::seconds(20)));

    // A steady clock, so that a change of the system time cannot distort the measurement.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpManager::kIdle, HttpManager::Instance().Finalize());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Set just after Finalize returns. A callback slipping in before this store would not count as
    // late, but `answers` would still show it.
    finalized = true;
    EXPECT_LT(took.count(), kFinalizeBound.count()) << "milliseconds";

    // The server answers only now, after the time was taken, to show that even a real answer no
    // longer reaches the callbacks.
    server_->ReleaseAll();
    // Waiting until no request is left makes the zeros below final; without it they might only
    // have been read too early.
    ASSERT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)));
    EXPECT_EQ(0, late.load());
    // Stricter than the check on `late`: a request ended by Finalize gets neither a response nor a
    // failure, not even while Finalize is still running.
    EXPECT_EQ(0, answers.load());
  }

  // A manager initialised again calls back as before.
  ASSERT_EQ(HttpManager::kReady, HttpManager::Instance().Initialize());
  server_->Route("/rpc/plain", Check::kGateway, Reply::Json("{}"));
  Outcome outcome;
  Perform(NewGatewayRequest(kHttpMethodPost, "/rpc/plain", {}), outcome);
  ASSERT_TRUE(outcome.Wait());
  EXPECT_TRUE(outcome.responded()) << outcome.error().inter_reason();
  EXPECT_EQ(HttpManager::kIdle, HttpManager::Instance().Finalize());
}

// Tests and callers that never initialised the manager still run requests: waiting covers those too, and once
// it succeeds every callback has run, so that none reaches what the process tears down after.
TEST_F(HttpManagerTest, WaitingForRequestsCoversThoseRunWithoutInitialiseAndEndsAfterTheirCallbacks) {
  Reply held = Reply::Json("{}");
  held.hold = true;
  server_->Route("/rpc/held", Check::kGateway, held);
  Outcome outcome;
  Perform(NewGatewayRequest(kHttpMethodPost, "/rpc/held", {}), outcome);
  ASSERT_TRUE(server_->WaitForRequests(1, std::chrono::seconds(20)));

  // With no time to wait, this only asks whether anything is running, and the held request must
  // count.
  EXPECT_FALSE(HttpManager::Instance().WaitForRequests(std::chrono::milliseconds(0)));
  server_->ReleaseAll();
  ASSERT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(20)));
  // Read without outcome.Wait(), because a successful WaitForRequests already promises that the
  // callback has run.
  EXPECT_EQ(1, outcome.answers());
  EXPECT_TRUE(outcome.responded()) << outcome.error().inter_reason();
}

TEST_F(HttpManagerTest, ReplyWithoutContentTypeGivesAnEmptyType) {
  // An empty body: the server library labels any other body itself.
  Reply bare = Reply::Json("");
  bare.content_type.clear();
  server_->Route("/rpc/bare", Check::kGateway, bare);
  Outcome outcome;
  Perform(NewGatewayRequest(kHttpMethodPost, "/rpc/bare", {}), outcome);
  ASSERT_TRUE(outcome.Wait());
  ASSERT_TRUE(outcome.responded());
  EXPECT_EQ("", outcome.response().type);
}

TEST_F(HttpManagerTest, CertificatesThatCannotBeVerifiedAreRefused) {
  // This authority signed no certificate in use here, so trusting it alone must make the handshake
  // with server_ fail.
  gateway::TestPki other_ca;
  ASSERT_TRUE(other_ca.WriteCaFile(Path("other-ca.pem")));
  gateway::GatewayServer::Options localhost_only;
  localhost_only.certificate_names = {"localhost"};
  gateway::GatewayServer wrong_name(localhost_only);
  // Start writes the CA file that the third row trusts. The chain is then valid there, and only
  // the host name can be the cause of the refusal.
  ASSERT_TRUE(wrong_name.Start(Path("localhost-ca.pem")));

  struct Case {
    const char* what;
    std::string ca_file;
    std::string host;
  } cases[] = {
      {"unknown CA", Path("other-ca.pem"), server_->host()},
      {"system store only", "", server_->host()},
      {"host name not in the certificate", Path("localhost-ca.pem"), wrong_name.host()},
  };
  for (const Case& c : cases) {
    // The CA path is a setting of the shared manager, so it has to be in place before the request
    // of this round is made.
    HttpManager::Instance().SetCarertPemFilePath(c.ca_file);
    Configure(c.host, 443);
    Outcome outcome;
    Perform(NewGatewayRequest(kHttpMethodPost, "/rpc/x", {}), outcome);
    ASSERT_TRUE(outcome.Wait()) << c.what;
    EXPECT_FALSE(outcome.responded()) << c.what;
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, outcome.error().inter_code()) << c.what;
  }
  // The handshake fails before any HTTP is sent, so neither the API key nor the form reaches a
  // server that was not verified.
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_TRUE(wrong_name.requests().empty());
}

TEST_F(HttpManagerTest, PathsThatWouldLeaveTheGatewayHostAreNeverSent) {
  // The path directly follows the host in the URL. A leading "@" would turn the gateway's name
  // into user information, a leading "." would extend it to another domain, and a line break could
  // add a header. The last entry merely lacks its slash, which is refused too.
  const char* const paths[] = {"@evil.example/x",
                               ".evil.example/x",
                               "https://evil.example/x",
                               "",
                               "/x\r\nHost: evil.example",
                               "/x#@evil.example",
                               "x"};
  for (const char* path : paths) {
    Outcome outcome;
    OrvoContact().StartRequest(path, {{"access_token", {"tok"}}}, outcome.OnResponse(), outcome.OnFailure());
    ASSERT_TRUE(outcome.Wait()) << path;
    EXPECT_FALSE(outcome.responded()) << path;
    // The refusal comes through the failure callback like a transfer error, so callers need no
    // separate check.
    EXPECT_EQ(CURLE_URL_MALFORMAT, outcome.error().inter_code()) << path;
  }
  EXPECT_TRUE(server_->requests().empty());

  Outcome plain;
  // The counterpart: an ordinary path, dot included, is still signed and sent, so the refusals
  // above do not come from rejecting everything.
  OrvoContact().StartRequest("/rpc/any/path.json", {}, plain.OnResponse(), plain.OnFailure());
  ASSERT_TRUE(plain.Wait());
  auto requests = server_->requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("/rpc/any/path.json", requests[0].path);
  EXPECT_TRUE(requests[0].signature_verified);
}

TEST_F(HttpManagerTest, RequestThatCouldNotBePreparedStillGetsItsFailure) {
  Outcome never_prepared;
  // AddRequest is skipped, so there is no prepared transfer to run. The failure must still arrive,
  // and on another thread, so callers see the same behaviour as for a real transfer.
  HttpManager::Instance().RunRequest(NewGatewayRequest(kHttpMethodPost, "/rpc/x", {}), never_prepared.OnResponse(),
                                     [&](ErrorResult& error) { never_prepared.OnFailure()(error); });
  ASSERT_TRUE(never_prepared.Wait());
  EXPECT_FALSE(never_prepared.responded());
  EXPECT_EQ(CURLE_FAILED_INIT, never_prepared.error().inter_code());
  EXPECT_NE(std::this_thread::get_id(), never_prepared.thread());

  Outcome refused;
  HttpRequest* request = NewGatewayRequest(kHttpMethodPost, "/rpc/x", {});
  // A reason set here before the request is performed keeps it from being sent, and the text comes
  // back as reasonA().
  request->refused_reason = "password digest failed";
  Perform(request, refused);
  ASSERT_TRUE(refused.Wait());
  EXPECT_FALSE(refused.responded());
  EXPECT_EQ("password digest failed", refused.error().reasonA());
  EXPECT_TRUE(server_->requests().empty());
}

// The bytes of every hex-dump row in a trace file, joined.
std::string DumpedBytes(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string bytes;
  while (std::getline(in, line)) {
    // A dump row starts with a four-character offset, a colon and a space, as in "0010: 47 45";
    // other lines of the trace are skipped.
    if (line.size() < 6 || line[4] != ':' || line[5] != ' ')
      continue;
    // Up to 16 bytes of three characters each begin at positions 6, 9 and so on to 51. The limit
    // of 54 keeps the text column after them from being read as hex.
    for (size_t pos = 6; pos + 2 <= line.size() && pos < 6 + 16 * 3; pos += 3) {
      // A short row is padded with blanks: in "0000: 47 45 " followed by padding, position 12 is
      // blank and ends the row after two bytes.
      if (line[pos] == ' ')
        break;
      bytes += static_cast<char>(std::stoi(line.substr(pos, 2), nullptr, 16));
    }
  }
  // Rows are joined without a separator, so a secret split across two rows is still found.
  return bytes;
}

TEST_F(HttpManagerTest, VerboseTraceKeepsCredentialsOut) {
  char previous[4096];
  ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
  ASSERT_EQ(0, chdir(dir_.c_str()));  // the trace goes to the working directory
  Outcome outcome;
  HttpRequest* request =
      NewGatewayRequest(kHttpMethodGet, "/one-configuration/getAppConfig", {{"access_token", {"secret-token-value"}}});
  request->enable_verbose = true;
  Perform(request, outcome);
  // The result is stored and not asserted at once, because a failing ASSERT would leave the test
  // before the working directory, which the whole process shares, is restored.
  const bool answered = outcome.Wait();
  ASSERT_EQ(0, chdir(previous));
  ASSERT_TRUE(answered);
  // Must hold before requests()[0] is used below.
  ASSERT_EQ(1u, server_->requests().size());

  const std::string trace = DumpedBytes(Path("dbg.log"));
  // Finding these texts proves that the trace was written and decoded; on an empty trace the
  // searches for secrets would pass without showing anything.
  EXPECT_NE(std::string::npos, trace.find("GET /one-configuration/getAppConfig?access_token=*** HTTP/1.1"));
  EXPECT_NE(std::string::npos, trace.find("clientAppName: vonmirgov"));
  // The signature differs from request to request, so it is taken from what the server received.
  for (const std::string& secret : {std::string("secret-token-value"), std::string(pvnet_test::kApiKey),
                                    server_->requests()[0].header("X-Hmac-Auth-Signature")})
    EXPECT_EQ(std::string::npos, trace.find(secret)) << secret;
}

TEST(HttpManagerStateTest, InitializeAndFinalizeAreIdempotent) {
  HttpManager& manager = HttpManager::Instance();
  // Finalize is also allowed on a manager that is already idle. The test ends in the same state,
  // so the shared instance is not left initialised for other tests.
  EXPECT_EQ(HttpManager::kIdle, manager.Finalize());
  EXPECT_EQ(HttpManager::kReady, manager.Initialize());
  EXPECT_EQ(HttpManager::kReady, manager.Initialize());
  EXPECT_EQ(HttpManager::kIdle, manager.Finalize());
  EXPECT_EQ(HttpManager::kIdle, manager.Finalize());
}

}  // namespace
}  // namespace biz
