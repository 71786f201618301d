// The page's download and upload. Downloads: the save dialog's host call and answers, the media-id rewrite,
// real transfers from local HTTPS and plain HTTP servers into the joined target, failures as code 9, and the
// tasks that the local-file APIs then find. Uploads through the engine stand-in: ids in finishing order, one
// failure per failed file, and only files the user picked for a page or that a page downloaded.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/im/tests/im_test_support.h"
#include "biz/scheme/tests/open_service_file_support.h"
#include "include/cef_parser.h"
#include "platform/davidi/testing/davidi_test_user.h"
#include "platform/davidi/testing/davidi_testing.h"

namespace biz {
namespace open_service_test {
namespace {

using gateway::Check;
using gateway::Reply;

// Runs page downloads and uploads from the call to the event that the page gets. A download call
// opens a save dialog on the recording host; the test answers it, and the file then comes from a
// local TLS or plain server. An upload call hands paths to the media engine, and Settle waits
// until the results are back at the page. The two meet in what may be uploaded: a path counts only
// after a file chooser returned it or a download succeeded. Tests empty the host's lists between
// calls, since old entries would be taken for new answers.
const char kUserAgent[] = "VonmirPage/1.0 (test)";

// An existing file is replaced. The stream closes on return, so the content is on disk before the
// caller goes on.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Bytes of every value, long enough to take several writes.
std::string BinaryBody() {
  std::string body;
  uint32_t state = 12345;
  for (int i = 0; i < 300 * 1024; ++i) {
    // Unsigned arithmetic wraps at 2^32, so the fixed seed gives the same 307200 bytes on every
    // run. The byte is taken from bits 16 to 23 because the low bits of such a generator repeat
    // after a short period.
    state = state * 1103515245u + 12345u;
    body.push_back(static_cast<char>(state >> 16));
  }
  return body;
}

// Gives null for text that is not a JSON object. As a dialog answer null means cancel, so a typing
// error in a test's JSON would look like a cancelled dialog.
CefRefPtr<CefDictionaryValue> Dict(const std::string& json) {
  CefRefPtr<CefValue> value = CefParseJSON(json, JSON_PARSER_RFC);
  return value && value->GetType() == VTYPE_DICTIONARY ? value->GetDictionary() : nullptr;
}

// body_json is a list of members without braces, such as "body":true, and must not be empty
// because a comma follows it. The members have to be in the order in which the event prints them.
std::string Success(const std::string& body_json, const std::string& msg_id) {
  return "openapi.event.emit [{" + body_json + R"(,"msgId":")" + msg_id + R"(","success":true,"type":"response"}])";
}

// Code and message are pasted in without escaping, so they must not contain quotes or backslashes.
std::string Failure(const std::string& code, const std::string& message, const std::string& msg_id) {
  return R"(openapi.event.emit [{"body":{"errorCode":")" + code + R"(","errorMessage":")" + message +
         R"("},"msgId":")" + msg_id + R"(","success":false,"type":"response"}])";
}

class TransferTest : public FileApisTest {
 protected:
  // Waits until the page has `count` events.
  bool WaitForEvents(size_t count) {
    // More events than asked for also end the wait, so a caller that wants an exact number has to
    // check it afterwards.
    return cef_testing::RunUIUntil([this, count] { return host_->events.size() >= count; });
  }
};

class DownloadTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    // The local gateway is also the media server.
    WriteFile(Path("media.ini"), "[com]\nenv=0\n[svr0]\norvo=" + server_->host() +
                                     "\norvoprot=443\ngateway=" + server_->host() +
                                     "\ngatewayak=" + pvnet_test::kApiKey + "\ngatewaysk=" + pvnet_test::kSecret +
                                     "\nfilesvr=" + server_->host() + "\nfileport=443\n");
    ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(Path("media.ini"), DISTRIBUTION));
    // This setting belongs to the whole process, which is why TearDown empties it again.
    AppContext::Instance().set_cef_user_agent(kUserAgent);
    gateway::GatewayServer::Options options;
    // Without TLS this server gives plain http addresses, so that both kinds of transfer can be
    // tested side by side.
    options.tls = false;
    plain_ = std::make_unique<gateway::GatewayServer>(options);
    ASSERT_TRUE(plain_->Start(std::string()));
  }
  void TearDown() override {
    AppContext::Instance().set_cef_user_agent(std::string());
    // Anything the server still holds back is released before the base class flushes the file
    // thread, and the server itself goes only after that.
    plain_->ReleaseAll();
    TransferTest::TearDown();
    plain_.reset();
  }

  // Calls downloadFile, answers its save dialog with `answer` and returns the page's one answer.
  std::string Download(const std::string& body_json, CefRefPtr<CefDictionaryValue> answer,
                       const std::string& msg_id = "d") {
    Call("biz.util.downloadFile", body_json, msg_id);
    // The save dialog is requested in a later UI turn, so without this flush there would be no
    // call to answer.
    EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(host_->calls.size(), 1u) << body_json;
    // Without exactly one dialog there may be no reply function, so the method returns before it
    // touches replies[0].
    if (host_->calls.size() != 1)
      return std::string();
    host_->calls.clear();
    std::vector<OpenPageHost::Reply> replies = TakeAll(host_->replies);
    // The functions are moved out of the host first, which leaves its list empty for the next
    // download.
    replies[0](answer);
    EXPECT_TRUE(WaitForEvents(1)) << body_json;
    std::vector<std::string> events = TakeAll(host_->events);
    // The wait above is satisfied by one event or more; this is what catches a second answer that
    // has already arrived.
    EXPECT_EQ(events.size(), 1u) << body_json;
    return events.empty() ? std::string() : events[0];
  }

  std::unique_ptr<gateway::GatewayServer> plain_;
};

