// The to-do file family from the client's own page: A (10001) is signed in behind the business layer; a
// listening page hears the task events, and the page's host records its dialogs and toasts.
#include "vonmir_jsapi_handlers/browser/pz_todo_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/crypto/crypto_service_testing.h"
#include "biz/im/im_file_downloader.h"
#include "biz/im/im_service.h"
#include "biz/testing/answer.h"
#include "biz/testing/wait.h"
#include "biz/scheme/open_service/open_file_service.h"
#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_jsapi_handlers/browser/tests/file_family_test_support.h"
#include "biz/im/tests/media_server_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::RefusedAnswer;
using Texts = std::vector<std::string>;

const char kAdd[] = "im.fileTask.addNewTask";
const char kUpdate[] = "im.fileTask.updateTask";

// Uses the wall clock, because the task ids and creation times it is compared with are wall-clock
// values too.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The picks live in the OpenFileService singleton and not in the fixture, so they are reset both
// before and after each test. Otherwise a path picked in one test would still be accepted in the
// next.
class PzTodoFamilyTest : public family_testing::FileFamilyTest {
 protected:
  void SetUp() override {
    FileFamilyTest::SetUp();
    if (HasFatalFailure())
      return;
    biz::OpenFileService::Instance().ResetForTesting();
    // Listening starts before a test can upload, so the first task event already lands in the
    // page's heard array.
    Listen(page_, {kAdd, kUpdate});
  }
  void TearDown() override {
    biz::OpenFileService::Instance().ResetForTesting();
    FileFamilyTest::TearDown();
  }

  // A file of `size` bytes in the sandbox, picked by the user unless `picked` is false.
  std::string File(const std::string& name, size_t size, bool picked = true) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of the statement, so the file has its full size on
    // disk before its path is registered.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    if (picked)
      biz::OpenFileService::Instance().AddChosenPath(path);
    return path;
  }

  // What the page heard, as JSON: [[name, {the chosen keys of its task, in this order}], ...].
  std::string HeardKeys(const std::string& keys) {
    Quiet(4);
    // A key that the task lacks reads as undefined and vanishes when turned into JSON, so absent
    // and empty values look different in the result. With "[]" as keys the event names still show,
    // so the answer "[]" means that nothing was heard.
    return Script(page_, "heard.map(function(h) { var t = {}; " + keys +
                             ".forEach(function(k) { t[k] = h[1][k]; }); return [h[0], t]; })");
  }
};

TEST_F(PzTodoFamilyTest, UploadTakesOnlyPickedRegularFiles) {
  const std::string unpicked = File("unpicked.txt", 5, false);
  const std::string picked = File("picked.txt", 5);
  // The directory itself is picked as well, so its row below can only be refused for not being a
  // regular file.
  biz::OpenFileService::Instance().AddChosenPath(dir_);
  struct Case {
    std::string arguments;
    Texts answers;
  } cases[] = {
      {"", {R"([{"code":-2,"msg":"uploadFiles params error, at last 2 params."},{}])"}},
      {"[{path: '" + picked + "'}]", {R"([{"code":-2,"msg":"uploadFiles params error, at last 2 params."},{}])"}},
      {"[{path: '" + unpicked + "'}], {}", {R"([{"code":2,"msg":"Invalid Parameter"},{}])"}},
      // One path the user did not pick refuses the whole call.
      {"[{path: '" + picked + "'}, {path: '" + unpicked + "'}], {}", {R"([{"code":2,"msg":"Invalid Parameter"},{}])"}},
      {"[{path: '" + dir_ + "'}], {}", {R"([{"code":2,"msg":"Invalid Parameter"},{}])"}},
      {"[{path: '/etc/hostname'}], {}", {R"([{"code":2,"msg":"Invalid Parameter"},{}])"}},
      {"[{name: 'no path'}], {}", {R"([{"code":2,"msg":"Invalid Parameter"},{}])"}},
      {"'" + picked + "', {}", {RefusedAnswer("vonmir.pzTodo.upload")}},
      // Nothing to upload: no answer at all.
      {"[], {}", {}},
      {"[1, 'x'], {}", {}},
  };
  // An empty answers list means that the callback was not invoked. The items 1 and 'x' are skipped
  // for not being dictionaries, which leaves the same empty upload as []. A dictionary without a
  // path is not skipped but fails the call.
  for (const Case& c : cases)
    EXPECT_EQ(Pending(page_, "pzTodo.upload", c.arguments), c.answers) << c.arguments;
  // None of the calls above may have announced a task, including those that mixed a picked file
  // with a refused one.
  EXPECT_EQ(HeardKeys("[]"), "[]");
}

