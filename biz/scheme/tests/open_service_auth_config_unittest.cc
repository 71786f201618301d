// authConfig against the local gateway's directory service: the reported cells, the grants that only widen and
// belong to the page's host and instance, failures answered as "9", the parameter record's readings, and a log
// that never holds a whole ticket.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "biz/scheme/open_service/open_config_param.h"
#include "biz/scheme/tests/open_service_test_support.h"
#include "tools/gateway/gateway_envelope.h"

namespace biz {
namespace open_service_test {
namespace {

// Sends authConfig calls from a page open as browser 3 to a local directory service, then checks
// the answer, the stored grants and the log. The directory's allowed names or its error reply are
// set first, Authorise makes one call and waits for the page's event, and Granted then asks the
// service what that host and instance may use. The last test needs none of this: it fills
// OpenConfigParam from dictionaries and reads its fields back.
const char kTicket[] = "tk-5f2a9c0e7d114b3a";
const char kPage[] = "https://apps.partner.example/app/index.html?corp=1";
const char kHost[] = "apps.partner.example";

class AuthConfigTest : public OpenServiceTest {
 protected:
  void SetUp() override {
    OpenServiceTest::SetUp();
    // These are native names. Listing chooseContact is what makes biz.contact.choose need a grant
    // in the test that goes through the gate.
    StartWithSettings({{kOpenplatformApplicationJsapiListKey, R"(["chooseContact", "getConfig", "openLink"])"}});
    host_ = OpenPage(3);
  }

  // Builds the parameters of one call. An empty instance_id leaves the key out altogether, so such
  // a call looks like one from a page that never sent it.
  static CefRefPtr<CefDictionaryValue> Body(const std::vector<std::string>& names, const std::string& instance_id) {
    CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
    body->SetString("ticket", kTicket);
    body->SetString("agentId", "agent-1");
    body->SetString("corpId", "corp-1");
    body->SetString("signature", "sig");
    body->SetString("nonceStr", "n");
    body->SetInt("timeStamp", 1700000000);
    if (!instance_id.empty())
      body->SetString("instanceId", instance_id);
    CefRefPtr<CefListValue> list = CefListValue::Create();
    for (size_t i = 0; i < names.size(); ++i)
      list->SetString(i, names[i]);
    body->SetList("jsApiList", list);
    return body;
  }

  // One authConfig from the page, with the page's own null host and empty callbacks; its one answer.
  std::string Authorise(const std::string& name, const std::vector<std::string>& names,
                        const std::string& instance_id) {
    // Each call uses the same message id, so a new answer is recognised by the event count
    // growing, not by its id.
    const size_t before = host_->events.size();
    CefRefPtr<CefDictionaryValue> params = PageCall(3, kPage, "auth-1", Body(names, instance_id));
    Invoke(name, params);
    EXPECT_TRUE(cef_testing::RunUIUntil([&] { return host_->events.size() > before; }));
    // If the wait ends without an answer, the expectation above has already failed, and the empty
    // string avoids calling back() on a list that may be empty.
    return host_->events.size() > before ? host_->events.back() : std::string();
  }

  // Asks the service directly, without passing the gate, so a grant can be checked for a host or
  // instance that has no open page.
  bool Granted(const std::string& instance_id, const std::string& name, const std::string& host = kHost) {
    return service().VerifyAPIAuthed(host, instance_id, name);
  }

