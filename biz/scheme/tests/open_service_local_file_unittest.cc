// File choice and local files: the choosers' host call and answers (and the picked paths kept), and the
// local-file APIs over real downloads from the local gateway into a temporary folder: the oldest successful
// download opens, every task of a URL is listed, running and failed ones read as absent.
#include <string>
#include <vector>

#include "biz/scheme/tests/open_service_file_support.h"
#include "include/cef_parser.h"

namespace biz {
namespace open_service_test {
namespace {

using gateway::Check;
using gateway::Reply;

// Tests the choosers and the local-file APIs against the tasks held by OpenFileService, the
// singleton that both the test's downloads and the page's calls use. Download waits for its
// outcome, so the tasks of one URL are added in a known order before an API looks them up. The
// choosers and openLocalFile go through the host in a later UI turn and answer the page when the
// host's reply is run. isLocalFileExist instead answers during the call and asks the host nothing.
const char* const kPage = kFilePage;

class LocalFileApisTest : public FileApisTest {
 protected:
  // Downloads `url` into `save_path` through the open-file service; true when it succeeded.
  bool Download(const std::string& url, const std::string& save_path) {
    // Guards outcome, which the callbacks write while the wait below polls it, possibly from
    // different threads.
    std::mutex mutex;
    int outcome = 0;  // 1 success, 2 failure
    auto set = [&mutex, &outcome](int value) {
      std::lock_guard<std::mutex> lock(mutex);
      outcome = value;
    };
    OpenFileService::Instance().DownloadFile(
        url, "", save_path, nullptr, nullptr, [&set](OpenFileService::TaskId) { set(1); },
        [&set](OpenFileService::TaskId, const ErrorResult& error) {
          // The failures provoked in this file, a missing target folder and a 404, must both end
          // in this same error.
          EXPECT_EQ(error.code(), 9);
          EXPECT_EQ(error.reasonA(), "download file failed");
          set(2);
        });
    // A download that does not settle in time is reported here, and Download then returns false
    // because outcome is still 0.
    EXPECT_TRUE(biz_testing::WaitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          return outcome != 0;
        },
        std::chrono::seconds(30)));
    std::lock_guard<std::mutex> lock(mutex);
    return outcome == 1;
  }
};

TEST_F(LocalFileApisTest, ChoosersAskTheHostByOpenTypeAndPassItsAnswerOn) {
  // The API name alone decides openType: 1 for files, 2 for images. Only a real boolean turns
  // multiSelection on, so the string "yes" reads as false.
  const struct {
    const char* name;
    const char* body;
    const char* call;
  } cases[] = {
      {"biz.util.chooseFile", R"({})", R"(show_choose_file_dialog {"multiSelection":false,"openType":1})"},
      {"biz.util.zvChooseImage", R"({"multiSelection":true})",
       R"(show_choose_file_dialog {"multiSelection":true,"openType":2})"},
      {"biz.util.chooseFile", R"({"multiSelection":"yes"})",
       R"(show_choose_file_dialog {"multiSelection":false,"openType":1})"},
  };
  for (const auto& c : cases) {
    Call(c.name, c.body);
    EXPECT_TRUE(host_->calls.empty()) << c.body;
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(TakeAll(host_->calls), std::vector<std::string>{c.call}) << c.body;
  }

  // Created after the choosers were called, so it is the answers that are checked. Replies 0 and 2
  // belong to chooseFile, which makes two lines for three answers.
  LogLines log;
  CefRefPtr<CefValue> files = CefParseJSON(
      R"({"files":[{"path":"/home/u/a.txt","size":"3"},{"path":"/home/u/b.txt","size":"4"}]})", JSON_PARSER_RFC);
  host_->replies[0](files->GetDictionary());
  // An empty dictionary is still a success and brings an event without extra members; only the
  // null answer after it turns into "Cancel".
  host_->replies[1](CefDictionaryValue::Create());
  host_->replies[2](nullptr);
  EXPECT_EQ(TakeAll(host_->events),
            (std::vector<std::string>{
                R"(openapi.event.emit [{"files":[{"path":"/home/u/a.txt","size":"3"},)"
                R"({"path":"/home/u/b.txt","size":"4"}],"msgId":"m","success":true,"type":"response"}])",
                R"(openapi.event.emit [{"msgId":"m","success":true,"type":"response"}])",
                R"(openapi.event.emit [{"body":{"errorCode":"-1","errorMessage":"Cancel"},"msgId":"m",)"
                R"("success":false,"type":"response"}])"}));
  // Only the file chooser logs its answers.
  EXPECT_EQ(log.Take("open_service_local_file.cc"),
            (std::vector<std::string>{"select_file_backcall ---- ", "select_file_backcall ---- "}));
  // Both paths of the answered list are remembered, not just the first, while a path that was in
  // no answer stays unknown.
  EXPECT_TRUE(OpenFileService::Instance().IsChosenPath("/home/u/a.txt"));
  EXPECT_TRUE(OpenFileService::Instance().IsChosenPath("/home/u/b.txt"));
  EXPECT_FALSE(OpenFileService::Instance().IsChosenPath("/home/u/c.txt"));
}

TEST_F(LocalFileApisTest, AChooserWhosePageClosedGetsNothing) {
  Call("biz.util.zvChooseImage", R"({})");
  // The dialog request is queued but has not run, so closing the page now must keep the dialog
  // from being asked for at all.
  ClosePage(2);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(host_->calls.empty());
  EXPECT_TRUE(host_->events.empty());
}

TEST_F(LocalFileApisTest, OpenLocalFileOpensTheOldestSuccessfulDownload) {
  server_->Route("/files/report.pdf", Check::kNone, Reply::Bytes("report body"));
  server_->Route("/files/gone.pdf", Check::kNone, Reply::Bytes("", 404));
  const std::string report = server_->Url("/files/report.pdf");
  const std::string gone = server_->Url("/files/gone.pdf");
  // The same URL fails first (no such folder), then succeeds twice.
  EXPECT_FALSE(Download(report, Path("missing-folder/report.pdf")));
  EXPECT_TRUE(Download(report, Path("second.pdf")));
  EXPECT_TRUE(Download(report, Path("third.pdf")));
  EXPECT_FALSE(Download(gone, Path("gone.pdf")));
  EXPECT_EQ(Contents(Path("second.pdf")), "report body");
  // The failed attempt stays in the list beside the two successes, so openLocalFile has to step
  // over it to reach second.pdf, and must stop there and not take third.pdf.
  EXPECT_EQ(OpenFileService::Instance().getTaskByUrl(report).size(), 3u);

  // A URL with only a failed task, one with no task and an empty one all lead to an empty
  // local_file, and the host is still asked. The whole URL is compared: adding "?v=2" to a
  // downloaded address finds nothing.
  const struct {
    std::string url;
    std::string local_file;
  } cases[] = {
      {report, Path("second.pdf")},
      {gone, ""},
      {report + "?v=2", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
    body->SetString("url", c.url);
    Invoke("biz.util.openLocalFile", PageCall(2, kPage, "o", body));
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(TakeAll(host_->calls),
              std::vector<std::string>{"open_local_file {\"local_file\":\"" + c.local_file + "\"}"})
        << c.url;
  }
  CefRefPtr<CefDictionaryValue> opened = CefDictionaryValue::Create();
  opened->SetBool("result", true);
  CefRefPtr<CefDictionaryValue> refused = CefDictionaryValue::Create();
  refused->SetBool("result", false);
  // The page gets the host's "result" as its body, with success true in all three cases. Unlike
  // with the choosers, a null answer reads as false and not as an error.
  host_->replies[0](opened);
  host_->replies[1](refused);
  host_->replies[2](nullptr);
  EXPECT_EQ(TakeAll(host_->events),
            (std::vector<std::string>{
                R"(openapi.event.emit [{"body":true,"msgId":"o","success":true,"type":"response"}])",
                R"(openapi.event.emit [{"body":false,"msgId":"o","success":true,"type":"response"}])",
                R"(openapi.event.emit [{"body":false,"msgId":"o","success":true,"type":"response"}])"}));
}

TEST_F(LocalFileApisTest, IsLocalFileExistListsEveryTaskOfEachUrlWithoutLookingAtTheDisk) {
  server_->Route("/files/a.txt", Check::kNone, Reply::Bytes("a"));
  Reply held = Reply::Bytes("slow");
  // The gateway holds this reply back, which keeps the task unfinished while the page asks about
  // it.
  held.hold = true;
  server_->Route("/files/slow.txt", Check::kNone, held);
  const std::string a = server_->Url("/files/a.txt");
  const std::string slow = server_->Url("/files/slow.txt");
  EXPECT_TRUE(Download(a, Path("a1.txt")));
  EXPECT_FALSE(Download(a, Path("missing-folder/a2.txt")));
  // Still running: answered only when the server is released at the end of the test.
  OpenFileService::Instance().DownloadFile(slow, "", Path("slow.txt"), nullptr, nullptr, nullptr, nullptr);
  // Lets the work waiting on the file thread run before the tasks are looked up.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  // A file deleted after its download still counts.
  std::remove(Path("a1.txt").c_str());

  // Mixes entries that give records with ones that do not. The first URL has two tasks and the
  // slow one has one, which makes three records; the unknown URL, the plain string, the empty URL
  // and the object without a url add none.
  CefRefPtr<CefValue> body = CefParseJSON(R"({"params":[{"url":")" + a +
                                              R"("},{"url":"https://never.example/x"},"text",{"url":""},{"name":"n"},)"
                                              R"({"url":")" +
                                              slow + R"("}]})",
                                          JSON_PARSER_RFC);
  ASSERT_TRUE(body);
  // Answered on the calling thread, with or without a success callback.
  service().InvokeAPI(nullptr, "biz.util.isLocalFileExist", PageCall(2, kPage, "e", body->GetDictionary()), nullptr,
                      nullptr);
  service().InvokeAPI(
      nullptr, "biz.util.isLocalFileExist", PageCall(2, kPage, "f", body->GetDictionary()),
      [](CefRefPtr<CefDictionaryValue>) {}, nullptr);
  // Stops just before the id's value so that calls "e" and "f" can share it. Tasks are listed
  // oldest first: a1.txt with its path, then the failed a2.txt with isExist false and an empty
  // path, as for the running download.
  const std::string answer = R"([{"body":[{"isExist":true,"path":")" + Path("a1.txt") + R"(","url":")" + a +
                             R"("},{"isExist":false,"path":"","url":")" + a +
                             R"("},{"isExist":false,"path":"","url":")" + slow + R"("}],"msgId":")";
  EXPECT_EQ(TakeAll(host_->events),
            (std::vector<std::string>{"openapi.event.emit " + answer + R"(e","success":true,"type":"response"}])",
                                      "openapi.event.emit " + answer + R"(f","success":true,"type":"response"}])"}));

  // An empty list is answered with an empty body. When params is an object or is absent, no event
  // reaches the page, so "g" is the only id expected below.
  Call("biz.util.isLocalFileExist", R"({"params":[]})", "g");
  Call("biz.util.isLocalFileExist", R"({"params":{"url":"x"}})", "h");
  Call("biz.util.isLocalFileExist", R"({})", "i");
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(TakeAll(host_->events), (std::vector<std::string>{R"(openapi.event.emit [{"body":[],"msgId":"g",)"
                                                              R"("success":true,"type":"response"}])"}));
  // Checked after a flush, so no host call was left waiting in the UI queue either.
  EXPECT_TRUE(host_->calls.empty());
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
