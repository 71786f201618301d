// Uploads through the engine stand-in: what reaches the engine, the callbacks' order and threads, the
// progress throttle, and encrypted uploads whose keys another user reads back to decrypt.
#include "biz/im/im_file_uploader.h"

#include <mutex>
#include <string>
#include <vector>

#include "biz/im/im_file_downloader.h"
#include "biz/im/im_file_records.h"
#include "biz/im/im_file_service.h"
#include "biz/im/tests/files/im_file_fixture.h"
#include "biz/testing/log_file.h"
#include "utility/base64.h"

namespace biz {
namespace file_test {
namespace {

// Every callback of one upload, in order, as "create", "progress", "success:<id>", "failure:<code>:<reason>";
// the encrypted form's path argument is checked against the source path.
class Recorder {
 public:
  // Only the path-taking callbacks compare against the source path, so a test of the plain or dump
  // form can leave it out.
  explicit Recorder(std::string src = std::string()) : src_(std::move(src)) {}

  // The callbacks from this and the other factories capture the recorder by pointer, so it must
  // outlive its upload. The tests call Wait() before the recorder leaves scope.
  IMFileUploader::CreateCallback OnCreate() {
    return [this] { Add("create"); };
  }
  IMFileUploader::ProgressCallback OnProgress() {
    // A nonzero speed gets a label of its own, so a test that compares the whole event list fails
    // on it instead of passing over the number.
    return [this](long, long, int speed) { Add(speed == 0 ? "progress" : "progress with speed"); };
  }
  IMFileUploader::SuccessCallback OnSuccess() {
    return [this](const std::string& id) { End("success:" + id, id); };
  }
  IMFileUploader::FailureCallback OnFailure() {
    return [this](const ErrorResult& e) { End("failure:" + std::to_string(e.code()) + ":" + e.reasonA(), ""); };
  }
  IMFileUploader::PathCreateCallback OnPathCreate() {
    return [this](const std::string& src) { Add(Checked(src, "create")); };
  }
  IMFileUploader::PathSuccessCallback OnPathSuccess() {
    return [this](const std::string& src, const std::string& id) { End(Checked(src, "success:" + id), id); };
  }
  IMFileUploader::PathFailureCallback OnPathFailure() {
    return [this](const std::string& src, const ErrorResult& e) {
      End(Checked(src, "failure:" + std::to_string(e.code()) + ":" + e.reasonA()), "");
    };
  }

  // True means that the upload has ended, not that it succeeded: End() answers through OnSuccess()
  // for failures too. The outcome has to be read from events().
  bool Wait() { return answer_.Wait(); }
  // Returns a copy made under the lock, so the caller can walk it while a late callback still
  // appends.
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Empty after a failure, because the failure callbacks end the upload with an empty id.
  std::string media_id() const { return answer_.value(); }

 private:
  // A wrong path does not fail here. It changes the event text, for example "create" becomes
  // "create (path /x)", and the caller's comparison of events then shows both the event and the
  // path.
  std::string Checked(const std::string& src, const std::string& event) const {
    return src == src_ ? event : event + " (path " + src + ")";
  }
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  // The event is added before the answer is given. In the other order a test woken by Wait() could
  // read events() without its last entry.
  void End(const std::string& event, const std::string& id) {
    Add(event);
    answer_.OnSuccess()(id);
  }

  std::string src_;
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  Answer<std::string> answer_;
};

// Adds the encrypted form's upload and Bob's download to the common file fixture. The encrypted
// tests call ActivateCrypto() themselves, before their first upload.
class IMFileUploaderTest : public ImFileTest {
 protected:
  // Passing path callbacks selects the encrypted overload of UploadFile. The progress callback is
  // empty, so these uploads must also run without one. Returns once the upload has ended, with an
  // empty id if it failed; the caller tells the two apart by the recorder's events.
  std::string EncryptedUpload(const std::string& src, Recorder* recorder) {
    IMFileUploader::Instance().UploadFile(src, recorder->OnPathCreate(), IMFileUploader::PathProgressCallback(),
                                          recorder->OnPathSuccess(), recorder->OnPathFailure());
    EXPECT_TRUE(recorder->Wait());
    return Remember(recorder->media_id());
  }