TEST_F(DownloadTest, TheSaveDialogIsOfferedTheLastPathComponentAndCancelAnswersCancel) {
  const std::string media_id = MediaIdManager::TransferToMediaId([] {
    MediaId id;
    id.media_id_type = OFFICE_DOC;
    id.sequence = 77;
    return id;
  }());
  const std::string media_name = MediaIdManager::TransferToFileName(media_id, IMAGE_NORMAL, false, false, false, 100);
  ASSERT_FALSE(media_name.empty());
  // The scheme is split after "http" or "https", so that rows can differ in that one letter and
  // share the rest of the address.
  const std::string api = std::string("://") + kOpenApiHost;
  // The name is the last path component of the page's name, or of the address when the name is
  // missing or no text: "../../home/u/.profile" offers ".profile", and 7 falls back to "a". A
  // query stays part of it, while "." and ".." give an empty name. The answers vary too: null, an
  // empty map, empty texts and wrong types all count as cancel.
  const struct {
    std::string body;
    std::string name;
    CefRefPtr<CefDictionaryValue> answer;
  } cases[] = {
      {R"({"url":"https://h.example/docs/report.pdf?v=2"})", "report.pdf?v=2", nullptr},
      {R"({"url":"https://h.example/docs/"})", "", Dict("{}")},
      {R"({"url":"https://h.example/a","name":"../../home/u/.profile"})", ".profile",
       Dict(R"({"file_path":"","file_name":""})")},
      {R"({"url":"https://h.example/a","name":"n.txt"})", "n.txt", Dict(R"({"file_path":5,"file_name":true})")},
      {R"({"url":"https://h.example/a","name":"x/.."})", "", nullptr},
      {R"({"url":"https://h.example/a","name":"."})", "", nullptr},
      {R"({"url":"https://h.example/a","name":7})", "a", nullptr},
      // A media address names the media server's file; anything else short of it is left alone.
      {R"({"url":"https)" + api + R"(/media/get?x=1&media_id=)" + media_id + R"("})", media_name, nullptr},
      {R"({"url":"http)" + api + R"(/media/get?media_id=)" + media_id + R"("})", "get?media_id=" + media_id, nullptr},
      {R"({"url":"https)" + api + R"(/media/got?media_id=)" + media_id + R"("})", "got?media_id=" + media_id, nullptr},
      {R"({"url":"https)" + api + R"(/media/get?media_id=plain"})", "get?media_id=plain", nullptr},
      {R"({"url":"https://elsewhere.example/media/get?media_id=)" + media_id + R"("})", "get?media_id=" + media_id,
       nullptr},
  };
  for (const auto& c : cases) {
    Call("biz.util.downloadFile", c.body, "c");
    // The dialog opens in a later turn, even when called on the UI thread.
    EXPECT_TRUE(host_->calls.empty()) << c.body;
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
    // The expected text is built from a dictionary, so the name is escaped in the same way as in
    // the recorded call.
    call->SetString("name", c.name);
    EXPECT_EQ(TakeAll(host_->calls), std::vector<std::string>{"show_save_file_dialog " + cef_testing::ToJson(call)})
        << c.body;
    ASSERT_EQ(host_->replies.size(), 1u);
    TakeAll(host_->replies)[0](c.answer);
    // No flush comes before this: the cancel event is sent while the reply function runs.
    EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{Failure("-1", "Cancel", "c")}) << c.body;
  }
  // Nothing was started.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  // A cancelled dialog must leave no download task behind, or the local-file calls would find one
  // for a file that was never fetched.
  EXPECT_TRUE(OpenFileService::Instance().getTaskByUrl("https://h.example/a").empty());
  EXPECT_TRUE(OpenFileService::Instance().getTaskByUrl("https://h.example/docs/report.pdf?v=2").empty());
}

TEST_F(DownloadTest, WithoutAnAddressItIsRefusedAtOnceAndAClosedPageGetsNothing) {
  LogLines log;
  // Empty, missing and not a text are the same error, and a usable name does not make up for the
  // address.
  for (const char* body : {R"({"url":""})", R"({})", R"({"url":5,"name":"a.txt"})"}) {
    Call("biz.util.downloadFile", body, "e");
    // Before any thread change.
    EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{Failure("2", "Invalid Parameter", "e")}) << body;
  }

  Call("biz.util.downloadFile", R"({"url":"https://h.example/a"})");
  // The page goes away between the call and the turn that would open its dialog. host_ keeps the
  // recording host alive, so its lists can still be read.
  ClosePage(2);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(host_->calls.empty());
  EXPECT_TRUE(host_->events.empty());
  // Three refused calls and the one from the closed page make four: the line is written before the
  // address is checked.
  EXPECT_EQ(log.Take("open_service_download.cc"), std::vector<std::string>(4, "BizUtilDownloadFile ----------"));
}

TEST_F(DownloadTest, TheFileLandsAtTheJoinedTargetWithTheCookieAndUserAgent) {
  const std::string body = BinaryBody();
  server_->Route("/files/report.bin", Check::kNone, Reply::Bytes(body));
  plain_->Route("/files/report.bin", Check::kNone, Reply::Bytes(body));
  server_->RoutePrefix("/xvmedia/", Check::kNone,
                       [&body](const gateway::ReceivedRequest&) { return Reply::Bytes(body); });
  const std::string media_id = MediaIdManager::TransferToMediaId([] {
    MediaId id;
    id.media_id_type = OFFICE_DOC;
    id.sequence = 78;
    return id;
  }());
  const std::string media_url = std::string("https://") + kOpenApiHost + "/media/get?media_id=" + media_id;
  std::filesystem::create_directories(Path("out"));
  const std::string out = Path("out");
  // file_path and file_name are put together as plain text: "out/" and "a.bin" give "out/a.bin",
  // while "out/c" and "d.bin" give "out/cd.bin". With file_name left out, file_path alone is the
  // target. The media address is asked for under "/xvmedia/" with the name made from its id.
  const struct {
    gateway::GatewayServer* server;
    std::string url;
    std::string answer;
    std::string target;
    std::string path;  // what the server was asked for
  } cases[] = {
      {server_.get(), server_->Url("/files/report.bin"), R"({"file_path":")" + out + R"(/","file_name":"a.bin"})",
       out + "/a.bin", "/files/report.bin"},
      {plain_.get(), plain_->Url("/files/report.bin"), R"({"file_path":")" + out + R"(/b.bin"})", out + "/b.bin",
       "/files/report.bin"},
      // Joined as they are, with nothing between.
      {server_.get(), server_->Url("/files/report.bin"), R"({"file_path":")" + out + R"(/c","file_name":"d.bin"})",
       out + "/cd.bin", "/files/report.bin"},
      {server_.get(), media_url, R"({"file_path":")" + out + R"(/m.doc"})", out + "/m.doc",
       "/xvmedia/" + MediaIdManager::TransferToFileName(media_id, IMAGE_NORMAL, false, false, false, 100)},
  };
  for (const auto& c : cases) {
    // Servers keep their requests from row to row, so the count before the call is needed to show
    // that the download made exactly one.
    const size_t before = c.server->requests().size();
    const std::string answer =
        Download(R"({"url":")" + c.url + R"(","extension_cookies":"sid=42; lang=en"})", Dict(c.answer));
    EXPECT_EQ(answer, Success(R"("body":true,"filePath":")" + c.target + R"(")", "d")) << c.url;
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KB of binary data.
    EXPECT_TRUE(Contents(c.target) == body) << c.target;
    const std::vector<gateway::ReceivedRequest> requests = c.server->requests();
    ASSERT_EQ(requests.size(), before + 1) << c.url;
    EXPECT_EQ(requests.back().path, c.path);
    // The cookies come from the call's extension_cookies and are sent unchanged, to the plain
    // server as well.
    EXPECT_EQ(requests.back().header("Cookie"), "sid=42; lang=en");
    EXPECT_EQ(requests.back().header("User-Agent"), kUserAgent);
  }
}

TEST_F(DownloadTest, FailedDownloadsAnswerNineAndLeaveNoFile) {
  // The 404 has a body on purpose: the text of an error page must not end up in the target file.
  server_->Route("/files/gone.bin", Check::kNone, Reply::Bytes("not here", 404));
  const std::string secret = Path("secret.txt");
  WriteFile(secret, "local secret");
  // The reasons differ, but the page gets the same code and message for all of them.
  const struct {
    std::string url;
    std::string target;
  } cases[] = {
      {server_->Url("/files/gone.bin"), Path("gone.bin")},
      // Only http and https: a local file is never copied.
      {"file://" + secret, Path("copy.txt")},
      // A folder that does not exist.
      {server_->Url("/files/gone.bin"), Path("no-such-folder/x.bin")},
  };
  for (const auto& c : cases) {
    const std::string answer =
        Download(R"({"url":")" + c.url + R"("})", Dict(R"({"file_path":")" + c.target + R"("})"));
    EXPECT_EQ(answer, Failure("9", "download file failed", "d")) << c.url;
    EXPECT_FALSE(std::filesystem::exists(c.target)) << c.target;
  }
  EXPECT_EQ(Contents(secret), "local secret");
}

TEST_F(DownloadTest, EachDownloadIsATaskThatTheLocalFileApisFind) {
  server_->Route("/files/a.txt", Check::kNone, Reply::Bytes("first"));
  const std::string url = server_->Url("/files/a.txt");
  const std::string body = R"({"url":")" + url + R"("})";
  // Two downloads of one address, then one into a folder that does not exist.
  EXPECT_EQ(Download(body, Dict(R"({"file_path":")" + Path("one.txt") + R"("})")),
            Success(R"("body":true,"filePath":")" + Path("one.txt") + R"(")", "d"));
  EXPECT_EQ(Download(body, Dict(R"({"file_path":")" + Path("two.txt") + R"("})")),
            Success(R"("body":true,"filePath":")" + Path("two.txt") + R"(")", "d"));
  EXPECT_EQ(Download(body, Dict(R"({"file_path":")" + Path("none/three.txt") + R"("})")),
            Failure("9", "download file failed", "d"));
  // Tasks come back in the order in which they were started. The second download of the same
  // address has a task of its own, and the failed third one is listed too.
  const std::vector<DownloaderTaskPtr> tasks = OpenFileService::Instance().getTaskByUrl(url);
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(tasks[0]->save_path(), Path("one.txt"));
  EXPECT_EQ(tasks[1]->save_path(), Path("two.txt"));
  EXPECT_NE(tasks[0], tasks[1]);

  Call("biz.util.openLocalFile", body, "o");
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  // Three tasks match the address, but only one file is opened, that of the first task.
  EXPECT_EQ(TakeAll(host_->calls),
            std::vector<std::string>{R"(open_local_file {"local_file":")" + Path("one.txt") + R"("})"});
  Call("biz.util.isLocalFileExist", R"({"params":[{"url":")" + url + R"("}]})", "e");
  // One address gives one entry for each of its tasks. The failed download is reported as not
  // existing, with an empty path instead of the target it was meant for.
  EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{Success(
                                        R"("body":[{"isExist":true,"path":")" + Path("one.txt") + R"(","url":")" + url +
                                            R"("},{"isExist":true,"path":")" + Path("two.txt") + R"(","url":")" + url +
                                            R"("},{"isExist":false,"path":"","url":")" + url + R"("}])",
                                        "e")});
}

class UploadTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    sandbox_.SetUp();
    davidi_testing::SetMediaStoreDir(sandbox_.dir() + "/media-store");
    // The user has to be signed in before its manager is handed to IMService, because the uploads
    // under test go through that manager.
    user_ = std::make_unique<im_test::User>("1001");
    ASSERT_TRUE(user_->SignIn());
    IMService::Instance().SetOVXManager(user_->manager);
  }
  void TearDown() override {
    sandbox_.TearDown();
    user_.reset();
    TransferTest::TearDown();
  }

  // A file of the test's own; `picked` hands it to a page through the file chooser first.
  std::string MakeFile(const std::string& name, const std::string& content, bool picked = true) {
    const std::string path = Path(name);
    WriteFile(path, content);
    // Writing the file is not enough for an upload. The path also has to come back through a file
    // chooser, so a chooseFile call is made and answered with a map of the form
    // {"files":[{"path":...}]}.
    if (picked) {
      Call("biz.util.chooseFile", "{}", "pick");
      // The reply function is there only after the UI turn that asks the host for the chooser;
      // replies[0] below depends on it.
      EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
      CefRefPtr<CefDictionaryValue> file = CefDictionaryValue::Create();
      file->SetString("path", path);
      CefRefPtr<CefListValue> files = CefListValue::Create();
      files->SetDictionary(0, file);
      CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
      answer->SetList("files", files);
      TakeAll(host_->replies)[0](answer);
      // The chooser's own call and answer are dropped, so that tests see only what their uploads
      // cause.
      host_->calls.clear();
      host_->events.clear();
    }
    return path;
  }

  // The paths go in as list values and not as JSON text, so they need no escaping, and an empty
  // vector gives an empty list.
  void Upload(const std::vector<std::string>& paths, const std::string& msg_id = "u") {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    for (const std::string& path : paths)
      list->SetString(list->GetSize(), path);
    CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
    body->SetList("filePath", list);
    Invoke("biz.util.zvUploadFile", PageCall(2, kFilePage, msg_id, body));
  }

  // Every upload of the call has reached the engine and ended, and its answers reached the page.
  void Settle() {
    // The order follows the way of an upload: the file thread passes it on, the engine takes it
    // and finishes the transfer, its result comes back, and the UI thread delivers the event.
    // Leaving out a step could let a test look before the answer is there. An upload held by the
    // test does not block this.
    ASSERT_TRUE(biz_testing::FlushFileThread());
    user_->Barrier();
    ASSERT_TRUE(davidi_testing::WaitForTransfers());
    user_->Barrier();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }

  // The media ids of a success answer.
  static std::vector<std::string> Ids(const std::string& event) {
    const std::string prefix = "openapi.event.emit ";
    // The event has to start with the prefix: substr throws if the text is shorter than that.
    CefRefPtr<CefValue> value = CefParseJSON(event.substr(prefix.size()), JSON_PARSER_RFC);
    std::vector<std::string> ids;
    if (!value || value->GetType() != VTYPE_LIST)
      return ids;
    CefRefPtr<CefDictionaryValue> answer = value->GetList()->GetDictionary(0);
    EXPECT_TRUE(answer->GetBool("success")) << event;
    CefRefPtr<CefListValue> body = answer->GetList("body");
    // A missing body list gives no ids instead of a crash, and the caller's count check then
    // reports it.
    for (size_t i = 0; body && i < body->GetSize(); ++i)
      ids.push_back(body->GetString(i));
    return ids;
  }

  im_test::ImSandbox sandbox_;
  std::unique_ptr<im_test::User> user_;
};

