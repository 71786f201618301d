// Creation, activation, negotiation and the key store of the SDK stand-in.
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <stdexcept>

#include "pylor_test_support.h"

namespace pylor_test {
namespace {

using sorrin::Pylor;

// Walks the SDK through its life cycle: init, sign-in, activation, negotiation, exit and restart,
// checking the status code at each stage. The host callbacks take no context argument, so they
// reach the test through these globals: the box is a map owned by the running test, and the two
// atomics record state reports. Tests pass the callbacks to InitSdk, then encrypt before a restart
// and decrypt after it to learn where keys were kept. The remaining tests use the testing switches
// to refuse, hold or drop what the SDK would otherwise do.
std::map<std::string, std::string>* g_host_box = nullptr;
std::atomic<int> g_last_state{0};
std::atomic<int> g_state_reports{0};

// On entry `*value_len` is the room in `value`, on success the length written. A missing key and a
// value that does not fit both answer -1 with `*err` at 0. `g_host_box` must be set before the SDK
// can call this.
int HostRead(int key_len, const unsigned char* key, int* value_len, unsigned char* value, int* err) {
  *err = 0;
  auto it = g_host_box->find(std::string(reinterpret_cast<const char*>(key), key_len));
  if (it == g_host_box->end() || static_cast<int>(it->second.size()) > *value_len)
    return -1;
  std::copy(it->second.begin(), it->second.end(), value);
  *value_len = static_cast<int>(it->second.size());
  return 0;
}

// Overwrites the value of a key already present. Key and value are taken by length, so both may
// hold zero bytes.
int HostWrite(int key_len, const unsigned char* key, int value_len, const unsigned char* value, int* err) {
  *err = 0;
  (*g_host_box)[std::string(reinterpret_cast<const char*>(key), key_len)] =
      std::string(reinterpret_cast<const char*>(value), value_len);
  return 0;
}

// Answers for each key as HostRead does for one it lacks, which makes the SDK turn to its own
// store.
int DeclineRead(int, const unsigned char*, int*, unsigned char*, int* err) {
  *err = 0;
  return -1;
}

int DeclineWrite(int, const unsigned char*, int, const unsigned char*, int* err) {
  *err = 0;
  return -1;
}

int OnState(int state) {
  // The state is stored before the count goes up, so a thread that sees the new count also sees
  // this state or a later one.
  g_last_state = state;
  ++g_state_reports;
  return 0;
}

// An empty string stands for failure, so callers check `empty()` instead of a code. The cipher has
// to fit in the 1024 bytes, which keeps this to short texts.
std::string EncryptText(const std::string& cid, const std::string& text) {
  unsigned char out[1024];
  int len = 0;
  if (Pylor::CipherRequest::EncryptChat(cid.data(), static_cast<int>(cid.size()), text.data(),
                                        static_cast<int>(text.size()), out, &len) != 0)
    return std::string();
  return std::string(reinterpret_cast<char*>(out), len);
}

int DecryptText(const std::string& cid, const std::string& cipher, std::string* plain) {
  unsigned char out[1024];
  int len = 0;
  const int rc = Pylor::CipherRequest::DecryptChat(cid.data(), static_cast<int>(cid.size()),
                                                   reinterpret_cast<const unsigned char*>(cipher.data()),
                                                   static_cast<int>(cipher.size()), out, &len);
  if (rc == 0)
    plain->assign(reinterpret_cast<char*>(out), len);
  return rc;
}

using PylorFlowTest = PylorTest;

TEST_F(PylorFlowTest, StatusFollowsActivationAndDevice) {
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), sorrin::RESULT_ERROR_NOT_INIT);
  ASSERT_EQ(InitSdk(), 0);
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), sorrin::RESULT_ERROR_USER_INFO_NOT_SET);
  ASSERT_EQ(SignIn("7", "1001", "KSID-A"), 0);
  // Sign-in alone does not activate: status and negotiation check both name the missing activation
  // until ResourceActive succeeds.
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), sorrin::RESULT_ERROR_USER_NOT_ACTIVATE);
  EXPECT_EQ(Pylor::FlowRequest::CheckNegotiationStatus(), sorrin::RESULT_ERROR_USER_NOT_ACTIVATE);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), 0);
  EXPECT_EQ(Pylor::FlowRequest::CheckNegotiationStatus(), sorrin::RESULT_ERROR_DOESNOT_HAVE_CHANNEL);

  // The same user on another device id must activate again.
  ASSERT_EQ(SignIn("7", "1001", "KSID-B"), 0);
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), sorrin::RESULT_ERROR_DEVICE_KSID_IS_NOT_MATCH);

  ASSERT_EQ(SignIn("7", "1001", "KSID-A"), 0);
  // KSID-A was activated above, so the refusal also overrides an activation that already
  // succeeded, besides blocking a new one.
  sorrin::testing::SetActivationRefused(true);
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), sorrin::RESULT_ERROR_USER_NOT_ACTIVATE);
  EXPECT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), sorrin::RESULT_ERROR_USER_NOT_ACTIVATE);
}

