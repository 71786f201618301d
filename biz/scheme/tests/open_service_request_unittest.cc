// The request APIs over the local gateway: startRequest's reply code as a success result, its page data as the
// request's form, paths off the gateway host refused through the failure event; the one-time authorisation
// code with an empty corp id and every failure as code 9; the usage-tracking event, which never answers.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "YQForPCTesting.h"
#include "biz/scheme/tests/open_service_test_support.h"
#include "biz/yq/yq_interface.h"
#include "tools/gateway/gateway_envelope.h"

namespace biz {
namespace open_service_test {
namespace {

// Drives the request handlers through the open service and compares the exact text of the event
// that the page gets back. A test routes a path on the local gateway to a canned reply, sends a
// call with Call and takes the answer with NextEvent; some then read the requests that the gateway
// kept. The page host is the shared state: its event list must be emptied between calls, which
// NextEvent does one event at a time. The usage-tracking test expects no event, so it flushes the
// threads and reads recorded calls instead.
const char kPage[] = "https://apps.partner.example/app";
const char kRequestPath[] = "/gov/app/list.json";
const char kAuthCodePath[] = "/rpc/oauth2/vonmir_auth_code.json";

class RequestApisTest : public OpenServiceTest {
 protected:
  void SetUp() override {
    OpenServiceTest::SetUp();
    // Nothing needs authorisation: these tests are about the handlers.
    StartWithSettings({{kOpenplatformApplicationJsapiListKey, "[]"}});
    // Call sends browser id 3 as well. The host lookup goes by that id, so with another number
    // here no answer would reach host_.
    host_ = OpenPage(3);
  }

  void Call(const std::string& name, const std::string& body_json, const std::string& msg_id) {
    InvokeJson(3, kPage, name, body_json, msg_id);
  }
  // The next result event of the page.
  std::string NextEvent() {
    // Runs the UI loop until an event is there. If none comes, the expectation fails and an empty
    // string goes back, so front() is not called on an empty vector.
    EXPECT_TRUE(cef_testing::RunUIUntil([this] { return !host_->events.empty(); }));
    if (host_->events.empty())
      return "";
    // The oldest event is removed as it is returned; otherwise the next row of a loop would read
    // this row's answer again.
    const std::string event = host_->events.front();
    host_->events.erase(host_->events.begin());
    return event;
  }

