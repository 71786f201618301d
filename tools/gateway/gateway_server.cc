/*
 * Runs an httplib server on a loopback port, answers requests from a table of routes and records
 * them for later inspection. Serve copies the raw request, FindRoute picks a route, Verify applies
 * that route's checks, and the handler runs only if nothing was refused; the resulting Reply then
 * decides how the response is sent, delayed or cut off. One mutex guards the routes, recorded
 * requests, used nonces, release counter and stop flag, and one condition variable announces new
 * requests, releases and stopping. Handlers run without that mutex held. An object serves once:
 * after a successful Start and a Stop, Start returns false.
 */
#include "tools/gateway/gateway_server.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/test_pki.h"

namespace gateway {

namespace {

const char kLoginTokenPath[] = "/rpc/oauth2/access_token.json";
const char kRefreshTokenPath[] = "/rpc/oauth2/refresh_token.json";
const char kFormType[] = "application/x-www-form-urlencoded";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return isdigit(c); });
}

Reply DefaultTokenReply(const ReceivedRequest&) {
  return Reply::Json(TokenReply({{"access_token", JsonString("local-access-token")},
                                 {"refresh_token", JsonString("local-refresh-token")},
                                 {"token_type", JsonString("bearer")},
                                 {"expires_in", "7200"}}));
}

Reply DefaultGatewayReply(const ReceivedRequest&) {
  return Reply::Json(GatewayOk());
}

}  // namespace

Reply Reply::Json(std::string body, int status) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::Bytes(std::string body, int status) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = "application/octet-stream";
  return reply;
}

Reply Reply::File(std::string path) {
  // Starting from Bytes gives the binary content type. Serve tests `file` before the declared
  // length and chunking, so those settings have no effect on a file reply.
  Reply reply = Bytes(std::string());
  reply.file = std::move(path);
  return reply;
}

bool ReceivedRequest::has_header(const std::string& name) const {
  for (const auto& header : headers)
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
      return true;
  return false;
}

// Names match without regard to case and the first match wins. A missing header and an empty one
// both give an empty string; has_header tells them apart.
std::string ReceivedRequest::header(const std::string& name) const {
  for (const auto& header : headers)
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
      return header.second;
  return std::string();
}

std::string ReceivedRequest::field(const std::string& name) const {
  auto it = form.find(name);
  return it == form.end() || it->second.empty() ? std::string() : it->second.front();
}

GatewayServer::GatewayServer() : GatewayServer(Options()) {}

GatewayServer::GatewayServer(Options options) : options_(std::move(options)) {}

GatewayServer::~GatewayServer() {
  Stop();
}

bool GatewayServer::Start(const std::string& ca_file) {
  // server_ is not reset by Stop, so this refuses a second start, which would otherwise replace a
  // server whose thread may still be running.
  if (server_)
    return false;
  if (options_.tls) {
    pki_ = std::make_unique<TestPki>(options_.certificate_names);
    if (!pki_->valid() || !pki_->WriteCaFile(ca_file))
      return false;
    server_ = std::make_unique<httplib::SSLServer>(pki_->server_cert(), pki_->server_key());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid())
    return false;
  // A held or stalled reply blocks the worker that serves it, so the pool size limits how many can
  // wait while other requests are still answered.
  server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  server_->set_keep_alive_timeout(1);
  // Replies go out in several writes (headers, then body): with Nagle's algorithm each waited for the
  // client's delayed acknowledgement, about 40 ms a request. Accepted sockets inherit the option.
  server_->set_tcp_nodelay(true);
  auto serve = [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); };
  // The patterns match every path because the choice of route is left to FindRoute, which also
  // sees routes added after the start.
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  server_->Put(".*", serve);
  server_->Delete(".*", serve);
  server_->Options(".*", serve);

  // Binding happens before the thread starts, so the port is known to callers as soon as Start
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0)
    return false;
  // The thread borrows a raw pointer; Stop joins it before the destructor releases server_.
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // stop() only takes effect once the accept loop runs, so Stop() right after Start() must not race it. A loaded
  // machine can keep a new thread waiting for seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return server_->is_running();
}

void GatewayServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is set and announced before the server stops: workers blocked in WaitForRelease
    // must return first, or the join below would wait on them without end.
    stopping_ = true;
  }
  changed_.notify_all();
  if (server_)
    server_->stop();
  // After the first join the thread is no longer joinable, so the destructor can call Stop again
  // after an explicit Stop.
  if (thread_.joinable())
    thread_.join();
}

std::string GatewayServer::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string GatewayServer::Url(const std::string& path) const {
  return (options_.tls ? "https://" : "http://") + host() + path;
}

void GatewayServer::Route(const std::string& path, Check check, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Routes are appended and never removed. FindRoute searches exact paths from the back, so
  // registering a path again overrides the earlier entry.
  routes_.push_back({path, false, check, std::move(handler)});
}

void GatewayServer::Route(const std::string& path, Check check, Reply reply) {
  Route(path, check, [reply](const ReceivedRequest&) { return reply; });
}

void GatewayServer::RoutePrefix(const std::string& prefix, Check check, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_.push_back({prefix, true, check, std::move(handler)});
}

void GatewayServer::ReleaseAll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Waiters compare this counter with the value they saved, so a release ends the waits already
    // begun but does not affect requests recorded later.
    ++release_generation_;
  }
  changed_.notify_all();
}

std::vector<ReceivedRequest> GatewayServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, since worker threads may append to the vector once the lock is gone.
  return requests_;
}

bool GatewayServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once if enough requests are already recorded, and false if the timeout passes
  // first. Refused requests count too.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Returns a copy of the entry, so the handler can run after the lock is released and even if a
// later Route call makes the vector reallocate.
GatewayServer::RouteEntry GatewayServer::FindRoute(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The latest exact route wins, then the longest prefix, then the built-in defaults.
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
    if (!it->prefix && it->path == path)
      return *it;
  const RouteEntry* best = nullptr;
  // For /a/b/c, the prefix /a/b/ (5 characters) beats /a/ (3). With equal lengths, >= lets the
  // later registration win.
  for (const RouteEntry& route : routes_)
    if (route.prefix && StartsWith(path, route.path) && (!best || route.path.size() >= best->path.size()))
      best = &route;
  if (best)
    return *best;
  if (path == kLoginTokenPath)
    return {path, false, Check::kLoginServer, DefaultTokenReply};
  if (path == kRefreshTokenPath)
    return {path, false, Check::kGateway, DefaultTokenReply};
  return {path, false, Check::kGateway, DefaultGatewayReply};
}

void GatewayServer::Refuse(ReceivedRequest& request, int code, const std::string& reason) {
  // The first refusal is kept. Callers go on checking after a refusal, so later failures must not
  // overwrite the code the client receives.
  if (!request.accepted)
    return;
  request.accepted = false;
  request.refusal = code;
  request.refusal_reason = reason;
}

void GatewayServer::Verify(ReceivedRequest& request) {
  if (request.check == Check::kNone)
    return;
  // Comparing only the start lets a suffix such as "; charset=UTF-8" through. The check applies to
  // GET as well.
  if (!StartsWith(request.header("Content-Type"), kFormType))
    Refuse(request, kRefusedMissingHeader, "Content-Type must be " + std::string(kFormType));
  // A GET carries its form in the query; other methods carry it in the body. The decoded form also
  // feeds the signature check.
  const std::string& encoded = request.method == "GET" ? request.query : request.body;
  std::string error;
  if (!DecodeStrictForm(encoded, request.form, error))
    Refuse(request, kRefusedFormEncoding, error);
  if (request.check == Check::kGateway)
    VerifyGateway(request);
}

