// The application-service families that reach the view hosting their page (emoticons, downloads, file choosers
// and tasks, the group avatar, the meeting window), called from the client's own page through the real bridge,
// with a recording host that the tests answer for its view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biz/emotion/default_emotion_config.h"
#include "include/cef_parser.h"
#include "vonmir_jsapi_handlers/browser/fs_handler.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"
#include "vonmir_jsapi_handlers/browser/tests/recording_page_host.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::Refused;
using Events = std::vector<std::string>;

// A call that is taken and never answered: the callback never runs.
const char kNever[] = "[]";
// Answers in these tests read as a list of callback runs, each run being the list of its
// arguments. This one is a single run with two arguments, an error object and an empty object,
// where kNever is a list with no run at all.
const char kCanceledAtPage[] = R"([[{"code":-1,"msg":"The query has been canceled"},{}]])";

// Drives the page and the recording host together. A test calls through the page, then compares
// what the host recorded with what the page's callback received. The two sides share host_ and
// hosted_, which the lookup installed in SetUp reads at the time a task asks for its host.
class HostFamiliesTest : public family_testing::FamilyPageTest {
 protected:
  void SetUp() override {
    FamilyPageTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here. Going on would use frame_ although the page may not have been set up.
    if (HasFatalFailure())
      return;
    OpenFamilyPage();
    // Needs frame_, so the page has to be opened first.
    host_ = new family_testing::RecordingPageHost(frame_->GetBrowser());
    // Looked up on the UI thread only, where the tests also close the host.
    SetPageHostLookup([this](int) -> CefRefPtr<PageHost> { return hosted_ ? host_ : nullptr; });
  }
  void TearDown() override {
    // The lookup captures this fixture and reads host_, so it is removed before host_ is released
    // and before the base class takes the page down.
    SetPageHostLookup(nullptr);
    host_ = nullptr;
    FamilyPageTest::TearDown();
  }

  // Swapping leaves the host's list empty, so each check sees only the events since the previous
  // take. A test that skips a take finds the older events in its next one.
  Events TakeEvents() {
    Events taken;
    taken.swap(host_->events);
    return taken;
  }
  // Calls are recorded apart from events: a call comes with a reply that the test runs later from
  // host_->replies, while an event expects nothing back.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> taken;
    taken.swap(host_->calls);
    return taken;
  }
  // Starts a call whose answers the test reads later with Answers, after the host's view has answered.
  std::string Start(const std::string& api_path, const std::string& arguments = "") {
    std::string slot;
    // The slot names the place in the page where this call's answers collect, so several calls can
    // be open at once and be read separately.
    EXPECT_EQ(StartCall(frame_, api_path, arguments, std::string(), &slot), "0") << api_path;
    Flow();
    return slot;
  }
  std::string Answers(const std::string& slot) {
    // Lets pending work reach the page before the slot is read, including a reply made on another
    // thread. Reading does not empty the slot: the same one can be checked for no answer first and
    // for the final answer later.
    Flow();
    return Page(frame_, slot);
  }

  // The recent default emoticons as the page gets them, in order.
  std::vector<std::string> Recent() {
    std::string slot;
    // The callback flattens the list to one string joined with '|', so an id containing '|' would
    // come back as two. An error in the first argument yields the text 'no list', which then shows
    // up as a wrong id in the comparison.
    EXPECT_EQ(StartCall(frame_, "emotion.getMyRecentUseDefaultEmotion", "",
                        "function(a) { return a[0] === null ? a[1].join('|') : 'no list'; }", &slot),
              "0");
    Flow();
    // The callback must have run exactly once; a second answer would otherwise go unnoticed,
    // because only the first is read below.
    EXPECT_EQ(Page(frame_, slot + ".length"), "1");
    const std::string joined = Page(frame_, slot + "[0]");
    std::vector<std::string> ids;
    // Page returns the string as JSON, so the surrounding quotes are cut off: "a|b" with quotes
    // becomes a|b. The size test matters because substr(1) on an empty string throws. Escapes
    // inside the quotes are not undone.
    const std::string text = joined.size() >= 2 ? joined.substr(1, joined.size() - 2) : std::string();
    // For a|b the rounds cut [0,1) and [2,3), then start is 4, past the size of 3, and the loop
    // ends. At the last id find returns npos, which min clamps to the size. The empty test keeps
    // an empty list from becoming one empty id.
    for (size_t start = 0; !text.empty() && start <= text.size();) {
      const size_t end = std::min(text.find('|', start), text.size());
      ids.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return ids;
  }
  // The id is pasted between single quotes in the page's script without escaping, so it must not
  // contain a quote or a backslash.
  std::string AddRecent(const std::string& id) { return Call("emotion.addRecentUseDefaultEmotion", "'" + id + "'"); }

  CefRefPtr<family_testing::RecordingPageHost> host_;
  // Set to false, it makes the lookup return null, which is how a test plays a host that closed
  // while a task was still waiting.
  bool hosted_ = true;
};