TEST_F(PylorFlowTest, UserInfoNeedsEveryField) {
  ASSERT_EQ(InitSdk(), 0);
  EXPECT_EQ(SignIn("", "1001"), sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
  EXPECT_EQ(SignIn("7", ""), sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
  EXPECT_EQ(SignIn("7", "1001", ""), sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
  // Here the length is valid and only the pointer is null; that counts as a missing field too.
  EXPECT_EQ(Pylor::getInstance()->SetUserInfo("7", 1, "1", 1, "k", 1, nullptr, 3),
            sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
}

TEST_F(PylorFlowTest, NegotiationReportsOnTheSdkThread) {
  ASSERT_EQ(InitSdk(), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  // Without activation the refusal comes as the return value.
  EXPECT_EQ(Pylor::FlowRequest::Negotiation(nullptr, &Outcome::OnFlow), sorrin::RESULT_ERROR_USER_NOT_ACTIVATE);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);

  Outcome outcome;
  ASSERT_EQ(Pylor::FlowRequest::Negotiation(&outcome, &Outcome::OnFlow), 0);
  EXPECT_EQ(outcome.Wait(), 0);
  EXPECT_NE(outcome.thread, std::this_thread::get_id());
  EXPECT_EQ(Pylor::FlowRequest::CheckNegotiationStatus(), 0);
}

// The client ends the SDK at sign-out and at exit with requests possibly queued: each still reports, and the
// SDK's thread is gone once Exit returns; the next request starts it again.
TEST_F(PylorFlowTest, ExitAnswersWhatIsQueuedAndEndsTheSdkThread) {
  ASSERT_EQ(InitSdk(), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  Outcome first;
  ASSERT_EQ(Pylor::FlowRequest::Negotiation(&first, &Outcome::OnFlow), 0);
  ASSERT_EQ(first.Wait(), 0);
  // Proves that the recorded task id names a live thread under Linux's /proc. Without this, the
  // TaskEnds check after Exit could pass on an id that never existed.
  ASSERT_TRUE(std::filesystem::exists("/proc/self/task/" + std::to_string(first.task)));

  // Keeps the next request in the queue, so that Exit surely finds it unanswered.
  sorrin::testing::HoldCallbacks(true);
  Outcome queued;
  ASSERT_EQ(Pylor::FlowRequest::GetGroupKey(&queued, &Outcome::OnFlow, "c1", 2), 0);
  EXPECT_EQ(Pylor::getInstance()->Exit(), 0);
  {
    // Looks at the flag under the lock instead of calling Wait, which would also accept a report
    // that came after Exit had returned.
    std::lock_guard<std::mutex> lock(queued.mutex);
    EXPECT_TRUE(queued.reported);
    // The request is answered during Exit with an error, not with a key.
    EXPECT_NE(queued.result, 0);
  }
  EXPECT_TRUE(TaskEnds(first.task));

  // Must come before the new session, as a held queue would keep the last Wait from getting its
  // report.
  sorrin::testing::HoldCallbacks(false);
  ASSERT_EQ(InitSdk(), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  Outcome again;
  ASSERT_EQ(Pylor::FlowRequest::Negotiation(&again, &Outcome::OnFlow), 0);
  EXPECT_EQ(again.Wait(), 0);
}

TEST_F(PylorFlowTest, RefusedNegotiationLeavesKeysUnnegotiated) {
  ASSERT_EQ(InitSdk(), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  // Set after activation, so that negotiation is the only step that fails. EncryptText then has no
  // channel and returns its empty string.
  sorrin::testing::SetNegotiationRefused(true);
  EXPECT_EQ(Negotiate(), sorrin::RESULT_ERROR_DOESNOT_HAVE_CHANNEL);
  EXPECT_EQ(Pylor::FlowRequest::CheckNegotiationStatus(), sorrin::RESULT_ERROR_DOESNOT_HAVE_CHANNEL);
  EXPECT_EQ(EncryptText("c1", "hi"), "");
}

TEST_F(PylorFlowTest, LostChannelIsReportedAsCipherState) {
  // The globals outlive a test, so reports from an earlier one must not count here.
  g_state_reports = 0;
  g_last_state = 0;
  ASSERT_EQ(InitSdk(nullptr, nullptr, &OnState), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  ASSERT_EQ(Negotiate(), 0);

  sorrin::testing::DropChannel();
  unsigned char out[600];
  int len = 0;
  EXPECT_EQ(Pylor::CipherRequest::EncryptChat("c1", 2, "hi", 2, out, &len), sorrin::RESULT_ERROR_DOESNOT_HAVE_CHANNEL);
  // Reports may come from another thread, hence the polling: it ends at the second report, or
  // after 2000 waits of 5 ms, about 10 seconds.
  for (int i = 0; i < 2000 && g_state_reports < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(g_state_reports.load(), 2);
  EXPECT_EQ(g_last_state.load(), sorrin::RESULT_ERROR_DOESNOT_HAVE_CHANNEL);

  // Negotiating again is enough to recover; neither a new sign-in nor a new activation is needed.
  ASSERT_EQ(Negotiate(), 0);
  EXPECT_EQ(Pylor::CipherRequest::EncryptChat("c1", 2, "hi", 2, out, &len), 0);
}

TEST_F(PylorFlowTest, HostBlackBoxKeepsKeysAcrossRestart) {
  std::map<std::string, std::string> box;
  g_host_box = &box;
  ASSERT_EQ(InitSdk(&HostRead, &HostWrite), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  ASSERT_EQ(Negotiate(), 0);
  const std::string cipher = EncryptText("conv-1", "kept across restarts");
  ASSERT_FALSE(cipher.empty());
  // Entries are named by tenant, and group keys by tenant and conversation: tenant 7 with conv-1
  // gives pylor/group/7/conv-1.
  EXPECT_TRUE(box.count("pylor/root/7"));
  EXPECT_TRUE(box.count("pylor/group/7/conv-1"));
  EXPECT_FALSE(std::filesystem::exists(Path("pylor/blackbox.dat")));

  // A restart with nothing but the host's box: activation and keys come back from it.
  ASSERT_EQ(Pylor::getInstance()->Exit(), 0);
  ASSERT_EQ(InitSdk(&HostRead, &HostWrite), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  // ResourceActive is not called after the restart, so a status of 0 means that the activation was
  // read back from the box.
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), 0);
  ASSERT_EQ(Negotiate(), 0);
  std::string plain;
  EXPECT_EQ(DecryptText("conv-1", cipher, &plain), 0);
  EXPECT_EQ(plain, "kept across restarts");
  // `box` is local and about to go, so the global must not keep pointing to it.
  g_host_box = nullptr;
}

TEST_F(PylorFlowTest, OwnStoreServesWhenTheHostDeclines) {
  ASSERT_EQ(InitSdk(&DeclineRead, &DeclineWrite), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  ASSERT_EQ(Negotiate(), 0);
  const std::string cipher = EncryptText("conv-1", "stored by the SDK");
  ASSERT_FALSE(cipher.empty());

  struct stat st;
  ASSERT_EQ(stat(Path("pylor/blackbox.dat").c_str(), &st), 0);
  // The mask keeps just the permission bits: the owner may read and write, group and others get
  // nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(Pylor::getInstance()->Exit(), 0);
  ASSERT_EQ(InitSdk(&DeclineRead, &DeclineWrite), 0);
  ASSERT_EQ(SignIn("7", "1001"), 0);
  // With the host declining both directions, activation and keys can only have come from the SDK's
  // own file.
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), 0);
  ASSERT_EQ(Negotiate(), 0);
  std::string plain;
  EXPECT_EQ(DecryptText("conv-1", cipher, &plain), 0);
  EXPECT_EQ(plain, "stored by the SDK");
}

TEST_F(PylorFlowTest, InitThrowsWhenTheStoreCannotBePrepared) {
  // A regular file in place of the base directory: no folder can be made beneath it, so preparing
  // the store has to fail.
  WriteAll(Path("not-a-dir"), "x");
  const std::string bad = Path("not-a-dir");
  EXPECT_THROW(Pylor::getInstance()->Init(nullptr, nullptr, nullptr, bad.c_str(), static_cast<int>(bad.size())),
               std::runtime_error);
  sorrin::testing::SetInitThrows(true);
  EXPECT_THROW(InitSdk(), std::runtime_error);
  // After both failed attempts the SDK still counts as not initialised, so a throw leaves no
  // half-made session.
  EXPECT_EQ(Pylor::FlowRequest::GetStatus(), sorrin::RESULT_ERROR_NOT_INIT);
}

TEST_F(PylorFlowTest, GroupKeyRequestReportsLater) {
  StartSession();
  EXPECT_EQ(Pylor::FlowRequest::GetGroupKey(nullptr, &Outcome::OnFlow, "", 0),
            sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
  // Without the hold the report could arrive before the check that nothing has been reported yet.
  sorrin::testing::HoldCallbacks(true);
  Outcome outcome;
  ASSERT_EQ(Pylor::FlowRequest::GetGroupKey(&outcome, &Outcome::OnFlow, "conv-9", 6), 0);
  EXPECT_FALSE(outcome.reported);
  sorrin::testing::HoldCallbacks(false);
  EXPECT_EQ(outcome.Wait(), 0);
  EXPECT_NE(outcome.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace pylor_test