void GatewayServer::VerifyGateway(ReceivedRequest& request) {
  const struct {
    const char* name;
    const char* value;  // null: any non-empty value
  } required[] = {
      {"apiKey", nullptr},
      {"X-Hmac-Auth-Version", "1.0"},
      {"X-Hmac-Auth-Timestamp", nullptr},
      {"X-Hmac-Auth-Nonce", nullptr},
      {"clientDeviceType", "linux_x"},
      {"clientDeviceModel", nullptr},
      {"clientAppName", "vonmirgov"},
      {"clientChannelId", "200000"},
      {"clientAppVersion", nullptr},
  };
  for (const auto& header : required) {
    const std::string value = request.header(header.name);
    // An empty value stands for a missing header here, since header() returns an empty string for
    // both.
    if (value.empty() || (header.value && value != header.value))
      Refuse(request, kRefusedMissingHeader, std::string("bad or missing header ") + header.name);
  }
  if (request.header("clientDeviceModel").find(':') == std::string::npos)
    Refuse(request, kRefusedMissingHeader, "clientDeviceModel must be <os>:<machine>");
  // An empty configured key turns off the comparison, but the loop above still demands a non-empty
  // apiKey header.
  if (!options_.api_key.empty() && request.header("apiKey") != options_.api_key)
    Refuse(request, kRefusedApiKey, "unknown apiKey");

  const std::string timestamp = request.header("X-Hmac-Auth-Timestamp");
  long long seconds = 0;
  // The difference counts in both directions. With the default window of 300 seconds, a clock 300
  // seconds off passes and one 301 seconds off is refused.
  if (!ParseGatewayTimestamp(timestamp, seconds))
    Refuse(request, kRefusedTimestamp, "malformed timestamp");
  else if (std::llabs(seconds - static_cast<long long>(time(nullptr))) > options_.max_clock_skew.count())
    Refuse(request, kRefusedTimestamp, "timestamp outside the allowed window");

  const std::string nonce = request.header("X-Hmac-Auth-Nonce");
  if (!AllDigits(nonce) || nonce.size() < 5) {
    Refuse(request, kRefusedMissingHeader, "malformed nonce");
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    // insert() reports whether the nonce was new, so test and storage are one step under the lock,
    // and two parallel requests cannot both use it. A nonce is spent even if the request was
    // already refused for another reason.
    if (!nonces_.insert(nonce).second)
      Refuse(request, kRefusedNonceReplayed, "nonce already used");
  }

  // Without a secret the signature is not checked, and signed_text and signature_verified keep
  // their defaults.
  if (options_.secret.empty())
    return;
  // The path is the undecoded one without its query, while the payload is rebuilt from decoded
  // fields. The text is stored even on a mismatch, so a test can compare it with what the client
  // signed.
  request.signed_text = SignedText(request.method, timestamp, nonce, request.path, CanonicalPayload(request.form));
  const std::string sent = request.header("X-Hmac-Auth-Signature");
  if (sent.empty()) {
    Refuse(request, kRefusedSignature, "missing signature");
  } else if (!SignaturesEqual(sent, ExpectedSignature(options_.secret, request.signed_text))) {
    Refuse(request, kRefusedSignature, "signature mismatch");
  } else {
    // This can be true for a refused request: a replayed nonce with a correct signature is refused
    // with 1004 and still marked verified.
    request.signature_verified = true;
  }
}

void GatewayServer::WaitForRelease(std::chrono::milliseconds limit, unsigned long generation) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto released = [&] { return stopping_ || release_generation_ != generation; };
  // A limit of zero means no time limit, not an immediate return.
  if (limit.count() > 0)
    changed_.wait_for(lock, limit, released);
  else
    changed_.wait(lock, released);
}

