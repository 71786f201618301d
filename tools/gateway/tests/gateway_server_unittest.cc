// The gateway's own checks, driven by a plain HTTPS client that signs by hand with values computed once by
// `openssl dgst -sha256 -hmac gw-secret -binary | base64`.
#include "tools/gateway/gateway_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tools/gateway/gateway_envelope.h"

namespace gateway {
namespace {

// Each test starts its own gateway on loopback TLS with a fresh CA file and talks to it through a
// separate HTTPS client. The signed POST tests share one timestamp and one signature, so what
// varies is the nonce, the body or the headers, and the replay cases rely on the server
// remembering nonces between requests. The remaining tests cover certificate checking, the
// hand-over between a held reply and its release, and the text form of a decoded form, which needs
// no server.
const char kPath[] = "/rpc/oauth2/vonmir_token.json";
const char kBody[] = "access_token=t&device_id=d";
const char kTimestamp[] = "2024-01-02T03:04:05.678+00:00";
// The accepted requests send this value with the timestamp and body above and nonce
// 123456789012345; keep them together when changing one.
const char kSignature[] = "Cf2vnQ3i4zlmUZszMLVSKfQAkshxpGmFn6XgTp03K3k=";

class GatewayServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char dir[] = "/tmp/gateway_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    ca_file_ = dir_ + "/ca.pem";
    GatewayServer::Options options;
    options.secret = "gw-secret";
    // 876,000 hours, about a century on either side of now.
    options.max_clock_skew = std::chrono::hours(24 * 365 * 100);  // the fixed timestamp above is old
    server_ = std::make_unique<GatewayServer>(options);
    ASSERT_TRUE(server_->Start(ca_file_));
  }
  void TearDown() override {
    server_.reset();
    // rmdir removes only an empty directory, so the CA file has to go first.
    unlink(ca_file_.c_str());
    rmdir(dir_.c_str());
  }

  httplib::Headers SignedHeaders(const std::string& nonce, const std::string& signature) {
    return {{"apiKey", "test-api-key"},
            {"X-Hmac-Auth-Version", "1.0"},
            {"X-Hmac-Auth-Timestamp", kTimestamp},
            {"X-Hmac-Auth-Nonce", nonce},
            {"X-Hmac-Auth-Signature", signature},
            {"clientDeviceType", "linux_x"},
            {"clientDeviceModel", "debian:amd64"},
            {"clientAppName", "vonmirgov"},
            {"clientChannelId", "200000"},
            {"clientAppVersion", "1.0.0.1"}};
  }

  // The result is false only when no HTTP answer arrived; a 401 or 400 still yields a true result
  // with a status. Callers therefore check it before reading the status.
  httplib::Result Post(const httplib::Headers& headers, const std::string& body) {
    httplib::SSLClient client("127.0.0.1", server_->port());
    client.set_ca_cert_path(ca_file_.c_str());
    client.enable_server_certificate_verification(true);
    return client.Post(kPath, headers, body, "application/x-www-form-urlencoded");
  }

  std::string dir_;
  std::string ca_file_;
  std::unique_ptr<GatewayServer> server_;
};

TEST_F(GatewayServerTest, AcceptsIndependentlySignedRequestOverVerifiedTls) {
  auto result = Post(SignedHeaders("123456789012345", kSignature), kBody);
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(200, result->status);
  EXPECT_EQ(GatewayOk(), result->body);
  auto requests = server_->requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_TRUE(requests[0].signature_verified);
  EXPECT_EQ("d", requests[0].form["device_id"].at(0));
}

TEST_F(GatewayServerTest, RefusesTamperingReplayAndMissingHeaders) {
  struct Case {
    const char* what;
    std::string nonce;
    std::string signature;
    std::string body;
    const char* drop_header;
    int status;
    int refusal;
  } cases[] = {
      {"tampered body", "100000000000001", kSignature, "access_token=t&device_id=e", nullptr, 401, kRefusedSignature},
      {"tampered signature", "100000000000002", std::string(kSignature).replace(0, 1, "D"), kBody, nullptr, 401,
       kRefusedSignature},
      {"replayed nonce", "123456789012345", kSignature, kBody, nullptr, 200, 0},
      {"replayed nonce again", "123456789012345", kSignature, kBody, nullptr, 401, kRefusedNonceReplayed},
      {"no app name", "100000000000003", kSignature, kBody, "clientAppName", 400, kRefusedMissingHeader},
      {"loosely encoded form", "100000000000004", kSignature, "access_token=t&device_id=a b", nullptr, 400,
       kRefusedFormEncoding},
  };
  for (const Case& c : cases) {
    httplib::Headers headers = SignedHeaders(c.nonce, c.signature);
    // A null drop_header keeps the full set.
    if (c.drop_header)
      headers.erase(c.drop_header);
    auto result = Post(headers, c.body);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(c.status, result->status) << c.what;
    if (c.refusal) {
      EXPECT_NE(std::string::npos, result->body.find(std::to_string(c.refusal))) << c.what;
    }
  }
}

TEST_F(GatewayServerTest, UnknownCaIsRefusedByAVerifyingClient) {
  httplib::SSLClient client("127.0.0.1", server_->port());
  client.enable_server_certificate_verification(true);  // system store only: the test CA is unknown there
  auto result = client.Get("/download/x");
  // The handshake fails, so there is no HTTP status to compare and the path is irrelevant.
  EXPECT_FALSE(result);
}

TEST_F(GatewayServerTest, EveryHoldWaitsForAReleaseAfterIt) {
  Reply held = Reply::Bytes("released");
  held.hold = true;
  server_->Route("/files/held", Check::kNone, held);
  auto get = [this](std::chrono::milliseconds read_timeout) {
    httplib::SSLClient client("127.0.0.1", server_->port());
    client.set_ca_cert_path(ca_file_.c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(read_timeout);
    return client.Get("/files/held");
  };

  // Released as soon as the server has seen it: the release must not get lost before the hold starts.
  std::string first_body;
  std::thread waiting([&] {
    auto first = get(std::chrono::seconds(60));
    first_body = first ? first->body : "no answer: " + httplib::to_string(first.error());
  });
  // Being seen does not mean the handler is already waiting, which is the gap this test aims at.
  const bool seen = server_->WaitForRequests(1, std::chrono::seconds(20));
  server_->ReleaseAll();
  // Join before any ASSERT: an early return would destroy a joinable thread and terminate the
  // process. It also makes first_body safe to read.
  waiting.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ("released", first_body);

  // An earlier release does not answer a hold that starts after it.
  auto second = get(std::chrono::milliseconds(300));
  EXPECT_FALSE(second) << "answered without a release: " << second->status;
  // The timed-out request is counted too, showing that it reached the server and was held there.
  EXPECT_EQ(2u, server_->requests().size());
}

TEST(GatewaySignatureTest, CanonicalPayloadSortsNamesAndRepeatedValues) {
  Form form;
  std::string error;
  ASSERT_TRUE(DecodeStrictForm("b=2&a=x%20y&a=1", form, error)) << error;
  // Values are decoded before sorting: a holds "x y" and "1", and "1" sorts before "x".
  EXPECT_EQ("a=1&a=x y&b=2", CanonicalPayload(form));
  // An escape needs two hex digits, and a plus sign is refused rather than read as a space.
  EXPECT_FALSE(DecodeStrictForm("a=%2", form, error));
  EXPECT_FALSE(DecodeStrictForm("a=1+2", form, error));
}

}  // namespace
}  // namespace gateway
