// The server program with engines in other processes: a real davidi_server process on 127.0.0.1, engines of
// this process and of davidi_test_peer processes talking to it over ZeroMQ, tokens signed the way the local
// gateway signs them.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <zmq.hpp>

#include "platform/davidi/server/sync_push.h"
#include "platform/davidi/testing/davidi_test_user.h"
#include "platform/davidi/tests/store_files.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/im_token.h"
#include "tools/gateway/token_service.h"

extern char** environ;

namespace ostrel {
namespace yorb {
namespace {

using namespace test_support;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// This process's environment for a child. Under AddressSanitizer the child holds back 16 MiB of what it freed
// instead of 256, so that a bound on its peak memory measures the program, not what the sanitizer keeps.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    environment.push_back(*entry);
#if defined(__SANITIZE_ADDRESS__)
  const std::string key = "ASAN_OPTIONS=";
  auto options = std::find_if(environment.begin(), environment.end(),
                              [&key](const std::string& entry) { return entry.rfind(key, 0) == 0; });
  if (options == environment.end())
    environment.push_back(key + "quarantine_size_mb=16");
  else
    *options += ":quarantine_size_mb=16";
#endif
  return environment;
}

// A program started by the test, its standard input and output on pipes and its standard error in a file;
// every line it prints is kept.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& error_file) {
    int in[2], out[2];
    EXPECT_EQ(0, pipe2(in, O_CLOEXEC));
    EXPECT_EQ(0, pipe2(out, O_CLOEXEC));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment)
      envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    EXPECT_EQ(0, posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()));
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    reader_ = std::thread([this, fd = out[0]] {
      FILE* stream = fdopen(fd, "r");
      char buffer[4096];
      while (fgets(buffer, sizeof(buffer), stream)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
          line.pop_back();
        lines_.Put(line);
      }
      fclose(stream);
    });
  }
  ~Child() {
    Kill9();
    close(in_);
    reader_.join();
  }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(static_cast<ssize_t>(text.size()), write(in_, text.data(), text.size()));
  }
  // The first line that `match` accepts, waiting for it; empty when none came.
  std::string WaitLine(const std::function<bool(const std::vector<std::string>&)>& match) {
    std::string found;
    lines_.WaitUntil([&](const std::string& line) {
      if (!match(Words(line)))
        return false;
      found = line;
      return true;
    });
    return found;
  }
  std::string WaitLineStarting(const std::string& word) {
    return WaitLine([&](const std::vector<std::string>& w) { return !w.empty() && w[0] == word; });
  }
  std::vector<std::string> Lines() { return lines_.values(); }
  pid_t pid() const { return pid_; }

  void Kill9() {
    if (pid_ <= 0)
      return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int in_ = -1;
  Box<std::string> lines_;
  std::thread reader_;
};

class ServerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/davidi-server-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    key_file_ = dir_ + "/im-token-key";
    std::ofstream(key_file_) << "local-im-token-key-" << getpid() << "\n";
    key_ = gateway::ReadKeyFile(key_file_);
    StartServer(0);
  }
  void TearDown() override {
    davidi_testing::SetLinkNamesCollide(false);
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts the server program on `port` (0: one the system picks) over the same data folder as before.
  void StartServer(int port) {
    server_ =
        std::make_unique<Child>(std::vector<std::string>{DAVIDI_SERVER_PROGRAM, "--data", dir_ + "/server",
                                                         "--token-key-file", key_file_, "--port", std::to_string(port)},
                                ServerLog());
    std::vector<std::string> serving = Words(server_->WaitLineStarting("serving"));
    ASSERT_EQ(2u, serving.size()) << "the server program did not start";
    address_ = serving[1];
  }
  int Port() const { return std::stoi(address_.substr(address_.rfind(':') + 1)); }
  std::string ServerLog() const { return dir_ + "/server.log"; }
  std::string ServerLogText() const {
    std::ifstream in(ServerLog());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The IM access token the local gateway grants to `account_id`, signed with the test's key.
  std::string GatewayToken(int64_t account_id) {
    gateway::GatewayServer gateway_server;
    gateway::TokenService tokens(gateway_server);
    tokens.SetImTokenKey(key_);
    rapidjson::Document reply;
    reply.Parse(tokens.GrantLoginJson(gateway::Grantee{account_id, "E" + std::to_string(account_id)}).c_str());
    EXPECT_TRUE(reply.IsObject() && reply.HasMember("xv_access_token"));
    return reply["xv_access_token"].GetString();
  }

  std::unique_ptr<User> SignedInUser(int64_t account_id, const std::string& data = std::string()) {
    auto user = std::make_unique<User>(std::to_string(account_id), data, address_, GatewayToken(account_id));
    EXPECT_TRUE(user->SignIn());
    return user;
  }

  std::unique_ptr<Child> Peer(int64_t account_id, const std::string& token) {
    const std::string uid = std::to_string(account_id);
    return std::make_unique<Child>(
        std::vector<std::string>{DAVIDI_TEST_PEER_PROGRAM, uid, address_, token, dir_ + "/peer-" + uid},
        dir_ + "/peer-" + uid + ".log");
  }

  std::string dir_;
  std::string key_file_;
  std::string key_;
  std::string address_;
  std::unique_ptr<Child> server_;
};

std::string OpenSingle(User& user, const std::string& peer_uid) {
  OVXConvCreateSingleConvParam param;
  param.uids = {user.id, OVXUserId{peer_uid, user.id.domain}};
  Outcome<OVXConversation> created;
  user.conv->CreateSingleConversation(param, created.OnOk(), created.OnFail(), {});
  created.Wait();
  return created.ok.size() ? created.ok.last().cid : std::string();
}

// The names of this process's threads by id, with libzmq's own (its context lasts as long as the process) left
// out.
std::map<std::string, std::string> ThreadsOfThisProcess() {
  std::map<std::string, std::string> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.rfind("ZMQbg", 0) != 0)
      threads[task.path().filename().string()] = name;
  }
  return threads;
}

// The threads of this process that `before` did not list, as " id (name)" each.
std::string ThreadsBeyond(const std::map<std::string, std::string>& before) {
  std::string beyond;
  for (const auto& thread : ThreadsOfThisProcess()) {
    if (!before.count(thread.first))
      beyond += " " + thread.first + " (" + thread.second + ")";
  }
  return beyond;
}