  CefRefPtr<RecordingHost> host_;
};

TEST_F(RequestApisTest, StartRequestAnswersTheReplyCodeAsASuccess) {
  SignIn();
  // The outer success is true in all four rows, errors included: a service or gateway error shows
  // only in errorCode and errorMessage, with an empty result. The result of a good reply is JSON
  // text inside a string, hence the escaped quotes. A body that does not parse gives code -1
  // without a message.
  const struct {
    std::string reply;
    std::string event;
  } cases[] = {
      {gateway::GatewayOk(R"({"rows":[1,2]})"),
       R"(openapi.event.emit [{"errorCode":"0","errorMessage":"","msgId":"r","result":)"
       R"("{\"success\":true,\"responseCode\":0,\"responseMessage\":\"\",\"data\":{\"rows\":[1,2]}}",)"
       R"("success":true,"type":"response"}])"},
      {gateway::ServiceError(7, "no such app"),
       R"(openapi.event.emit [{"errorCode":"7","errorMessage":"no such app","msgId":"r","result":"",)"
       R"("success":true,"type":"response"}])"},
      {gateway::GatewayError(1500, "busy"),
       R"(openapi.event.emit [{"errorCode":"1500","errorMessage":"busy","msgId":"r","result":"",)"
       R"("success":true,"type":"response"}])"},
      {"not json", R"(openapi.event.emit [{"errorCode":"-1","errorMessage":"","msgId":"r","result":"",)"
                   R"("success":true,"type":"response"}])"},
  };
  for (const auto& c : cases) {
    server_->Route(kRequestPath, gateway::Check::kGateway, gateway::Reply::Json(c.reply));
    Call("startRequest", R"({"url":"/gov/app/list.json","data":"{\"page\":1}"})", "r");
    EXPECT_EQ(c.event, NextEvent()) << c.reply;
  }
  // The loop took one event for each call, so an event left here would be a second answer.
  EXPECT_TRUE(host_->events.empty());
}

TEST_F(RequestApisTest, StartRequestSendsThePageDataAsTheForm) {
  SignIn();
  server_->Route(kRequestPath, gateway::Check::kGateway, gateway::Reply::Json(gateway::GatewayOk()));
  // Read after SignIn, which asks the token service for a new grant; the form has to carry the
  // token that is current when the call is made.
  const std::string token = tokens_->access_token();
  // How data becomes a form: a list turns into repeated values ([4,"5"] gives "4" and "5"), a
  // nested object goes as its JSON text, numbers as decimal text, and a null field is dropped. The
  // data must be a string that holds a JSON object; anything else adds no field, yet the request
  // still goes out with the token alone.
  const struct {
    const char* body;
    gateway::Form form;
  } cases[] = {
      {R"({"url":"/gov/app/list.json","data":"{\"ids\":[4,\"5\"],\"q\":{\"a\":true},\"z\":null}"})",
       {{"access_token", {token}}, {"ids", {"4", "5"}}, {"q", {R"({"a":true})"}}}},
      // The page cannot put a token of its own in.
      {R"({"url":"/gov/app/list.json","data":"{\"access_token\":\"forged\",\"n\":-3}"})",
       {{"access_token", {token}}, {"n", {"-3"}}}},
      {R"({"url":"/gov/app/list.json","data":"not an object"})", {{"access_token", {token}}}},
      {R"({"url":"/gov/app/list.json","data":{"k":1}})", {{"access_token", {token}}}},
      {R"({"url":"/gov/app/list.json"})", {{"access_token", {token}}}},
  };
  for (const auto& c : cases) {
    Call("startRequest", c.body, "f");
    // The answer itself is not looked at, but waiting for it means the gateway has already
    // received the request that is read next.
    NextEvent();
    const auto requests = RequestsTo(kRequestPath);
    ASSERT_FALSE(requests.empty()) << c.body;
    EXPECT_TRUE(requests.back().signature_verified) << c.body;
    EXPECT_EQ(c.form, requests.back().form) << c.body;
  }
}

TEST_F(RequestApisTest, StartRequestRefusesPathsOffTheGatewayHostThroughTheFailureEvent) {
  SignIn();
  // The good path is routed on purpose: a call that got through by mistake would then be answered
  // with success and stand out.
  server_->Route(kRequestPath, gateway::Check::kGateway, gateway::Reply::Json(gateway::GatewayOk()));
  const std::string refused =
      R"(openapi.event.emit [{"body":{"errorCode":"-1","errorMessage":"invalid gateway path"},"msgId":"x",)"
      R"("success":false,"type":"response"}])";
  // The first two name a host of their own. The ".." and the query string are refused although
  // they lead to the routed path, and so are a missing leading slash, an empty text, a number and
  // a missing url.
  const char* const bodies[] = {
      R"({"url":"//127.0.0.1/gov/app/list.json"})",
      R"({"url":"https://evil.example/gov/app/list.json"})",
      R"({"url":"/gov/app/../app/list.json"})",
      R"({"url":"/gov/app/list.json?x=1"})",
      R"({"url":"gov/app/list.json"})",
      R"({"url":""})",
      R"({"url":7})",
      R"({"data":"{\"a\":1}"})",
  };
  // Work still queued on the file thread ends before the count is taken, so that its requests are
  // not blamed on the refused calls.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  const size_t before = server_->requests().size();
  for (const char* body : bodies) {
    Call("startRequest", body, "x");
    EXPECT_EQ(refused, NextEvent()) << body;
  }
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(before, server_->requests().size());
}

