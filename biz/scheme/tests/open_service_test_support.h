// The open-platform service over real parts: the local gateway with its token, directory and configuration
// centre services, the client signed in, and page hosts that record what reaches them. Calls go in as the
// platform family makes them: InvokeAPI with the parameter dictionary, a null host and empty callbacks.
#ifndef BIZ_SCHEME_TESTS_OPEN_SERVICE_TEST_SUPPORT_H_
#define BIZ_SCHEME_TESTS_OPEN_SERVICE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "biz/scheme/open_service/open_page_host.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "biz/testing/wait.h"
#include "include/cef_parser.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "tools/gateway/config_centre_service.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace open_service_test {

// A page host that keeps every page event, host call and host event, as JSON, and the reply function of each call.
class RecordingHost : public OpenPageHost {
 public:
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    events.push_back(event_name + " " + cef_testing::ToJson(arguments));
    events_on_ui.push_back(CefCurrentlyOn(TID_UI));
  }
  void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) override {
    calls.push_back(call_name + " " + cef_testing::ToJson(params));
    replies.push_back(std::move(reply));
  }
  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) override {
    host_events.push_back(event_name + " " + cef_testing::ToJson(params));
  }

  std::vector<std::string> events;
  std::vector<bool> events_on_ui;
  std::vector<std::string> calls;
  std::vector<Reply> replies;
  std::vector<std::string> host_events;
  IMPLEMENT_REFCOUNTING(RecordingHost);
};

// Collects the log lines written while it lives, as their messages, and keeps them from every other place.
// Lines of other threads' leftover work can come in between; Take(file) keeps those of one source file.
class LogLines {
 public:
  // Each capture starts empty: lines an earlier test left untaken are not this test's.
  LogLines() {
    Take();
    logging::SetLogMessageHandler(&Capture);
  }
  ~LogLines() {
    logging::SetLogMessageHandler(nullptr);
    Take();
  }
  std::vector<std::string> Take(const std::string& file = "") {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<std::string> taken;
    for (const auto& line : lines())
      if (file.empty() || line.first == file)
        taken.push_back(line.second);
    lines().clear();
    return taken;
  }

 private:
  static bool Capture(int severity, const char* file, int line, size_t message_start, const std::string& str) {
    std::string message = str.substr(message_start);
    while (!message.empty() && message.back() == '\n')
      message.pop_back();
    const std::string path = file ? file : "";
    std::lock_guard<std::mutex> lock(mutex());
    lines().emplace_back(path.substr(path.find_last_of('/') + 1), message);
    return true;
  }
  static std::mutex& mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::pair<std::string, std::string>>& lines() {
    static std::vector<std::pair<std::string, std::string>> lines;
    return lines;
  }
};

const char kOutsidePage[] = "https://apps.partner.example/index.html";

class OpenServiceTest : public pvnet_test::LocalGatewayTest {
 protected:
  using Item = gateway::ConfigCentreService::Item;

  void SetUp() override {
    LocalGatewayTest::SetUp();
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    directory_ = std::make_unique<gateway::DirectoryService>(*server_, *tokens_);
    centre_ = std::make_unique<gateway::ConfigCentreService>(*server_);
    KPWAuthManager::Instance().SetRefresher(&login_test::RefreshOverHttp);
    ConfigCentreManager::Instance().ResetForTesting();
    service().ResetForTesting();
    SetOpenPageHostLookup([this](int browser_id) -> CefRefPtr<OpenPageHost> {
      auto found = hosts_.find(browser_id);
      return found == hosts_.end() ? nullptr : found->second;
    });
  }

  void TearDown() override {
    biz_testing::FlushFileThread();
    cef_testing::FlushThread(TID_UI);
    SetOpenPageHostLookup(nullptr);
    service().ResetForTesting();
    ConfigCentreManager::Instance().ResetForTesting();
    server_->ReleaseAll();
    state_.Close();
    // The server's routes call into the services: it stops, and the requests it is still serving end, first.
    server_.reset();
    centre_.reset();
    directory_.reset();
    tokens_.reset();
    LocalGatewayTest::TearDown();
  }

  static VXOpenService& service() { return VXOpenService::Instance(); }

  // A page host for `browser_id`; it stays until ClosePage.
  CefRefPtr<RecordingHost> OpenPage(int browser_id) {
    CefRefPtr<RecordingHost> host = new RecordingHost();
    hosts_[browser_id] = host;
    return host;
  }
  void ClosePage(int browser_id) { hosts_.erase(browser_id); }

  void SignIn() {
    const std::string access = tokens_->Grant();
    centre_->set_access_token(access);
    ASSERT_TRUE(login_test::StoreGrant(access, tokens_->refresh_token()));
  }

  // The application settings loaded from the configuration centre first, so that the service's lookups answer
  // at once, inside Initialize.
  void StartWithSettings(const std::vector<Item>& settings) {
    centre_->SetApp({++index_id_, settings});
    SignIn();
    bool loaded = false;
    ConfigCentreManager::Instance().GetAppConfigurationByKey(
        "probe", [&loaded](int, const std::string&) { loaded = true; }, nullptr, false);
    ASSERT_TRUE(cef_testing::RunUIUntil([&loaded] { return loaded; }));
    ASSERT_TRUE(service().Initialize());
  }

  // Restarts the service and the configuration centre's cache with other settings.
  void RestartWithSettings(const std::vector<Item>& settings) {
    service().ResetForTesting();
    ConfigCentreManager::Instance().ResetForTesting();
    StartWithSettings(settings);
  }

  // The parameter dictionary of a page call, as the platform family builds it.
  static CefRefPtr<CefDictionaryValue> PageCall(int browser_id, const std::string& origin, const std::string& msg_id,
                                                CefRefPtr<CefDictionaryValue> body = nullptr) {
    CefRefPtr<CefDictionaryValue> params = body ? body->Copy(false) : CefDictionaryValue::Create();
    params->SetInt("identifier", browser_id);
    params->SetString("origin", origin);
    params->SetString("msgId", msg_id);
    return params;
  }

  // A page call with the page's own null host and empty callbacks.
  void Invoke(const std::string& name, CefRefPtr<CefDictionaryValue> params) {
    service().InvokeAPI(nullptr, name, params, nullptr, nullptr);
  }
  // The same with the page's parameters given as JSON.
  void InvokeJson(int browser_id, const std::string& origin, const std::string& name, const std::string& body_json,
                  const std::string& msg_id) {
    CefRefPtr<CefValue> body = CefParseJSON(body_json, JSON_PARSER_RFC);
    ASSERT_TRUE(body && body->GetType() == VTYPE_DICTIONARY) << body_json;
    Invoke(name, PageCall(browser_id, origin, msg_id, body->GetDictionary()));
  }

  // What `from` held; `from` is left empty.
  template <typename T>
  static std::vector<T> TakeAll(std::vector<T>& from) {
    std::vector<T> taken;
    taken.swap(from);
    return taken;
  }

  login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::DirectoryService> directory_;
  std::unique_ptr<gateway::ConfigCentreService> centre_;
  std::map<int, CefRefPtr<RecordingHost>> hosts_;
  int64_t index_id_ = 0;
};

}  // namespace open_service_test
}  // namespace biz

#endif  // BIZ_SCHEME_TESTS_OPEN_SERVICE_TEST_SUPPORT_H_