  CefRefPtr<RecordingHost> host_;
};

TEST_F(AuthConfigTest, ValidatedNamesAreGrantedAndEveryCellIsReported) {
  directory_->SetAllowedApis({"chooseContact", "getConfig"});
  // In the order of the directory's answer (signing puts the repeated form values in order on the wire).
  EXPECT_EQ(Authorise("authConfig", {"openLink", "getConfig", "chooseContact"}, "inst-1"),
            R"(openapi.event.emit [{"body":[{"name":"chooseContact","validateResult":true},)"
            R"({"name":"getConfig","validateResult":true},{"name":"openLink","validateResult":false}],)"
            R"("msgId":"auth-1","success":true,"type":"response"}])");
  EXPECT_TRUE(Granted("inst-1", "chooseContact"));
  EXPECT_TRUE(Granted("inst-1", "getConfig"));
  EXPECT_FALSE(Granted("inst-1", "openLink"));
  EXPECT_FALSE(Granted("inst-2", "chooseContact"));
  EXPECT_FALSE(Granted("inst-1", "chooseContact", "evil.example"));

  // The directory was asked about the page's main frame, with the ticket and the names only.
  const auto& requests = server_->requests();
  // An assertion rather than an expectation, because back() on an empty list would be undefined.
  ASSERT_FALSE(requests.empty());
  const gateway::ReceivedRequest& sent = requests.back();
  EXPECT_EQ(sent.path, "/openplatform/application/validate_ticket.json");
  // A form key can repeat, so its values come as a list; comparing with a one-element list also
  // shows that the ticket was sent once.
  EXPECT_EQ(sent.form.at("ticket"), std::vector<std::string>{kTicket});
  // The directory receives the full page address under "host", while the grants checked above are
  // kept under the bare host name.
  EXPECT_EQ(sent.form.at("host"), std::vector<std::string>{kPage});
  EXPECT_EQ(sent.form.count("signature"), 0u);

  // A second authConfig, through the alias, widens the grants; what was granted stays.
  directory_->SetAllowedApis({"openLink"});
  // chooseContact is requested again but is no longer among the allowed names. It must still be
  // granted afterwards, so a negative cell does not withdraw an earlier grant.
  Authorise("config", {"openLink", "chooseContact"}, "inst-1");
  for (const char* name : {"chooseContact", "getConfig", "openLink"})
    EXPECT_TRUE(Granted("inst-1", name)) << name;
}

TEST_F(AuthConfigTest, NoValidCellStillAnswersEveryCellAndGrantsNothing) {
  // With nothing allowed the event still says success true, because the directory did answer.
  // Whether a name may be used is told only by its own validateResult.
  directory_->SetAllowedApis({});
  EXPECT_EQ(Authorise("authConfig", {"chooseContact", "getConfig"}, "inst-3"),
            R"(openapi.event.emit [{"body":[{"name":"chooseContact","validateResult":false},)"
            R"({"name":"getConfig","validateResult":false}],"msgId":"auth-1","success":true,"type":"response"}])");
  EXPECT_FALSE(Granted("inst-3", "chooseContact"));
}

TEST_F(AuthConfigTest, WithoutAnInstanceIdGrantsServeCallsWithoutOneFromTheSameHost) {
  directory_->SetAllowedApis({"chooseContact"});
  Authorise("authConfig", {"chooseContact"}, "");
  EXPECT_TRUE(Granted("", "chooseContact"));
  EXPECT_FALSE(Granted("", "chooseContact", "other.example"));
  // Through the gate: the page's next call without an instance id passes, the same call elsewhere does not.
  bool ran = false;
  service().AddMethod(
      "biz.contact.choose",
      [&ran](CefRefPtr<client_zell::CefWidget>, CefRefPtr<CefDictionaryValue>, OpenSuccessFunc,
             const OpenFailureFunc&) { ran = true; },
      "");
  // The recorder was added under the called name with an empty native name, which leaves the
  // existing one in place, so the gate still looks for chooseContact among the grants.
  Invoke("biz.contact.choose", PageCall(3, kPage, "m"));
  EXPECT_TRUE(ran);
  // Cleared so that the value read below comes from the second call alone.
  ran = false;
  Invoke("biz.contact.choose", PageCall(3, "https://other.example/", "m"));
  EXPECT_FALSE(ran);
}

TEST_F(AuthConfigTest, DirectoryFailuresReachThePageAsNineAndGrantNothing) {
  // The replaced route answers with service code 5. The page is expected to see "9" in its place,
  // while the message text passes through unchanged.
  server_->Route("/openplatform/application/validate_ticket.json", gateway::Check::kGateway,
                 gateway::Reply::Json(gateway::ServiceError(5, "ticket expired")));
  const std::string answer = Authorise("authConfig", {"chooseContact"}, "inst-4");
  EXPECT_EQ(answer, R"(openapi.event.emit [{"body":{"errorCode":"9","errorMessage":"ticket expired"},)"
                    R"("msgId":"auth-1","success":false,"type":"response"}])");
  EXPECT_FALSE(Granted("inst-4", "chooseContact"));
}

TEST_F(AuthConfigTest, TheLogNamesTheCallButNeverHoldsTheWholeTicket) {
  directory_->SetAllowedApis({"chooseContact"});
  // The capture has to exist before the call, or the first lines would be missed.
  LogLines logs;
  Authorise("authConfig", {"chooseContact", "openLink"}, "inst-5");
  // Lines written by work on the file thread must be in before Take collects them.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  const std::vector<std::string> lines = logs.Take();
  std::string all;
  for (const std::string& line : lines)
    all += line + "\n";
  EXPECT_EQ(all.find(kTicket), std::string::npos) << all;
  // The call's line, then each requested name on a line of its own, then the directory's count.
  auto at = std::find(lines.begin(), lines.end(), "taicket tk-5...(19)taicket 2taicket " + std::string(kPage));
  ASSERT_NE(at, lines.end()) << all;
  // Each search starts from the previous hit, so the order of the lines is checked as well as
  // their presence. The count is 2 although only chooseContact is allowed: it counts the cells in
  // the answer, not the validated names.
  for (const char* next : {"chooseContact", "openLink", "success count 2"}) {
    at = std::find(at, lines.end(), next);
    ASSERT_NE(at, lines.end()) << next << "\n" << all;
  }
}

TEST(OpenConfigParamTest, ReadsTextsTimeStampFormsAndAppendsTheRequestedNames) {
  // Text is taken as it is. A double loses its fraction towards zero, so 1700000000123.9 ends in
  // 123 and -2.5 gives "-2", and 1e300 is held at the largest signed 64-bit value. Zero, a boolean
  // and a missing key all give an empty string.
  const struct {
    std::function<void(CefRefPtr<CefDictionaryValue>)> set;
    const char* time_stamp;
  } stamps[] = {
      {[](CefRefPtr<CefDictionaryValue> d) { d->SetString("timeStamp", "1700000000123"); }, "1700000000123"},
      {[](CefRefPtr<CefDictionaryValue> d) { d->SetInt("timeStamp", 1700000000); }, "1700000000"},
      {[](CefRefPtr<CefDictionaryValue> d) { d->SetDouble("timeStamp", 1700000000123.9); }, "1700000000123"},
      {[](CefRefPtr<CefDictionaryValue> d) { d->SetDouble("timeStamp", -2.5); }, "-2"},
      {[](CefRefPtr<CefDictionaryValue> d) { d->SetDouble("timeStamp", 1e300); }, "9223372036854775807"},
      {[](CefRefPtr<CefDictionaryValue> d) { d->SetInt("timeStamp", 0); }, ""},
      {[](CefRefPtr<CefDictionaryValue> d) { d->SetDouble("timeStamp", 0.0); }, ""},
      {[](CefRefPtr<CefDictionaryValue> d) { d->SetBool("timeStamp", true); }, ""},
      {[](CefRefPtr<CefDictionaryValue> d) {}, ""},
  };
  for (const auto& stamp : stamps) {
    CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
    stamp.set(params);
    // A new record for each case, so that a value read earlier cannot stand in for one that should
    // be empty.
    OpenConfigParam param;
    param.FromDictionaryValue(params);
    EXPECT_EQ(param.time_stamp(), stamp.time_stamp);
  }

  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("ticket", "t");
  // A number under a key that is read as text is not converted, so agent_id stays empty.
  params->SetInt("agentId", 42);
  params->SetString("corpId", "c");
  params->SetString("origin", "https://a.example/");
  params->SetString("instanceId", "i");
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "x");
  list->SetInt(1, 7);
  params->SetList("jsApiList", list);
  OpenConfigParam param;
  // The preset name shows that reading a dictionary adds to the list and does not replace it.
  // Reading twice into one record would therefore gather both lists. The number 7 becomes an empty
  // item in its own position.
  param.SetJsAPIList({"kept"});
  param.FromDictionaryValue(params);
  EXPECT_EQ(param.ticket(), "t");
  EXPECT_EQ(param.agent_id(), "");
  EXPECT_EQ(param.corp_id(), "c");
  EXPECT_EQ(param.origin(), "https://a.example/");
  EXPECT_EQ(param.instance_id(), "i");
  EXPECT_EQ(param.js_api_list(), (std::vector<std::string>{"kept", "x", ""}));
  // Copies are deep.
  OpenConfigParam copy = param;
  param.SetJsAPIList({});
  EXPECT_EQ(copy.js_api_list().size(), 3u);
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