// The recent list as the manager would make it: `id` first, then `before` without it, at most 15.
std::vector<std::string> MadeMostRecent(const std::string& id, std::vector<std::string> before) {
  // Removing the old entry before inserting matters for a full list: 15 ids that include this one
  // shrink to 14 and grow back to 15, so nothing falls off the end. The list is taken by value, so
  // the caller's copy stays as it was.
  before.erase(std::remove(before.begin(), before.end(), id), before.end());
  before.insert(before.begin(), id);
  if (before.size() > 15)
    before.resize(15);
  return before;
}

TEST_F(HostFamiliesTest, RecentEmoticonsMoveToTheFrontOnceEach) {
  const char kAdded[] = "[[null,true]]";
  // Starts from what is already stored instead of assuming an empty list. Adding a, b and a again
  // must give a, b and then the earlier ids.
  std::vector<std::string> wanted = Recent();
  for (const char* id : {"recent-a", "recent-b", "recent-a"}) {
    EXPECT_EQ(AddRecent(id), kAdded) << id;
    wanted = MadeMostRecent(id, wanted);
  }
  const std::vector<std::string> after = Recent();
  EXPECT_EQ(after, wanted);
  // Stops the test before the two index accesses below if the list is too short.
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], "recent-a");
  EXPECT_EQ(after[1], "recent-b");
  // The first id again changes nothing.
  EXPECT_EQ(AddRecent("recent-a"), kAdded);
  EXPECT_EQ(Recent(), after);
}

TEST_F(HostFamiliesTest, SixteenRecentEmoticonsKeepTheLastFifteen) {
  // Can start empty, unlike in the test above, because 16 new ids push out whatever was stored
  // before. The ids run from default:101 to default:116, newest first.
  std::vector<std::string> wanted;
  for (int i = 1; i <= 16; ++i) {
    const std::string id = "default:" + std::to_string(100 + i);
    EXPECT_EQ(AddRecent(id), "[[null,true]]") << id;
    wanted.insert(wanted.begin(), id);
  }
  // Drops default:101, the oldest of the 16, which leaves default:116 down to default:102.
  wanted.pop_back();
  EXPECT_EQ(Recent(), wanted);
}

TEST_F(HostFamiliesTest, RecentEmoticonsComeBackInTheirOldFormWhereTheTableMapsThem) {
  biz::DefaultEmotionInfo smile;
  smile.name = L"smile";
  smile.emotionId = L"new-smile";
  // The two tables are linked by the name: the id new-smile belongs to the emoticon named smile,
  // and the second table holds old-14 under that name in brackets. An id without such a link, like
  // new-unmapped, comes back unchanged.
  biz::DefaultEmotionConfig::SetDefaultEmotions({{L"smile", smile}});
  biz::NewFaceInfo face;
  face.id_ = L"old-14";
  face.face_name_ = L"smile";
  biz::g_newFaceInfoMap[L"[smile]"] = face;
  // Stored as sent: the mapping applies only on the way out.
  EXPECT_EQ(AddRecent("new-smile"), "[[null,true]]");
  EXPECT_EQ(AddRecent("new-unmapped"), "[[null,true]]");
  const std::vector<std::string> mapped = Recent();
  // Both tables are global, so they are emptied before the first assertion that can leave the
  // test. Otherwise a failure would carry the mapping into later tests.
  biz::g_newFaceInfoMap.erase(L"[smile]");
  biz::DefaultEmotionConfig::SetDefaultEmotions({});
  ASSERT_GE(mapped.size(), 2u);
  EXPECT_EQ(mapped[0], "new-unmapped");
  EXPECT_EQ(mapped[1], "old-14");
  // With the tables empty the same entry reads new-smile again, which shows that the stored id was
  // not rewritten when it was added or read.
  EXPECT_EQ(Recent()[1], "new-smile");
}

