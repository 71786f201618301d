/*
 * Checks how WebContentManager reads app.json from a directory and turns page names into packed
 * content URLs, and that the shared web constants have the expected texts. Each manager test
 * writes its index into a fresh temporary directory, calls Initialize and then asks GetHtmlPath. A
 * name without a usable path comes back as itself, so a failed load shows in the lookups as well
 * as in the return value.
 */
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

class WebContentManagerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(base::CreateNewTempDirectory("appcore", &dir_)); }
  void TearDown() override { base::DeleteFile(dir_, true); }

  void WriteIndex(const std::string& json) { ASSERT_TRUE(base::WriteFile(dir_.Append("app.json"), json)); }

  base::FilePath dir_;
};

// Whitespace is removed from the whole key before the lookup, so " chat box " finds "chatbox" and
// "missing page" comes back as "missingpage". A dot steps into a nested object. An empty path, a
// path that is not a string and an entry that is not an object all count as no path.
TEST_F(WebContentManagerTest, PageNamesTurnIntoPackedContentUrls) {
  WriteIndex(R"({
    "chatbox": {"path": "chat/index.html", "title": "ignored"},
    "workbench": {"path": ""},
    "zellList": {"path": 5},
    "notification": "not an object",
    "group": {"inner": {"path": "inner.html"}}
  })");
  WebContentManager manager;
  ASSERT_TRUE(manager.Initialize(dir_));
  struct Case {
    const char* key;
    std::string expected;
  } cases[] = {
      {"chatbox", "app://desktop.vonmirgov.example/web_content/chat/index.html"},
      {" chat box ", "app://desktop.vonmirgov.example/web_content/chat/index.html"},
      {"workbench", "workbench"},
      {"zellList", "zellList"},
      {"notification", "notification"},
      {"missing page", "missingpage"},
      {"group.inner", "app://desktop.vonmirgov.example/web_content/inner.html"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.expected, manager.GetHtmlPath(c.key));
  }
}

TEST_F(WebContentManagerTest, UnreadableOrForeignIndex) {
  WebContentManager manager;
  // The log line is read from stderr, so capturing has to start before the call that writes it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(manager.Initialize(dir_));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, log.find("read app.json file failed, file=" + dir_.Append("app.json").value()));
  EXPECT_EQ("chatbox", manager.GetHtmlPath("chatbox"));

  WriteIndex(R"({"chatbox": {"path": "c.html"}})");
  ASSERT_TRUE(manager.Initialize(dir_));
  // An empty file keeps the index read before.
  WriteIndex("");
  EXPECT_FALSE(manager.Initialize(dir_));
  // The failed reload left the earlier index in place, so the page still resolves.
  EXPECT_EQ(URL_APP_DESKTOP_WEB_CONTENT + "c.html", manager.GetHtmlPath("chatbox"));

  // One that is not an object drops it.
  for (const char* foreign : {"[1, 2]", "{\"a\": 1,}", "{/* no */}"}) {
    // The first text is valid JSON but a list; the trailing comma and the comment show that
    // parsing is strict.
    SCOPED_TRACE(foreign);
    WriteIndex(foreign);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.Initialize(dir_));
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("read app.json file failed, is not dict, file="));
    // The first round already drops the index, so the later rounds show only that nothing was
    // loaded in its place.
    EXPECT_EQ("chatbox", manager.GetHtmlPath("chatbox"));
  }
}

// The expected texts are written out in full, so a change to one shared part shows in each text
// built from it.
TEST(WebConstantsTest, SharedTextsAreBuiltFromTheirParts) {
  EXPECT_EQ("web_content.pak", WEB_CONTENT_ZIP_FILE_NAME);
  EXPECT_EQ("web_content\\", WEB_CONTENT_FILE_PATH_SEP);
  EXPECT_EQ("web_content/", WEB_CONTENT_FILE_PATH_SEP2);
  EXPECT_EQ("app://desktop.vonmirgov.example/", URL_APP_DESKTOP);
  EXPECT_EQ("vonmir://vonmirclient/", URL_VONMIR_VONMIRCLIENT);
  const std::string http_hosts[][2] = {
      {URL_HTTP_DESKTOP, "desktop."}, {URL_HTTP_TMP, "tmp."}, {URL_HTTP_PIC, "pic."},
      {URL_HTTP_AUDIO, "audio."},     {URL_HTTP_LOC, "loc."}, {URL_HTTP_GIFEMOTION, "gifemotion."},
      {URL_HTTP_AVATAR, "avatar."},
  };
  for (const auto& host : http_hosts) {
    SCOPED_TRACE(host[0]);
    EXPECT_EQ("http://" + host[1] + "vonmirgov.example/", host[0]);
  }
}

}  // namespace
}  // namespace biz
