// What the usage-tracking SDK receives from the facade: the calls, their order and their property texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "YQForPCTesting.h"
#include "biz/application/app_context.h"
#include "biz/application/device_info.h"
#include "biz/testing/wait.h"
#include "biz/yq/later.h"
#include "biz/yq/yq_helper.h"
#include "biz/yq/yq_interface.h"
#include "utility/path_helper.h"

namespace biz {
namespace {

using Args = std::vector<std::string>;

// A known value in place of the machine's own id, so that a crash report's device_id can be
// compared exactly.
std::string FixedDeviceId() {
  return std::string(64, 'A');
}

// "k*F*v#L#..." back into a map; only for values without separators.
std::map<std::string, std::string> ParseProperties(const std::string& text) {
  std::map<std::string, std::string> properties;
  size_t start = 0;
  // Each turn takes the text up to the next "#L#" and steps three characters past it:
  // "a*F*1#L#b*F*2#L#" gives a=1, then b=2. Text after the last "#L#" is dropped.
  for (size_t end; (end = text.find("#L#", start)) != std::string::npos; start = end + 3) {
    const std::string entry = text.substr(start, end - start);
    const size_t split = entry.find("*F*");
    // An entry without "*F*" becomes a key with an empty value, since substr(0, npos) takes the
    // whole entry; otherwise the + 3 skips the separator.
    properties[entry.substr(0, split)] = split == std::string::npos ? "" : entry.substr(split + 3);
  }
  return properties;
}

// Each test gets its own temporary directory, an empty SDK record and a freshly started facade.
// The facade is one object for the whole process, so it is reset on both sides of a test: a runner
// or uploader that holds references to one test's locals must not reach the next test.
class YqInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/yq_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    CDeviceInfor::SetDeviceIdSource(&FixedDeviceId);
    // Dumps and SDK records lie in sibling folders, so removing a dump's folder leaves the records
    // readable.
    AppContext::Instance().set_app_dump_path(base::FilePath(dir_ + "/dump"));
    yqpc_testing::SetRecordDirectory(dir_ + "/log");
    // The record is emptied before init, so that it begins with the two calls init makes; Events()
    // counts on that.
    yqpc_testing::Reset();
    yq().ResetForTesting();
    yq().init("https://127.0.0.1/yq/upload", "40617253", "1.2.3.4");
  }
  void TearDown() override {
    yq().ResetForTesting();
    yqpc_testing::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static YqInterface& yq() { return YqInterface::Instance(); }

  // The calls after the SDK's start.
  std::vector<yqpc_testing::Record> Events() {
    auto records = yqpc_testing::ReadRecords();
    // Skips crossinitYQPC and setHttpUploadUrl. The size test keeps begin() + 2 inside the vector
    // when fewer records exist.
    return records.size() > 2 ? std::vector<yqpc_testing::Record>(records.begin() + 2, records.end())
                              : std::vector<yqpc_testing::Record>();
  }
  // Waits for `count` events; the crash report of an upload arrives on the uploader's thread.
  std::vector<yqpc_testing::Record> WaitForEvents(size_t count) {
    std::vector<yqpc_testing::Record> events;
    // The last reading is kept outside the lambda, so after a time-out the caller still gets the
    // events that did arrive and its own size check reports the shortfall.
    biz_testing::WaitUntil([&] {
      events = Events();
      return events.size() >= count;
    });
    return events;
  }

  std::string MakeDump(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(dir_) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path) << "dump";
    return path.string();
  }

  std::string dir_;
};

TEST_F(YqInterfaceTest, StartNamesKeyVersionChannelAndUploadAddress) {
  auto records = yqpc_testing::ReadRecords();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("crossinitYQPC", records[0].function);
  EXPECT_EQ((Args{"40617253", "", "1.2.3.4", "channel"}), records[0].args);
  EXPECT_EQ("setHttpUploadUrl", records[1].function);
  EXPECT_EQ((Args{"https://127.0.0.1/yq/upload"}), records[1].args);
  yq().uninit();
  records = yqpc_testing::ReadRecords();
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ("finiYQPC", records[2].function);
  EXPECT_EQ((Args{"0"}), records[2].args);
}

