// A picture decoder closed from one thread while another asks it, over and over, with the real decoder program: a
// decoder started as it closes is not kept, a closed decoder holds no process until it is reopened, and at the end
// no decoder process and no descriptor of the client's is left.
#include "utility/picture_decoder_process.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/claimed_pictures.h"
#include "utility/picture_decoder_wire.h"
#include "utility/picture_file.h"
#include "utility/sanitized_build.h"

namespace utility {
namespace {

// Far above a loaded machine.
constexpr auto kPatience = std::chrono::seconds(60);

// What each open descriptor leads to. Pool threads of earlier tests may end meanwhile and close their event
// descriptors, so a test asks what it added, not how many there are.
std::multiset<std::string> DescriptorTargets() {
  std::multiset<std::string> found;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir)
    return found;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir))
      continue;
    char target[512] = {};
    const ssize_t length =
        readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), target, sizeof(target) - 1);
    found.insert(std::string(target, length > 0 ? static_cast<size_t>(length) : 0));
  }
  closedir(dir);
  return found;
}

// Descriptors open now that were not among `before`.
std::vector<std::string> Added(const std::multiset<std::string>& before) {
  std::multiset<std::string> now = DescriptorTargets();
  for (const std::string& target : before) {
    const auto it = now.find(target);
    if (it != now.end())
      now.erase(it);
  }
  return std::vector<std::string>(now.begin(), now.end());
}

// This process's children, living or not yet reaped.
int Children() {
  int count = 0;
  DIR* dir = opendir("/proc");
  if (!dir)
    return -1;
  const std::string parent = std::to_string(getpid());
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
      continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    const size_t name_end = line.rfind(')');
    if (name_end == std::string::npos)
      continue;
    // The state, then the parent's id.
    std::string state;
    std::string ppid;
    std::istringstream fields(line.substr(name_end + 2));
    if (fields >> state >> ppid && ppid == parent)
      ++count;
  }
  closedir(dir);
  return count;
}

// Whether the child `pid` ends (or was reaped already) within the patience; it is left to its parent to reap.
bool Ends(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Answers counted as they come, and a wait for the next.
class Answers {
 public:
  void Add() {
    std::lock_guard<std::mutex> hold(lock_);
    ++count_;
    changed_.notify_all();
  }
  int count() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }
  bool WaitPast(int seen) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kPatience, [&] { return count_ > seen; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
};

PictureDecoderProcess::Reply AskOnce(PictureDecoderProcess* decoder, const PictureFile& picture) {
  picture_wire::Request request;
  request.ask = static_cast<uint32_t>(picture_wire::Ask::kStill);
  request.fit_width = 8;
  request.fit_height = 8;
  const int fd = picture.fd();
  std::vector<char> answer;
  int pixels = -1;
  const PictureDecoderProcess::Reply reply = decoder->Ask(request, &fd, 1, &answer, &pixels);
  picture_wire::Descriptor owned(pixels);
  return reply;
}

TEST(PictureDecoderLifecycleTest, CloseRacingAStartLeavesNoDecoderAndNoDescriptor) {
  const PictureFile picture = PictureFile::OfBytes(picture_testing::Written(8, 8, "PNG"));
  ASSERT_TRUE(picture.opened());
  const std::multiset<std::string> descriptors = DescriptorTargets();
  const int children = Children();
  {
    PictureDecoderProcess decoder;
    ASSERT_EQ(PictureDecoderProcess::Reply::kAnswered, AskOnce(&decoder, picture));

    Answers answers;
    std::atomic<bool> done{false};
    std::thread asking([&] {
      while (!done) {
        AskOnce(&decoder, picture);
        answers.Add();
      }
    });
    // Under a sanitizer a closed decoder ends by its channel and runs its leak check, about a second a round.
    const int rounds = kSanitizedBuild ? 30 : 100;
    for (int round = 0; round < rounds; ++round) {
      // None, one or two requests between a reopen and the next close: a close meets a start, a request under
      // way and an idle decoder.
      const int reopened = answers.count();
      if (round % 3 > 0) {
        ASSERT_TRUE(answers.WaitPast(reopened + round % 3 - 1));
      }
      decoder.Close();
      const int seen = answers.count();
      ASSERT_TRUE(answers.WaitPast(seen));
      // Once the request under way has noticed, the process a closed decoder holds, if any, is one it killed.
      const pid_t held = decoder.pid();
      if (held > 0) {
        EXPECT_TRUE(Ends(held)) << "round " << round;
      }
      decoder.Reopen();
    }
    done = true;
    asking.join();
    decoder.Close();
    EXPECT_EQ(PictureDecoderProcess::Reply::kEnded, AskOnce(&decoder, picture));
    decoder.End();
    EXPECT_EQ(-1, decoder.pid());
  }
  EXPECT_EQ(children, Children());
  EXPECT_EQ(std::vector<std::string>(), Added(descriptors));
}

}  // namespace
}  // namespace utility