TEST_F(UploadTest, AllFilesUpAnswersTheirIdsOnceInFinishingOrder) {
  LogLines log;
  const std::string a = MakeFile("a.txt", "alpha");
  const std::string b = MakeFile("b.txt", "beta");
  const std::string c = MakeFile("c.txt", "gamma");
  // The first upload is held back until the other two have finished.
  davidi_testing::HoldNextCall("OVXMediaService::UploadFile");
  Upload({a, b, c});
  Settle();
  // Two files are up by now, but the page hears nothing until the last one has finished.
  EXPECT_TRUE(host_->events.empty());
  ASSERT_EQ(davidi_testing::HeldCallCount("OVXMediaService::UploadFile"), 1u);
  davidi_testing::ReleaseHeldCalls("OVXMediaService::UploadFile");
  ASSERT_TRUE(WaitForEvents(1));
  // Settles again after the first event, so that a second answer would be in the list before it is
  // counted.
  Settle();
  const std::vector<std::string> events = TakeAll(host_->events);
  ASSERT_EQ(events.size(), 1u);
  const std::vector<std::string> ids = Ids(events[0]);
  ASSERT_EQ(ids.size(), 3u) << events[0];
  // Held back, a.txt finishes last, so the ids come as b, c, a although the call listed a first. A
  // page cannot match ids to files by position.
  EXPECT_EQ(Contents(davidi_testing::MediaFilePath(ids[0])), "beta");
  EXPECT_EQ(Contents(davidi_testing::MediaFilePath(ids[1])), "gamma");
  EXPECT_EQ(Contents(davidi_testing::MediaFilePath(ids[2])), "alpha");
  EXPECT_NE(events[0].find(R"("msgId":"u")"), std::string::npos);
  EXPECT_EQ(log.Take("open_service_upload.cc"), std::vector<std::string>{"BizUtilZvUploadFile ----------"});
}