TEST_F(YqInterfaceTest, PropertyTextCarriesTheUserTypeAndNothingEscaped) {
  std::string text;
  YQ::Helper::YQ_Serializable(text, {});
  EXPECT_EQ("", text);
  // The text is still empty after the first call, which had no entries to append, so the same
  // string serves here without being cleared.
  YQ::Helper::YQ_Serializable(text, {{"b", "2"}, {"a", "1"}});
  EXPECT_EQ("a*F*1#L#b*F*2#L#", text);

  // Keys come out in the map's byte order: "Z" (0x5A) before "a" (0x61). "userType" takes its
  // place by the same order, which puts it last for the keys used here.
  struct Case {
    const char* name;
    YqInterface::Properties properties;
    std::string expected;
  } cases[] = {
      {"empty", {}, "userType*F*common#L#"},
      {"caller's userType replaced", {{"userType", "vip"}, {"a", "1"}}, "a*F*1#L#userType*F*common#L#"},
      {"byte order", {{"b", "2"}, {"a", "1"}, {"Z", "0"}}, "Z*F*0#L#a*F*1#L#b*F*2#L#userType*F*common#L#"},
      {"separators in a value", {{"k", "x#L#y*F*z"}}, "k*F*x#L#y*F*z#L#userType*F*common#L#"},
  };
  for (const Case& c : cases) {
    // "userType" must go into a copy: the caller's map is compared with this one after all three
    // commits.
    const YqInterface::Properties before = c.properties;
    yq().commitPageButtonClicked("page", "button", c.properties);
    yq().commitCustomEvent("page", "event", c.properties);
    yq().commitOriginalEvent("3001", "page", "a1", "a2", "a3", c.properties);
    EXPECT_EQ(before, c.properties) << c.name;
  }
  auto events = Events();
  ASSERT_EQ(3 * std::size(cases), events.size());
  // Each case left three records in commit order, so case i owns 3 * i to 3 * i + 2; the case at
  // index 2 has records 6, 7 and 8.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string& expected = cases[i].expected;
    EXPECT_EQ("pageButtonClicked", events[3 * i].function);
    EXPECT_EQ((Args{"page", "button", expected}), events[3 * i].args) << cases[i].name;
    EXPECT_EQ("customEvent", events[3 * i + 1].function);
    EXPECT_EQ((Args{"page", "event", expected}), events[3 * i + 1].args) << cases[i].name;
    EXPECT_EQ("originalEvent", events[3 * i + 2].function);
    EXPECT_EQ((Args{"3001", "page", "a1", "a2", "a3", expected}), events[3 * i + 2].args) << cases[i].name;
  }

  // The type is read when an event is committed, so the change shows in the very next one.
  yq().set_user_type("vip");
  yq().commitCustomEvent("page", "event", {});
  EXPECT_EQ("userType*F*vip#L#", Events().back().args[2]);
}

TEST_F(YqInterfaceTest, UserAndPageEventsAsTheSdkSeesThem) {
  // Committed before any user is set, so both id arguments are expected empty; the same call after
  // set_user_info must carry "42" twice.
  yq().commitOriginalJsEvent("name", "before");
  yq().set_tenant_id("900");
  yq().set_user_info("Display Name", "42");
  yq().commitPageAppear("chat", "arg");
  yq().commitOriginalJsEvent("ignored-name", "v#1");
  yq().enableDebugConfig("on");
  auto events = Events();
  // Fatal on purpose: the loop below indexes `expected` by the number of events.
  ASSERT_EQ(6u, events.size());
  const struct {
    const char* function;
    Args args;
  } expected[] = {
      {"originalEvent", {"19999", "active", "active", "", "", "key*F*before#L#userType*F*common#L#"}},
      {"setGlobalProperty", {"zell_tenantid", "900"}},
      {"updateUserAccountAndUserID", {"42", "42"}},
      {"originalEvent", {"2001", "chat", "arg", "", "", ""}},
      {"originalEvent", {"19999", "active", "active", "42", "42", "key*F*v#1#L#userType*F*common#L#"}},
      {"turnOnRealTimeDebug", {"debug_key*F*on#L#"}},
  };
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(expected[i].function, events[i].function) << i;
    EXPECT_EQ(expected[i].args, events[i].args) << i;
  }
  // Looks through the whole record, start calls included, because the display name must not reach
  // the SDK in any argument.
  for (const auto& record : yqpc_testing::ReadRecords())
    for (const std::string& arg : record.args)
      EXPECT_EQ(std::string::npos, arg.find("Display Name"));
}

TEST_F(YqInterfaceTest, LaunchEventsRepeatEveryHalfHourWithTheCurrentUser) {
  // The runner only stores what it is given, so the test plays the half hours by hand without
  // waiting.
  std::vector<std::pair<int64_t, std::function<void()>>> pending;
  yq().set_delayed_runner([&pending](int64_t delay, std::function<void()> task) { pending.emplace_back(delay, task); });

  const std::string props = "launch_status*F*hot_launch#L#userType*F*common#L#";
  yq().commitAppLanuchDetect();
  ASSERT_EQ(1u, pending.size());
  EXPECT_EQ(1800000, pending[0].first);
  EXPECT_EQ((Args{"1012", "active", "active", "", "", props}), Events().back().args);

  // The user changes between two launch events; later turns must pick up the new id although the
  // chain began without one.
  yq().set_user_info("n", "7");
  for (int turn = 1; turn <= 2; ++turn) {
    // Taken out of the vector before it is called: the task appends to `pending`, and a growing
    // vector would move or destroy the function while it runs.
    auto next = pending.back().second;
    next();
    // Each turn books exactly one successor: two entries after turn 1, three after turn 2.
    ASSERT_EQ(static_cast<size_t>(turn + 1), pending.size());
    EXPECT_EQ(1800000, pending.back().first);
    EXPECT_EQ((Args{"1012", "active", "active", "7", "7", props}), Events().back().args);
  }
  EXPECT_EQ(4u, Events().size());  // three launch events and the user
}