void GatewayServer::Serve(const httplib::Request& http_request, httplib::Response& response) {
  ReceivedRequest request;
  request.method = http_request.method;
  // `target` is the request line's raw form, escapes included, which the signature needs. Without
  // a "?", find() gives npos and substr() takes the whole target.
  const size_t query = http_request.target.find('?');
  request.path = http_request.target.substr(0, query);
  if (query != std::string::npos)
    request.query = http_request.target.substr(query + 1);
  request.body = http_request.body;
  for (const auto& header : http_request.headers)
    request.headers.emplace_back(header.first, header.second);

  const RouteEntry route = FindRoute(request.path);
  request.check = route.check;
  Verify(request);
  Reply reply;
  if (request.accepted) {
    reply = route.handler(request);
  } else {
    // Badly formed requests (codes 1001 and 1006) get status 400; refused keys, timestamps, nonces
    // and signatures get 401.
    const bool auth = request.refusal != kRefusedMissingHeader && request.refusal != kRefusedFormEncoding;
    reply = Reply::Json(GatewayError(request.refusal, request.refusal_reason), auth ? 401 : 400);
  }
  // A release counts for every request already seen: a test that sees the request and releases it at once
  // must not lose the race with the hold below.
  unsigned long generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recording follows the handler and precedes the sending, so a test that sees a request here
    // knows its handler has finished, even if the reply is still held.
    requests_.push_back(request);
    generation = release_generation_;
  }
  changed_.notify_all();

  if (reply.close_connection) {
    // Shutting down the socket beneath the TLS session keeps a response from reaching the client.
    if (http_request.ssl)
      shutdown(SSL_get_fd(http_request.ssl), SHUT_RDWR);
    return;
  }
  // A delay alone or with `hold` ends after that time or at a release, whichever comes first;
  // `hold` without a delay waits for a release.
  if (reply.hold || reply.delay.count() > 0)
    WaitForRelease(reply.delay, generation);

  response.status = reply.status;
  for (const auto& header : reply.headers)
    response.set_header(header.first.c_str(), header.second.c_str());
  // The content providers below run after Serve has returned and `reply` is gone, so they capture
  // copies by value.
  const std::string body = reply.body;
  const bool stall = reply.stall;
  if (!reply.file.empty()) {
    // A large file goes out as it is read, never whole in memory.
    auto in = std::make_shared<std::ifstream>(reply.file, std::ios::binary);
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(reply.file, ec);
    if (!*in || ec) {
      response.status = 404;
      return;
    }
    response.set_content_provider(static_cast<size_t>(size), reply.content_type,
                                  [in](size_t offset, size_t length, httplib::DataSink& sink) {
                                    // Pieces are at most 262144 bytes: a 600000-byte file goes out
                                    // as 262144, 262144 and 75712. Each call seeks to the offset
                                    // httplib asks for, and a read that yields nothing returns
                                    // false, which ends the transfer.
                                    std::vector<char> piece(std::min<size_t>(length, 256 * 1024));
                                    in->seekg(static_cast<std::streamoff>(offset));
                                    in->read(piece.data(), static_cast<std::streamsize>(piece.size()));
                                    const std::streamsize got = in->gcount();
                                    return got > 0 && sink.write(piece.data(), static_cast<size_t>(got));
                                  });
  } else if (reply.declared_length >= 0) {
    response.set_content_provider(static_cast<size_t>(reply.declared_length), reply.content_type,
                                  [this, body, stall, generation](size_t offset, size_t, httplib::DataSink& sink) {
                                    // With a 3-byte body and a declared length of 10, the first
                                    // call sends 3 bytes; the next has offset 3 and returns false,
                                    // leaving the client 7 bytes short.
                                    if (offset < body.size())
                                      return sink.write(body.data() + offset, body.size() - offset);
                                    if (stall)
                                      WaitForRelease(std::chrono::milliseconds(0), generation);
                                    return false;  // drops the connection short of the declared length
                                  });
  } else if (reply.chunked || stall) {
    const std::string rest = reply.rest;
    response.set_chunked_content_provider(
        reply.content_type, [this, body, rest, stall, generation](size_t offset, httplib::DataSink& sink) {
          // `offset` counts the bytes sent so far and so serves as the state. With body "ab", rest
          // "cd" and `stall`, offset 0 sends the body, offset 2 waits and then sends the rest, and
          // offset 4 finishes.
          if (offset < body.size())
            return sink.write(body.data() + offset, body.size() - offset);
          if (stall && offset == body.size()) {
            WaitForRelease(std::chrono::milliseconds(0), generation);
            if (rest.empty())
              return false;
          }
          const size_t sent = offset - body.size();
          if (sent < rest.size())
            return sink.write(rest.data() + sent, rest.size() - sent);
          // done() writes the closing chunk, so the client sees a complete reply; returning false
          // above leaves it out.
          sink.done();
          return true;
        });
  } else if (reply.content_type.empty()) {
    // set_content() would also set a Content-Type header, so the body is assigned directly.
    response.body = body;
  } else {
    response.set_content(body, reply.content_type);
  }
}

}  // namespace gateway