TEST_F(HostFamiliesTest, EmoticonQueriesTakeTheirExactArguments) {
  struct Case {
    const char* api;
    const char* arguments;
    const char* answer;  // null: refused with the path's 306
  } cases[] = {
      {"addRecentUseDefaultEmotion", "", nullptr},
      {"addRecentUseDefaultEmotion", "''", nullptr},
      {"addRecentUseDefaultEmotion", "'a', 'b'", nullptr},
      {"addRecentUseDefaultEmotion", "5", nullptr},
      {"getMyRecentUseDefaultEmotion", "'x'", nullptr},
      {"getMyRecentUseDefaultEmotionNew", "", nullptr},
      {"getMyEmotionPackage", "", R"([[null,""]])"},
      {"getMyEmotionPackage", "0", nullptr},
      {"getDefaultEmotion", "", "[[null,[]]]"},
      {"getDefaultEmotion", "{}", nullptr},
  };
  // Taken before the cases so that the comparison after them proves that no refused call, such as
  // the empty id or the two ids, changed the list.
  const std::vector<std::string> before = Recent();
  for (const Case& c : cases) {
    // Refusals name the full path with its vonmir prefix, while Call takes the path without it.
    const std::string path = std::string("vonmir.emotion.") + c.api;
    EXPECT_EQ(Call(std::string("emotion.") + c.api, c.arguments), c.answer ? c.answer : Refused(path))
        << c.api << "(" << c.arguments << ")";
  }
  EXPECT_EQ(Recent(), before);
  EXPECT_EQ(TakeEvents(), Events());
}

TEST_F(HostFamiliesTest, InsertedEmoticonGoesToTheHostInBracketsAndIsNeverAnswered) {
  // Exactly two arguments are accepted. The second does not appear in the event, and the first is
  // wrapped in brackets even when it is empty.
  struct Case {
    const char* arguments;
    const char* answer;
    Events events;
  } cases[] = {
      {"'smile', 'default:1'", kNever, {R"(insert_emotion {"emotion":"[smile]"})"}},
      {"'', ''", kNever, {R"(insert_emotion {"emotion":"[]"})"}},
      // A text that is no text reads as empty.
      {"7, 'default:1'", kNever, {R"(insert_emotion {"emotion":"[]"})"}},
      {"'smile'", nullptr, {}},
      {"'smile', 'default:1', 'x'", nullptr, {}},
      {"", nullptr, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call("emotion.insertDefaultEmotion", c.arguments),
              c.answer ? c.answer : Refused("vonmir.emotion.insertDefaultEmotion"))
        << c.arguments;
    EXPECT_EQ(TakeEvents(), c.events) << c.arguments;
  }
  // The host closed before the task runs: nothing, and still no answer.
  std::string slot;
  // Uses StartCall directly because Start would let the task run at once. The task has to be still
  // waiting when hosted_ changes on the next line, and Answers then lets it run.
  ASSERT_EQ(StartCall(frame_, "emotion.insertDefaultEmotion", "'smile', 'default:1'", std::string(), &slot), "0");
  hosted_ = false;
  EXPECT_EQ(Answers(slot), kNever);
  EXPECT_EQ(TakeEvents(), Events());
}

// A dictionary the host's view reports, from JSON-like pairs; null for "null".
CefRefPtr<CefDictionaryValue> Report(const std::string& json) {
  // Handled before parsing, so that a row can stand for a view that reports no dictionary at all,
  // as opposed to an empty one.
  if (json == "null")
    return nullptr;
  CefRefPtr<CefValue> value = CefParseJSON(json, JSON_PARSER_RFC);
  return value ? value->GetDictionary() : nullptr;
}