TEST_F(YqInterfaceTest, LaterRunsTheTaskOnceOnAThreadOfItsOwn) {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::thread::id> ran;
  // 0 and -5 take the path without a sleep, 15 the one with it.
  for (int64_t delay : {int64_t{0}, int64_t{-5}, int64_t{15}})
    later::run(delay, [&] {
      std::lock_guard<std::mutex> lock(mutex);
      ran.push_back(std::this_thread::get_id());
      // Notifying with the mutex held keeps the waiting test from going on, and destroying `done`,
      // before this call has finished.
      done.notify_all();
    });
  std::unique_lock<std::mutex> lock(mutex);
  // The tasks use this test's locals by reference on detached threads, so the test has to wait for
  // all three before it returns.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return ran.size() == 3; }));
  for (const auto& id : ran)
    EXPECT_NE(std::this_thread::get_id(), id);
}

TEST_F(YqInterfaceTest, CrashEventUploadsTheDumpAndNamesItsMediaId) {
  // Each case is one way through commitCrashEvent, told apart by the media id: "RealTime YQ"
  // without a dump, the uploader's answer on success, empty when the upload fails or no uploader
  // is set. The last case uploads well but keeps its folder, because "other" is not inside "dump".
  struct Case {
    const char* name;
    std::string dump;  // relative to the test directory; empty: no dump
    bool remove;
    enum { kSucceeds, kFails, kNoUploader } upload;
    std::string media_id;
    bool folder_kept;
  } cases[] = {
      {"no dump", "", true, Case::kSucceeds, "RealTime YQ", true},
      {"uploaded and removed", "dump/a/crash.dmp", true, Case::kSucceeds, "media-1", false},
      {"uploaded and kept", "dump/b/crash.dmp", false, Case::kSucceeds, "media-1", true},
      {"upload failed", "dump/c/crash.dmp", true, Case::kFails, "", true},
      {"no uploader", "dump/d/crash.dmp", true, Case::kNoUploader, "", true},
      {"outside the dump directory", "other/crash.dmp", true, Case::kSucceeds, "media-1", true},
  };
  for (const Case& c : cases) {
    // Drops the previous case's records; init then writes the two start records that Events()
    // skips.
    yqpc_testing::Reset();
    yq().init("u", "k", "v");
    const std::string dump = c.dump.empty() ? "" : MakeDump(c.dump);
    int uploads = 0;
    // The uploader answers on a thread of its own; the report and the removal both run there.
    std::thread uploader;
    if (c.upload == Case::kNoUploader) {
      yq().set_dump_uploader(nullptr);
    } else {
      const bool succeeds = c.upload == Case::kSucceeds;
      // `uploads` and `uploader` are captured by reference, which holds because the call and the
      // join both happen within this turn of the loop.
      yq().set_dump_uploader([&uploads, &uploader, succeeds, dump](const std::string& path,
                                                                   YqInterface::DumpUploaded ok,
                                                                   YqInterface::DumpUploadFailed fail) {
        ++uploads;
        EXPECT_EQ(dump, path);
        // The callbacks are copied into the thread, since the parameters end when the uploader
        // returns.
        uploader = std::thread([succeeds, ok, fail] {
          if (succeeds)
            ok("media-1");
          else
            fail(ErrorResult(-1, "upload refused"));
        });
      });
    }
    yq().commitCrashEvent("stack backtrace", dump, c.remove);
    // Without a dump or an uploader no thread was started, and joining an empty std::thread
    // throws. The join also puts the folder's removal before the checks below.
    if (uploader.joinable())
      uploader.join();
    auto events = WaitForEvents(1);
    ASSERT_EQ(1u, events.size()) << c.name;
    EXPECT_EQ(c.dump.empty() || c.upload == Case::kNoUploader ? 0 : 1, uploads) << c.name;
    EXPECT_EQ("customEvent", events[0].function);
    EXPECT_EQ("ApplicationDll", events[0].args[0]);
    EXPECT_EQ("crashReport", events[0].args[1]);
    auto report = ParseProperties(events[0].args[2]);
    EXPECT_EQ(c.media_id, report["media_id"]) << c.name;
    EXPECT_EQ(dump, report["dump_path"]) << c.name;
    EXPECT_EQ(FixedDeviceId(), report["device_id"]);
    EXPECT_EQ(utility::PathHelper::GetCurrentVersion(), report["app_version"]);
    EXPECT_EQ("common", report["userType"]);
    for (const char* key : {"os_name", "os_version", "os_arch"})
      EXPECT_EQ(1u, report.count(key)) << key;
    // Seven properties from SendCrashReport and "userType" make eight. Reading report[...] above
    // inserts a missing key, so this count guards against extra properties rather than absent
    // ones.
    EXPECT_EQ(8u, report.size());
    if (!dump.empty()) {
      const auto folder = std::filesystem::path(dump).parent_path();
      EXPECT_EQ(c.folder_kept, std::filesystem::exists(folder)) << c.name;
      if (!c.folder_kept) {
        // Removing dump/a must stop at that folder and leave its parent, the dump directory.
        EXPECT_TRUE(std::filesystem::exists(dir_ + "/dump")) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace biz