TEST_F(PzTodoFamilyTest, AnEmptyPickedFileIsAddedThenFails) {
  const std::string empty = File("empty.txt", 0);
  EXPECT_EQ(Pending(page_, "pzTodo.upload", "[{path: '" + empty + "'}], {}"), Texts{});
  // The task is announced with size 0 first and fails afterwards. The update then gives both sizes
  // as the text "-1", and its errorCode is 0 although the status is 2, so a page must go by status
  // and not by the code.
  EXPECT_EQ(HeardKeys(R"(["fileName","fileSize","doneSize","status","errorCode","errorMsg"])"),
            R"([["im.fileTask.addNewTask",{"fileName":"empty.txt","fileSize":"0","doneSize":0,"status":0}],)"
            R"(["im.fileTask.updateTask",{"fileName":"empty.txt","fileSize":"-1","doneSize":"-1","status":2,)"
            R"("errorCode":0,"errorMsg":"file_size_is_zero"}]])");
}

TEST_F(PzTodoFamilyTest, TaskIdsAndCreationTimesFollowTheClock) {
  const std::string first = File("first.txt", 10);
  const std::string second = File("second.txt", 20);
  // Earlier uploads of this process have moved the counter the ids add to the time.
  const int64_t seq = PzTodoHandler::TaskSequence();
  const int64_t before = NowMs();
  // The 7 between the files is skipped and creates no task, so second.txt directly follows
  // first.txt in the added list.
  Pending(page_, "pzTodo.upload", "[{path: '" + first + "'}, 7, {path: '" + second + "'}], {}");
  const int64_t after = NowMs();
  // Flattens the two add events into "id time name size;id time name size", which sscanf can take
  // apart. Update events are filtered out because uploads may already be reporting.
  const std::string added = Script(page_,
                                   "heard.filter(function(h) { return h[0] == 'im.fileTask.addNewTask'; })"
                                   ".map(function(h) { return [h[1].taskId, h[1].createAt, h[1].fileName, "
                                   "h[1].fileSize].join(' '); }).join(';')");
  int64_t id1 = 0, at1 = 0, id2 = 0, at2 = 0;
  char name1[32] = {}, name2[32] = {}, size1[8] = {}, size2[8] = {};
  // Script returns JSON, hence the quote at the start and the one that ends the last field. The
  // size is read up to the semicolon, since %s would run on into the second id. The widths 31 and
  // 7 leave room for the terminating NUL in the buffers of 32 and 8.
  ASSERT_EQ(sscanf(added.c_str(), "\"%ld %ld %31s %7[^;];%ld %ld %31s %7[^\"]", &id1, &at1, name1, size1, &id2, &at2,
                   name2, size2),
            8)
      << added;
  EXPECT_STREQ(name1, "first.txt");
  EXPECT_STREQ(size1, "10");
  EXPECT_STREQ(name2, "second.txt");
  EXPECT_STREQ(size2, "20");
  EXPECT_LT(id1, id2);
  // An id is the time in milliseconds plus the counter. With the counter at 3 and the clock at
  // 1000, the two ids are 1003 and 1004. Taking off the counter, and one more for the second file,
  // must give a time between before and after.
  EXPECT_GE(id1 - seq, before);
  EXPECT_LE(id1 - seq, after);
  EXPECT_GE(id2 - seq - 1, before);
  EXPECT_LE(id2 - seq - 1, after);
  // Microseconds since 1601-01-01 UTC.
  const int64_t kEpochDistanceUs = 11644473600LL * 1000000;
  for (int64_t at : {at1, at2}) {
    EXPECT_GE(at - kEpochDistanceUs, before * 1000);
    // NowMs cuts off the fraction of a millisecond while createAt keeps it. A task made at 1000.9
    // ms has 1000900 microseconds, more than after * 1000 when after is 1000, so the upper bound
    // is one millisecond wider.
    EXPECT_LE(at - kEpochDistanceUs, (after + 1) * 1000);
  }
}