TEST_F(HostFamiliesTest, AvatarSelectionAnswersWhatTheViewReports) {
  const char kCanceled[] = R"([[{"code":50,"msg":"user cancel select"},{}]])";
  // The outcome hangs on the result entry. True gives one empty object. False gives the reported
  // code and reason, or 0 and an empty text where they are absent. Without a result entry the
  // answer is the cancellation, even if a code and reason were reported.
  struct Case {
    const char* report;
    const char* answer;
  } cases[] = {
      // One argument, an empty object: not the usual leading null.
      {R"({"result":true})", "[[{}]]"},
      {R"({"result":false,"code":5,"reason":"x"})", R"([[{"code":5,"msg":"x"},{}]])"},
      {R"({"result":false})", R"([[{"code":0,"msg":""},{}]])"},
      {"{}", kCanceled},
      {R"({"code":5,"reason":"x"})", kCanceled},
      {"null", kCanceled},
  };
  for (const Case& c : cases) {
    const std::string slot = Start("customAvatar.select", "'group-1'");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{R"(group_select_custom_avatar {"cid":"group-1"})"}) << c.report;
    ASSERT_EQ(host_->replies.size(), 1u) << c.report;
    // The page must still be waiting here, since the view has not reported yet. Without this check
    // an early answer could pass for the reported one.
    EXPECT_EQ(Answers(slot), kNever) << c.report;
    // The reply is copied out and the host's list emptied, so the next case again finds exactly
    // one.
    PageHost::Reply reply = host_->replies.back();
    host_->replies.clear();
    // The modal dialog reports from its upload's thread.
    std::thread([reply, &c] { reply(Report(c.report)); }).join();
    EXPECT_EQ(Answers(slot), c.answer) << c.report;
  }
}

TEST_F(HostFamiliesTest, AvatarSelectionWithoutOneArgumentOrHostIsNeverSentOn) {
  for (const char* arguments : {"", "'group-1', 'group-2'"}) {
    // With no argument or with two, the page gets no answer although the log counts the call as
    // handled, so the log line is the only sign that the call arrived.
    EXPECT_EQ(Call("customAvatar.select", arguments), kNever) << arguments;
    EXPECT_EQ(TakeOutput(), "[jsapi][info] browser:\"vonmir.customAvatar.select\" handled [sucessed] at OnQuery\n")
        << arguments;
  }
  // A number is no group id.
  const std::string slot = Start("customAvatar.select", "123");
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{R"(group_select_custom_avatar {"cid":""})"});
  // A failure closes the query: a second report reaches nobody.
  host_->replies.back()(Report("{}"));
  host_->replies.back()(Report(R"({"result":false,"code":7,"reason":"late"})"));
  host_->replies.clear();
  EXPECT_EQ(Answers(slot), R"([[{"code":50,"msg":"user cancel select"},{}]])");
  // No view hosts the page any more when the task runs: nobody would ever report.
  std::string closed;
  // Queued without being run, so that the host is gone when the task looks for it. Unlike the
  // download and file chooser calls, this one then answers, with the same cancellation as an empty
  // report.
  ASSERT_EQ(StartCall(frame_, "customAvatar.select", "'group-1'", std::string(), &closed), "0");
  hosted_ = false;
  EXPECT_EQ(Answers(closed), R"([[{"code":50,"msg":"user cancel select"},{}]])");
  EXPECT_EQ(TakeCalls(), std::vector<std::string>());
}

// The "download_file" event as its host receives it: the 11 entries, keys in byte order.
struct DownloadFile {
  std::string cid, mid, file_name, org_id, space_id, file_id, cookie, dentry_version, url;
  bool encrypt = false;
  bool folder = false;

  std::string Event() const {
    auto text = [](const std::string& value) { return "\"" + value + "\""; };
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    return R"(download_file {"cid":)" + text(cid) + R"(,"cookie":)" + text(cookie) + R"(,"dentry_version":)" +
           text(dentry_version) + R"(,"fileId":)" + text(file_id) + R"(,"file_name":)" + text(file_name) +
           R"(,"is_encrypt":)" + flag(encrypt) + R"(,"is_folder":)" + flag(folder) + R"(,"mid":)" + text(mid) +
           R"(,"orgId":)" + text(org_id) + R"(,"spaceId":)" + text(space_id) + R"(,"url_download":)" + text(url) + "}";
  }
};

// The message id is a required parameter because its default depends on the options: "0" for a
// dictionary without one, an empty text when there is no dictionary. The url matches the one the
// cases send.
DownloadFile Download(const std::string& mid, std::function<void(DownloadFile&)> change = nullptr) {
  DownloadFile file;
  file.url = "https://files.example/f/1";
  file.mid = mid;
  if (change)
    change(file);
  return file;
}

