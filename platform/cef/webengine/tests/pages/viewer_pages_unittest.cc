// The pages a native window hosts against the real families: the video viewer plays what its "params" name and
// turns with the viewer's rotate button; the schedule page reports its tab to the hosting view.
#include <QApplication>

#include <string>

#include "utility/url_codec.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

class ViewerPagesTest : public ClientPagesTest {};

// The window loads the page with "?params=" and the chat page's dictionary as JSON.
TEST_F(ViewerPagesTest, TheVideoViewerPlaysWhatItsParametersName) {
  const std::string local = "http://media.vonmirgov.example/video/clip.mp4";
  const struct {
    std::string params;
    std::string shown;
  } kCases[] = {
      {R"({"src":")" + local + R"(","width":640})", "src=" + local},
      {R"({"url":")" + local + R"("})", "src=" + local},
      {R"({"src":"https://outside.example/clip.mp4"})", "不支持播放该地址的视频"},
      {"{}", "未指定视频"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.params);
    CefRefPtr<CefBrowser> page = OpenReady("video-viewer/index.html?params=" + utility::encodeUrl(c.params));
    ASSERT_TRUE(page);
    EXPECT_EQ(WaitFor(page,
                      "document.getElementById('video').getAttribute('src') ? "
                      "'src=' + document.getElementById('video').getAttribute('src') : "
                      "document.querySelector('.error') && document.querySelector('.error').textContent"),
              c.shown);
    page->GetHost()->CloseBrowser(true);
  }
}

TEST_F(ViewerPagesTest, TheVideoViewerTurnsWithTheRotateButton) {
  CefRefPtr<CefBrowser> page = OpenReady("video-viewer/index.html?params=" +
                                         utility::encodeUrl(R"({"src":"http://media.vonmirgov.example/v.mp4"})"));
  ASSERT_TRUE(page);
  for (const char* turned : {"rotate(90deg)", "rotate(180deg)"}) {
    PageHost(page)->FireJsEvent("videoViewer.clockwiseRotation", CefListValue::Create());
    EXPECT_EQ(WaitFor(page, std::string("document.getElementById('video').style.transform === '") + turned +
                                "' && document.getElementById('video').style.transform"),
              turned);
  }
}

// The schedule page has one tab and no settings page: the hosting view hides its settings button instead of
// opening an empty panel.
TEST_F(ViewerPagesTest, TheSchedulePageReportsItsTab) {
  CefRefPtr<CefBrowser> page = OpenReady("schedule/index.html?approvalNum=2&calendarNum=3");
  ASSERT_TRUE(page);
  EXPECT_EQ(HostEvent(page, "switch_tab"), R"({"title":"日程"})");
  EXPECT_EQ(WaitForTexts(page, "#counts div", "待审批：2|待办日程：3"), "待审批：2|待办日程：3");
  // The schedule tab's own title names the page: the page names itself no more.
  EXPECT_EQ(WaitFor(page, "String(document.querySelectorAll('h1').length)"), "0");
}

}  // namespace