TEST_F(PzTodoFamilyTest, ATaskReportsProgressOncePerSecondThenItsOutcome) {
  FileTask task;
  task.task_id = 42;
  task.file_name = "plan.pdf";
  task.file_path = "/data/plan.pdf";
  task.total_size = 10000;
  // A clock set by hand. The lambda captures it by reference, so assigning now in the loop moves
  // the time that the callbacks see, and it must outlive them.
  int64_t now = 5000000;
  PzTodoHandler::TaskCallbacks callbacks =
      PzTodoHandler::MakeTaskCallbacks(page_->GetIdentifier(), task, [&now] { return now; });
  callbacks.on_create(task.file_path);
  struct Report {
    int64_t at;  // ms after the first report
    long sent;
  } reports[] = {{0, 1000}, {400, 2000}, {1200, 4000}, {1500, 5000}, {2300, 8000}};
  // The first report sends nothing and only starts the interval. 400 is too early; 1200 is past
  // one second and sends 4000; 1500 is just 300 after that; 2300 is 1100 after it and sends 8000.
  // The skipped amounts 1000, 2000 and 5000 are not sent later.
  for (const Report& report : reports) {
    now = 5000000 + report.at;
    callbacks.on_progress(task.file_path, report.sent, 10000, 7);
  }
  // The clock has not moved since the last progress event, so the outcome is not held back by the
  // one-second interval.
  callbacks.on_success(task.file_path, "@media-of-plan");
  // Types differ between the events: doneSize is the number 0 when the task is added and a text in
  // progress updates, while spaceId goes from the text "0" to the number 0. The uploaded media id
  // arrives in fileId, and mediaId stays empty.
  EXPECT_EQ(HeardKeys(R"(["taskId","status","fileSize","doneSize","fileId","mediaId","spaceId","is_cancel"])"),
            // Keys a column leaves out are absent.
            R"([["im.fileTask.addNewTask",{"taskId":"42","status":0,"fileSize":"10000","doneSize":0,"spaceId":"0"}],)"
            R"(["im.fileTask.updateTask",{"taskId":"42","status":0,"fileSize":"10000","doneSize":"4000","fileId":"",)"
            R"("mediaId":"","spaceId":0,"is_cancel":true}],)"
            R"(["im.fileTask.updateTask",{"taskId":"42","status":0,"fileSize":"10000","doneSize":"8000","fileId":"",)"
            R"("mediaId":"","spaceId":0,"is_cancel":true}],)"
            R"(["im.fileTask.updateTask",{"taskId":"42","status":1,)"
            R"("fileId":"@media-of-plan","mediaId":"","spaceId":0,"is_cancel":true}]])");
}