// Sends `text` to `cid` without waiting for the answer.
void StartSending(User& user, const std::string& cid, const std::string& text, Outcome<OVXMessage>* sent) {
  OVXMsgSendMessage record;
  record.cid = cid;
  record.content.content_type = CONTENT_TYPE_TEXT;
  record.content.text_content.text = text;
  user.msg->SendMessage(record, nullptr, sent->OnOk(), sent->OnFail(), {});
}

// A file of `size` bytes whose blocks of a MiB differ.
void WriteFileOf(const std::string& path, int64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::string block(1024 * 1024, '\0');
  for (int64_t written = 0, n = 0; written < size; written += static_cast<int64_t>(block.size()), ++n) {
    std::fill(block.begin(), block.end(), static_cast<char>(n * 7 + 1));
    out.write(block.data(), std::min<int64_t>(static_cast<int64_t>(block.size()), size - written));
  }
}

// The names of the files in `dir`; none when it does not exist.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool ArrivedOnItsManagerThread(const std::vector<std::string>& words, const std::string& uid) {
  return words.back() == "ovx-" + uid;
}

TEST_F(ServerProcessTest, EnginesInTwoProcessesExchangeTextPictureRecallAndReceipt) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  std::unique_ptr<Child> bob = Peer(10002, GatewayToken(10002));
  ASSERT_EQ("authed", bob->WaitLineStarting("authed"));
  const std::string cid = OpenSingle(*alice, "10002");
  ASSERT_EQ("10001:10002", cid);

  // A text and a picture with its media id reach the other process, on its manager's thread.
  Outcome<OVXMessage>* text = alice->SendText(cid, "hello-bob");
  ASSERT_EQ(1u, text->ok.size());
  const std::string text_mid = text->ok.last().mid;
  std::vector<std::string> got = Words(bob->WaitLine(
      [&](const std::vector<std::string>& w) { return w.size() == 7 && w[0] == "added" && w[2] == text_mid; }));
  ASSERT_EQ(7u, got.size());
  EXPECT_EQ("hello-bob", got[5]);
  EXPECT_TRUE(ArrivedOnItsManagerThread(got, "10002"));

  const std::string picture = dir_ + "/picture.png";
  std::ofstream(picture, std::ios::binary) << std::string(3000, '\x89');
  OVXMsgSendMessage record;
  record.cid = cid;
  record.content.content_type = CONTENT_TYPE_IMAGE;
  record.content.image_content.upload_path = picture;
  record.content.image_content.file_name = "picture.png";
  Outcome<OVXMessage> sent_picture;
  alice->msg->SendMessage(record, nullptr, sent_picture.OnOk(), sent_picture.OnFail(), {});
  ASSERT_TRUE(sent_picture.Wait());
  ASSERT_EQ(1u, sent_picture.ok.size());
  const OVXMessage picture_msg = sent_picture.ok.last();
  ASSERT_FALSE(picture_msg.content.image_content.media_id.empty());
  got = Words(bob->WaitLine(
      [&](const std::vector<std::string>& w) { return w.size() == 7 && w[0] == "added" && w[2] == picture_msg.mid; }));
  ASSERT_EQ(7u, got.size());
  EXPECT_EQ(std::to_string(CONTENT_TYPE_IMAGE), got[3]);
  EXPECT_EQ(picture_msg.content.image_content.media_id, got[4]);

  // Bob reads the text: Alice's engine hears the receipt on its manager's thread.
  bob->Send("read " + cid + " " + text_mid);
  ASSERT_TRUE(alice->msg_events->unread_changed.WaitUntil(
      [&](const OVXMessage& m) { return m.mid == text_mid && m.unread_count == 0; }));
  for (std::thread::id thread : alice->msg_events->unread_changed.threads())
    EXPECT_NE(std::this_thread::get_id(), thread);

  // Alice recalls the text: Bob's engine reports it.
  Outcome<Nothing> recalled;
  alice->msg->RecallMessage(cid, text_mid, recalled.OnDone(), recalled.OnFail());
  ASSERT_TRUE(recalled.Wait());
  got = Words(bob->WaitLine(
      [&](const std::vector<std::string>& w) { return w.size() == 4 && w[0] == "recalled" && w[2] == text_mid; }));
  ASSERT_EQ(4u, got.size());
  EXPECT_TRUE(ArrivedOnItsManagerThread(got, "10002"));

  // And the other way: Bob's text reaches Alice.
  bob->Send("text " + cid + " hello-alice");
  std::vector<std::string> sent = Words(bob->WaitLineStarting("sent"));
  ASSERT_EQ(2u, sent.size());
  ASSERT_TRUE(alice->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == sent[1]; }));
  EXPECT_EQ("hello-alice", alice->msg_events->added.last().content.text_content.text);
}

// The peak resident memory of process `pid`, in bytes.
int64_t PeakResident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

// A file larger than the socket's frame limit goes to the server in pieces, each acknowledged before the next
// (the progress counts them), and neither side holds it whole; one larger than the server takes is refused
// before a byte leaves.
TEST_F(ServerProcessTest, AFileLargerThanAFrameUploadsInPiecesHeldWholeNowhere) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  // Above the socket's frame limit of 64 MiB.
  const int64_t size = 80 * 1024 * 1024 + 12345;
  const std::string file = dir_ + "/large.bin";
  WriteFileOf(file, size);
  const int64_t peak_before = PeakResident(server_->pid());
  ASSERT_GT(peak_before, 0);
  OVXUploadFileParam param;
  param.path = file;
  Outcome<std::string> stored;
  Box<std::pair<int64_t, int64_t>> progress;
  alice->manager->GetMediaService()->UploadFile(
      param, nullptr, nullptr,
      [&](int64_t current, int64_t total) {
        progress.Put({current, total});
      },
      stored.OnOk(), stored.OnFail());
  ASSERT_TRUE(stored.Wait());
  ASSERT_EQ(1u, stored.ok.size()) << (stored.fail.size() ? stored.fail.last().reason : "");
  const std::vector<std::pair<int64_t, int64_t>> reports = progress.values();
  ASSERT_GE(reports.size(), 2u);
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(size, reports[i].second);
    if (i > 0)
      EXPECT_GT(reports[i].first, reports[i - 1].first);
  }
  EXPECT_EQ(size, reports.back().first);
  // The stored file is the file, byte for byte, and nothing of the upload stays in the server's upload folder.
  std::ifstream sent(file, std::ios::binary);
  std::vector<std::filesystem::path> media;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/server/media"))
    media.push_back(entry.path());
  ASSERT_EQ(1u, media.size());
  std::ifstream kept(media[0], std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(sent), std::istreambuf_iterator<char>(),
                         std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()));
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/server/incoming", ec)) << ec.message();
  EXPECT_LT(PeakResident(server_->pid()) - peak_before, size);

  // Past the server's limit of 4 GiB (a sparse file): refused on this side, and the server heard nothing of it.
  std::filesystem::resize_file(file, int64_t{4} * 1024 * 1024 * 1024 + 1);
  Outcome<std::string> refused;
  alice->manager->GetMediaService()->UploadFile(param, nullptr, nullptr, nullptr, refused.OnOk(), refused.OnFail());
  ASSERT_TRUE(refused.Wait());
  ASSERT_EQ(1u, refused.fail.size());
  EXPECT_EQ(OVX_ERR_CODE_FILE, refused.fail.last().code);
  EXPECT_EQ("the file is larger than the server takes", refused.fail.last().reason);
}

