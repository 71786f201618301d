// The cost of a send and of a read of the newest page at a chat of a long history beside an empty one, each
// with its local store under a data path. Run by hand: build/bin/davidi_store_benchmark (figures in README.md).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/davidi/testing/davidi_test_user.h"
#include "platform/davidi/tests/store_files.h"

namespace {

using namespace ostrel::yorb;
using namespace ostrel::yorb::test_support;
namespace fs = std::filesystem;

// A signed-in user whose chat with a peer holds `history` messages in its local store.
class Chat {
 public:
  explicit Chat(int history)
      : dir_(fs::temp_directory_path() / ("davidi-store-benchmark-" + std::to_string(getpid()))) {
    davidi_testing::Reset();
    fs::remove_all(dir_);
    const std::string data = (dir_ / "data").string();
    {
      User first("1001", data);
      User peer("1002");
      first.SignIn();
      cid = first.OpenSingle(peer).cid;
      first.Barrier();
    }
    ok = !cid.empty() && FillStoredMessages(dir_ / "data" / "davidi" / "1001" / "store.db", cid, "1002", history);
    user = std::make_unique<User>("1001", data);
    ok = ok && user->SignIn();
    user->Barrier();
  }
  ~Chat() {
    user.reset();
    davidi_testing::Reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::string cid;
  std::unique_ptr<User> user;
  bool ok = false;
};

void BM_Send(benchmark::State& state) {
  Chat chat(static_cast<int>(state.range(0)));
  if (!chat.ok)
    return state.SkipWithError("the chat could not be made");
  int sent = 0;
  for (auto _ : state) {
    OVXMsgSendMessage record;
    record.cid = chat.cid;
    record.content.content_type = CONTENT_TYPE_TEXT;
    record.content.text_content.text = "text " + std::to_string(sent++);
    Outcome<OVXMessage> done;
    chat.user->msg->SendMessage(record, nullptr, done.OnOk(), done.OnFail(), {});
    if (!done.Wait() || done.ok.size() == 0)
      return state.SkipWithError("a send failed");
  }
}

void BM_ReadNewestPage(benchmark::State& state) {
  Chat chat(static_cast<int>(state.range(0)));
  if (!chat.ok)
    return state.SkipWithError("the chat could not be made");
  for (auto _ : state) {
    Outcome<std::vector<OVXMessage>> page;
    std::function<void(const std::vector<OVXMessage>&)> ok = page.OnOk();
    chat.user->msg->ListPreviousLocalMsgs(
        chat.cid, -1, 20, [ok](const std::vector<OVXMessage>& msgs, bool) { ok(msgs); }, page.OnFail());
    if (!page.Wait() || page.ok.size() == 0)
      return state.SkipWithError("a read failed");
    benchmark::DoNotOptimize(page.ok.last().size());
  }
}

BENCHMARK(BM_Send)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadNewestPage)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
