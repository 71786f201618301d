// A local gateway over real TLS, with the client configured to reach it: general.ini points the gateway and
// the login server at 127.0.0.1, and the HTTP manager trusts the gateway's freshly made CA.
#ifndef BIZ_PVNET_TESTS_LOCAL_GATEWAY_FIXTURE_H_
#define BIZ_PVNET_TESTS_LOCAL_GATEWAY_FIXTURE_H_

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/pvnet/http_manager.h"
#include "biz/testing/wait.h"
#include "testing/loopback_port.h"
#include "tools/gateway/gateway_server.h"

namespace biz {
namespace pvnet_test {

constexpr char kApiKey[] = "local-api-key";
constexpr char kSecret[] = "local-gateway-secret";

// The one answer of a request, as its worker thread delivered it.
class Outcome {
 public:
  HttpResponseCallback OnResponse() {
    return [this](HttpResponse& response) { Set(&response, nullptr); };
  }
  std::function<void(const ErrorResult&)> OnFailure() {
    return [this](const ErrorResult& error) { Set(nullptr, &error); };
  }
  // Waits for the answer; false when none came.
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return answers_ > 0; });
  }

  int answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  bool responded() const { return responded_; }
  const HttpResponse& response() const { return response_; }
  const ErrorResult& error() const { return error_; }
  std::thread::id thread() const { return thread_; }

 private:
  void Set(HttpResponse* response, const ErrorResult* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (response) {
      response_ = *response;
      responded_ = true;
    }
    if (error)
      error_ = *error;
    thread_ = std::this_thread::get_id();
    ++answers_;
    done_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable done_;
  int answers_ = 0;
  bool responded_ = false;
  HttpResponse response_;
  ErrorResult error_;
  std::thread::id thread_;
};

// Points the gateway and the login server of the process's configuration at `host`, through the INI file `ini`.
inline void ConfigureClient(const std::string& host, int login_port, const std::string& ini) {
  std::ofstream out(ini);
  out << "[com]\nenv=0\n[svr0]\norvo=" << host << "\norvoprot=" << login_port << "\ngateway=" << host
      << "\ngatewayak=" << kApiKey << "\ngatewaysk=" << kSecret << "\n";
  out.close();
  ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(ini, DISTRIBUTION));
}

class LocalGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/pvnet_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    gateway::GatewayServer::Options options;
    options.api_key = kApiKey;
    options.secret = kSecret;
    server_ = std::make_unique<gateway::GatewayServer>(options);
    ASSERT_TRUE(server_->Start(Path("ca.pem")));
    Configure(server_->host(), 443);
    HttpManager::Instance().SetCarertPemFilePath(Path("ca.pem"));
  }

  void TearDown() override {
    if (server_)
      server_->ReleaseAll();
    server_.reset();
    // A request the code under test left running (a late refresh or exchange) fails at once now that the
    // server is gone. It must end here: run on at exit, its callbacks reach destroyed objects and libcurl's
    // TLS state is torn down under it.
    EXPECT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)));
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Points the gateway and the login server of the process's configuration at `host`.
  void Configure(const std::string& host, int login_port) { ConfigureClient(host, login_port, Path("general.ini")); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // What reached `path` so far, oldest first.
  std::vector<gateway::ReceivedRequest> RequestsTo(const std::string& path) const {
    std::vector<gateway::ReceivedRequest> found;
    for (const auto& request : server_->requests())
      if (request.path == path)
        found.push_back(request);
    return found;
  }

  // True once every token task queued on the file-background thread has sent its request, every request has
  // its answer, and what the answers posted to that thread has run: what they post on is queued. A test that
  // ends with this leaves no answer to the next. Links vonmir_biz_testing.
  bool FinishRequests() {
    return biz_testing::FlushFileThread() && HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)) &&
           biz_testing::FlushFileThread();
  }

  std::string dir_;
  std::unique_ptr<gateway::GatewayServer> server_;
};

// A port on 127.0.0.1 that nothing listens on: bound and never listened on, so connections to it are refused.
// The socket stays open until the test program ends; a released port could be taken by another program
// running beside it.
inline int ClosedPort() {
  int fd = -1;
  return testing_net::BindUnusedLoopbackPort(&fd);
}

}  // namespace pvnet_test
}  // namespace biz

#endif  // BIZ_PVNET_TESTS_LOCAL_GATEWAY_FIXTURE_H_
