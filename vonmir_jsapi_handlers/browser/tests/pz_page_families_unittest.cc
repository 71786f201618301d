// The edition's page families (pzinfo, pzConference, pzAnnouncement, pzGroupAnnouncement) called from the
// client's own page through the real bridge, with a page host that records the events it receives.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "biz/application/app_context.h"
#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::Canceled;
using family_testing::Refused;

// Flattens each event into one text: the name, a space, then the parameters as JSON. Tests can
// then compare name and payload together as a literal, such as back_native null for an event sent
// without a dictionary.
class RecordingHost : public PageHost {
 public:
  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) override {
    events.push_back(event_name + " " + (params ? cef_testing::ToJson(params) : std::string("null")));
  }
  // Calls are neither recorded nor answered: the Reply is dropped, so a family that went through
  // OnCall would leave no trace in events.
  void OnCall(const std::string&, CefRefPtr<CefDictionaryValue>, Reply) override {}

  // Grows in arrival order until TakeEvents empties it.
  std::vector<std::string> events;
  IMPLEMENT_REFCOUNTING(RecordingHost);
};

class PzPageFamiliesTest : public family_testing::FamilyPageTest {
 protected:
  void SetUp() override {
    FamilyPageTest::SetUp();
    host_ = new RecordingHost();
    // The lambda captures this local copy by value and so holds its own reference to the host,
    // independent of host_. It ignores the page id, so whichever page asks gets the same recorder.
    CefRefPtr<RecordingHost> host = host_;
    SetPageHostLookup([host](int) -> CefRefPtr<PageHost> { return host; });
    OpenFamilyPage();
  }
  void TearDown() override {
    // Clear the lookup first, so the base class tears the page down with no way left to reach this
    // test's host.
    SetPageHostLookup(nullptr);
    host_ = nullptr;
    FamilyPageTest::TearDown();
  }
  // The log lines since the last take that are not the bridge's own "[jsapi]" trace.
  std::vector<std::string> TakeFamilyLogs() {
    std::vector<std::string> lines = logs_->Take();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.find("[jsapi]") != std::string::npos; }),
                lines.end());
    return lines;
  }
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> taken;
    // Swapping with an empty vector both hands over the events and resets the host, so a second
    // take with no call in between gives an empty list.
    taken.swap(host_->events);
    return taken;
  }

  CefRefPtr<RecordingHost> host_;
};

using Events = std::vector<std::string>;
// The outer array holds one entry per callback invocation and the inner one that invocation's
// arguments. This is therefore one answer with a single null, while "[]" elsewhere means that the
// callback was not invoked.
const char kNull[] = "[[null]]";

TEST_F(PzPageFamiliesTest, ConfigGivesTheMediaHostOverTlsAndTheEnvironment) {
  biz::AppContext& context = biz::AppContext::Instance();
  // AppContext is a process-wide singleton, so the environment is saved here and put back after
  // the loops. Otherwise later tests would run in PRERELEASE, the last value set.
  const biz::EnvType before = context.env_type();
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/vonmir_pzinfo_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string ini = std::string(dir) + "/general.ini";
  // A file server on port 80 is reached over plain HTTP by the client itself; pages still get "https://".
  for (int port : {80, 443}) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before InitByConfigFile reads it.
    std::ofstream(ini) << "[com]\nenv=0\n[svr0]\nfilesvr=media.test.local\nfileport=" << port << "\n";
    ASSERT_TRUE(context.server_information().InitByConfigFile(ini, biz::DISTRIBUTION));
    for (biz::EnvType env : {biz::DISTRIBUTION, biz::DAILY, biz::PRERELEASE}) {
      // The ini says env=0 in each round, yet the expected envType follows this setter. The answer
      // is thus taken from the context and not from the file.
      context.set_env_type(env);
      // Arguments are not read.
      for (const char* arguments : {"", "1, 'x'"}) {
        // The port does not show up in the host for either 80 or 443, and splitWidth is a text,
        // not a number.
        EXPECT_EQ(Call("pzinfo.getConfig", arguments),
                  R"([[null,{"envType":)" + std::to_string(env) +
                      R"(,"host":"https://media.test.local","splitWidth":"300"}]])")
            << port << " " << env;
      }
    }
  }
  context.set_env_type(before);
  // rmdir removes only an empty directory, so the file has to go first.
  unlink(ini.c_str());
  rmdir(dir);
  EXPECT_EQ(TakeEvents(), Events());
}

