// The meeting page against the real conference launch family: starting a meeting with the camera as chosen and
// joining one by its number reach the hosting view's preparation dialog; the join button keeps to one line.
#include <QApplication>

#include <string>

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

class MeetingPageTest : public ClientPagesTest {};

TEST_F(MeetingPageTest, EachControlOpensThePreparationDialogAsChosen) {
  const struct {
    const char* control;
    const char* action;
    const char* prepared;
  } kCases[] = {
      {"立即开会", "document.getElementById('start').click()", R"({"is_video_conference":true,"show_mode":2})"},
      {"立即开会 without the camera",
       "document.getElementById('camera').click(); document.getElementById('start').click()",
       R"({"is_video_conference":false,"show_mode":2})"},
      {"加入", "document.getElementById('number').value = ' 886 123 '; document.getElementById('join').click()",
       R"({"inviterId":10001,"meetingCode":"886 123","show_mode":1})"},
      {"Enter in the number",
       "var n = document.getElementById('number'); n.value = '886124'; "
       "n.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}))",
       R"({"inviterId":10001,"meetingCode":"886124","show_mode":1})"},
  };
  CefRefPtr<CefBrowser> page = OpenReady("meeting/index.html");
  ASSERT_TRUE(page);
  // The user's id has come: it names who invites to a meeting joined by number.
  ASSERT_TRUE(Sent("vonmir.my.getMyOpenId(0 arguments)"));
  Quiet(4);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.control);
    const size_t before = PageHost(page)->events.size();
    Run(page, c.action);
    EXPECT_EQ(HostEvent(page, "show_prepare", before), c.prepared);
    EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
  }
}

TEST_F(MeetingPageTest, AJoinWithoutANumberSaysSoAndTheJoinButtonKeepsToOneLine) {
  CefRefPtr<CefBrowser> page = OpenReady("meeting/index.html");
  ASSERT_TRUE(page);
  // As tall as the one-line start button.
  EXPECT_EQ(WaitFor(page,
                    "String(document.getElementById('join').getBoundingClientRect().height === "
                    "document.getElementById('start').getBoundingClientRect().height)"),
            "true");
  Run(page, "document.getElementById('join').click()");
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') && document.querySelector('.error').textContent"),
            "请输入会议号");
  KeepScreenshot(page, "meeting-no-number");
  EXPECT_EQ(PageHost(page)->events, std::vector<std::string>{});
}

}  // namespace