TEST_F(PzTodoFamilyTest, AnUploadedFileIsWhatBDownloadsByItsId) {
  biz::im_test::LocalMediaServer media;
  media.Start(*gateway_, dir_);
  ASSERT_TRUE(crypto_testing::StartNegotiated(dir_, std::to_string(family_testing::kUserA)));
  std::string bytes;
  // The pattern repeats after 251 bytes, which does not line up with power-of-two block sizes, so
  // swapped or shifted blocks would show. It also contains NUL and bytes above 127, which text
  // handling would damage.
  for (int i = 0; i < 4096; ++i)
    bytes += static_cast<char>(i * 7 % 251);
  // Creates the file empty just to have its path registered as picked; the next line writes the
  // real content before the upload starts.
  const std::string path = File("minutes.bin", 0);
  std::ofstream(path, std::ios::binary) << bytes;

  EXPECT_EQ(Pending(page_, "pzTodo.upload", "[{path: '" + path + "'}], {}"), Texts{});
  // Failure ends the wait as well as success, so a failed upload is reported at once by the check
  // below instead of running into the timeout.
  const std::string ended = "heard.some(function(h) { return h[1].status === 1 || h[1].status === 2; })";
  EXPECT_TRUE(biz_testing::WaitUntil([&] { return Quiet(1), Script(page_, ended) == "true"; }));
  const std::string outcome =
      Script(page_, "heard[heard.length - 1][1].status + ' ' + heard[heard.length - 1][1].fileId");
  // Script returns a JSON text such as "1 @ab" with its quotes. The first three characters are the
  // quote, the status 1 and the space, and printing heard shows the error if the status is 2.
  ASSERT_EQ(outcome.substr(0, 3), "\"1 ") << Script(page_, "JSON.stringify(heard)");
  // Drops those three characters and the closing quote, four in all: "1 @ab" is 7 long with
  // quotes, which leaves 3 for @ab.
  const std::string file_id = outcome.substr(3, outcome.size() - 4);

  // The server keeps ciphertext; B, given the id, downloads it and reads the file's bytes.
  EXPECT_NE(biz::im_test::LocalMediaServer::ReadAll(davidi_testing::MediaFilePath(file_id)), bytes);
  // The downloader works through the shared IMService, so B's manager is put in place for the
  // download. A's is restored only after Wait, because the transfer runs while B's is needed, and
  // before the assertion that may leave the test.
  biz::IMService::Instance().SetOVXManager(user_b_->manager);
  biz_testing::Answer<std::string> downloaded;
  biz::IMFileDownloader::Instance().DownloadCommonFile(file_id, dir_ + "/at-b.bin", nullptr, nullptr, nullptr,
                                                       downloaded.OnSuccess(), downloaded.OnFailure());
  EXPECT_TRUE(downloaded.Wait());
  biz::IMService::Instance().SetOVXManager(user_a_->manager);
  ASSERT_TRUE(downloaded.succeeded()) << downloaded.error().debugString();
  EXPECT_EQ(biz::im_test::LocalMediaServer::ReadAll(dir_ + "/at-b.bin"), bytes);
  media.Stop();
  crypto_testing::Reset();
}

TEST_F(PzTodoFamilyTest, AFailedUploadToastsThenEndsTheTask) {
  FileTask task;
  task.task_id = 7;
  task.file_name = "a.txt";
  task.file_path = "/data/a.txt";
  struct Case {
    int code;
    std::string toast;  // empty: none
    std::string update;
  } cases[] = {
      {503, R"(show_toast {"message":"engine away","type":1})",
       R"([["im.fileTask.updateTask",{"status":2,"errorCode":503,"errorMsg":"engine away","fileSize":"-1"}]])"},
      {10, "",
       R"([["im.fileTask.updateTask",{"status":2,"errorCode":0,"errorMsg":"file_size_is_zero","fileSize":"-1"}]])"},
  };
  // The callbacks are used without on_create, so the page hears just the final update. Code 503
  // passes its reason to both toast and task. Code 10 shows no toast, and the reason set below is
  // replaced by file_size_is_zero with errorCode 0.
  for (const Case& c : cases) {
    // Empties the page's record so that each row sees its own events; the trailing 0 gives the
    // script a plain value to return.
    Script(page_, "heard = [], 0");
    host(page_)->calls.clear();
    ostrel::yorb::OVXError error;
    error.code = c.code;
    error.reason = "engine away";
    PzTodoHandler::MakeTaskCallbacks(page_->GetIdentifier(), task).on_failure(task.file_path, biz::ErrorResult(error));
    EXPECT_EQ(HeardKeys(R"(["status","errorCode","errorMsg","fileSize"])"), c.update) << c.code;
    EXPECT_EQ(host(page_)->calls, c.toast.empty() ? Texts{} : Texts{c.toast}) << c.code;
  }
}

