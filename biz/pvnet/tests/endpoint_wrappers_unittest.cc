// The login-server and gateway endpoint wrappers as the local gateway sees their requests.
#include <gtest/gtest.h>

#include <string>

#include "biz/application/device_info.h"
#include "biz/pvnet/open_platform.h"
#include "biz/pvnet/orvo_contact.h"
#include "biz/pvnet/orvo_group_announcement.h"
#include "biz/pvnet/orvo_wrapper.h"
#include "biz/pvnet/pvzell.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"

namespace biz {
namespace {

using pvnet_test::Outcome;

// `openssl dgst -sm3 -binary | base64 -w0` of the password.
const char kPassword[] = "密码Pa55";
// Produced outside this code, so the tests that use it check the SM3 and base64 steps as well as
// the field names. The 32 digest bytes give 44 characters, the last one padding.
const char kPasswordDigest[] = "3e8V245dQSA3P1S16WBC+vUMHbpWL4M2nqbIZuSAEwA=";

class EndpointWrappersTest : public pvnet_test::LocalGatewayTest {
 protected:
  // Fails the test unless exactly one request arrived, yet still returns a value: an empty record
  // for none, the first for several. The later checks can then run without indexing past the end.
  gateway::ReceivedRequest OnlyRequest() {
    auto requests = server_->requests();
    EXPECT_EQ(1u, requests.size());
    return requests.empty() ? gateway::ReceivedRequest() : requests[0];
  }
};

// A repeated field also reads as <absent>, so a match with a real value proves the field was sent
// once. A field sent empty returns an empty string.
std::string One(const gateway::Form& form, const std::string& name) {
  auto it = form.find(name);
  return it == form.end() || it->second.size() != 1 ? "<absent>" : it->second[0];
}

TEST_F(EndpointWrappersTest, PasswordLoginIsUnsignedAndCarriesTheDigest) {
  Outcome outcome;
  OrvoWrapper().Login("", "86", "13800000000", kPassword, outcome.OnResponse(), outcome.OnFailure());
  // The callbacks run on a worker thread, so nothing is read from the outcome or the server before
  // Wait returns.
  ASSERT_TRUE(outcome.Wait());
  ASSERT_TRUE(outcome.responded()) << outcome.error().inter_reason();
  gateway::ReceivedRequest seen = OnlyRequest();
  EXPECT_TRUE(seen.accepted) << seen.refusal_reason;
  EXPECT_EQ("/rpc/oauth2/access_token.json", seen.path);
  // None of the signing headers may be present; the accepted check above shows that the server
  // takes this path without them.
  for (const char* header :
       {"apiKey", "X-Hmac-Auth-Timestamp", "X-Hmac-Auth-Nonce", "X-Hmac-Auth-Signature", "clientAppName"})
    EXPECT_FALSE(seen.has_header(header)) << header;
  // The whole form is compared, so an extra field fails too. The empty account is still sent as
  // username, beside the phone number.
  const gateway::Form expected = {
      {"username", {""}},
      {"area_code", {"86"}},
      {"phone", {"13800000000"}},
      {"password", {kPasswordDigest}},
      {"passwordHashType", {"SM3"}},
      {"grant_type", {"password"}},
      {"namespace", {"local"}},
      {"client_id", {"pvxv-pc-windows"}},
      {"device_id", {CDeviceInfor::GetDeviceHardID()}},
      {"device_type", {"windows"}},
  };
  EXPECT_EQ(expected, seen.form);
}

TEST_F(EndpointWrappersTest, TokenRefreshToTheLoginServerIsSigned) {
  Outcome outcome;
  OrvoWrapper().RefreshOrvoToken("the-refresh-token", outcome.OnResponse(), outcome.OnFailure());
  ASSERT_TRUE(outcome.Wait());
  gateway::ReceivedRequest seen = OnlyRequest();
  EXPECT_EQ("/rpc/oauth2/refresh_token.json", seen.path);
  // Login goes to the same server unsigned; this request must carry a signature the server can
  // verify.
  EXPECT_TRUE(seen.signature_verified) << seen.refusal_reason;
  EXPECT_EQ("refresh_token", One(seen.form, "grant_type"));
  EXPECT_EQ("the-refresh-token", One(seen.form, "refresh_token"));
}

TEST_F(EndpointWrappersTest, PasswordChangesHashOnlyTheOldPassword) {
  // old_password holds what the server should see, not what the caller passes: the digest for the
  // first two calls, <absent> for the reset by SMS code, which has no old password to send.
  struct Case {
    std::function<void(CallbackHttpResponse, CallbackFailure)> call;
    const char* path;
    std::string old_password;
    bool hash_type;
  } cases[] = {
      {[](CallbackHttpResponse r, CallbackFailure f) {
         OrvoWrapper().ForceChangePassword("acc", "new pw", kPassword, r, f);
       },
       "/rpc/account/forceChangeAccountPassword", kPasswordDigest, true},
      {[](CallbackHttpResponse r, CallbackFailure f) {
         OrvoWrapper().ChangeAccountPassword("tok", kPassword, "new pw", r, f);
       },
       "/rpc/account/changeAccountPassword", kPasswordDigest, true},
      {[](CallbackHttpResponse r, CallbackFailure f) {
         OrvoWrapper().SetAccountPassword("acc", "new pw", "123456", r, f);
       },
       "/rpc/account/setAccountPassword", "<absent>", false},
  };
  for (const Case& c : cases) {
    Outcome outcome;
    c.call(outcome.OnResponse(), outcome.OnFailure());
    ASSERT_TRUE(outcome.Wait()) << c.path;
  }
  auto requests = server_->requests();
  ASSERT_EQ(3u, requests.size());
  // Looked up by path rather than position, so the check does not depend on arrival order. With
  // three requests and three distinct paths, no case can borrow another's request.
  for (const Case& c : cases) {
    const gateway::ReceivedRequest* seen = nullptr;
    for (const auto& request : requests)
      if (request.path == c.path)
        seen = &request;
    ASSERT_NE(nullptr, seen) << c.path;
    EXPECT_TRUE(seen->signature_verified) << c.path << " " << seen->refusal_reason;
    EXPECT_EQ("new pw", One(seen->form, "newPassWord")) << c.path;
    EXPECT_EQ(c.old_password, One(seen->form, "oldPassWord")) << c.path;
    EXPECT_EQ(c.hash_type ? "SM3" : "<absent>", One(seen->form, "passwordHashType")) << c.path;
    EXPECT_EQ("local", One(seen->form, "namespace")) << c.path;
    EXPECT_EQ(CDeviceInfor::GetDeviceHardID(), One(seen->form, "deviceId")) << c.path;
  }
}

// Splits the two hosts: the login host is a second server without TLS, while the gateway host
// stays the fixture's. The request counts on both then show where a call went.
TEST_F(EndpointWrappersTest, LoginServerOverPlainHttpWhenConfiguredSoGatewayStaysOnTls) {
  gateway::GatewayServer::Options plain_options;
  plain_options.tls = false;
  plain_options.api_key = pvnet_test::kApiKey;
  plain_options.secret = pvnet_test::kSecret;
  gateway::GatewayServer plain(plain_options);
  ASSERT_TRUE(plain.Start(""));
  const std::string ini = Path("split.ini");
  {
    // The inner block closes the stream, which flushes the file before InitByConfigFile reads it.
    std::ofstream out(ini);
    out << "[com]\nenv=0\n[svr0]\norvo=" << plain.host() << "\norvoprot=0\ngateway=" << server_->host()
        << "\ngatewayak=" << pvnet_test::kApiKey << "\ngatewaysk=" << pvnet_test::kSecret << "\n";
  }
  ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(ini, DISTRIBUTION));