  // Bob's download of a media id by its metadata, into `path`.
  Answer<std::string>* DownloadAsBob(const std::string& media_id, const std::string& path) {
    // The switch to Bob is not undone here, so whatever the test does next still runs as Bob.
    BeBob();
    auto* answer = new Answer<std::string>();
    // The fixture owns the answer. The returned pointer therefore stays valid for the rest of the
    // test, and so does the target of the callbacks handed to the downloader.
    answers_.emplace_back(answer);
    IMFileDownloader::Instance().DownloadCommonFile(media_id, path, nullptr, nullptr, nullptr, answer->OnSuccess(),
                                                    answer->OnFailure());
    EXPECT_TRUE(answer->Wait());
    return answer;
  }

  // The engine refuses the next metadata store, where an encrypted upload keeps its keys.
  static void RefuseNextKeyStore() {
    // The failure is armed for the next OVXRpcService::Request, whatever that request is for. Call
    // this right before the upload it is meant for, with no other request in between.
    ostrel::yorb::OVXError refused;
    refused.code = 500;
    refused.reason = "metadata store down";
    davidi_testing::FailNextCall("OVXRpcService::Request", refused);
  }

  // Owns the answers that DownloadAsBob() returns as plain pointers.
  std::vector<std::unique_ptr<Answer<std::string>>> answers_;
};

// The clock is a lambda over `now`, so the steps set the time themselves and nothing sleeps.
TEST(UploadProgressThrottleTest, FirstReportStartsTheClockAndOnePerSecondPasses) {
  int64_t now = 0;
  UploadProgressThrottle throttle([&now] { return now; });
  // The report at 5000 only starts the clock and is refused; 5999 is 999 ms later and refused,
  // 6000 is a full 1000 ms later and passes. Each pass restarts the interval, so a second report
  // at 7000 is refused. After the pass at 9500 the next is due at 10500, not 10000, which is why
  // 10499 is refused.
  struct Step {
    int64_t time;
    bool passes;
  } steps[] = {{5000, false}, {5500, false}, {5999, false}, {6000, true},   {6999, false},
               {7000, true},  {7000, false}, {9500, true},  {10499, false}, {10500, true}};
  for (const Step& step : steps) {
    now = step.time;
    EXPECT_EQ(step.passes, throttle.Pass()) << step.time;
  }
}

// The exact event list also demands that this small upload reports no progress. The two forms
// differ in what the engine receives: an empty business type for UploadFile, "crash_dump" for
// UploadDump.
TEST_F(IMFileUploaderTest, PlainAndDumpUploadsReachTheEngineWithTheirBusinessType) {
  const std::string src = MakeFile("notes.txt", "plain notes");
  Recorder plain;
  IMFileUploader::Instance().UploadFile(src, plain.OnCreate(), plain.OnProgress(), plain.OnSuccess(),
                                        plain.OnFailure());
  ASSERT_TRUE(plain.Wait());
  const std::string id = Remember(plain.media_id());
  EXPECT_EQ((std::vector<std::string>{"create", "success:" + id}), plain.events());
  EXPECT_EQ("plain notes", ReadAll(davidi_testing::MediaFilePath(id)));

  Recorder dump;
  IMFileUploader::Instance().UploadDump(src, dump.OnCreate(), dump.OnProgress(), dump.OnSuccess(), dump.OnFailure());
  ASSERT_TRUE(dump.Wait());
  Remember(dump.media_id());

  const std::vector<davidi_testing::UploadRequest> uploads = davidi_testing::UploadRequests();
  ASSERT_EQ(2u, uploads.size());
  EXPECT_EQ(src, uploads[0].param.path);
  EXPECT_EQ("", uploads[0].param.biz_type);
  EXPECT_EQ("crash_dump", uploads[1].param.biz_type);
}

TEST_F(IMFileUploaderTest, CallsReturnAtOnceAndUploadFromTheFileThread) {
  // The file-background thread is kept busy: the upload must wait for it.
  std::mutex gate;
  // Locked before the task is posted, so that the task blocks on it and everything queued behind
  // it on that thread waits too.
  gate.lock();
  CefPostTask(TID_FILE_BACKGROUND, [&gate] { std::lock_guard<std::mutex> hold(gate); });
  Recorder recorder;
  IMFileUploader::Instance().UploadFile(MakeFile("later.txt", "later"), recorder.OnCreate(), recorder.OnProgress(),
                                        recorder.OnSuccess(), recorder.OnFailure());
  // The list is read while the gate is still held. An upload made on the calling thread would
  // already be in it.
  alice_->Barrier();
  EXPECT_TRUE(davidi_testing::UploadRequests().empty());
  // Has to come before Wait(), since the upload is queued behind the blocked task. Once the upload
  // has ended that task is over as well, so its reference to `gate` is no longer used.
  gate.unlock();
  ASSERT_TRUE(recorder.Wait());
  Remember(recorder.media_id());
  EXPECT_EQ(1u, davidi_testing::UploadRequests().size());
}

// The plain form does not look at the file before it reports "create"; the engine finds it
// unreadable, and its code and reason reach the caller unchanged.
TEST_F(IMFileUploaderTest, EngineFailureEndsTheUpload) {
  Recorder missing;
  IMFileUploader::Instance().UploadFile(dir_ + "/no-such-file", missing.OnCreate(), missing.OnProgress(),
                                        missing.OnSuccess(), missing.OnFailure());
  ASSERT_TRUE(missing.Wait());
  const std::vector<std::string> events = missing.events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("create", events[0]);
  EXPECT_EQ("failure:1003:the file cannot be read", events[1]);
}

TEST_F(IMFileUploaderTest, BeforeTheIMLoginEveryFormFailsAtOnceWithTheReason) {
  // Without a manager there is no media service to ask for. The plain and dump forms then fail
  // without a "create", while the path form reports "create" first, so a caller of that form sees
  // a task begin even here.
  IMService::Instance().SetOVXManager(nullptr);
  const std::string src = MakeFile("a.txt", "a");
  struct Case {
    const char* label;
    std::function<void(Recorder*)> upload;
    std::vector<std::string> events;
  } cases[] = {
      {"plain",
       [&src](Recorder* r) {
         IMFileUploader::Instance().UploadFile(src, r->OnCreate(), r->OnProgress(), r->OnSuccess(), r->OnFailure());
       },
       {"failure:-3:GetIMMediaService failed."}},
      {"dump",
       [&src](Recorder* r) {
         IMFileUploader::Instance().UploadDump(src, r->OnCreate(), r->OnProgress(), r->OnSuccess(), r->OnFailure());
       },
       {"failure:-3:GetIMMediaService failed."}},
      {"encrypted",
       [&src](Recorder* r) {
         IMFileUploader::Instance().UploadFile(src, r->OnPathCreate(), IMFileUploader::PathProgressCallback(),
                                               r->OnPathSuccess(), r->OnPathFailure());
       },
       {"create", "failure:-3:GetIMMediaService failed."}},
  };
  for (const Case& c : cases) {
    Recorder recorder(src);
    c.upload(&recorder);
    ASSERT_TRUE(recorder.Wait()) << c.label;
    EXPECT_EQ(c.events, recorder.events()) << c.label;
  }
  EXPECT_TRUE(davidi_testing::UploadRequests().empty());
}

// The encrypted copy and its directory go when the upload ends, whichever way it ends.
TEST_F(IMFileUploaderTest, EncryptedCopiesAreGoneWhenTheirUploadEnds) {
  ActivateCrypto();
  // One error serves two cases and comes out differently: refused by the upload call it is
  // reported as 500, refused by the key store as -500.
  const ostrel::yorb::OVXError refused =
      ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 500, "refused");
  struct Case {
    const char* label;
    std::string src;
    const char* fail_call;
    // A prefix of the last event, because the media id after "success:" is not known beforehand.
    std::string last_event;
  } cases[] = {
      {"uploaded", MakeFile("sent.txt", "sent"), nullptr, "success:"},
      {"engine refuses", MakeFile("refused.txt", "refused"), "OVXMediaService::UploadFile", "failure:500:refused"},
      {"keys not stored", MakeFile("nokeys.txt", "no keys"), "OVXRpcService::Request", "failure:-500:refused"},
      {"encryption fails", dir_ + "/absent.txt", nullptr, "failure:10:empty file"},
  };
  for (const Case& c : cases) {
    if (c.fail_call)
      davidi_testing::FailNextCall(c.fail_call, refused);
    Recorder recorder(c.src);
    const std::string id = EncryptedUpload(c.src, &recorder);
    const std::vector<std::string> events = recorder.events();
    ASSERT_FALSE(events.empty()) << c.label;
    EXPECT_EQ(c.last_event, events.back().substr(0, c.last_event.size())) << c.label;
    std::vector<std::string> left;
    // Looks only at the direct children of Alice's directory, where each copy's "upload-"
    // directory is made. Nothing waits before this check, so the directory has to be gone by the
    // time the final callback runs.
    for (const auto& entry : std::filesystem::directory_iterator(alice_dir_)) {
      if (entry.path().filename().string().rfind("upload-", 0) == 0)
        left.push_back(entry.path().string());
    }
    EXPECT_TRUE(left.empty()) << c.label << ": " << testing::PrintToString(left);
  }
}

TEST_F(IMFileUploaderTest, EncryptedUploadIsDecryptedByAnotherUserFromItsStoredKeys) {
  ActivateCrypto();
  const std::string content = "the report's content, which only the access list may read";
  const std::string src = MakeFile("report.txt", content);
  Recorder recorder(src);
  const std::string id = EncryptedUpload(src, &recorder);
  ASSERT_EQ((std::vector<std::string>{"create", "success:" + id}), recorder.events());

  // The server holds ciphertext, the copy sits in a directory of its own under the user's directory.
  EXPECT_NE(content, ReadAll(davidi_testing::MediaFilePath(id)));
  const std::vector<davidi_testing::UploadRequest> uploads = davidi_testing::UploadRequests();
  ASSERT_EQ(1u, uploads.size());
  // The copy's path has the form <alice_dir_>/<own directory>/report.txt, so two steps up lead to
  // the user's directory. The file keeps its source name, and the directory between keeps copies
  // apart.
  EXPECT_EQ(alice_dir_, std::filesystem::path(uploads[0].param.path).parent_path().parent_path().string());
  EXPECT_EQ("report.txt", std::filesystem::path(uploads[0].param.path).filename().string());

  Answer<std::string>* bob = DownloadAsBob(id, dest("bob-report.txt"));
  ASSERT_TRUE(bob->succeeded()) << bob->error().debugString();
  EXPECT_EQ(dest("bob-report.txt"), bob->value());
  EXPECT_EQ(content, ReadAll(dest("bob-report.txt")));
  // The downloader must hand its result over on a thread other than the file thread.
  EXPECT_FALSE(bob->on_file_thread());
}

// With no callbacks there is nothing to wait on, so the test watches the engine's requests for the
// one that stores the keys.
TEST_F(IMFileUploaderTest, EncryptedUploadStoresItsKeysEvenWithoutASuccessCallback) {
  ActivateCrypto();
  const std::string src = MakeFile("silent.txt", "nobody listens");
  IMFileUploader::Instance().UploadFile(src, IMFileUploader::PathCreateCallback(),
                                        IMFileUploader::PathProgressCallback(), IMFileUploader::PathSuccessCallback(),
                                        IMFileUploader::PathFailureCallback());
  ASSERT_TRUE(biz_testing::WaitUntil([] {
    for (const davidi_testing::RpcRequest& request : davidi_testing::RpcRequests()) {
      if (request.path == "/r/File/setMeta")
        return true;
    }
    return false;
  }));
  alice_->Barrier();
  // No callback delivers the media id here, so it is taken from the body of the store request
  // itself.
  SetMetaRequest written;
  for (const davidi_testing::RpcRequest& request : davidi_testing::RpcRequests()) {
    if (request.path == "/r/File/setMeta") {
      std::string body(request.body.begin(), request.body.end());
      ASSERT_TRUE(written.unpackb(&body));
    }
  }
  Remember(written.mediaId());
  Answer<IMFileService::MetaMap> meta;
  IMFileService::getMeta(written.mediaId(), {"cwk", "acl"}, meta.OnSuccess(),
                         [&meta](ErrorResult e) { meta.OnFailure()(e); });
  ASSERT_TRUE(meta.Wait());
  ASSERT_TRUE(meta.succeeded());
  EXPECT_EQ(2u, meta.value().size());
  // The access list is stored as base64 and has to be decoded before comparing. The key differs
  // from upload to upload, so it is only checked to be present.
  EXPECT_EQ(get_todo_acl(), utility::base64_decode(meta.value().at("acl")));
  EXPECT_FALSE(meta.value().at("cwk").empty());
}

// The keys are stored under the media id, hence after the engine has taken the file. The upload
// must still end as a failure, with the engine's 500 turned into -500 and its reason kept.
TEST_F(IMFileUploaderTest, EncryptedUploadWhoseKeysCannotBeStoredFails) {
  ActivateCrypto();
  const std::string src = MakeFile("keys.txt", "keys are lost");
  RefuseNextKeyStore();
  Recorder recorder(src);
  IMFileUploader::Instance().UploadFile(src, recorder.OnPathCreate(), IMFileUploader::PathProgressCallback(),
                                        recorder.OnPathSuccess(), recorder.OnPathFailure());
  ASSERT_TRUE(recorder.Wait());
  EXPECT_EQ((std::vector<std::string>{"create", "failure:-500:metadata store down"}), recorder.events());
}

// Encryption comes before the engine is asked, so a missing source gives the uploader's own code
// 10 here, where the plain form passes on the engine's 1003.
TEST_F(IMFileUploaderTest, EncryptionFailureReportsCreateThenEmptyFileWithoutTheEngine) {
  ActivateCrypto();
  const std::string src = dir_ + "/absent.txt";
  Recorder recorder(src);
  IMFileUploader::Instance().UploadFile(src, recorder.OnPathCreate(), IMFileUploader::PathProgressCallback(),
                                        recorder.OnPathSuccess(), recorder.OnPathFailure());
  ASSERT_TRUE(recorder.Wait());
  EXPECT_EQ((std::vector<std::string>{"create", "failure:10:empty file"}), recorder.events());
  EXPECT_TRUE(davidi_testing::UploadRequests().empty());
}

// The information log can be uploaded to the server: paths name the user's files, so no upload logs one.
TEST_F(IMFileUploaderTest, UploadsLeaveNoLocalPathInTheLog) {
  // Part of every file name below, so a logged path is found whether it is written in full or as
  // the bare name.
  const std::string marker = "Quillfeather";
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  Recorder plain;
  IMFileUploader::Instance().UploadFile(MakeFile(marker + "-plain.txt", "plain"), plain.OnCreate(), plain.OnProgress(),
                                        plain.OnSuccess(), plain.OnFailure());
  ASSERT_TRUE(plain.Wait());
  Remember(plain.media_id());
  Recorder missing;
  IMFileUploader::Instance().UploadFile(dir_ + "/" + marker + "-missing.txt", missing.OnCreate(), missing.OnProgress(),
                                        missing.OnSuccess(), missing.OnFailure());
  ASSERT_TRUE(missing.Wait());

  ActivateCrypto();
  const std::string sealed = MakeFile(marker + "-sealed.txt", "sealed");
  Recorder encrypted(sealed);
  EncryptedUpload(sealed, &encrypted);
  // Armed only after the successful encrypted upload has ended, as that one's own key store would
  // otherwise take the failure.
  RefuseNextKeyStore();
  Recorder unkept(sealed);
  IMFileUploader::Instance().UploadFile(sealed, unkept.OnPathCreate(), IMFileUploader::PathProgressCallback(),
                                        unkept.OnPathSuccess(), unkept.OnPathFailure());
  ASSERT_TRUE(unkept.Wait());

  const std::string text = log.Read();
  // Each of these lines must be in the log. This proves that the uploads did write to it, without
  // which the search for the marker would also pass on an empty log.
  for (const char* line : {"create task: ", "Upload failed. ", "upload file encrypt : ", "on_upload_sucess ",
                           "Upload failed, metadata not stored: "})
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  EXPECT_EQ(std::string::npos, text.find(marker)) << text;
}

// Both sources share a file name, so copies put straight into the user's directory would collide
// and one upload could carry the other's content.
TEST_F(IMFileUploaderTest, SameNamedFilesAreEncryptedIntoSeparateCopies) {
  ActivateCrypto();
  std::filesystem::create_directories(dir_ + "/one");
  std::filesystem::create_directories(dir_ + "/two");
  WriteAll(dir_ + "/one/same.txt", "first file");
  WriteAll(dir_ + "/two/same.txt", "second file");
  Recorder first(dir_ + "/one/same.txt"), second(dir_ + "/two/same.txt");
  const std::string id1 = EncryptedUpload(dir_ + "/one/same.txt", &first);
  const std::string id2 = EncryptedUpload(dir_ + "/two/same.txt", &second);
  const std::vector<davidi_testing::UploadRequest> uploads = davidi_testing::UploadRequests();
  ASSERT_EQ(2u, uploads.size());
  EXPECT_NE(uploads[0].param.path, uploads[1].param.path);

  // The comma operator runs the download to its end before the file is read. The answer itself is
  // dropped; a failed download shows as wrong content.
  EXPECT_EQ("first file", (DownloadAsBob(id1, dest("1.txt")), ReadAll(dest("1.txt"))));
  EXPECT_EQ("second file", (DownloadAsBob(id2, dest("2.txt")), ReadAll(dest("2.txt"))));
}

}  // namespace
}  // namespace file_test
}  // namespace biz
