// The navigation, window and page APIs through a recording page host: the keys of each host call and event,
// the four answer rules, the refusals (missing title, scheme, unsafe addresses) and the image address rule.
#include <string>
#include <vector>

#include "biz/scheme/tests/open_service_test_support.h"

namespace biz {
namespace open_service_test {
namespace {

const char kPage[] = "https://apps.partner.example/app";
// The refusal as the page receives it. The msgId is fixed to "m", the default id of Call, so a
// test that compares with this text has to leave the id out.
const char kInvalid[] =
    R"(openapi.event.emit [{"body":{"errorCode":"2","errorMessage":"Invalid Parameter"},"msgId":"m",)"
    R"("success":false,"type":"response"}])";
const char kEmptySuccess[] = R"(openapi.event.emit [{"msgId":"m","success":true,"type":"response"}])";

// Opens page 2 over a recording host for each test. The host keeps calls, events to the page, host
// events and reply callbacks in separate lists. TakeAll hands out a list and leaves it empty,
// which lets the table loops check each row from a clean start.
class WindowApisTest : public OpenServiceTest {
 protected:
  void SetUp() override {
    OpenServiceTest::SetUp();
    StartWithSettings({{kOpenplatformApplicationJsapiListKey, "[]"}});
    host_ = OpenPage(2);
  }

  void Call(const std::string& name, const std::string& body_json, const std::string& msg_id = "m") {
    InvokeJson(2, kPage, name, body_json, msg_id);
  }