TEST_F(HostFamiliesTest, DownloadHandsTheMessageFileToTheHostUnanswered) {
  // The rows pin how each option is converted. Numeric ids are cut toward zero, so 12.9 gives "12"
  // and -7.9 gives "-7", and a space id of 0 stays empty. The encrypt flag wants a nonzero number
  // and ignores true, while isFolder wants true and ignores 1. File names keep only the part after
  // the last slash or backslash.
  struct Case {
    const char* option;
    DownloadFile file;
  } cases[] = {
      {"{conversationId: 'c1', messageId: 'm1', fileName: 'a.doc'}",
       Download("m1", [](DownloadFile& f) { f.cid = "c1", f.file_name = "a.doc"; })},
      {"{messageId: 1234}", Download("1234")},
      {"{messageId: 12.9}", Download("12")},
      {"{messageId: -7.9}", Download("-7")},
      {"{}", Download("0")},
      {"{messageId: true}", Download("0")},
      {"{spaceId: 77}", Download("0", [](DownloadFile& f) { f.space_id = "77"; })},
      {"{spaceId: 0}", Download("0")},
      {"{spaceId: '77'}", Download("0", [](DownloadFile& f) { f.space_id = "77"; })},
      {"{encrypt: 1}", Download("0", [](DownloadFile& f) { f.encrypt = true; })},
      {"{encrypt: 0}", Download("0")},
      {"{encrypt: true}", Download("0")},
      {"{isFolder: true}", Download("0", [](DownloadFile& f) { f.folder = true; })},
      {"{isFolder: 1}", Download("0")},
      {"{fileName: '../../a.doc'}", Download("0", [](DownloadFile& f) { f.file_name = "a.doc"; })},
      {R"({fileName: 'dir\\b.txt'})", Download("0", [](DownloadFile& f) { f.file_name = "b.txt"; })},
      {"{orgId: 'o1', fileId: 'f1', cookie: 'k=v', dentryVersion: '3'}",
       Download("0",
                [](DownloadFile& f) { f.org_id = "o1", f.file_id = "f1", f.cookie = "k=v", f.dentry_version = "3"; })},
      // No usable dictionary: every field at its default, the message id too.
      {"'m1'", Download("")},
      {"[1]", Download("")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call("download.createTask", std::string("'https://files.example/f/1', ") + c.option), kNever) << c.option;
    EXPECT_EQ(TakeEvents(), Events{c.file.Event()}) << c.option;
  }
  // Two calls, two events in call order.
  const std::string first = Start("download.createTask", "'u1', {messageId: 'a'}");
  const std::string second = Start("download.createTask", "'u2', {messageId: 'b'}");
  const Events events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].find(R"("mid":"a")"), std::string::npos);
  EXPECT_NE(events[1].find(R"("mid":"b")"), std::string::npos);
  // Each unanswered slot reads as an empty list, so the joined text checks both calls at once.
  EXPECT_EQ(Answers(first) + Answers(second), "[][]");
}

