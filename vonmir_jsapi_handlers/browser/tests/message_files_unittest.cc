// The message family's saving and opening of message files, from pages of the renderer stand-in: what the
// page's host, the desktop's opener and the chat's view-model get, and only for files the client showed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/web_constants.h"
#include "vonmir_jsapi_handlers/browser/message_handler.h"
#include "vonmir_jsapi_handlers/browser/tests/message_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::HasLine;
using family_testing::MessageFamilyTest;
using family_testing::Quoted;
using family_testing::RecordingOpener;
using family_testing::RecordingPivot;
using family_testing::RefusedAnswer;

// The text a page writes for `text` in single quotes.
std::string Js(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

class MessageFilesTest : public MessageFamilyTest {
 protected:
  void TearDown() override {
    biz::ForgetLocalFileUrls();
    MessageFamilyTest::TearDown();
  }

  // A file in the test's folder, present or not.
  std::string File(const std::string& name, bool present = true) {
    const std::string path = Scratch() + "/" + name;
    if (present) {
      EXPECT_TRUE(base::WriteFile(base::FilePath(path), "content of " + name));
    }
    return path;
  }
};

TEST_F(MessageFilesTest, SaveImageSendsOnlyAFileTheClientShowed) {
  const std::string by_address = File("by address.png");
  const std::string address = biz::LocalFileUrl(by_address);
  const std::string by_name = File("by-name.png");
  biz::ShowLocalFile(by_name);
  // A shown path that holds the prefix later on is a path, not an address.
  const std::string odd = File("x") + biz::URL_HTTP_LOC + "L2V0Yy9wYXNzd2Q=";
  biz::ShowLocalFile(odd);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    std::string location;
    std::string saved;
  } cases[] = {
      {address, by_address},
      {by_name, by_name},
      {odd, odd},
      // Never shown: "/etc/passwd" by address and by name.
      {biz::URL_HTTP_LOC + "L2V0Yy9wYXNzd2Q=", ""},
      {"/etc/passwd", ""},
      {"x" + address, ""},
      // The prefix with damaged Base64.
      {biz::URL_HTTP_LOC + "%%%", ""},
      {biz::URL_HTTP_LOC, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    host(page)->events.clear();
    EXPECT_EQ(Pending(page, "message.saveImageFile", "'c1', 'm1', 'saved.png', " + Js(c.location)),
              std::vector<std::string>{});
    EXPECT_EQ(host(page)->events,
              std::vector<std::string>{R"(save_image {"cid":"c1","file_name":"saved.png","file_real_path":")" +
                                       c.saved + R"(","mid":"m1"})"});
  }
  // Three values: taken, nothing done.
  host(page)->events.clear();
  TakeOutput();
  EXPECT_EQ(Pending(page, "message.saveImageFile", "'c1', 'm1', " + Js(address)), std::vector<std::string>{});
  EXPECT_TRUE(host(page)->events.empty());
  EXPECT_NE(TakeOutput().find("handled [sucessed]"), std::string::npos);
}

TEST_F(MessageFilesTest, APresentFileOrAFolderOpensThroughTheDesktop) {
  RecordingOpener opener;
  const std::string shown = File("report 1.pdf");
  biz::ShowLocalFile(shown);
  const std::string never_shown = File("private.pdf");
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    std::string path;
    int operation;
    std::vector<std::string> opened;
  } cases[] = {
      {shown, 1, {shown}},
      {shown, 2, {Scratch() + "/"}},
      {shown, 3, {}},
      {shown, 0, {}},
      // Present, but never shown to pages: nothing opens.
      {never_shown, 1, {}},
      {never_shown, 2, {}},
  };
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.operation));
    EXPECT_EQ(Call(page, "message.openMessageFile", "'c1', 'm1', " + Js(c.path) + ", " + std::to_string(c.operation)),
              std::vector<std::string>{"[null]"});
    const std::vector<std::string> opened = opener.Opened();
    EXPECT_EQ(std::vector<std::string>(opened.begin() + std::min(before, opened.size()), opened.end()), c.opened);
    before = opened.size();
  }
  EXPECT_TRUE(host(page)->events.empty());
  EXPECT_TRUE(HasLine(logs_->Take(), "web api OpenMessageFile, a path never shown to pages is not opened"));

  // Five values: its own refusal, then the dispatcher's.
  EXPECT_EQ(
      Call(page, "message.openMessageFile", "'c1', 'm1', " + Js(shown) + ", 1, 1", 2),
      (std::vector<std::string>{RefusedAnswer("OpenMessageFile"), RefusedAnswer("vonmir.message.openMessageFile")}));
  EXPECT_EQ(opener.Opened().size(), before);
}

