// Two engines talking through the server program over its socket: how many small texts per second reach the
// receiver, and the round trip of one text from the sender's call to the receiver's listener. Not a test: run
// by hand, build/bin/davidi_server_benchmark [COUNT] (10000 by default).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/davidi/testing/davidi_test_user.h"
#include "tools/gateway/im_token.h"

using namespace ostrel::yorb;
using namespace ostrel::yorb::test_support;
using Clock = std::chrono::steady_clock;

namespace {

// Counts what reaches the receiver and wakes the waiter at the last one.
class Counter : public MsgRecorder {
 public:
  void OnAddedMessages(const std::vector<OVXNewMessage>& msgs) override {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ += msgs.size();
    changed_.notify_all();
  }
  bool WaitFor(size_t count, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  char pattern[] = "/tmp/davidi-benchmark-XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  const std::string dir = pattern;
  const std::string key_file = dir + "/key";
  std::ofstream(key_file) << "benchmark-key\n";
  const std::string command = std::string(DAVIDI_SERVER_PROGRAM) + " --data " + dir + "/server --token-key-file " +
                              key_file + " --address-file " + dir + "/address >" + dir + "/server.out 2>" + dir +
                              "/server.log & echo $!";
  FILE* started = popen(command.c_str(), "r");
  int pid = 0;
  if (!started || fscanf(started, "%d", &pid) != 1)
    return 1;
  pclose(started);
  std::string address;
  for (int i = 0; i < 400 && address.empty(); ++i) {
    std::ifstream(dir + "/address") >> address;
    if (address.empty())
      usleep(25000);
  }
  if (address.empty()) {
    fprintf(stderr, "the server program did not start\n");
    return 1;
  }

  // The engines keep no local store: it is rewritten whole after each change, which is not what is measured.
  User alice("10001", std::string(), address, gateway::SignedImToken("benchmark-key", "xv-access-1", "10001"));
  User bob("10002", std::string(), address, gateway::SignedImToken("benchmark-key", "xv-access-1", "10002"));
  if (!alice.SignIn() || !bob.SignIn()) {
    fprintf(stderr, "the engines did not sign in to %s\n", address.c_str());
    return 1;
  }
  auto counter = std::make_shared<Counter>();
  bob.msg->AddMsgListener(counter);
  const std::string cid = alice.OpenSingle(bob).cid;
  // Not a timing of the open: the first text opens the receiver's conversation.
  alice.SendText(cid, "warm-up");
  counter->WaitFor(1, std::chrono::seconds(20));

  // Throughput: every send is queued at once; the clock stops when the receiver has the last one.
  const size_t before = counter->count();
  std::atomic<size_t> failed{0};
  std::atomic<size_t> answered{0};
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < count; ++i) {
    OVXMsgSendMessage record;
    record.cid = cid;
    record.content.content_type = CONTENT_TYPE_TEXT;
    record.content.text_content.text = "text " + std::to_string(i);
    alice.msg->SendMessage(
        record, nullptr, [&answered](const OVXMessage&) { ++answered; },
        [&failed, &answered](const OVXError&) {
          ++failed;
          ++answered;
        },
        {});
  }
  const bool all = counter->WaitFor(before + count, std::chrono::seconds(300));
  const Clock::duration took = Clock::now() - start;
  // The sender is done when every send has its answer.
  for (int i = 0; i < 300000 && answered < count; ++i)
    usleep(1000);
  const Clock::duration sender_took = Clock::now() - start;
  printf("%zu texts delivered in %.0f ms: %.0f texts/s; %zu lost, %zu sends failed\n", counter->count() - before,
         Ms(took), (counter->count() - before) / (Ms(took) / 1000.0), all ? 0 : before + count - counter->count(),
         failed.load());
  printf("every send answered to the sender after %.0f ms\n", Ms(sender_took));

  // Round trip: one text at a time, from the sender's call to the receiver's listener.
  std::vector<double> trips;
  for (size_t i = 0; i < 200; ++i) {
    const size_t seen = counter->count();
    const Clock::time_point sent = Clock::now();
    OVXMsgSendMessage record;
    record.cid = cid;
    record.content.content_type = CONTENT_TYPE_TEXT;
    record.content.text_content.text = "ping";
    alice.msg->SendMessage(
        record, nullptr, [](const OVXMessage&) {}, [](const OVXError&) {}, {});
    counter->WaitFor(seen + 1, std::chrono::seconds(20));
    trips.push_back(Ms(Clock::now() - sent));
  }
  std::sort(trips.begin(), trips.end());
  printf("round trip over 200 texts: median %.2f ms, 90th percentile %.2f ms, worst %.2f ms\n", trips[100], trips[180],
         trips.back());

  kill(pid, SIGTERM);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return all ? 0 : 1;
}
