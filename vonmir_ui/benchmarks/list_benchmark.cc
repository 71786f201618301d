// Section "list": the conversation list as the message page makes it (the real list view and list view-model)
// over the engine stand-in, seeded as the tests seed it: 2,000 conversations listed at sign-in, then incoming
// messages, each into the conversation at the bottom of the list, so that it climbs to the top.
// LIST_BENCH_CONVERSATIONS sets another count (the README gives 500, 2,000 and 5,000; the listing takes the newest
// 2,000); what the process holds once the engine stand-in is seeded, before the list is made, is printed first.
#include <QApplication>
#include <QListView>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "biz/contact/zzell_status_store.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/im/tests/im_message_fixture.h"
#include "include/cef_app.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/im_list.h"

namespace vonmir_bench {
namespace {

using client_zell::IMListItemData;
using client_zell::Variant;

constexpr int kDefaultConversations = 2000;
constexpr int kIncomingMessages = 100;
constexpr int kBurstMessages = 200;
constexpr int kListingBound = 2000;
constexpr int kLimitMs = 10 * 60 * 1000;

// The message page: the list's container.
class PageView : public ui_testing::TestView {
 public:
  QWidget* getChildContainer(std::string name) override { return name == "ListView" ? container : nullptr; }
  QWidget* container = nullptr;
};

int ConversationCount() {
  const int otherwise = BriefOr(50, kDefaultConversations);
  const char* text = std::getenv("LIST_BENCH_CONVERSATIONS");
  const int count = text ? std::atoi(text) : otherwise;
  return count > 0 ? count : otherwise;
}

// The engine, the contacts and the local gateway of the IM tests, outside a test run.
class ListBench : public biz::im_test::MessageFacadeTest {
 public:
  void TestBody() override {}

  void Run(StallMeter& meter) {
    SetUp();
    if (HasFatalFailure()) {
      meter.Broken("the engine stand-in started");
      return;
    }
    AttachAlice();
    // The urgent-notice count known from the start, as after the IM sign-in.
    gateway_->Route("/gov/zell/detailList.json", gateway::Check::kGateway,
                    gateway::Reply::Json("{\"success\":true,\"content\":{\"success\":true,\"data\":{\"unread\":0}}}"));
    auto counted = std::make_shared<std::atomic<bool>>(false);
    biz::ZZellStatusStore::Instance().UpdateRecvZellUnreadCount([counted](int32_t) { *counted = true; });
    biz_testing::WaitUntil([counted] { return counted->load(); });
    const int count = ConversationCount();
    std::vector<std::string> cids;
    for (int n = 0; n < count; ++n) {
      const std::string sender = std::to_string(20000 + n);
      cids.push_back("1001:" + sender);
      davidi_testing::InjectText(ostrel::yorb::OVXUserId{sender, "im.test"}, cids.back(), "hello");
    }
    Settle();
    // The engine stand-in and its server hold every conversation: apart from the list's own cost.
    ResetPeakRss();
    std::printf("list: %d conversations seeded, %.1f MiB resident before the list is made\n", count, PeakRssMb());

    // The runtime's UI tasks run from the Qt loop, as in the client.
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [] { CefDoMessageLoopWork(); });
    pump.start(1);

    client_zell::ViewModeCreator::Instance();
    ui_testing::TestController* main = ui_testing::Controller("MainView");
    main->create(nullptr);
    auto page = std::make_shared<PageView>();
    main->view()->children["IMView"] = page;
    QWidget window;
    window.resize(300, 800);
    page->container = &window;
    window.show();
    auto list = std::make_shared<client_zell::IMListView>();
    // The fixture's conversation with Bob is the oldest: the one listing takes it only below its bound.
    const int listed = std::min(count + 1, kListingBound);
    auto rows = [&list] {
      QAbstractItemModel* model = list->ui() ? list->ui()->listView()->model() : nullptr;
      return model ? model->rowCount() : 0;
    };
    // Listed once the rows are in and the list has laid them out and painted, which Qt does in later events.
    bool shown_all = false;
    bool settling = false;
    meter.Measure(
        "listing " + std::to_string(listed) + " conversations", [&] { list->View::create(page, nullptr); },
        [&] {
          if (!settling && rows() == listed) {
            settling = true;
            QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { shown_all = true; }); });
          }
          return shown_all;
        },
        kLimitMs);

    auto top_cid = [&list]() -> std::string {
      QAbstractItemModel* model = list->ui()->listView()->model();
      if (!model || model->rowCount() == 0)
        return std::string();
      const Variant record = model->index(0, 0).data(Qt::UserRole + 1).value<IMListItemData>().data;
      return record.isMap() && record.has("cid") ? record.at("cid").asConstString() : std::string();
    };
    // Each message goes from a thread of its own, so that the engine's send does not count as a stall.
    std::atomic<int> shown{0};
    auto send = [&cids](int first, int messages, std::atomic<int>* shown_so_far) {
      return std::thread([&cids, first, messages, shown_so_far] {
        for (int k = 0; k < messages; ++k) {
          while (shown_so_far->load() < k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          const std::string sender = std::to_string(20000 + first + k);
          davidi_testing::InjectText(ostrel::yorb::OVXUserId{sender, "im.test"}, cids[first + k], "news " + sender);
        }
      });
    };
    auto arrived = [&](int first, int messages) {
      return [&, first, messages] {
        const int k = shown.load();
        if (k < messages && top_cid() == cids[first + k])
          ++shown;
        return shown.load() >= messages;
      };
    };
    std::thread sender;
    const int incoming = std::min(BriefOr(5, kIncomingMessages), count - 1);
    if (incoming < 1 || rows() != listed)
      return Finish(list, &window);
    meter.Measure(
        "one incoming message", [&] { sender = send(0, 1, &shown); }, arrived(0, 1), kLimitMs);
    sender.join();
    shown = 0;
    meter.Measure(
        std::to_string(incoming) + " incoming messages, one after another", [&] { sender = send(1, incoming, &shown); },
        arrived(1, incoming), kLimitMs);
    sender.join();
    // A burst: messages into as many conversations, sent as fast as the engine takes them, not waited for one by
    // one; done once the last one's conversation is at the top.
    const int burst = std::min(BriefOr(10, kBurstMessages), count - 1 - incoming);
    if (burst > 0) {
      const int first = 1 + incoming;
      meter.Measure(
          "a burst of " + std::to_string(burst) + " messages into as many conversations",
          [&] {
            sender = std::thread([&cids, first, burst] {
              for (int k = 0; k < burst; ++k) {
                const std::string sender_id = std::to_string(20000 + first + k);
                davidi_testing::InjectText(ostrel::yorb::OVXUserId{sender_id, "im.test"}, cids[first + k],
                                           "burst " + sender_id);
              }
            });
          },
          [&] { return top_cid() == cids[first + burst - 1]; }, kLimitMs);
      sender.join();
    }
    Finish(list, &window);
  }

 private:
  void Finish(const std::shared_ptr<client_zell::IMListView>& list, QWidget* window) {
    list->dispose();
    window->hide();
    Settle();
    CefDoMessageLoopWork();
    biz::MessageBoxManager::Instance().ClearCounts();
    biz::ZZellStatusStore::Instance().Clear();
    TearDown();
  }
};

const bool kRegistered = RegisterSection("list", [](StallMeter& meter) {
  ListBench bench;
  bench.Run(meter);
});

}  // namespace
}  // namespace vonmir_bench