TEST_F(ServerProcessTest, AnUploadCancelledMidwayLeavesNothingOnTheServerAndTheNextGoesWhole) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  // Pieces of 2 MiB: sixteen of them.
  const int64_t size = 32 * 1024 * 1024;
  const std::string file = dir_ + "/cancelled.bin";
  WriteFileOf(file, size);
  std::shared_ptr<OVXMediaService> media = alice->manager->GetMediaService();
  OVXUploadFileParam param;
  param.path = file;
  Box<std::string> task;
  Box<int64_t> progress;
  Outcome<std::string> cancelled;
  media->UploadFile(
      param, [&](const std::string& id) { task.Put(id); }, nullptr,
      [&](int64_t current, int64_t) {
        // At the first piece the server holds, from the engine's own thread: no further piece goes.
        if (progress.size() == 0)
          media->CancelUpload(task.last());
        progress.Put(current);
      },
      cancelled.OnOk(), cancelled.OnFail());
  ASSERT_TRUE(cancelled.Wait());
  ASSERT_EQ(1u, cancelled.fail.size());
  EXPECT_EQ(OVX_ERR_CODE_CANCELLED, cancelled.fail.last().code);
  EXPECT_EQ(1u, progress.size());
  // The server dropped the pieces when told, not at the link's next upload.
  EXPECT_EQ(std::vector<std::string>{}, FilesIn(dir_ + "/server/incoming"));
  EXPECT_EQ(std::vector<std::string>{}, FilesIn(dir_ + "/server/media"));

  // A cancel of a task that has ended changes nothing; the same file goes whole afterwards.
  media->CancelUpload(task.last());
  Outcome<std::string> stored;
  media->UploadFile(param, nullptr, nullptr, nullptr, stored.OnOk(), stored.OnFail());
  ASSERT_TRUE(stored.Wait());
  ASSERT_EQ(1u, stored.ok.size()) << (stored.fail.size() ? stored.fail.last().reason : "");
  const std::vector<std::string> media_files = FilesIn(dir_ + "/server/media");
  ASSERT_EQ(1u, media_files.size());
  EXPECT_EQ(size, static_cast<int64_t>(std::filesystem::file_size(dir_ + "/server/media/" + media_files[0])));
}

TEST_F(ServerProcessTest, APartialUploadDoesNotSurviveAKillOfTheServer) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  const std::string file = dir_ + "/killed.bin";
  WriteFileOf(file, 32 * 1024 * 1024);
  OVXUploadFileParam param;
  param.path = file;
  Box<int64_t> progress;
  Box<bool> go_on;
  Outcome<std::string> upload;
  // The engine's thread waits at the first piece the server holds while the test kills the server.
  alice->manager->GetMediaService()->UploadFile(
      param, nullptr, nullptr,
      [&](int64_t current, int64_t) {
        progress.Put(current);
        go_on.WaitFor(1);
      },
      upload.OnOk(), upload.OnFail());
  ASSERT_TRUE(progress.WaitFor(1));
  ASSERT_EQ(1u, FilesIn(dir_ + "/server/incoming").size());
  server_->Kill9();
  // What a copy into the media store cut short leaves, and a stored file the journal never named.
  std::filesystem::create_directories(dir_ + "/server/media");
  std::ofstream(dir_ + "/server/media/7.part") << "cut short";
  std::ofstream(dir_ + "/server/media/8") << "never journaled";

  StartServer(Port());
  EXPECT_EQ(std::vector<std::string>{}, FilesIn(dir_ + "/server/incoming"));
  EXPECT_EQ(std::vector<std::string>{}, FilesIn(dir_ + "/server/media"));
  // The restarted server holds no upload of the link: the upload fails and leaves nothing either.
  go_on.Put(true);
  ASSERT_TRUE(upload.Wait());
  EXPECT_EQ(1u, upload.fail.size());
  EXPECT_EQ(std::vector<std::string>{}, FilesIn(dir_ + "/server/incoming"));
}

TEST_F(ServerProcessTest, AnAcknowledgedSendSurvivesAKillOfTheServer) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  const std::string cid = OpenSingle(*alice, "10002");
  Outcome<OVXMessage>* before = alice->SendText(cid, "sent before the crash");
  ASSERT_EQ(1u, before->ok.size());

  server_->Kill9();
  StartServer(Port());

  // The receiver signs in to the restarted server and finds the message; the sender's link signs in again by
  // itself and goes on sending.
  std::unique_ptr<User> bob = SignedInUser(10002);
  ASSERT_TRUE(bob->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == before->ok.last().mid; }));
  EXPECT_EQ("sent before the crash", bob->msg_events->added.last().content.text_content.text);
  Outcome<OVXMessage>* after = alice->SendText(cid, "sent after the restart");
  ASSERT_EQ(1u, after->ok.size());
  EXPECT_NE(before->ok.last().mid, after->ok.last().mid);
  EXPECT_GT(after->ok.last().created_at, before->ok.last().created_at);
  ASSERT_TRUE(bob->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == after->ok.last().mid; }));
}