TEST_F(UploadTest, EachFailedFileAnswersOnceAndTheCallNeverSucceeds) {
  const std::string a = MakeFile("a.txt", "alpha");
  const std::string gone = MakeFile("gone.txt", "removed after picking");
  const std::string c = MakeFile("c.txt", "gamma");
  // Removed only after it was picked: the path passes the check on picked files, and the failure
  // comes from the engine.
  std::filesystem::remove(gone);
  Upload({a, gone, c});
  Settle();
  // The engine's code, negated on the way.
  EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{Failure("-1003", "the file cannot be read", "u")});
  // All three paths reached the engine, so one bad file does not stop the others from being sent.
  EXPECT_EQ(davidi_testing::UploadRequests().size(), 3u);

  // Nothing to upload, nothing answered.
  Upload({});
  // A plain text where the list should be is treated like an empty list.
  Call("biz.util.zvUploadFile", R"({"filePath":"/tmp/x"})");
  Settle();
  EXPECT_TRUE(host_->events.empty());
}

TEST_F(UploadTest, OnlyFilesPickedForAPageOrDownloadedByOneGoUp) {
  server_->Route("/files/d.txt", Check::kNone, Reply::Bytes("downloaded"));
  server_->Route("/files/gone.txt", Check::kNone, Reply::Bytes("", 404));
  const std::string picked = MakeFile("picked.txt", "picked");
  const std::string unpicked = MakeFile("unpicked.txt", "never handed to a page", false);
  // Downloads of this run: one that succeeded and one that failed.
  Call("biz.util.downloadFile", R"({"url":")" + server_->Url("/files/d.txt") + R"("})", "d");
  Call("biz.util.downloadFile", R"({"url":")" + server_->Url("/files/gone.txt") + R"("})", "d");
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  ASSERT_EQ(host_->replies.size(), 2u);
  // The reply functions are in the order of the calls, so the first dialog belongs to d.txt and
  // the second to the address that gives 404.
  std::vector<OpenPageHost::Reply> dialogs = TakeAll(host_->replies);
  dialogs[0](Dict(R"({"file_path":")" + Path("d.txt") + R"("})"));
  dialogs[1](Dict(R"({"file_path":")" + Path("failed.txt") + R"("})"));
  // Both downloads have to be over, since the outcome of a download decides whether its target may
  // be uploaded.
  ASSERT_TRUE(WaitForEvents(2));
  host_->events.clear();
  host_->calls.clear();
  // A file now exists at the failed download's target. It is still refused below: what counts is
  // that the download succeeded, not that something lies at the path.
  WriteFile(Path("failed.txt"), "left by someone else");

  // "./picked.txt" leads to the picked file but is refused, because a path has to be written
  // exactly as it was handed over.
  const std::vector<std::string> refused = {unpicked, Path("./picked.txt"), Path("failed.txt"), "", "/etc/passwd"};
  for (const std::string& path : refused) {
    Upload({path}, "r");
    Settle();
    EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{Failure("-2", "Invalid Parameter", "r")}) << path;
  }
  // An entry that is no text reads as an empty path.
  Call("biz.util.zvUploadFile", R"({"filePath":[5]})", "r");
  Settle();
  EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{Failure("-2", "Invalid Parameter", "r")});
  // The refusals happen before the engine is asked, unlike the vanished file in the test above,
  // which did reach it.
  EXPECT_TRUE(davidi_testing::UploadRequests().empty());

  Upload({picked, Path("d.txt")});
  Settle();
  const std::vector<std::string> events = TakeAll(host_->events);
  ASSERT_EQ(events.size(), 1u);
  const std::vector<std::string> ids = Ids(events[0]);
  ASSERT_EQ(ids.size(), 2u);
  std::vector<std::string> stored = {Contents(davidi_testing::MediaFilePath(ids[0])),
                                     Contents(davidi_testing::MediaFilePath(ids[1]))};
  // Ids come in finishing order, which is not fixed for two uploads running together, so the
  // contents are sorted before the comparison.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"downloaded", "picked"}));
  // A refused file among accepted ones fails alone, and the call gets no success.
  Upload({picked, unpicked}, "m");
  Settle();
  EXPECT_EQ(TakeAll(host_->events), std::vector<std::string>{Failure("-2", "Invalid Parameter", "m")});
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