  // Holding a reference keeps the recorder readable after ClosePage(2), when tests still check
  // that nothing more arrived.
  CefRefPtr<RecordingHost> host_;
};

TEST_F(WindowApisTest, HostCallsCarryTheirKeysInALaterUiTurn) {
  // The rows pin the defaults. A title of the wrong type counts as empty, while a missing one is
  // refused. The custom size applies only when both sides are given and not zero: 800 by 600 is
  // taken, 800 alone or 0 by 600 falls back to 640 by 480. The xvtab marker is matched by case, so
  // "xvtab=TRUE" yields false.
  const struct {
    const char* name;
    const char* body;
    const char* call;  // empty: refused at once with "Invalid Parameter"
  } cases[] = {
      {"biz.navigation.setTitle", R"({"title":""})", R"(set_title {"title":""})"},
      {"biz.navigation.setTitle", R"({"title":5})", R"(set_title {"title":""})"},
      {"biz.navigation.setTitle", R"({"text":"T"})", ""},
      {"biz.navigation.quit", R"({"message":"bye"})", R"(close_page {"cef_widget_id":2,"message":"bye"})"},
      {"biz.navigation.quit", R"({})", R"(close_page {"cef_widget_id":2,"message":""})"},
      {"biz.util.openModal", R"({"url":"https://a.example/m","size":"big","title":"M","customizeCx":800})",
       R"(show_modal {"height":480,"size":"big","title":"M","url":"https://a.example/m","width":640})"},
      {"biz.util.openModal", R"({"customizeCx":800,"customizeCy":600})",
       R"(show_modal {"height":600,"size":"","title":"","url":"","width":800})"},
      {"biz.util.openModal", R"({"customizeCx":0,"customizeCy":600})",
       R"(show_modal {"height":480,"size":"","title":"","url":"","width":640})"},
      {"biz.util.openLink", R"({"url":"https://a.example/p?x=1&xvtab=true&y=2"})",
       R"(open_link {"url":"https://a.example/p?x=1&xvtab=true&y=2","xvtab":true})"},
      {"biz.util.openLink", R"({"url":"HTTPS://A.example/?xvtab=TRUE"})",
       R"(open_link {"url":"HTTPS://A.example/?xvtab=TRUE","xvtab":false})"},
      {"biz.util.openLink", R"({"url":"  ftp://files.example/a"})",
       R"(open_link {"url":"  ftp://files.example/a","xvtab":false})"},
      {"biz.util.openLink", R"({"url":"mailto:someone@a.example"})", ""},
      {"biz.util.openLink", R"({"url":"no colon at all"})", ""},
      {"biz.util.openLink", R"({"url":"file:///etc/passwd"})", ""},
      {"biz.util.openLink", R"({})", ""},
  };
  for (const auto& c : cases) {
    Call(c.name, c.body);
    // The first character of an empty call text is zero, so this one field decides both the event
    // expected here and the host call expected after the flush.
    EXPECT_EQ(TakeAll(host_->events), *c.call ? std::vector<std::string>() : std::vector<std::string>{kInvalid})
        << c.body;
    // Checked before the flush on purpose: a host call made in place would already show here.
    EXPECT_TRUE(host_->calls.empty()) << c.body;
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(TakeAll(host_->calls), *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>()) << c.body;
  }
}

TEST_F(WindowApisTest, EachApiAnswersByItsOwnRule) {
  CefRefPtr<CefDictionaryValue> own = CefDictionaryValue::Create();
  own->SetBool("result", true);
  own->SetString("extra", "x");

  // Pass-through: the host's dictionary as it is.
  Call("biz.navigation.setTitle", R"({"title":"T"})", "s");
  // Closing rule: no dictionary is "Close".
  Call("biz.util.openModal", R"({"url":"https://a.example/"})", "o");
  // Empty result, whatever the host answers.
  Call("biz.util.openLink", R"({"url":"https://a.example/"})", "l");
  // The reply callbacks exist only once the posted host calls have run. The size is asserted so
  // that the indexes below are valid.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  ASSERT_EQ(host_->replies.size(), 3u);
  host_->replies[0](own->Copy(false));
  host_->replies[1](nullptr);
  host_->replies[2](own->Copy(false));
  // The answers come in the order of the replies. The same dictionary gives two different answers:
  // setTitle passes on "result" and "extra", openLink drops both and reports bare success.
  EXPECT_EQ(TakeAll(host_->events),
            (std::vector<std::string>{
                R"(openapi.event.emit [{"extra":"x","msgId":"s","result":true,"success":true,"type":"response"}])",
                R"(openapi.event.emit [{"body":{"errorCode":"22","errorMessage":"Close"},"msgId":"o",)"
                R"("success":false,"type":"response"}])",
                R"(openapi.event.emit [{"msgId":"l","success":true,"type":"response"}])"}));
}

TEST_F(WindowApisTest, SlidePanelGetsThePagesOwnDictionaryAtOnce) {
  Call("biz.util.openSlidePanel", R"({"url":"https://a.example/panel","title":"P","width":600})", "p");
  // In place, without a UI turn, with every key the page sent.
  ASSERT_EQ(host_->calls.size(), 1u);
  // The page sent url, title and width; identifier, msgId and origin are added beside them. The
  // width stays a number.
  EXPECT_EQ(host_->calls[0],
            R"(open_slider_panel {"identifier":2,"msgId":"p","origin":"https://apps.partner.example/app",)"
            R"("title":"P","url":"https://a.example/panel","width":600})");
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetBool("result", true);
  host_->replies[0](answer);
  EXPECT_EQ(TakeAll(host_->events), (std::vector<std::string>{R"(openapi.event.emit [{"msgId":"p","result":true,)"
                                                              R"("success":true,"type":"response"}])"}));

  // With the page closed the same call finds no host, so the count stays at the one call from
  // before.
  ClosePage(2);
  Call("biz.util.openSlidePanel", R"({"url":"https://a.example/panel"})", "p");
  EXPECT_EQ(host_->calls.size(), 1u);
}

TEST_F(WindowApisTest, UnsafeAddressesOpenNothingAndGetNoAnswer) {
  // The scheme is found in any letter case and in the middle of an address, as in
  // "?next=JavaScript:". The \t stands in a raw string, so it is JSON's escape and reaches the
  // check as a real tab.
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"biz.util.openModal", R"({"url":"FILE:///etc/passwd"})"},
      {"biz.util.openModal", R"x({"url":"https://a.example/?next=JavaScript:alert(1)"})x"},
      {"biz.util.openModal", R"x({"url":"java\tscript:alert(1)"})x"},
      {"biz.util.openSlidePanel", R"({"url":"view-source:https://a.example/"})"},
      {"biz.util.openSlidePanel", R"({"url":"https://a.example/?d=DATA:text/html,x"})"},
      // The host falls back to "redirectUrl" when "url" is empty.
      {"biz.util.openSlidePanel", R"({"url":"","redirectUrl":"data:text/html,<b>x</b>"})"},
      {"biz.util.openSlidePanel", R"({"redirectUrl":"mhtml:https://a.example/x.mht"})"},
  };
  for (const auto& c : cases) {
    Call(c.name, c.body);
    // openModal reaches the host only in a UI turn, so without the flush an opened modal would go
    // unseen here.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_TRUE(host_->calls.empty()) << c.body;
    // No event either: unlike a bad parameter, such an address does not even give the page an
    // error.
    EXPECT_TRUE(host_->events.empty()) << c.body;
  }
  // Words without their colon are no scheme.
  Call("biz.util.openSlidePanel", R"({"url":"https://a.example/file/data/view","redirectUrl":"https://b.example/"})");
  EXPECT_EQ(host_->calls.size(), 1u);
}

TEST_F(WindowApisTest, OpenShowsOnlyProfilesAndAnswersAtOnce) {
  // The name is compared by case, so "Profile" shows nothing. Params that are missing or no
  // dictionary still show a profile, with an empty uid.
  const struct {
    const char* body;
    const char* host_event;  // empty: none
  } cases[] = {
      {R"({"name":"profile","params":{"id":"1042"}})", R"(show_profile {"apply_id":"","tenant_id":"","uid":"1042"})"},
      {R"({"name":"profile"})", R"(show_profile {"apply_id":"","tenant_id":"","uid":""})"},
      {R"({"name":"profile","params":"1042"})", R"(show_profile {"apply_id":"","tenant_id":"","uid":""})"},
      {R"({"name":"Profile","params":{"id":"1042"}})", ""},
      {R"({"name":"chat"})", ""},
  };
  for (const auto& c : cases) {
    Call("biz.util.open", c.body);
    // The success is the same for names that show nothing, so the page cannot tell them apart from
    // a shown profile.
    EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{kEmptySuccess}) << c.body;
    EXPECT_TRUE(host_->host_events.empty()) << c.body;
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(TakeAll(host_->host_events),
              *c.host_event ? std::vector<std::string>{c.host_event} : std::vector<std::string>())
        << c.body;
    EXPECT_TRUE(host_->calls.empty()) << c.body;
  }
}

TEST_F(WindowApisTest, PreviewImageNormalisesAddressesAndTheLastMatchWins) {
  const std::string placeholder = "https://static.vonmirapp.example/images/preview_placeholder.png";
  // "current" is normalised like the list and then looked up in it. An address starting with "//"
  // gets "https:" in front, so the first row matches at index 1. In the second row the address is
  // at 0 and 2, and the viewer starts at 2. "local.png" and the empty entry both turn into the
  // placeholder and so match at index 1. No match at all is a refusal.
  const struct {
    const char* body;
    std::string host_event;  // empty: refused with "Invalid Parameter"
  } cases[] = {
      {R"({"current":"//img.example/b.png","urls":["//img.example/a.png","//img.example/b.png"]})",
       R"(open_image_viewer {"current":1,"type":0,)"
       R"("urls":["https://img.example/a.png","https://img.example/b.png"]})"},
      {R"({"current":"http://img.example/a.png","urls":["http://img.example/a.png","x","http://img.example/a.png"]})",
       R"(open_image_viewer {"current":2,"type":0,"urls":["http://img.example/a.png",")" + placeholder +
           R"(","http://img.example/a.png"]})"},
      {R"({"current":"local.png","urls":["https://img.example/a.png",""]})",
       R"(open_image_viewer {"current":1,"type":0,"urls":["https://img.example/a.png",")" + placeholder + R"("]})"},
      {R"({"current":"https://img.example/a.png","urls":["https://img.example/b.png"]})", ""},
      {R"({"current":"https://img.example/a.png","urls":[]})", ""},
      {R"({"current":"https://img.example/a.png","urls":"https://img.example/a.png"})", ""},
      {R"({"current":"https://img.example/a.png"})", ""},
  };
  for (const auto& c : cases) {
    Call("biz.util.previewImage", c.body);
    EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{c.host_event.empty() ? kInvalid : kEmptySuccess})
        << c.body;
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(TakeAll(host_->host_events),
              c.host_event.empty() ? std::vector<std::string>() : std::vector<std::string>{c.host_event})
        << c.body;
  }
}

TEST_F(WindowApisTest, CloseDoesNothingAndAGonePageGetsNothing) {
  // Unlike quit, close sends neither a host call nor an answer, even after a UI turn.
  Call("biz.navigation.close", R"({"message":"bye"})");
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(host_->calls.empty());
  EXPECT_TRUE(host_->events.empty());

  Call("biz.navigation.quit", R"({})");
  Call("biz.util.previewImage", R"({"current":"//i.example/a","urls":["//i.example/a"]})");
  Call("biz.util.open", R"({"name":"profile"})");
  // previewImage and open have answered at once. Those events are dropped here so that the last
  // check sees only what comes after the page is gone.
  host_->events.clear();
  // Closing has to come before the flush: the posted work then runs with no page host left and
  // must leave no trace.
  ClosePage(2);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(host_->calls.empty());
  EXPECT_TRUE(host_->host_events.empty());
  EXPECT_TRUE(host_->events.empty());
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