// The texts of `cid` that `user` was told of, in order, once its thread ran what was posted to it.
std::vector<std::string> TextsFoundBy(User& user, const std::string& cid) {
  user.Barrier();
  std::vector<std::string> texts;
  for (const OVXMessage& m : user.msg_events->added.values()) {
    if (m.cid == cid)
      texts.push_back(m.content.text_content.text);
  }
  return texts;
}

TEST_F(ServerProcessTest, ACallTheJournalCannotTakeFailsAndWhatComesAfterIsKept) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  const std::string cid = OpenSingle(*alice, "10002");
  ASSERT_EQ(1u, alice->SendText(cid, "before")->ok.size());
  // The server's files may grow no more, as on a full disk: a little room is left, less than a line.
  const std::string journal = dir_ + "/server/journal.jsonl";
  const rlim_t full = static_cast<rlim_t>(std::filesystem::file_size(journal)) + 40;
  rlimit limit{full, RLIM_INFINITY};
  ASSERT_EQ(0, prlimit(server_->pid(), RLIMIT_FSIZE, &limit, nullptr));
  for (const char* text : {"while full 1", "while full 2"}) {
    Outcome<OVXMessage>* sent = alice->SendText(cid, text);
    ASSERT_EQ(1u, sent->fail.size()) << text << " was answered as sent";
  }
  EXPECT_EQ(full - 40, static_cast<rlim_t>(std::filesystem::file_size(journal))) << "part of a line stayed";
  limit = rlimit{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(0, prlimit(server_->pid(), RLIMIT_FSIZE, &limit, nullptr));
  ASSERT_EQ(1u, alice->SendText(cid, "after")->ok.size());

  server_->Kill9();
  StartServer(Port());
  std::unique_ptr<User> bob = SignedInUser(10002);
  EXPECT_EQ((std::vector<std::string>{"before", "after"}), TextsFoundBy(*bob, cid));
}

TEST_F(ServerProcessTest, ABadLastLineOfTheJournalIsCutOffAndLaterCallsAreKept) {
  struct Case {
    const char* name;
    const char* tail;
  };
  for (const Case& c : {Case{"a line cut short", "{\"now\":1,\"user\":{\"ui"}, Case{"a whole bad line", "garbage\n"}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<User> alice = SignedInUser(10001);
    const std::string cid = OpenSingle(*alice, "10002");
    ASSERT_EQ(1u, alice->SendText(cid, std::string("before ") + c.name)->ok.size());
    alice.reset();
    server_->Kill9();
    std::ofstream(dir_ + "/server/journal.jsonl", std::ios::app | std::ios::binary) << c.tail;
    StartServer(Port());
    alice = SignedInUser(10001);
    ASSERT_EQ(1u, alice->SendText(cid, std::string("after ") + c.name)->ok.size());
    server_->Kill9();
    StartServer(Port());
    std::unique_ptr<User> bob = SignedInUser(10002);
    const std::vector<std::string> texts = TextsFoundBy(*bob, cid);
    EXPECT_EQ(std::string("after ") + c.name, texts.empty() ? std::string() : texts.back());
  }
}

TEST_F(ServerProcessTest, AUserWhoOnlyReadsGetsWhatCameAfterTheServerRestarted) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  std::unique_ptr<User> bob = SignedInUser(10002);
  const std::string cid = OpenSingle(*bob, "10001");
  ASSERT_EQ(1u, bob->SendText(cid, "before")->ok.size());
  ASSERT_TRUE(
      alice->msg_events->added.WaitUntil([](const OVXMessage& m) { return m.content.text_content.text == "before"; }));

  server_->Kill9();
  StartServer(Port());
  // Alice makes no call: her engine finds the server back by itself, signs in again and catches up.
  ASSERT_EQ(1u, bob->SendText(cid, "in the gap")->ok.size());
  ASSERT_TRUE(alice->msg_events->added.WaitUntil(
      [](const OVXMessage& m) { return m.content.text_content.text == "in the gap"; }));
  ASSERT_EQ(1u, bob->SendText(cid, "after")->ok.size());
  ASSERT_TRUE(
      alice->msg_events->added.WaitUntil([](const OVXMessage& m) { return m.content.text_content.text == "after"; }));
  alice->Barrier();
  EXPECT_EQ((std::vector<std::string>{"before", "in the gap", "after"}), TextsFoundBy(*alice, cid));
  EXPECT_EQ(CS_AUTHED, alice->auth_events->statuses.last());
}