TEST_F(HostFamiliesTest, DownloadRefusalsAnswerAndSendNothing) {
  // Where a method and the dispatcher both refuse, the page's callback runs twice, so the answer
  // holds two runs. A refusal by the dispatcher alone gives one.
  struct Case {
    const char* api;
    const char* arguments;
    std::string answer;
  } cases[] = {
      // The method refuses under its own name first, then the dispatcher for the path.
      {"createTask", "'https://files.example/f/1'",
       R"([[{"code":306,"message":"CreateTask invalid arguments"}],)"
       R"([{"code":306,"message":"vonmir.download.createTask invalid arguments"}]])"},
      {"createTask", "",
       R"([[{"code":306,"message":"CreateTask invalid arguments"}],)"
       R"([{"code":306,"message":"vonmir.download.createTask invalid arguments"}]])"},
      {"cancelTask", "'t1'", Refused("vonmir.download.cancelTask")},
      {"canEdit", "",
       R"([[{"code":306,"message":"CanEdit invalid arguments"}],)"
       R"([{"code":306,"message":"vonmir.download.canEdit invalid arguments"}]])"},
      {"canEdit", "'f1'", "[[null,false]]"},
      {"canEdit", "1, 2", "[[null,false]]"},
      {"editFile", "", "[[null]]"},
      {"editFile", "'f1'", "[[null]]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(std::string("download.") + c.api, c.arguments), c.answer) << c.api << "(" << c.arguments << ")";
  }
  EXPECT_EQ(TakeEvents(), Events());
  // The page's host closed before the task runs: nothing is sent.
  std::string slot;
  // The arguments are valid here, so the missing event comes from the closed host and not from a
  // refusal.
  ASSERT_EQ(StartCall(frame_, "download.createTask", "'u', {}", std::string(), &slot), "0");
  hosted_ = false;
  EXPECT_EQ(Answers(slot), kNever);
  EXPECT_EQ(TakeEvents(), Events());
}

// Nothing cancels a transfer: either cancel is refused with its own path at once, whatever task it names, and the
// host hears nothing.
TEST_F(HostFamiliesTest, CancelsAreRefusedWithTheirOwnPathWhateverTheyName) {
  // The rows vary the id as text, as a number and as absent, to show that the arguments have no
  // influence on the refusal.
  struct Case {
    const char* call;
    const char* arguments;
  } cases[] = {
      {"download.cancelTask", "{taskId: '94021'}"},
      {"download.cancelTask", "{taskId: 94021}"},
      {"download.cancelTask", ""},
      {"fileTask.cancelTask", "{uuid: 'l-7'}"},
      {"fileTask.cancelTask", "{}"},
      {"fileTask.cancelTask", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.call, c.arguments), Refused(std::string("vonmir.") + c.call))
        << c.call << "(" << c.arguments << ")";
    EXPECT_EQ(TakeEvents(), Events()) << c.call << "(" << c.arguments << ")";
  }
}

TEST_F(HostFamiliesTest, FileTasksAreRefusedButClearingAllIsTakenSilently) {
  // Discards output from opening the page, so the comparison below sees only the line of this one
  // call.
  TakeOutput();
  EXPECT_EQ(Call("fileTask.clearAllTask", "'x'"), kNever);
  EXPECT_EQ(TakeOutput(), "[jsapi][info] browser:\"vonmir.fileTask.clearAllTask\" handled [sucessed] at OnQuery\n");
  for (const char* api : {"listAllTask", "clearTask", "cancelTask", "tryTaskAgain"})
    EXPECT_EQ(Call(std::string("fileTask.") + api, "'t1'"), Refused(std::string("vonmir.fileTask.") + api)) << api;
  // Pages have no function for it, but a query that names it is dispatched and refused.
  EXPECT_EQ(Page(frame_, "typeof vonmir.fileTask.deleteAllExcept"), "\"undefined\"");
  // Sends the query by name, since the page offers no function to call. The refusal is searched
  // for inside the reply instead of being compared with the whole of it.
  const std::vector<std::string> replies = Forge("fileTask", "deleteAllExcept");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_NE(replies[0].find(R"({"code":306,"message":"vonmir.fileTask.deleteAllExcept invalid arguments"})"),
            std::string::npos)
      << replies[0];
  EXPECT_EQ(TakeEvents(), Events());
  EXPECT_EQ(TakeCalls(), std::vector<std::string>());
}

// Adds a record of the paths handed to the chosen-file sink, so a test can compare what the page
// was told with what the browser side kept.
class FileChoiceTest : public HostFamiliesTest {
 protected:
  void SetUp() override {
    HostFamiliesTest::SetUp();
    FSHandler::SetChosenFileSink([this](const std::string& path) {
      // The tests run replies on a thread of their own, so the sink may be entered outside the
      // test's thread. Both it and TakeChosen hold the lock while they touch the list.
      std::lock_guard<std::mutex> lock(chosen_lock_);
      chosen_.push_back(path);
    });
  }
  void TearDown() override {
    // The sink captures this fixture, so it is removed before the fixture's members go away.
    FSHandler::SetChosenFileSink(nullptr);
    HostFamiliesTest::TearDown();
  }
  std::vector<std::string> TakeChosen() {
    std::lock_guard<std::mutex> lock(chosen_lock_);
    std::vector<std::string> taken;
    taken.swap(chosen_);
    return taken;
  }
  // The "show_choose_file_dialog Callback Success" lines since the last take.
  size_t TakeSuccessLines() {
    size_t count = 0;
    // Counts exact matches, each adding 1. Taking the logs also discards all other lines, so a
    // test that needs those must read them first.
    for (const std::string& line : logs_->Take())
      count += line == "0 show_choose_file_dialog Callback Success\n";
    return count;
  }

