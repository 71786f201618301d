// The notification APIs through a recording page host (parameters read and limited, the host call in a later
// UI turn, the host's answer closing the call, "Invalid Parameter" before any thread change), and the setting
// and information APIs (watermark ready and not, the fixed language, the media host and environment).
#include <fstream>
#include <string>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/login/guard_manager.h"
#include "biz/scheme/tests/open_service_test_support.h"
#include "include/cef_parser.h"

namespace biz {
namespace open_service_test {
namespace {

// Plays the part of page 2 and compares, as exact JSON text, what arrives at its recording host. A
// test passes a JSON body to Call, runs the queued UI work with FlushThread, then reads
// host_->calls for what the host was asked to show and host_->replies for the functions that take
// its answer. What goes back to the page collects in host_->events. A refusal or an information
// API's answer is there as soon as Call returns, while a host call needs the flush. GuardManager
// and AppContext are singletons, so their state has to be undone between tests.
const char kPage[] = "https://apps.partner.example/app";

class HandlersTest : public OpenServiceTest {
 protected:
  void SetUp() override {
    OpenServiceTest::SetUp();
    // Nothing needs authorisation: these tests are about the handlers.
    StartWithSettings({{kOpenplatformApplicationJsapiListKey, "[]"}});
    // The number ties the page to Call, which passes the same 2 to PageCall, and to ClosePage(2)
    // below.
    host_ = OpenPage(2);
  }
  // Undoes what the watermark and getConfig tests leave in the singletons. Without the reset a
  // parsed watermark would still be there if the "not ready" check ran afterwards.
  void TearDown() override {
    GuardManager::Instance().ResetForTesting();
    AppContext::Instance().set_env_type(DISTRIBUTION);
    OpenServiceTest::TearDown();
  }

  // The page's call with `body` given as JSON.
  void Call(const std::string& name, const std::string& body_json, const std::string& msg_id = "m") {
    CefRefPtr<CefValue> body = CefParseJSON(body_json, JSON_PARSER_RFC);
    // A fatal failure here only leaves Call, so the test goes on without the API having been
    // invoked. The type has to be checked before GetDictionary is used.
    ASSERT_TRUE(body && body->GetType() == VTYPE_DICTIONARY) << body_json;
    Invoke(name, PageCall(2, kPage, msg_id, body->GetDictionary()));
  }
  // Swapping empties the host's list, so a loop round compares its own call only and the next
  // round's check for an empty list holds.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> taken;
    taken.swap(host_->calls);
    return taken;
  }