  // The three requests may overlap, so the loop waits for all of them before anything is counted.
  Outcome login, refresh, gateway_call;
  OrvoWrapper().Login("acc", "", "", "pw", login.OnResponse(), login.OnFailure());
  OrvoWrapper().RefreshOrvoToken("r", refresh.OnResponse(), refresh.OnFailure());
  OrvoWrapper().GenerateQrcode(gateway_call.OnResponse(), gateway_call.OnFailure());
  for (Outcome* outcome : {&login, &refresh, &gateway_call}) {
    ASSERT_TRUE(outcome->Wait());
    EXPECT_TRUE(outcome->responded()) << outcome->error().inter_reason();
  }
  // Login and the token refresh belong to the plain server, the QR request to the other.
  EXPECT_EQ(2u, plain.requests().size());
  ASSERT_EQ(1u, server_->requests().size());
  EXPECT_EQ("/rpc/api/qrlogin/generate_qrcode.json", server_->requests()[0].path);
}

TEST_F(EndpointWrappersTest, GatewayWrappersPostTheCallersFormWithSortedRepeats) {
  // Given as 9, 10 but expected on the wire as 10, 9: the values sort as text, where "1" comes
  // before "9".
  QueryParams params = {{"access_token", {"tok"}}, {"ids", {"9", "10"}}};
  const QueryParams original = params;
  Outcome notice, upload, contact;
  Pvzell().MarkZellAsRead(params, notice.OnResponse(), notice.OnFailure());
  OpenPlatform().UploadLog(params, upload.OnResponse(), upload.OnFailure());
  OrvoContact().PagedSubOrganizations(params, contact.OnResponse(), contact.OnFailure());
  for (Outcome* outcome : {&notice, &upload, &contact})
    ASSERT_TRUE(outcome->Wait());
  // Sorting must not touch the caller's form, which is reused here for three wrappers.
  EXPECT_EQ(original, params);
  auto requests = server_->requests();
  ASSERT_EQ(3u, requests.size());
  for (const auto& seen : requests) {
    EXPECT_TRUE(seen.signature_verified) << seen.path << " " << seen.refusal_reason;
    EXPECT_EQ("access_token=tok&ids=10&ids=9", seen.body) << seen.path;
  }
}

// Needs no server and no waiting: the callback has run before Latest returns, so plain locals can
// be captured by reference. Both callbacks add to calls, so a count of 1 also rules out a failure
// reported on top of the reply.
TEST(GroupAnnouncementTest, AnswersAtOnceWithAnEmptyObject) {
  int calls = 0;
  std::string body;
  OrvoGroupAnnouncement().Latest(
      {},
      [&](HttpResponse& response) {
        ++calls;
        body = response.body;
      },
      [&](const ErrorResult&) { ++calls; });
  EXPECT_EQ(1, calls);
  EXPECT_EQ("{}", body);
}

}  // namespace
}  // namespace biz