  std::mutex chosen_lock_;
  std::vector<std::string> chosen_;
};

// The request is the same whatever the page passes: the cases call with a text and a 2, and the
// view still gets multiSelection true and openType 1.
const char kChooseFiles[] = R"(show_choose_file_dialog {"multiSelection":true,"openType":1})";

TEST_F(FileChoiceTest, ChosenFilesReachThePageAsTheViewAnswersThem) {
  const char kCanceledChoice[] = R"([[{"code":1,"message":"GetOpenFileName canceled"}]])";
  // A list under result becomes the second argument after null. A report with files instead is
  // passed on whole as the only argument, and its path entries go to the sink. An empty report
  // turns into the cancellation with code 1.
  struct Case {
    const char* answer;
    const char* page;
    std::vector<std::string> chosen;
  } cases[] = {
      {R"({"result":["/home/u/a.txt","/home/u/b.txt"]})",
       R"([[null,["/home/u/a.txt","/home/u/b.txt"]]])",
       {"/home/u/a.txt", "/home/u/b.txt"}},
      {R"({"files":[{"lastModified":"1","path":"/home/u/c.txt","size":"3"}]})",
       R"([[{"files":[{"lastModified":"1","path":"/home/u/c.txt","size":"3"}]}]])",
       {"/home/u/c.txt"}},
      // Not a list: the page gets no paths, and none is kept.
      {R"({"result":"/home/u/d.txt"})", "[[null]]", {}},
      {R"({"code":1,"message":"GetOpenFileName canceled"})", kCanceledChoice, {}},
      // A chooser left empty answers nothing at all.
      {"null", kCanceledChoice, {}},
  };
  for (const Case& c : cases) {
    // Empties the log so that the count at the end of the round belongs to this case alone.
    logs_->Take();
    const std::string slot = Start("fs.openFilesDialog", "'ignored', 2");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{kChooseFiles}) << c.answer;
    EXPECT_EQ(Answers(slot), kNever) << c.answer;
    ASSERT_EQ(host_->replies.size(), 1u);
    PageHost::Reply reply = host_->replies.back();
    host_->replies.clear();
    std::thread([reply, &c] { reply(Report(c.answer)); }).join();
    EXPECT_EQ(Answers(slot), c.page) << c.answer;
    EXPECT_EQ(TakeChosen(), c.chosen) << c.answer;
    // The line is logged once for every report, canceled and empty ones included, so it tells that
    // the view answered and not that files were chosen.
    EXPECT_EQ(TakeSuccessLines(), 1u) << c.answer;
  }
}

TEST_F(FileChoiceTest, EachViewAnswerReachesThePageAndNoneLeavesItWaiting) {
  // Answered inside the call, as a modal chooser does, by two views.
  host_->on_call = [](const std::string&, PageHost::Reply reply) {
    reply(Report(R"({"result":["/home/u/a.txt"]})"));
    reply(Report(R"({"result":["/home/u/b.txt"]})"));
  };
  EXPECT_EQ(Call("fs.openFilesDialog"), R"([[null,["/home/u/a.txt"]],[null,["/home/u/b.txt"]]])");
  EXPECT_EQ(TakeSuccessLines(), 2u);
  EXPECT_EQ(TakeChosen(), (std::vector<std::string>{"/home/u/a.txt", "/home/u/b.txt"}));
  // A view that does not serve the call never answers.
  host_->on_call = nullptr;
  EXPECT_EQ(Call("fs.openFilesDialog"), kNever);
  // Counts both calls made so far, since the first one was not taken before. This also shows that
  // the unanswered call did reach the view.
  EXPECT_EQ(TakeCalls().size(), 2u);
  // Lets go of the reply that the view left unused before the host is made to disappear.
  host_->replies.clear();
  // No view hosts the page when the task runs: no call, no answer.
  std::string slot;
  ASSERT_EQ(StartCall(frame_, "fs.openFilesDialog", "", std::string(), &slot), "0");
  hosted_ = false;
  EXPECT_EQ(Answers(slot), kNever);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>());
  EXPECT_EQ(TakeSuccessLines(), 0u);
  EXPECT_EQ(Call("fs.openFileDialog", "{}"), Refused("vonmir.fs.openFileDialog"));
  EXPECT_EQ(TakeChosen(), std::vector<std::string>());
}