// The "local" lines of a peer for `cid`: each stored message's local id, server id, status and text.
std::vector<std::vector<std::string>> LocalLinesOf(Child& peer, const std::string& cid) {
  const auto listed = [&peer] {
    const std::vector<std::string> lines = peer.Lines();
    return std::count(lines.begin(), lines.end(), "listed");
  };
  const auto before = listed();
  const size_t first = peer.Lines().size();
  peer.Send("local " + cid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (listed() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::vector<std::string>> found;
  const std::vector<std::string> lines = peer.Lines();
  for (size_t i = first; i < lines.size(); ++i) {
    std::vector<std::string> w = Words(lines[i]);
    if (w.size() == 5 && w[0] == "local")
      found.push_back(w);
  }
  EXPECT_GT(listed(), before) << "no listing came";
  return found;
}

// At a store of a long history, a draft saved, a text sent or a message deleted is stored before its answer: a kill
// right after the answer keeps it.
TEST_F(ServerProcessTest, WhatWasAnsweredOutlivesAKillRightAfterTheAnswer) {
  const std::string token = GatewayToken(10001);
  const std::string cid = "10001:10002";
  const std::filesystem::path store = dir_ + "/peer-10001/davidi/10001/store.db";
  constexpr int kHistory = 20000;
  const std::string newest = "f" + std::to_string(kHistory - 1);
  {
    std::unique_ptr<Child> alice = Peer(10001, token);
    ASSERT_EQ("authed", alice->WaitLineStarting("authed"));
    alice->Send("open 10002");
    ASSERT_EQ("opened " + cid, alice->WaitLineStarting("opened"));
    alice->Send("sync");
    ASSERT_EQ("synced", alice->WaitLineStarting("synced"));
    alice->Kill9();
    ASSERT_TRUE(FillStoredMessages(store, cid, "10002", kHistory));
  }
  struct Case {
    const char* kind;
    std::string argument;
  };
  for (const Case& c : {Case{"draft", "answered-draft"}, Case{"text", "answered-text"}, Case{"delete", newest}}) {
    SCOPED_TRACE(c.kind);
    std::unique_ptr<Child> alice = Peer(10001, token);
    ASSERT_EQ("authed", alice->WaitLineStarting("authed"));
    // The answer comes, and the engine's thread stops there for good: the process is killed at that point.
    alice->Send(std::string("stall ") + c.kind + " " + cid + " " + c.argument);
    ASSERT_EQ("answered", alice->WaitLine([](const std::vector<std::string>& w) {
      return w.size() == 1 && (w[0] == "answered" || w[0] == "failed");
    }));
    alice->Kill9();

    alice = Peer(10001, token);
    ASSERT_EQ("authed", alice->WaitLineStarting("authed"));
    if (std::string(c.kind) == "draft") {
      alice->Send("draft " + cid);
      EXPECT_EQ("draft answered-draft", alice->WaitLineStarting("draft"));
      continue;
    }
    alice->Send("sync");
    ASSERT_EQ("synced", alice->WaitLineStarting("synced"));
    int copies = 0;
    int deleted = 0;
    for (const std::vector<std::string>& w : LocalLinesOf(*alice, cid)) {
      deleted += w[1] == newest;
      if (w[4] == "answered-text") {
        ++copies;
        EXPECT_EQ("0", w[3]) << "stored as sent";
      }
    }
    // The text of the case before stays, once.
    EXPECT_EQ(1, copies);
    EXPECT_EQ(std::string(c.kind) == "delete" ? 0 : 1, deleted) << "the deleted message came back";
  }
}

TEST_F(ServerProcessTest, ASendWhileTheServerIsDownGoesOutOnceWhenItIsBack) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  const std::string cid = OpenSingle(*alice, "10002");
  server_->Kill9();
  Outcome<OVXMessage> sent;
  StartSending(*alice, cid, "sent while the server was down", &sent);
  StartServer(Port());
  ASSERT_TRUE(sent.Wait());
  ASSERT_EQ(1u, sent.ok.size());

  std::unique_ptr<User> bob = SignedInUser(10002);
  bob->Barrier();
  int copies = 0;
  for (const OVXMessage& m : bob->msg_events->added.values())
    copies += m.content.text_content.text == "sent while the server was down";
  EXPECT_EQ(1, copies);
}

TEST_F(ServerProcessTest, AReceiverKilledAndRestartedGetsEachMessageOnce) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  const std::string bob_token = GatewayToken(10002);
  std::unique_ptr<Child> bob = Peer(10002, bob_token);
  ASSERT_EQ("authed", bob->WaitLineStarting("authed"));
  const std::string cid = OpenSingle(*alice, "10002");
  Outcome<OVXMessage>* first = alice->SendText(cid, "first");
  ASSERT_EQ(1u, first->ok.size());
  ASSERT_FALSE(bob->WaitLine([&](const std::vector<std::string>& w) {
                    return w.size() == 7 && w[0] == "added" && w[2] == first->ok.last().mid;
                  })
                   .empty());
  bob->Send("sync");
  ASSERT_EQ("synced", bob->WaitLineStarting("synced"));

  bob->Kill9();
  const auto logged = [this](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (ServerLogText().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
  };
  ASSERT_TRUE(logged("a connection to the IM server closed"));
  Outcome<OVXMessage>* second = alice->SendText(cid, "second");
  ASSERT_EQ(1u, second->ok.size());
  // Delivering to the killed receiver finds its connection gone, and its session ends with it. Just after the
  // close, the connection can still be there but refuse what is sent: that push is dropped, and the next finds it
  // gone.
  for (int nudge = 0; nudge < 20 && ServerLogText().find("is gone: 1 sessions end") == std::string::npos; ++nudge) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (ServerLogText().find("is gone: 1 sessions end") == std::string::npos) {
      ASSERT_EQ(1u, alice->SendText(cid, "nudge")->ok.size());
    }
  }
  EXPECT_TRUE(logged("a connection to the IM server is gone: 1 sessions end"));
  bob = Peer(10002, bob_token);
  ASSERT_EQ("authed", bob->WaitLineStarting("authed"));
  bob->Send("sync");
  ASSERT_EQ("synced", bob->WaitLineStarting("synced"));
  int first_count = 0, second_count = 0;
  for (const std::string& line : bob->Lines()) {
    std::vector<std::string> w = Words(line);
    if (w.size() == 7 && w[0] == "added") {
      first_count += w[2] == first->ok.last().mid;
      second_count += w[2] == second->ok.last().mid;
    }
  }
  EXPECT_EQ(0, first_count) << "the restarted receiver kept what it had";
  EXPECT_EQ(1, second_count);
}

// `token` with the time it ends put off by a day, its signature left as it was.
std::string ChangedEnd(const std::string& token) {
  const size_t signature = token.rfind('.');
  const size_t ends = token.rfind('.', signature - 1);
  const int64_t later = std::stoll(token.substr(ends + 1, signature - ends - 1)) + 24 * 3600;
  return token.substr(0, ends + 1) + std::to_string(later) + token.substr(signature);
}

TEST_F(ServerProcessTest, OnlyTokensTheGatewayIssuedToTheUserSignIn) {
  struct Case {
    const char* name;
    std::string token;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"issued by the gateway to this user", GatewayToken(10001), true},
      {"issued to another user", GatewayToken(10002), false},
      {"signed with another key", gateway::SignedImToken("another-key", "xv-access-1", "10001"), false},
      {"ended a moment ago", gateway::SignedImToken(key_, "xv-access-1", "10001", gateway::NowSeconds() - 1), false},
      {"ending in a minute", gateway::SignedImToken(key_, "xv-access-1", "10001", gateway::NowSeconds() + 60), true},
      {"with its end changed", ChangedEnd(gateway::SignedImToken(key_, "xv-access-1", "10001")), false},
      {"unsigned, as without a key", "xv-access-1", false},
      {"any other text", "access-10001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    User user("10001", std::string(), address_, c.token);
    user.auth->Login();
    ASSERT_TRUE(user.auth_events->statuses.WaitUntil(
        [](OVXConnectionStatus s) { return s == CS_AUTHED || s == CS_UNCONNECTED; }));
    EXPECT_EQ(c.accepted, user.auth_events->statuses.last() == CS_AUTHED);
    EXPECT_EQ(c.accepted ? 0u : 1u, user.auth_events->auth_failures.size());
  }
}