TEST_F(RequestApisTest, StartRequestReportsAFailedRequestAsAFailure) {
  SignIn();
  // The connection closes without a reply, so there is no reply code to pass on. That is what
  // makes this a failure event, unlike an error reply, which is still reported with success true.
  gateway::Reply dropped;
  dropped.close_connection = true;
  server_->Route(kRequestPath, gateway::Check::kGateway, dropped);
  LogLines log;
  Call("startRequest", R"({"url":"/gov/app/list.json"})", "d");
  const std::string event = NextEvent();
  // Only the start and the end of the event are fixed; the error code and the message in between
  // are left open.
  EXPECT_EQ(0u, event.find(R"(openapi.event.emit [{"body":{"errorCode":")")) << event;
  EXPECT_NE(std::string::npos, event.find(R"("msgId":"d","success":false,"type":"response"}])")) << event;
  const auto lines = log.Take("open_service_request.cc");
  EXPECT_EQ(std::vector<std::string>{"StartRequest ----------"}, lines);
}

TEST_F(RequestApisTest, AuthCodeIsAskedWithAnEmptyCorpIdAndFailuresAreCode9) {
  SignIn();
  gateway::Reply dropped;
  dropped.close_connection = true;
  // The service's 40001 and the gateway's 1500 both reach the page as 9, with their messages kept.
  // An empty event marks the dropped connection, where only the code is checked because the
  // message is left open.
  const struct {
    gateway::Reply reply;
    std::string event;
  } cases[] = {
      {gateway::Reply::Json(gateway::GatewayOk(R"({"auth_code":"ac9","expires_in":300})")),
       R"(openapi.event.emit [{"auth_code":"ac9","expires_in":300,"msgId":"a","success":true,"type":"response"}])"},
      {gateway::Reply::Json(gateway::ServiceError(40001, "no grant")),
       R"(openapi.event.emit [{"body":{"errorCode":"9","errorMessage":"no grant"},"msgId":"a","success":false,)"
       R"("type":"response"}])"},
      {gateway::Reply::Json(gateway::GatewayError(1500, "busy")),
       R"(openapi.event.emit [{"body":{"errorCode":"9","errorMessage":"busy"},"msgId":"a","success":false,)"
       R"("type":"response"}])"},
      {dropped, ""},
  };
  for (const auto& c : cases) {
    server_->Route(kAuthCodePath, gateway::Check::kGateway, c.reply);
    // Both spellings are sent with a value, and neither value may turn up in the form.
    Call("runtime.permission.requestAuthCode", R"({"corpId":"ding42","corpid":"ding43"})", "a");
    const std::string event = NextEvent();
    if (!c.event.empty())
      EXPECT_EQ(c.event, event);
    else
      EXPECT_EQ(0u, event.find(R"(openapi.event.emit [{"body":{"errorCode":"9",)")) << event;
    const auto requests = RequestsTo(kAuthCodePath);
    ASSERT_FALSE(requests.empty());
    // at() throws when the field is missing, so this asks for a corpid that is present, once, and
    // empty.
    EXPECT_EQ(std::vector<std::string>{""}, requests.back().form.at("corpid"));
    EXPECT_EQ(std::vector<std::string>{tokens_->access_token()}, requests.back().form.at("access_token"));
  }
}

TEST_F(RequestApisTest, YqReachesUsageTrackingAndNeverAnswers) {
  // The process id keeps test processes that run at the same time out of one another's records.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("open_service_yq_" + std::to_string(getpid()));
  yqpc_testing::SetRecordDirectory(dir.string());
  yqpc_testing::Reset();
  YqInterface::Instance().ResetForTesting();
  YqInterface::Instance().init("https://127.0.0.1/yq/upload", "k", "1.0");

  Call("biz.util.yq", R"({"key":"open_app","value":"app-17"})", "y");
  Call("biz.util.yq", R"({"key":3,"value":{"v":1}})", "y2");
  // An answer could still be queued right after the calls, so both threads are flushed before the
  // lists are expected to be empty.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(host_->events.empty());
  EXPECT_TRUE(host_->calls.empty());

  std::vector<std::vector<std::string>> sent;
  for (const auto& record : yqpc_testing::ReadRecords())
    if (record.function == "originalEvent")
      sent.push_back(record.args);
  // The page's value fills the slot after "key*F*"; its key, open_app, does not appear. In the
  // second call the value is an object, so the slot stays empty, but the event is still sent.
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"19999", "active", "active", "", "", "key*F*app-17#L#userType*F*common#L#"},
                {"19999", "active", "active", "", "", "key*F*#L#userType*F*common#L#"}}),
            sent);

  // The instance outlives this test, so it is reset before its record folder is deleted.
  YqInterface::Instance().ResetForTesting();
  yqpc_testing::Reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