TEST_F(MessageFilesTest, AMissingFileShowsTheToastAndTheViewModelsAnswerEndsTheQuery) {
  ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR "/resources/i18n"), "zh_CN"));
  const std::string toast_text = biz::I18NManager::Instance().GetLocalizedString("pc_file_open_failed");
  ASSERT_NE(toast_text, "pc_file_open_failed");
  RecordingOpener opener;
  const std::string gone = File("gone.pdf", false);
  biz::ShowLocalFile(gone);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const std::string toast = R"(show_toast {"message":")" + toast_text + R"(","type":1})";
  const std::string asked =
      "45 " + std::to_string(page->GetIdentifier()) + " 0 cid=" + cid_ + ",file_path=" + gone + ",mid=m1,";
  struct Case {
    RecordingPivot::Answer answer;
    std::string ended;
  } cases[] = {
      {RecordingPivot::Answer::kSuccess, R"([{"code":2,"msg":"open folder failed"},{}])"},
      {RecordingPivot::Answer::kFailure, R"([{"code":7,"msg":"message not stored"},{}])"},
  };
  for (const Case& c : cases) {
    host(page)->events.clear();
    RecordingPivot pivot(page->GetIdentifier(), c.answer);
    EXPECT_EQ(Call(page, "message.openMessageFile", Quoted(cid_) + ", 'm1', " + Js(gone) + ", 1", 2),
              (std::vector<std::string>{"[null]", c.ended}));
    EXPECT_EQ(pivot.events, std::vector<std::string>{asked});
    EXPECT_EQ(host(page)->events, std::vector<std::string>{toast});
  }
  EXPECT_TRUE(
      HasLine(logs_->Take(), "web api OpenMessageFile, UpdateMessageFilePath biz fail, err: message not stored"));

  // No view-model for the page: the toast and [null] only. Nothing was opened at any time.
  host(page)->events.clear();
  EXPECT_EQ(Pending(page, "message.openMessageFile", Quoted(cid_) + ", 'm1', " + Js(gone) + ", 1"),
            std::vector<std::string>{"[null]"});
  EXPECT_EQ(host(page)->events, std::vector<std::string>{toast});
  EXPECT_TRUE(opener.Opened().empty());
  // A page without a host: no toast, the answers as before.
  hosts_.clear();
  EXPECT_EQ(Pending(page, "message.openMessageFile", Quoted(cid_) + ", 'm1', " + Js(gone) + ", 1"),
            std::vector<std::string>{"[null]"});
}

// The family answers before the opener starts: when no program can open the file, its folder or a place's map,
// the page's host says so (for the map, with its address, to open elsewhere).
TEST_F(MessageFilesTest, WhenNothingCanOpenAFileItsFolderOrAMapThePagesHostSaysSo) {
  ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR "/resources/i18n"), "zh_CN"));
  RecordingOpener opener(RecordingOpener::kMissing);
  const std::string shown = File("report 2.pdf");
  biz::ShowLocalFile(shown);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const struct {
    std::string api;
    std::string arguments;
    std::vector<std::string> answers;
    std::string toast;
  } cases[] = {
      {"message.openMessageFile",
       "'c1', 'm1', " + Js(shown) + ", 1",
       {"[null]"},
       R"(show_toast {"message":"没有可以打开此文件的程序","type":1})"},
      {"message.openMessageFile",
       "'c1', 'm1', " + Js(shown) + ", 2",
       {"[null]"},
       R"(show_toast {"message":"没有可以打开此文件夹的程序","type":1})"},
      {"message.openGeoLocationViewer",
       "'116.39', '39.9', 'Tea'",
       {},
       R"(show_toast {"message":"没有可以打开链接的程序，请在浏览器中打开：)"
       R"(https://map.vonmirgov.gov.cn/regeo?lng=116.39&lat=39.9&name=Tea","type":1})"},
      // The place's name as people read it; only what would change the address is encoded.
      {"message.openGeoLocationViewer",
       "'116.39', '39.9', '天安门 东侧&1'",
       {},
       R"(show_toast {"message":"没有可以打开链接的程序，请在浏览器中打开：)"
       R"(https://map.vonmirgov.gov.cn/regeo?lng=116.39&lat=39.9&name=天安门+东侧%261","type":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.api + "(" + c.arguments + ")");
    host(page)->events.clear();
    EXPECT_EQ(Pending(page, c.api, c.arguments), c.answers);
    ASSERT_TRUE(QuietUntil([&] { return !host(page)->events.empty(); }));
    EXPECT_EQ(host(page)->events, std::vector<std::string>{c.toast});
  }
  EXPECT_TRUE(HasLine(logs_->Take(), "web api message family, no program opens what was asked for"));
}

// The file thread serves every facade call of the family: an opener the desktop is slow with must not hold it.
TEST_F(MessageFilesTest, ASlowOpenerHoldsUpNoOtherCallOfTheFamily) {
  RecordingOpener opener(RecordingOpener::kHeld);
  const std::string shown = File("report 2.pdf");
  biz::ShowLocalFile(shown);
  const OVXMessage text = Sent(*user_b_, "while the desktop opens");
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    std::string api;
    std::string arguments;
    std::vector<std::string> answers;
  } cases[] = {
      {"message.openMessageFile", "'c1', 'm1', " + Js(shown) + ", 1", {"[null]"}},
      {"message.openMessageFile", "'c1', 'm1', " + Js(shown) + ", 2", {"[null]"}},
      {"message.openGeoLocationViewer", "'116.39', '39.9', 'Tea'", {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.api + "(" + c.arguments + ")");
    EXPECT_EQ(Pending(page, c.api, c.arguments), c.answers);
    // The opener has started and waits for the desktop; the facade answers meanwhile.
    ASSERT_EQ(opener.Ran(i + 1).size(), i + 1);
    EXPECT_EQ(Call(page, "message.getMessageById", Quoted(cid_) + ", " + Quoted(text.mid), 1,
                   "function(a) { return a[1].baseMessage.messageId; }"),
              std::vector<std::string>{"\"" + text.mid + "\""});
    EXPECT_EQ(opener.Ended(), 0u);
  }
  // Each program got its one argument, as the process seam was asked.
  const std::vector<std::string> opened = opener.Opened();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], shown);
  EXPECT_EQ(opened[1], Scratch() + "/");
  EXPECT_EQ(opener.Ran(3), opened);
  opener.Release();
  EXPECT_TRUE(opener.WaitUntilEnded(3));
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