TEST_F(ServerProcessTest, ABadFrameClosesOnlyItsConnection) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"not JSON", {"{\"v\":1,"}, "a malformed frame"},
      {"not an object", {"[1,2]"}, "a malformed frame"},
      {"another version", {"{\"v\":2,\"id\":1,\"call\":\"TakeSnapshot\"}"}, "a malformed frame"},
      {"no id", {"{\"v\":1,\"call\":\"TakeSnapshot\"}"}, "a frame without its call"},
      {"no call", {"{\"v\":1,\"id\":1}"}, "a frame without its call"},
      {"an unknown call", {"{\"v\":1,\"id\":1,\"call\":\"DropEverything\"}"}, "an unknown call"},
      {"too many parts", {"{\"v\":1,\"id\":1,\"call\":\"StoreMedia\"}", "a", "b"}, "a frame of the wrong shape"},
  };
  std::unique_ptr<User> alice = SignedInUser(10001);
  zmq::context_t context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zmq::socket_t raw(context, zmq::socket_type::dealer);
    raw.set(zmq::sockopt::linger, 0);
    raw.set(zmq::sockopt::rcvtimeo, 20000);
    raw.connect(address_);
    for (size_t i = 0; i < c.parts.size(); ++i) {
      raw.send(zmq::buffer(c.parts[i]), i + 1 < c.parts.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
    zmq::message_t reply;
    ASSERT_TRUE(raw.recv(reply, zmq::recv_flags::none));
    rapidjson::Document closed;
    closed.Parse(reply.to_string().c_str());
    ASSERT_TRUE(closed.IsObject() && closed.HasMember("closed"));
    EXPECT_EQ(std::string(c.logged), closed["closed"].GetString());
    EXPECT_NE(std::string::npos,
              ServerLogText().find(std::string("closing a connection to the IM server: ") + c.logged));
  }
  // A frame above the limit: the socket drops that connection before reading it, and says so in the log.
  {
    zmq::socket_t raw(context, zmq::socket_type::dealer);
    raw.set(zmq::sockopt::linger, 0);
    raw.connect(address_);
    std::string huge(65 * 1024 * 1024, 'x');
    raw.send(zmq::buffer(huge), zmq::send_flags::none);
    for (int i = 0; i < 200 && ServerLogText().find("a connection to the IM server closed") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(std::string::npos, ServerLogText().find("a connection to the IM server closed"));
  }
  // The good client is still served.
  const std::string cid = OpenSingle(*alice, "10002");
  Outcome<OVXMessage>* sent = alice->SendText(cid, "still served");
  EXPECT_EQ(1u, sent->ok.size());
}

class PushRecorder : public OVXSyncPlusPackageDataHandler {
 public:
  std::vector<int32_t> SupportTypes() override { return {51002}; }
  std::string GetTag() override { return "PushTest"; }
  void OnReceived(const std::vector<OVXSyncData>& datas, const OVXSyncDataExtend&,
                  const std::shared_ptr<OVXSyncPlusAck>& ack) override {
    for (const OVXSyncData& data : datas)
      items.Put(data);
    if (ack)
      ack->Success();
  }
  Box<OVXSyncData> items;
};

TEST_F(ServerProcessTest, OnlyThePushServiceSignedWithTheKeyPushesToAUsersEngines) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  auto recorder = std::make_shared<PushRecorder>();
  ASSERT_TRUE(alice->manager->GetSyncService()->AddSyncDataHandler(51, recorder));
  struct Case {
    const char* name;
    std::string token;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"the push service's token", gateway::SignedImToken(key_, "push", davidi_server::kSyncPushUser), true},
      {"a user's token", GatewayToken(10002), false},
      {"signed with another key", gateway::SignedImToken("another-key", "push", davidi_server::kSyncPushUser), false},
  };
  size_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const std::string data = std::string("notice ") + c.name;
    EXPECT_EQ(c.taken, davidi_server::PushSyncPackage(address_, c.token, "10001", "synca", 51,
                                                      {OVXSyncData{51002, data, "", 51, "", false}}, &why))
        << why;
    if (c.taken) {
      ASSERT_TRUE(recorder->items.WaitFor(++expected));
      EXPECT_EQ(data, recorder->items.last().data);
    }
  }
  // A user's own engine link cannot push, even to itself.
  zmq::context_t context;
  zmq::socket_t raw(context, zmq::socket_type::dealer);
  raw.set(zmq::sockopt::linger, 0);
  raw.set(zmq::sockopt::rcvtimeo, 20000);
  raw.connect(address_);
  const std::string frames[] = {
      "{\"v\":1,\"id\":1,\"link\":1,\"call\":\"Connect\",\"user\":{\"uid\":\"10001\",\"domain\":\"\"},"
      "\"token\":{\"access_token\":\"" +
          GatewayToken(10001) + "\",\"refresh_token\":\"\"},\"protocols\":[]}",
      "{\"v\":1,\"id\":2,\"link\":1,\"call\":\"PushSync\",\"uid\":\"10001\",\"package\":{\"topic\":\"synca\","
      "\"biz_type\":51,\"datas\":[{\"object_type\":51002,\"data\":\"forged\"}]}}"};
  const bool answers[] = {true, false};
  for (size_t i = 0; i < 2; ++i) {
    raw.send(zmq::buffer(frames[i]), zmq::send_flags::none);
    zmq::message_t reply;
    ASSERT_TRUE(raw.recv(reply, zmq::recv_flags::none));
    rapidjson::Document answer;
    answer.Parse(reply.to_string().c_str());
    ASSERT_TRUE(answer.IsObject() && answer.HasMember("ok")) << reply.to_string();
    EXPECT_EQ(answers[i], answer["ok"].GetBool()) << reply.to_string();
  }
  alice->Barrier();
  EXPECT_EQ(expected, recorder->items.size());
}