TEST_F(HostFamiliesTest, MeetingCallbacksReachTheWindowInOrderAndAreNeverAnswered) {
  for (const char* arguments : {"", "'x'", "{a: 1}"})
    EXPECT_EQ(Call("conference.onInviteClick", arguments), kNever) << arguments;
  EXPECT_EQ(TakeEvents(), (Events{"invite_member {}", "invite_member {}", "invite_member {}"}));
  // The code is passed on as an integer and further arguments are dropped. A text counts as 0
  // instead of being refused. Without arguments no event is sent, yet the log line still appears,
  // so it is written whether or not the window is told.
  struct Case {
    const char* arguments;
    Events events;
  } cases[] = {
      {"0", {R"(meeting_ending {"code":0})"}},
      {"-3, 7", {R"(meeting_ending {"code":-3})"}},
      {"'5'", {R"(meeting_ending {"code":0})"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    logs_->Take();
    EXPECT_EQ(Call("conference.onMeetingEnding", c.arguments), kNever) << c.arguments;
    EXPECT_EQ(TakeEvents(), c.events) << c.arguments;
    const std::vector<std::string> lines = logs_->Take();
    // Counted instead of comparing the whole log, because other lines may be written during the
    // same call.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "0 onMeetingEnding    --------- \n"), 1) << c.arguments;
  }
  // The window closed before the tasks run: no event, no answer.
  std::string invite, ending;
  // Both tasks are queued before the window goes away, so each has to cope with a missing host by
  // itself.
  ASSERT_EQ(StartCall(frame_, "conference.onInviteClick", "", std::string(), &invite), "0");
  ASSERT_EQ(StartCall(frame_, "conference.onMeetingEnding", "1", std::string(), &ending), "0");
  hosted_ = false;
  EXPECT_EQ(Answers(invite) + Answers(ending), "[][]");
  EXPECT_EQ(TakeEvents(), Events());
}

TEST_F(HostFamiliesTest, MeetingMemberAndJoinCallbacksAreLoggedAndRefused) {
  for (const char* api : {"onMemberRightClick", "onMeetingJoinedSuccess"}) {
    logs_->Take();
    EXPECT_EQ(Call(std::string("conference.") + api, "1"), Refused(std::string("vonmir.conference.") + api)) << api;
    // The method's line, then the dispatch's refusal; the render process's own line aside.
    std::vector<std::string> lines = logs_->Take();
    // What remains must be exactly two lines in this order, so any further line from the browser
    // side fails the comparison.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.find("render:") != std::string::npos; }),
                lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{std::string("0 ") + api + "    --------- \n",
                                               std::string("0 [jsapi][error] browser:\"vonmir.conference.") + api +
                                                   "\" [falure] at OnQuery \"return false;\"\n"}))
        << api;
  }
  EXPECT_EQ(TakeEvents(), Events());
}

TEST_F(HostFamiliesTest, OutsidePageReachesNoHostFamily) {
  // Replaces the page from SetUp with one from another origin. The host stays available, so a
  // missing host cannot be the reason that nothing arrives.
  OpenFamilyPage("https://outside.example/app.html");
  TakeOutput();
  // The calls below use arguments of the kind the handlers accept from the client's own page, so
  // the cancellation is due to the page's origin and not to the arguments. Even calls that are
  // otherwise left unanswered get this answer.
  EXPECT_EQ(Call("emotion.insertDefaultEmotion", "'smile', 'default:1'"), kCanceledAtPage);
  EXPECT_EQ(Call("emotion.addRecentUseDefaultEmotion", "'outside'"), kCanceledAtPage);
  EXPECT_EQ(Call("customAvatar.select", "'group-1'"), kCanceledAtPage);
  EXPECT_EQ(Call("download.createTask", "'u', {}"), kCanceledAtPage);
  EXPECT_EQ(Call("fs.openFilesDialog"), kCanceledAtPage);
  EXPECT_EQ(Call("conference.onInviteClick"), kCanceledAtPage);
  // Not even a handled or refused line is logged, in contrast to the client's own page, where both
  // kinds appear.
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_EQ(TakeEvents(), Events());
  EXPECT_EQ(TakeCalls(), std::vector<std::string>());
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
