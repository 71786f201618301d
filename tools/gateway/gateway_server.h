// A local stand-in of the API gateway and the login server for tests: HTTPS on 127.0.0.1 with a certificate
// made at run time. It checks each request as the real gateway does (client headers, strict form encoding,
// HMAC-SHA256 signature recomputed on its own) and answers in the gateway's envelopes. Tests script replies
// per path: status, body, missing length, short bodies, delays, stalls and dropped connections.
#ifndef TOOLS_GATEWAY_GATEWAY_SERVER_H_
#define TOOLS_GATEWAY_GATEWAY_SERVER_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/gateway/gateway_signature.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace gateway {

class TestPki;

// What the server verifies before a route's handler runs.
enum class Check {
  kGateway,      // gateway headers, api key, timestamp, nonce, form encoding and (with a secret) signature
  kLoginServer,  // the unsigned password login: form content type and encoding only
  kNone,         // plain downloads
};

// Error codes of the gateway's own refusals (envelope "errorCode").
enum GatewayRefusal {
  kRefusedMissingHeader = 1001,
  kRefusedApiKey = 1002,
  kRefusedTimestamp = 1003,
  kRefusedNonceReplayed = 1004,
  kRefusedSignature = 1005,
  kRefusedFormEncoding = 1006,
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json;charset=UTF-8";  // empty: the reply carries none
  std::vector<std::pair<std::string, std::string>> headers;
  bool chunked = false;            // no Content-Length
  long long declared_length = -1;  // a Content-Length larger than the body: the connection drops short
  bool stall = false;              // after the headers and `body`, send nothing until released
  std::string rest;                // with `stall` (no declared length): sent once released, then the reply
                                   // ends in good order; empty drops the connection instead
  bool hold = false;               // answer only when released (or after `delay`, when set)
  std::chrono::milliseconds delay{0};
  bool close_connection = false;  // drop the connection without any reply
  std::string file;               // the body is this file's bytes, read as they are sent (`body` is not used)

  static Reply Json(std::string body, int status = 200);
  static Reply Bytes(std::string body, int status = 200);
  // The file at `path`, its length declared, read piece by piece as it goes out.
  static Reply File(std::string path);
};

struct ReceivedRequest {
  std::string method;
  std::string path;   // as sent, without the query
  std::string query;  // as sent, without "?"
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  Form form;
  Check check = Check::kNone;
  bool accepted = true;
  int refusal = 0;
  std::string refusal_reason;
  bool signature_verified = false;
  std::string signed_text;  // what the server signed for comparison

  bool has_header(const std::string& name) const;
  std::string header(const std::string& name) const;
  // The first value of a form field; empty when the form lacks it.
  std::string field(const std::string& name) const;
};

using Handler = std::function<Reply(const ReceivedRequest&)>;

class GatewayServer {
 public:
  struct Options {
    std::string api_key = "test-api-key";
    std::string secret = "test-gateway-secret";
    bool tls = true;
    std::vector<std::string> certificate_names = {"127.0.0.1", "localhost"};
    std::chrono::seconds max_clock_skew{300};
  };

  GatewayServer();
  explicit GatewayServer(Options options);
  ~GatewayServer();
  GatewayServer(const GatewayServer&) = delete;
  GatewayServer& operator=(const GatewayServer&) = delete;

  // Binds a free port on 127.0.0.1 and serves on a thread of its own. `ca_file`: where the CA certificate
  // the clients must trust is written (TLS only).
  bool Start(const std::string& ca_file);
  void Stop();

  int port() const { return port_; }
  std::string host() const;                        // "127.0.0.1:<port>"
  std::string Url(const std::string& path) const;  // scheme, host and path
  const Options& options() const { return options_; }

  void Route(const std::string& path, Check check, Handler handler);
  void Route(const std::string& path, Check check, Reply reply);
  void RoutePrefix(const std::string& prefix, Check check, Handler handler);

  // Ends every hold and stall in progress.
  void ReleaseAll();

  std::vector<ReceivedRequest> requests() const;
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct RouteEntry {
    std::string path;
    bool prefix = false;
    Check check = Check::kGateway;
    Handler handler;
  };

  void Serve(const httplib::Request& request, httplib::Response& response);
  RouteEntry FindRoute(const std::string& path) const;
  void Verify(ReceivedRequest& request);
  void VerifyGateway(ReceivedRequest& request);
  void Refuse(ReceivedRequest& request, int code, const std::string& reason);
  void WaitForRelease(std::chrono::milliseconds limit, unsigned long generation);

  Options options_;
  std::unique_ptr<TestPki> pki_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RouteEntry> routes_;
  std::vector<ReceivedRequest> requests_;
  std::set<std::string> nonces_;
  unsigned long release_generation_ = 0;
  bool stopping_ = false;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_GATEWAY_SERVER_H_