// The answer to one frame on a raw connection of a user's own, signed in first with `token`.
bool RawCallAccepted(const std::string& address, const std::string& uid, const std::string& token,
                     const std::string& call) {
  zmq::context_t context;
  zmq::socket_t raw(context, zmq::socket_type::dealer);
  raw.set(zmq::sockopt::linger, 0);
  raw.set(zmq::sockopt::rcvtimeo, 20000);
  raw.connect(address);
  const std::string frames[] = {"{\"v\":1,\"id\":1,\"link\":1,\"call\":\"Connect\",\"user\":{\"uid\":\"" + uid +
                                    "\",\"domain\":\"\"},\"token\":{\"access_token\":\"" + token +
                                    "\",\"refresh_token\":\"\"},\"protocols\":[]}",
                                "{\"v\":1,\"id\":2,\"link\":1," + call + "}"};
  bool accepted = false;
  for (const std::string& frame : frames) {
    raw.send(zmq::buffer(frame), zmq::send_flags::none);
    zmq::message_t reply;
    if (!raw.recv(reply, zmq::recv_flags::none))
      return false;
    rapidjson::Document answer;
    answer.Parse(reply.to_string().c_str());
    accepted = answer.IsObject() && answer.HasMember("ok") && answer["ok"].GetBool();
    if (!accepted)
      return false;
  }
  return accepted;
}

// A session the login server ended (sign-out, a password reset) signs in no more, also after a restart of the IM
// server; with its connections ended, its engine hears it is signed out. Only the login server ends sessions.
TEST_F(ServerProcessTest, ASessionEndedAtTheLoginServerSignsInNoMore) {
  const std::string ended = GatewayToken(10001);
  const std::string kept = GatewayToken(10001);
  const std::string ended_base = ended.substr(0, ended.find('.'));
  std::unique_ptr<User> alice = SignedInUser(10001);
  User on_ended_session("10001", std::string(), address_, ended);
  ASSERT_TRUE(on_ended_session.SignIn());

  const std::string revoke = "\"call\":\"RevokeTokens\",\"bases\":[\"" + ended_base + "\"],\"end_connections\":true";
  EXPECT_FALSE(RawCallAccepted(address_, "10001", kept, revoke)) << "a user's own link";
  EXPECT_FALSE(RawCallAccepted(address_, "10002", GatewayToken(10002), revoke)) << "another user's link";
  std::string why;
  EXPECT_FALSE(davidi_server::RevokeTokens(address_, GatewayToken(10002), {ended_base}, true, &why));
  on_ended_session.Barrier();
  EXPECT_EQ(0u, on_ended_session.auth_events->kickouts.size());

  ASSERT_TRUE(davidi_server::RevokeTokens(address_, gateway::SignedImToken(key_, "push", davidi_server::kSyncPushUser),
                                          {ended_base}, true, &why))
      << why;
  ASSERT_TRUE(on_ended_session.auth_events->kickouts.WaitFor(1));
  alice->Barrier();
  EXPECT_EQ(0u, alice->auth_events->kickouts.size()) << "another session of the same account";

  auto signs_in = [this](const std::string& token) {
    User user("10001", std::string(), address_, token);
    user.auth->Login();
    EXPECT_TRUE(user.auth_events->statuses.WaitUntil(
        [](OVXConnectionStatus s) { return s == CS_AUTHED || s == CS_UNCONNECTED; }));
    return user.auth_events->statuses.last() == CS_AUTHED;
  };
  EXPECT_FALSE(signs_in(ended));
  EXPECT_TRUE(signs_in(kept));
  alice.reset();
  server_.reset();
  StartServer(0);
  EXPECT_FALSE(signs_in(ended)) << "after a restart";
  EXPECT_TRUE(signs_in(kept)) << "after a restart";
}

// The deployment's key server asks who is in a conversation before it hands out its key; a user cannot ask.
TEST_F(ServerProcessTest, OnlyTheDeploymentsServicesAskWhoIsAMember) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  const std::string cid = OpenSingle(*alice, "10002");
  const std::string service = gateway::SignedImToken(key_, "push", davidi_server::kSyncPushUser);
  std::string why;
  EXPECT_TRUE(davidi_server::IsMember(address_, service, cid, "10002", &why)) << why;
  EXPECT_FALSE(davidi_server::IsMember(address_, service, cid, "10003", &why));
  EXPECT_FALSE(davidi_server::IsMember(address_, service, "7000000000000009", "10001", &why));
  EXPECT_FALSE(davidi_server::IsMember(address_, GatewayToken(10001), cid, "10002", &why)) << "a user's own token";
  EXPECT_FALSE(RawCallAccepted(address_, "10001", GatewayToken(10001),
                               "\"call\":\"IsMember\",\"cid\":\"" + cid + "\",\"uid\":\"10002\""));
}

// The group's own lines come from the server alone: a user who sends one, as a system message naming others, on a
// link of her own, reaches the others as herself saying it.
TEST_F(ServerProcessTest, AUsersPostIsNeverTheServersLine) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  const std::string cid = OpenSingle(*alice, "10002");
  const std::string forged =
      "\"call\":\"PostMessage\",\"receivers\":[],\"xpn_push\":{},\"msg\":{\"cid\":\"" + cid +
      "\",\"display_style\":2,\"sender\":{\"uid\":\"10003\",\"domain\":\"\"},\"content\":{\"content_type\":6,"
      "\"struct_content\":{\"elements\":[{\"element_type\":2,\"uid_element\":{\"uid\":{\"uid\":\"10001\"},"
      "\"default_nick\":\"演示用户\"}},{\"element_type\":1,\"text_content\":{\"text\":\"解散了群聊\"}}]}}}";
  ASSERT_TRUE(RawCallAccepted(address_, "10002", GatewayToken(10002), forged));
  ASSERT_TRUE(alice->msg_events->added.WaitFor(1));
  const OVXMessage arrived = alice->msg_events->added.last();
  EXPECT_EQ(DISPLAY_STYLE_USER, arrived.display_style);
  EXPECT_EQ("10002", arrived.sender.uid);
}

// A group's lines name its people by their ids: a creator who gives herself another's name is not named so to the
// members (the clients name each person as they know her).
TEST_F(ServerProcessTest, AGroupsLinesTakeNoNameFromTheCaller) {
  std::unique_ptr<User> alice = SignedInUser(10001);
  std::unique_ptr<User> bob = SignedInUser(10002);
  OVXGroupCreateGroupConvParam param;
  param.uids = {bob->id};
  param.title = "Ostara";
  param.operator_nick = "系统管理员";
  Outcome<OVXConversation> created;
  alice->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
  ASSERT_TRUE(created.Wait());
  ASSERT_EQ(1u, created.ok.size());
  const std::string cid = created.ok.last().cid;
  OVXMessage line;
  ASSERT_TRUE(bob->msg_events->added.WaitUntil([&](const OVXMessage& msg) {
    if (msg.cid != cid || msg.display_style != DISPLAY_STYLE_SYSTEM)
      return false;
    line = msg;
    return true;
  }));
  const std::vector<OVXMsgStructElement>& elements = line.content.struct_content.elements;
  ASSERT_GE(elements.size(), 2u);
  EXPECT_EQ("10001", elements[0].uid_element.uid.uid);
  EXPECT_EQ("", elements[0].uid_element.default_nick);
  EXPECT_EQ("创建了群聊", elements[1].text_content.text);
}