  CefRefPtr<RecordingHost> host_;
};

TEST_F(HandlersTest, ToastTypeDurationAndDelayReachTheHostByTheirRules) {
  // The type is matched exactly: "success" gives 0, "error" 1, and anything else 2, including
  // "Success" and the number 7. A delay of 25 is cut to 10, but -3 passes unchanged. An absent
  // duration becomes 2, whereas one that is present but no number, "long", becomes 0.
  const struct {
    const char* body;
    const char* call;
  } cases[] = {
      {R"({"type":"success","text":"saved","duration":5,"delay":3})",
       R"(show_toast {"delay":3,"duration":5,"message":"saved","type":0})"},
      {R"({"type":"error"})", R"(show_toast {"delay":0,"duration":2,"message":"","type":1})"},
      {R"({"type":"Success","delay":25})", R"(show_toast {"delay":10,"duration":2,"message":"","type":2})"},
      {R"({"delay":-3,"duration":0})", R"(show_toast {"delay":-3,"duration":0,"message":"","type":2})"},
      {R"({"type":7,"text":8,"duration":"long"})", R"(show_toast {"delay":0,"duration":0,"message":"","type":2})"},
  };
  for (const auto& c : cases) {
    Call("device.notification.toast", c.body);
    // The host call comes in a later turn of the UI loop, also from the UI thread.
    EXPECT_TRUE(host_->calls.empty()) << c.body;
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{c.call}) << c.body;
  }
  // Showing a toast does not answer the page; that waits for the host to run its reply, which this
  // test leaves undone.
  EXPECT_TRUE(host_->events.empty());
}

TEST_F(HandlersTest, ButtonDialogsNeedTwoLabelsAndShowOnlyTheFirstTwo) {
  // The id "m" is Call's default, so this one text fits all the refused rows.
  const std::string invalid =
      R"(openapi.event.emit [{"body":{"errorCode":"2","errorMessage":"Invalid Parameter"},"msgId":"m",)"
      R"("success":false,"type":"response"}])";
  // For confirm and prompt the number of labels counts, not their type: [1,2] passes with two
  // empty labels, and a third label is dropped. An action sheet needs a non-empty otherButtons
  // list, whose entries go on unchanged whatever their type; a cancelButton alone does not make up
  // for it.
  const struct {
    const char* name;
    const char* body;
    const char* call;  // empty: refused at once
  } cases[] = {
      {"device.notification.confirm", R"({"message":"Go?","title":"T","buttonLabels":["yes","no","maybe"]})",
       R"(show_confirm {"button_lable_0":"yes","button_lable_1":"no","message":"Go?","title":"T"})"},
      {"device.notification.prompt", R"({"buttonLabels":[1,2]})",
       R"(show_prompt {"button_lable_0":"","button_lable_1":"","message":"","title":""})"},
      {"device.notification.confirm", R"({"buttonLabels":["only"]})", ""},
      {"device.notification.prompt", R"({"buttonLabels":"yes,no"})", ""},
      {"device.notification.confirm", R"({})", ""},
      {"device.notification.actionSheet", R"({"title":"Pick","otherButtons":["a",2,{"b":true},null]})",
       R"(show_action_sheet {"cancelButton":"","other_buttons":["a",2,{"b":true},null],"title":"Pick"})"},
      {"device.notification.actionSheet", R"({"cancelButton":"No","otherButtons":[]})", ""},
      {"device.notification.actionSheet", R"({"cancelButton":"No"})", ""},
  };
  for (const auto& c : cases) {
    Call(c.name, c.body);
    if (!*c.call) {
      // Refused before any thread change.
      EXPECT_EQ(host_->events, std::vector<std::string>{invalid}) << c.body;
      host_->events.clear();
    } else {
      EXPECT_TRUE(host_->events.empty()) << c.body;
    }
    // Flushed for refused rows too, so that an empty list of calls shows that nothing was queued,
    // not just that it had not run yet.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(TakeCalls(), *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>()) << c.body;
  }
}

TEST_F(HandlersTest, TheHostsAnswerClosesTheCallAndNoAnswerIsClose) {
  Call("device.notification.prompt", R"({"buttonLabels":["ok","cancel"]})", "p-1");
  Call("device.notification.toast", R"({"text":"hi"})", "t-1");
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  // Guards the indexing below. Replies are kept in the order of the calls: 0 is the prompt, 1 the
  // toast.
  ASSERT_EQ(host_->replies.size(), 2u);
  CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
  result->SetInt("buttonIndex", 0);
  result->SetString("value", "typed");
  // Clashes with the envelope on purpose: the event must still say "response", while buttonIndex
  // and value are copied beside msgId.
  result->SetString("type", "mine");
  host_->replies[0](result);
  host_->replies[1](nullptr);
  EXPECT_EQ(
      host_->events,
      (std::vector<std::string>{
          R"(openapi.event.emit [{"buttonIndex":0,"msgId":"p-1","success":true,"type":"response","value":"typed"}])",
          R"(openapi.event.emit [{"body":{"errorCode":"22","errorMessage":"Close"},"msgId":"t-1",)"
          R"("success":false,"type":"response"}])"}));
}

TEST_F(HandlersTest, APageClosedBeforeTheUiTurnGetsNeitherCallNorAnswer) {
  Call("device.notification.actionSheet", R"({"otherButtons":["a"]})");
  // The task is queued but has not run, so the flush has to find the page gone. The fixture's own
  // reference keeps the host readable after this.
  ClosePage(2);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(host_->calls.empty());
  EXPECT_TRUE(host_->events.empty());
}

TEST_F(HandlersTest, WatermarkAnswersItsSettingsOnceReadyAndNotReadyBefore) {
  Call("getWaterMarkConfig", "{}", "w-1");
  // No flush comes before this check, because the answer is sent inside the call.
  ASSERT_EQ(host_->events.size(), 1u);
  EXPECT_EQ(host_->events[0], R"(openapi.event.emit [{"body":{"errorCode":"1","errorMessage":"not ready"},)"
                              R"("msgId":"w-1","success":false,"type":"response"}])");

  GuardManager::Instance().ParseWaterMarkConfig(
      R"({"watermark":{"watermarkStatus":1,"watermarkShowDensity":3,"fontSize":14,"fontStyle":2,"fontColor":255,)"
      R"("fontDiaphaneity":"0.3","userName":"Li","account":"0042","contentCustom":"secret","contentType":[1,3],)"
      R"("targetPages":[{"name":"chat","value":"1"},{"name":"doc","value":"0"}]}})");
  // The settings come back as members beside msgId, not under "body", and keep their JSON types:
  // the account stays the string "0042".
  Call("getWaterMarkConfig", "{}", "w-2");
  ASSERT_EQ(host_->events.size(), 2u);
  EXPECT_EQ(host_->events[1],
            R"(openapi.event.emit [{"account":"0042","contentCustom":"secret","contentType":[1,3],)"
            R"("fontColor":255,"fontDiaphaneity":"0.3","fontSize":14,"fontStyle":2,"msgId":"w-2","success":true,)"
            R"("targetPages":[{"name":"chat","value":"1"},{"name":"doc","value":"0"}],"type":"response",)"
            R"("userName":"Li","watermarkShowDensity":3,"watermarkStatus":1}])");

  // One setting is enough to count as ready. The lists of the earlier parse must not linger:
  // contentType was [1,3] and is now empty.
  GuardManager::Instance().ParseWaterMarkConfig(R"({"watermark":{"fontDiaphaneity":"1"}})");
  Call("getWaterMarkConfig", "{}", "w-3");
  ASSERT_EQ(host_->events.size(), 3u);
  EXPECT_NE(host_->events[2].find(R"("contentType":[],)"), std::string::npos) << host_->events[2];
  EXPECT_NE(host_->events[2].find(R"("targetPages":[],)"), std::string::npos) << host_->events[2];
}

TEST_F(HandlersTest, LanguageIsAlwaysChineseAndConfigGivesTheMediaHostOverHttps) {
  // A locale other than Chinese, to show that the answer does not follow it.
  AppContext::Instance().set_locale("en_US");
  Call("getLanguageSetting", "{}", "l-1");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read. The port is not carried into the expected host.
  std::ofstream(Path("media.ini")) << "[com]\nenv=1\n[svr1]\nfilesvr=media.gov.example\nfileport=80\n";
  ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(Path("media.ini"), DAILY));
  AppContext::Instance().set_env_type(DAILY);
  Call("getConfig", "{}", "c-1");
  EXPECT_EQ(host_->events,
            (std::vector<std::string>{
                R"(openapi.event.emit [{"language":"zh_CN","msgId":"l-1","success":true,"type":"response"}])",
                R"(openapi.event.emit [{"envType":1,"host":"https://media.gov.example","msgId":"c-1",)"
                R"("success":true,"type":"response"}])"}));
  // TearDown does not touch the locale, so it is cleared here.
  AppContext::Instance().set_locale("");
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