TEST_F(PzPageFamiliesTest, HeaderTakesExactlyFiveItemsAndTextsOnly) {
  // The arguments map by position: avatar_media_id, title, notify_id, app_key, msg_key. orgline
  // stays empty and type is fixed, whatever the page passes.
  EXPECT_EQ(Call("pzinfo.showHeader", "'m1', 'Title', 'n1', 'ak', 'mk'"), kNull);
  EXPECT_EQ(TakeEvents(),
            Events{R"(show_header {"app_key":"ak","avatar_media_id":"m1","msg_key":"mk","notify_id":"n1",)"
                   R"("orgline":"","title":"Title","type":"web_header"})"});
  // Numbers read as empty texts.
  EXPECT_EQ(Call("pzinfo.showHeader", "7, 'T', 3, 'ak', 1.5"), kNull);
  // Only the three numeric positions become empty; 'T' and 'ak' still come through, and the event
  // is sent all the same.
  EXPECT_EQ(TakeEvents(), Events{R"(show_header {"app_key":"ak","avatar_media_id":"","msg_key":"","notify_id":"",)"
                                 R"("orgline":"","title":"T","type":"web_header"})"});
  // One item short, one item over, and none: the count is checked before anything reaches the
  // host.
  for (const char* arguments : {"'m1', 'T', 'n1', 'ak'", "'m1', 'T', 'n1', 'ak', 'mk', 'x'", ""}) {
    EXPECT_EQ(Call("pzinfo.showHeader", arguments), Refused("vonmir.pzinfo.showHeader")) << arguments;
    EXPECT_EQ(TakeEvents(), Events()) << arguments;
  }
}

TEST_F(PzPageFamiliesTest, BackNativeIsNeverAnsweredAndCarriesNoPayload) {
  // The page's callback stays silent, but the host is still told. The argument 'x' is dropped, and
  // the event has no dictionary at all, as opposed to an empty one.
  EXPECT_EQ(Call("pzinfo.backNative", "'x'"), "[]");
  EXPECT_EQ(TakeEvents(), Events{"back_native null"});
}

TEST_F(PzPageFamiliesTest, SubTabSwitchCopiesOnlyADictionarySecondOfTwo) {
  struct Case {
    const char* arguments;
    Events events;
  } cases[] = {
      {"'week', {view: 'day', index: 2, nested: {a: [1, 'b']}}",
       {R"(switch_tab {"index":2,"nested":{"a":[1,"b"]},"view":"day"})"}},
      {"{view: 'day'}", {}},
      {"'week', 'day'", {}},
      {"'week', [1]", {}},
      {"'week', {view: 'day'}, 'extra'", {}},
      {"", {}},
  };
  // The answer is null in each row, whether or not the tab switched, so a page cannot learn from
  // it that its arguments were ignored. Only the recorded event tells the rows apart.
  for (const Case& c : cases) {
    EXPECT_EQ(Call("pzinfo.switchSubTab", c.arguments), kNull) << c.arguments;
    EXPECT_EQ(TakeEvents(), c.events) << c.arguments;
  }
}

TEST_F(PzPageFamiliesTest, ConfigByKeyOutsideItsShapeIsNeverAnsweredNorLookedUp) {
  // Discard what setup logged, so the first comparison in the loop sees the lines of its own call
  // alone.
  logs_->Take();
  // In order: a number outside the accepted ones, a negative one, a missing second item, one item
  // too many, and nothing.
  for (const char* arguments : {"'k', 3", "'k', -1", "'k'", "'k', 0, 'x'", ""}) {
    EXPECT_EQ(Call("pzinfo.getConfigByKey", arguments), "[]") << arguments;
    // The entry line is logged even for arguments that are then turned away. Comparing the whole
    // list shows that nothing further was logged after it.
    EXPECT_EQ(TakeFamilyLogs(), std::vector<std::string>{"0 [KPW - CPZInfo] Call GetConfigByKey\n"}) << arguments;
  }
}

TEST_F(PzPageFamiliesTest, ConferenceStartDefaultsToVideoAndReadsOnlyABoolean) {
  struct Case {
    const char* arguments;
    const char* video;
  } cases[] = {
      {"", "true"},
      {"{isVideoConference: true}", "true"},
      {"{isVideoConference: false}", "false"},
      {"{}", "false"},
      {"{isVideoConference: 'true'}", "false"},
      {"{isVideoConference: 1}", "false"},
      {"'video'", "false"},
      {"{isVideoConference: true}, 'ignored'", "true"},
  };
  // The video default applies only when there is no argument at all. An empty object already
  // counts as given and yields false, as do the text 'true' and the number 1, since neither is
  // converted to a boolean.
  for (const Case& c : cases) {
    logs_->Take();
    EXPECT_EQ(Call("pzConference.createConference", c.arguments), kNull) << c.arguments;
    EXPECT_EQ(TakeEvents(),
              Events{std::string(R"(show_prepare {"is_video_conference":)") + c.video + R"(,"show_mode":2})"})
        << c.arguments;
    // Derives the argument count the log should show. The empty text gives 0; "{isVideoConference:
    // true}, 'ignored'" contains a comma, space and quote and gives 2; "{isVideoConference:
    // 'true'}" has a colon before its quote and gives 1. A new row with two arguments must have a
    // text as its second for this to hold.
    const std::string count =
        *c.arguments == '\0' ? "0" : (std::string(c.arguments).find(", '") != std::string::npos ? "2" : "1");
    EXPECT_EQ(TakeFamilyLogs(), std::vector<std::string>{"0 OnCreateConference " + count + "\n"}) << c.arguments;
  }
}