// Ending the engine ends every thread it made, the connection's I/O thread with its last link, even with calls
// on their way: the client signs out and quits while the server answers, or while it is gone.
TEST_F(ServerProcessTest, EndingTheEngineJoinsItsThreadsAndEndsTheConnection) {
  struct Case {
    const char* name;
    bool sign_out;
    bool server_gone;
  };
  const Case cases[] = {
      {"calls in flight to a serving server", false, false},
      {"signed out, then a post unanswered while the server is gone", true, true},
  };
  for (const Case& c : cases) {
    const std::map<std::string, std::string> before = ThreadsOfThisProcess();
    std::unique_ptr<User> alice = SignedInUser(10001);
    const std::string cid = OpenSingle(*alice, "10002");
    ASSERT_FALSE(cid.empty()) << c.name;
    if (c.server_gone)
      server_->Kill9();
    Outcome<OVXMessage> sent;
    StartSending(*alice, cid, "on its way at the end", &sent);
    Outcome<std::vector<OVXConversation>> listed;
    alice->conv->GetLocalConversations({}, listed.OnOk(), listed.OnFail());
    // A call the manager's thread waits on; with the server gone, no answer comes before the answer limit.
    OVXConvCreateSingleConvParam param;
    param.uids = {alice->id, OVXUserId{"10003", alice->id.domain}};
    Outcome<OVXConversation> created;
    alice->conv->CreateSingleConversation(param, created.OnOk(), created.OnFail(), {});
    if (c.sign_out)
      alice->auth->Logout(nullptr, nullptr);
    const auto ending = std::chrono::steady_clock::now();
    alice.reset();
    // Ending fails what waits for the server instead of waiting out the limit (20 s).
    EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(10)) << c.name;
    EXPECT_EQ(1u, created.answers()) << c.name;
    EXPECT_EQ(1u, listed.answers()) << c.name;
    // An answer the server sends while the engine ends may be dropped; with the server gone, ending fails the post.
    if (c.server_gone) {
      EXPECT_EQ(1u, sent.answers()) << c.name;
    }
    EXPECT_EQ("", ThreadsBeyond(before)) << c.name;
  }
}

// Sign-in and end, again and again without a pause, as a client signing out and in does: each engine makes the
// process's connection anew while ZeroMQ may still be letting go of the last one's (the next engine waits started,
// so that its connection follows the end of the last at once).
TEST_F(ServerProcessTest, SigningInAndEndingTheEngineAgainAndAgainWithoutAPause) {
  constexpr int kRounds = 100;
  const std::map<std::string, std::string> before = ThreadsOfThisProcess();
  auto tokens = std::make_shared<TokenSource>();
  tokens->access_token = GatewayToken(10001);
  auto started_engine = [&] {
    std::shared_ptr<OVXEngine> engine(CreateOVXEngine("4d2c81f"));
    engine->GetSettingService()->SetAuthTokenCallback(tokens);
    engine->GetSettingService()->SetLonglinkServerAddress(address_);
    Outcome<Nothing> started;
    engine->Start(started.OnDone(), started.OnFail());
    EXPECT_TRUE(started.Wait());
    return engine;
  };
  const OVXUserId id{"10001", "im.test"};
  std::shared_ptr<OVXEngine> next = started_engine();
  for (int round = 0; round < kRounds; ++round) {
    std::shared_ptr<OVXEngine> engine = std::move(next);
    {
      Outcome<std::shared_ptr<OVXManager>> created;
      engine->CreateIMManager(id, {}, created.OnOk(), created.OnFail());
      ASSERT_TRUE(created.Wait() && created.ok.size() == 1) << "round " << round;
      std::shared_ptr<OVXAuthService> auth = created.ok.last()->GetAuthService();
      auto statuses = std::make_shared<AuthRecorder>();
      auth->AddListener(statuses);
      auth->Login();
      ASSERT_TRUE(statuses->statuses.WaitUntil([](OVXConnectionStatus s) { return s == CS_AUTHED; }))
          << "round " << round;
      next = started_engine();
    }
    engine.reset();
  }
  next.reset();
  // And the engine still works after them.
  std::unique_ptr<User> alice = SignedInUser(10001);
  EXPECT_FALSE(OpenSingle(*alice, "10002").empty());
  alice.reset();
  EXPECT_EQ("", ThreadsBeyond(before));
}

// A connection whose in-process wake-up endpoint cannot be bound (its name still held) fails its calls, as one to
// an unusable address does, instead of ending the process; the next connection made works.
TEST_F(ServerProcessTest, AConnectionThatCannotStartFailsItsSignInAndTheProcessLivesOn) {
  const std::map<std::string, std::string> before = ThreadsOfThisProcess();
  davidi_testing::SetLinkNamesCollide(true);
  std::unique_ptr<User> alice = SignedInUser(10001);
  // The same server under another address: a connection of its own, whose name the first one holds.
  const std::string by_name = "tcp://localhost:" + std::to_string(Port());
  auto bob = std::make_unique<User>("10002", std::string(), by_name, GatewayToken(10002));
  bob->auth->Login();
  EXPECT_TRUE(
      bob->auth_events->auth_failures.WaitUntil([](int32_t code) { return code == OVX_ERR_CODE_NOT_CONNECTED; }));
  bob.reset();
  davidi_testing::SetLinkNamesCollide(false);
  bob = std::make_unique<User>("10002", std::string(), by_name, GatewayToken(10002));
  EXPECT_TRUE(bob->SignIn());
  EXPECT_FALSE(OpenSingle(*alice, "10002").empty());
  bob.reset();
  alice.reset();
  EXPECT_EQ("", ThreadsBeyond(before));
}

}  // namespace
}  // namespace yorb
}  // namespace ostrel
