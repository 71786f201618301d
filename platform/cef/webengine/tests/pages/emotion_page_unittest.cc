// The emoticon picker against the real emoticon family: it shows the client's default emoticons with their
// pictures, and a pick goes to the hosting popup as the bracketed name the input box takes and heads the recent row.
#include <QApplication>

#include <string>

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

class EmotionPageTest : public ClientPagesTest {};

TEST_F(EmotionPageTest, ThePickerShowsTheDefaultEmoticonsWithTheirPictures) {
  CefRefPtr<CefBrowser> page = OpenReady("emotion/index.html");
  ASSERT_TRUE(page);
  // Every picture drawn at its size; the first and last of the table in order.
  EXPECT_EQ(WaitFor(page,
                    "Array.from(document.querySelectorAll('#emoticons img')).every((i) => i.complete && "
                    "i.naturalWidth === 48) && JSON.stringify([document.querySelectorAll('#emoticons img').length, "
                    "document.querySelector('#emoticons button').title, "
                    "document.querySelector('#emoticons button:last-child').title])"),
            R"([30,"微笑","庆祝"])");
  KeepScreenshot(page, "emotion-table");
}

TEST_F(EmotionPageTest, APickGoesToTheInputBoxAndHeadsTheRecentRow) {
  CefRefPtr<CefBrowser> page = OpenReady("emotion/index.html");
  ASSERT_TRUE(page);
  const struct {
    const char* id;
    const char* inserted;
  } kCases[] = {
      {"default:16", R"({"emotion":"[强]"})"},
      {"default:1", R"({"emotion":"[微笑]"})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    const size_t before = PageHost(page)->events.size();
    Run(page, std::string("document.querySelector('#emoticons [data-id=\"") + c.id + "\"]').click()");
    EXPECT_EQ(HostEvent(page, "insert_emotion", before), c.inserted);
    EXPECT_EQ(WaitFor(page, std::string("document.querySelector('#recent button') && "
                                        "document.querySelector('#recent button').dataset.id === '") +
                                c.id + "' && 'first'"),
              "first");
  }
  KeepScreenshot(page, "emotion-recent");
}

}  // namespace