TEST_F(PzPageFamiliesTest, ConferenceJoinNeedsACodeAndA32BitInviter) {
  const std::string refused = R"([[{"code":306,"message":"JoinConference invalid arguments"}]])";
  struct Case {
    const char* arguments;
    std::string answer;
    Events events;
  } cases[] = {
      {"{meetingCode: '123 456', inviterId: 10002}",
       kNull,
       {R"(show_prepare {"inviterId":10002,"meetingCode":"123 456","show_mode":1})"}},
      {"{meetingCode: 'c', inviterId: -5}, 'ignored'",
       kNull,
       {R"(show_prepare {"inviterId":-5,"meetingCode":"c","show_mode":1})"}},
      {"{meetingCode: '', inviterId: 10002}", refused, {}},
      {"{meetingCode: 'c'}", refused, {}},
      {"{meetingCode: 'c', inviterId: 0}", refused, {}},
      {"{meetingCode: 'c', inviterId: 4294967296}", refused, {}},
      {"{meetingCode: 'c', inviterId: '10002'}", refused, {}},
      {"{inviterId: 10002}", refused, {}},
      {"'c'", refused, {}},
  };
  // The inviter may be negative, as -5 passes, but not 0. 4294967296 is 2 to the 32nd, one more
  // than 32 bits can hold, and is refused instead of being cut down. The text '10002' is not
  // converted either.
  for (const Case& c : cases) {
    EXPECT_EQ(Call("pzConference.joinConference", c.arguments), c.answer) << c.arguments;
    EXPECT_EQ(TakeEvents(), c.events) << c.arguments;
  }
  logs_->Take();
  // No argument at all takes another path than a malformed one: the code is -1 in place of 306,
  // and the same message is also logged.
  EXPECT_EQ(Call("pzConference.joinConference"),
            R"([[{"code":-1,"message":"invalid arg or current user module is not init."}]])");
  EXPECT_EQ(TakeEvents(), Events());
  EXPECT_EQ(TakeFamilyLogs(),
            std::vector<std::string>{"2 OnJoinConference invalid arg or current user module is not init.\n"});
}

TEST_F(PzPageFamiliesTest, AnnouncementsAreRefusedAndTheLatestIsAnEmptyObjectText) {
  EXPECT_EQ(Call("pzAnnouncement.list", "{}"), Refused("vonmir.pzAnnouncement.list"));
  EXPECT_EQ(Call("pzAnnouncement.read", "'id'"), Refused("vonmir.pzAnnouncement.read"));
  logs_->Take();
  EXPECT_EQ(Call("pzGroupAnnouncement.latest", "'group'"), R"([[null,"{}"]])");
  // Reads the second argument of the last call's first answer in the page itself. It must be the
  // text "{}", which the page has to parse, and not an object.
  EXPECT_EQ(Page(frame_, "typeof answers[answers.length - 1][0][1]"), "\"string\"");
  EXPECT_EQ(TakeFamilyLogs(), std::vector<std::string>{"0 PzGroupAnnouncementHandler OnLatest\n"});
  // Names in another letter case, or with no method, must not resolve to a handler. make_pair
  // turns the literals into const char pointers, which gives the pairs one common type despite
  // their different lengths.
  for (const auto& named : {std::make_pair("pzGroupAnnouncement", "Latest"), std::make_pair("pzAnnouncement", "latest"),
                            std::make_pair("pzinfo", "GetConfig"), std::make_pair("pzConference", "")}) {
    // Forge runs in a statement of its own, so forged_requests() in the expectation is read after
    // the forged call has been made.
    const std::vector<std::string> replies = Forge(named.first, named.second);
    EXPECT_EQ(replies, std::vector<std::string>{Canceled(kForgedContext, forged_requests())})
        << named.first << "." << named.second;
  }
  EXPECT_EQ(TakeEvents(), Events());
}

TEST_F(PzPageFamiliesTest, OutsidePageReachesNoneOfTheFamilies) {
  // Replaces the page opened in SetUp with one from another origin. The two takes that follow drop
  // what loading it wrote, so the later checks cover just the three calls.
  OpenFamilyPage("https://outside.example/app.html");
  TakeOutput();
  logs_->Take();
  const char kCanceledAtPage[] = R"([[{"code":-1,"msg":"The query has been canceled"},{}]])";
  EXPECT_EQ(Call("pzinfo.getConfigByKey", "'k', 0"), kCanceledAtPage);
  EXPECT_EQ(Call("pzinfo.showHeader", "'m', 't', 'n', 'a', 'k'"), kCanceledAtPage);
  EXPECT_EQ(Call("pzConference.createConference"), kCanceledAtPage);
  EXPECT_EQ(TakeOutput(), "");
  const std::vector<std::string> lines = logs_->Take();
  // Well-formed or not, a call that enters this handler logs this line first, so its absence shows
  // that the request was stopped before the handler. The unfiltered log is used here because whole
  // lines are compared.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "0 [KPW - CPZInfo] Call GetConfigByKey\n"), 0);
  EXPECT_EQ(TakeEvents(), Events());
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