TEST_F(PzTodoFamilyTest, DownloadAsksTheHostPerEntryAndAnswersOnce) {
  const std::string slot = StartHostCall(
      "pzTodo.download", "[{url: '@m1', fileName: 'dir/a.txt'}, 'skipped', {url: '@m2'}, {fileName: 'c.txt'}]");
  // The text entry is skipped without a dialog. The name 'dir/a.txt' is cut to its last part, so a
  // page cannot suggest a directory, and a missing url or fileName is passed on as an empty text.
  EXPECT_EQ(host(page_)->calls, (Texts{R"(show_save_file_dialog {"fileName":"a.txt","url":"@m1"})",
                                       R"(show_save_file_dialog {"fileName":"","url":"@m2"})",
                                       R"(show_save_file_dialog {"fileName":"c.txt","url":""})"}));
  CefRefPtr<CefDictionaryValue> first = CefDictionaryValue::Create();
  CefRefPtr<CefListValue> saved = CefListValue::Create();
  saved->SetString(0, "/home/u/a.txt");
  first->SetList("result", saved);
  // The second dialog answers first, and its answer settles the page's call. The later ones, an
  // empty dictionary and a null, leave what the page received unchanged, so it sees one path even
  // though three dialogs were opened.
  EXPECT_EQ(AnswerHost(slot, 1, first), R"([[null,["/home/u/a.txt"]]])");
  EXPECT_EQ(AnswerHost(slot, 0, CefDictionaryValue::Create()), R"([[null,["/home/u/a.txt"]]])");
  EXPECT_EQ(AnswerHost(slot, 2, nullptr), R"([[null,["/home/u/a.txt"]]])");
}

TEST_F(PzTodoFamilyTest, DownloadRelaysTheHostsAnswer) {
  using Make = CefRefPtr<CefDictionaryValue> (*)();
  // The lambdas capture nothing, so they convert to the plain function pointer Make, and each row
  // builds a fresh dictionary when it runs.
  struct Case {
    const char* name;
    Make answer;
    const char* page;
  } cases[] = {
      {"a result list",
       [] {
         CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
         CefRefPtr<CefListValue> result = CefListValue::Create();
         result->SetString(0, "x");
         result->SetString(1, "y");
         answer->SetList("result", result);
         return answer;
       },
       R"([[null,["x","y"]]])"},
      {"a result that is no list",
       [] {
         CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
         // A result of the wrong kind still counts as a result: the page gets no error and an
         // empty list.
         answer->SetString("result", "not a list");
         return answer;
       },
       R"([[null,[]]])"},
      {"no result",
       [] {
         CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
         // Without the result key, the whole dictionary is passed on as the first argument, where
         // a page otherwise finds null or an error.
         answer->SetString("path", "/home/u/a.txt");
         answer->SetBool("ok", true);
         return answer;
       },
       R"([[{"ok":true,"path":"/home/u/a.txt"}]])"},
      {"no dictionary", [] { return CefRefPtr<CefDictionaryValue>(); }, R"([[{"code":-1,"message":"Cancel"}]])"},
  };
  for (const Case& c : cases) {
    // Each row needs its own call, because a call takes a single answer.
    const std::string slot = StartHostCall("pzTodo.download", "[{url: 'u', fileName: 'f'}]");
    // Stops the test unless the call left exactly one reply, since the next line answers the reply
    // at index 0.
    ASSERT_EQ(host(page_)->replies.size(), 1u);
    EXPECT_EQ(AnswerHost(slot, 0, c.answer()), c.page) << c.name;
  }
  // A missing argument, a text and a bare dictionary are refused alike: even a single download has
  // to be wrapped in an array.
  ExpectRefusedForTheirPaths(page_, "pzTodo", {{"download", ""}, {"download", "'u'"}, {"download", "{url: 'u'}"}});
}

TEST_F(PzTodoFamilyTest, AnOutsidePageIsRefusedBeforeTheFamily) {
  // The file is picked, so the upload below would be accepted from the client's own page and the
  // origin is what refuses it.
  const std::string picked = File("picked.txt", 5);
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  EXPECT_EQ(Call(outside, "pzTodo.upload", "[{path: '" + picked + "'}], {}"), Texts{kCanceledAtPage});
  EXPECT_EQ(Call(outside, "pzTodo.download", "[{url: 'u', fileName: 'f'}]"), Texts{kCanceledAtPage});
  // Neither call got as far as the family: the outside page's host was not asked for a dialog, and
  // the client's page, which is still listening, heard of no task.
  EXPECT_TRUE(host(outside)->calls.empty());
  EXPECT_EQ(HeardKeys("[]"), "[]");
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
