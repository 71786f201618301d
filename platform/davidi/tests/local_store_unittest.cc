// The local store under the data path: what it keeps aside, what it takes over from the earlier kind, and what
// a write that the disk refuses does to the call.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/davidi/testing/davidi_test_user.h"
#include "platform/davidi/tests/store_files.h"

namespace ostrel {
namespace yorb {
namespace test_support {
namespace {

namespace fs = std::filesystem;

// Runs engines on a scratch data folder and checks both the files they leave and what a later
// engine reads from them. The fixture creates the folder that the engine of uid 1001 uses, so a
// test can plant a store before an engine starts or look at the files afterwards. Where a restart
// matters, one user ends with its scope and another opens with the same uid and data path, so that
// only the disk connects the two. FullDisk makes writes fail for the length of a scope.
class LocalStoreTest : public ScratchFolderTest {
 protected:
  LocalStoreTest() : ScratchFolderTest("davidi-store-test-") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // Has to match the path that the engine builds below its data path, since a store planted
    // elsewhere would never be opened.
    store_dir = dir / "data" / "davidi" / "1001";
    fs::create_directories(store_dir);
  }

  std::string data_path() const { return (dir / "data").string(); }

  // The names in the user's store folder that start with `prefix`.
  std::vector<std::string> FilesStarting(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(store_dir)) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. "store.json" therefore also finds "store.json.unreadable-" names.
      if (name.rfind(prefix, 0) == 0)
        names.push_back(name);
    }
    return names;
  }

  static std::vector<OVXMessage> LocalMessages(User& user, const std::string& cid) {
    Outcome<std::vector<OVXMessage>> page;
    // The page callback has a second argument that OnOk does not take, so a lambda holds this copy
    // and passes on the messages alone.
    std::function<void(const std::vector<OVXMessage>&)> ok = page.OnOk();
    user.msg->ListPreviousLocalMsgs(
        cid, -1, 50, [ok](const std::vector<OVXMessage>& msgs, bool) { ok(msgs); }, page.OnFail());
    page.Wait();
    // A failed or unanswered call gives an empty list, so callers check the size before they
    // index.
    return page.ok.size() ? page.ok.last() : std::vector<OVXMessage>();
  }

  fs::path store_dir;
};

TEST_F(LocalStoreTest, AnUnreadableStoreIsKeptAsideBeforeAnEmptyOneReplacesIt) {
  struct Case {
    const char* file;
    const char* bytes;
  };
  for (const Case& c : {Case{"store.json", "{ not json"}, Case{"store.db",
                                                               "not a database, though long enough to look "
                                                               "like the start of one of some pages"}}) {
    SCOPED_TRACE(c.file);
    // Empties the folder between the cases, so that files from the first cannot be opened or
    // counted in the second.
    fs::remove_all(store_dir);
    fs::create_directories(store_dir);
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before an engine opens it.
    std::ofstream(store_dir / c.file, std::ios::binary) << c.bytes;
    auto watcher = std::make_shared<DbWatcher>();
    {
      std::shared_ptr<OVXEngine> engine(CreateOVXEngine("4d2c81f"));
      // Set before the manager is created, because creating it opens the store and the error is
      // reported to this listener.
      engine->SetListener(watcher);
      engine->GetSettingService()->SetDataPath(data_path());
      Outcome<Nothing> started;
      engine->Start(started.OnDone(), started.OnFail());
      ASSERT_TRUE(started.Wait());
      Outcome<std::shared_ptr<OVXManager>> created;
      engine->CreateIMManager(OVXUserId{"1001", "im.test"}, {}, created.OnOk(), created.OnFail());
      ASSERT_TRUE(created.Wait());
      ASSERT_TRUE(watcher->errors.WaitFor(1));
      Outcome<std::vector<OVXConversation>> convs;
      created.ok.last()->GetConvService()->ListAllStatusLocalConvs(0, 10, convs.OnOk(), convs.OnFail());
      ASSERT_TRUE(convs.Wait());
      EXPECT_TRUE(convs.ok.last().empty());
    }
    const std::vector<std::string> aside = FilesStarting(std::string(c.file) + ".unreadable-");
    ASSERT_EQ(1u, aside.size()) << "the unreadable store was not kept";
    // The content is compared byte for byte: the file may get a new name but must not be altered.
    EXPECT_EQ(c.bytes, ReadFile(store_dir / aside[0]));
  }
}

// The engine's stores and the client's databases share the process's one SQLite, the engine's shared library: a
// second one would keep its own locks and settings for the same process.
TEST_F(LocalStoreTest, TheStoreRunsOnTheProcesssOneSqlite) {
  User alice("1001", data_path());
  // The store has to be open before the maps are read, since the check is about the libraries in
  // use at that moment.
  alice.Barrier();
  ASSERT_TRUE(fs::exists(store_dir / "store.db"));
  std::set<std::string> mapped;
  std::ifstream maps("/proc/self/maps");
  // A library is mapped in several pieces, each with a line of its own. Taking the text from the
  // first slash on and putting it in a set leaves one entry for each file.
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path != std::string::npos &&
        fs::path(line.substr(path)).filename().string().find("sqlite") != std::string::npos)
      mapped.insert(line.substr(path));
  }
  ASSERT_EQ(1u, mapped.size());
  EXPECT_EQ("libvonmir_sqlite3.so", fs::path(*mapped.begin()).filename().string());
  Dl_info engine;
  // dladdr gives 0 on failure, otherwise it fills in the file that holds the function this program
  // calls.
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&sqlite3_open_v2), &engine));
  // The maps show resolved paths while dli_fname may lead through a symbolic link, hence
  // canonical.
  EXPECT_EQ(*mapped.begin(), fs::canonical(engine.dli_fname).string());
}

TEST_F(LocalStoreTest, AStoreOfTheEarlierKindMovesOverOnceWithItsSendsCutShortFailed) {
  // What an earlier version left: one conversation, a message received and one whose send a quit cut short.
  std::ofstream(store_dir / "store.json") << R"({"version":1,"next_localid":7,"store_key":"5eed",
    "conversations":[{"cid":"1001:1002","type":1,"status":0,"draft":"half a thought"}],
    "messages":[
      {"cid":"1001:1002","mid":"41","localid":"5","created_at":1000,"status":0,"sender":{"uid":"1002"},
       "content":{"content_type":1,"text_content":{"text":"from the peer"}}},
      {"cid":"1001:1002","localid":"6","created_at":2000,"status":1,"sender":{"uid":"1001"},
       "content":{"content_type":1,"text_content":{"text":"cut short"}}}]})";
  // The first run finds only store.json and takes it over; the second finds what the first one
  // wrote. The user ends with each round, and neither signs in, so all that is checked comes from
  // the local store.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "moved over" : "from the database");
    User alice("1001", data_path());
    std::vector<OVXMessage> msgs = LocalMessages(alice, "1001:1002");
    ASSERT_EQ(2u, msgs.size());
    EXPECT_EQ("from the peer", msgs[0].content.text_content.text);
    EXPECT_EQ("cut short", msgs[1].content.text_content.text);
    // The planted message "6" has status 1 and no mid. It must be failed on the first run and
    // still be so on the second.
    EXPECT_EQ(SEND_STATUS_SEND_FAIL, msgs[1].status) << "a send no run finishes stays sending for ever";
    Outcome<std::vector<OVXConversation>> convs;
    alice.conv->GetLocalConversations({"1001:1002"}, convs.OnOk(), convs.OnFail());
    ASSERT_TRUE(convs.Wait());
    ASSERT_EQ(1u, convs.ok.last().size());
    EXPECT_EQ("half a thought", convs.ok.last()[0].draft);
    // The prefix covers copies kept aside as well, so a store that was taken over leaves neither
    // itself nor such a copy.
    EXPECT_TRUE(FilesStarting("store.json").empty());
  }
}

// The process's files may grow no more while it lives, as on a full disk; SIGXFSZ is the failed write's, not
// the end of the test program.
class FullDisk {
 public:
  // The signal is ignored before the limit falls, since a write in between by any thread would end
  // the process. Only the soft limit goes to 0; a lowered hard limit could not be raised again
  // without privileges.
  FullDisk() {
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    rlimit full{0, old_limit_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &full);
  }
  // Undone in the opposite order: the signal stays ignored until files may grow again.
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_limit_;
  sighandler_t old_handler_;
};

TEST_F(LocalStoreTest, AChangeTheDiskRefusesFailsItsCallAndIsStoredOnceThereIsRoom) {
  auto watcher = std::make_shared<DbWatcher>();
  std::string cid;
  {
    User alice("1001", data_path());
    User bob("1002");
    alice.engine->SetListener(watcher);
    ASSERT_TRUE(alice.SignIn() && bob.SignIn());
    cid = alice.OpenSingle(bob).cid;
    // Lets the writes of the sign-in and of the new conversation finish, so that the draft is the
    // change that meets the full disk.
    alice.Barrier();
    {
      FullDisk full;
      Outcome<Nothing> drafted;
      alice.conv->UpdateDraftMessage(cid, "refused", drafted.OnDone(), drafted.OnFail());
      ASSERT_TRUE(drafted.Wait());
      ASSERT_EQ(1u, drafted.fail.size()) << "answered as stored";
      EXPECT_EQ(OVX_ERR_CODE_FILE, drafted.fail.last().code);
      // The failure shows twice, in the answer to the call and as an error at the listener.
      EXPECT_TRUE(watcher->errors.WaitFor(1));
    }
    Outcome<OVXMessage> noted;
    OVXMsgSendMessage note;
    note.cid = cid;
    note.content.content_type = CONTENT_TYPE_TEXT;
    note.content.text_content.text = "once there is room";
    // The first change after the limit is lifted. It touches the messages and not the draft, so a
    // stored draft below can only come from the refused change.
    alice.msg->SendMessageTolocal(note, noted.OnOk(), noted.OnFail());
    ASSERT_TRUE(noted.Wait());
    ASSERT_EQ(1u, noted.ok.size());
  }
  // Alice's first engine is gone by now, so the draft and the message have to come from the disk.
  User again("1001", data_path());
  std::vector<OVXMessage> msgs = LocalMessages(again, cid);
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ("once there is room", msgs[0].content.text_content.text);
  Outcome<std::vector<OVXConversation>> convs;
  again.conv->GetLocalConversations({cid}, convs.OnOk(), convs.OnFail());
  ASSERT_TRUE(convs.Wait());
  ASSERT_EQ(1u, convs.ok.last().size());
  // The refused change stayed in the engine and went in with the next one.
  EXPECT_EQ("refused", convs.ok.last()[0].draft);
}

TEST_F(LocalStoreTest, AGroupLeftAndTakenOffTheListStaysOffItAtTheNextSignIn) {
  std::string cid;
  {
    User alice("1001", data_path());
    User bob("1002");
    User carol("1003");
    ASSERT_TRUE(alice.SignIn() && bob.SignIn() && carol.SignIn());
    OVXGroupCreateGroupConvParam param;
    // Bob creates the group and is its owner, which leaves Alice an ordinary member who may leave.
    param.uids = {alice.id, carol.id};
    param.title = "Bob's";
    Outcome<OVXConversation> created;
    bob.group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    ASSERT_TRUE(created.Wait());
    cid = created.ok.last().cid;
    alice.Barrier();
    // Leaving, as the client does it: the group goes from her list once the server took her out.
    Outcome<Nothing> left;
    alice.group->Leave({"Alice", cid}, left.OnDone(), left.OnFail());
    ASSERT_TRUE(left.Wait());
    Outcome<Nothing> hidden;
    alice.conv->Hide(cid, hidden.OnDone(), hidden.OnFail());
    ASSERT_TRUE(hidden.Wait());
    alice.Barrier();
  }
  User again("1001", data_path());
  // Signing in brings the server's view of a group she has left. The stored hidden status has to
  // hold against it.
  ASSERT_TRUE(again.SignIn());
  again.Barrier();
  Outcome<std::vector<OVXConversation>> visible;
  again.conv->ListLocalConversationsWithOffset(0, 10, visible.OnOk(), visible.OnFail());
  Outcome<std::vector<OVXConversation>> every;
  again.conv->ListAllStatusLocalConvs(0, 10, every.OnOk(), every.OnFail());
  ASSERT_TRUE(visible.Wait() && every.Wait());
  EXPECT_TRUE(visible.ok.last().empty());
  // The group is still stored, so the empty visible list comes from its status and not from its
  // deletion.
  ASSERT_EQ(1u, every.ok.last().size());
  EXPECT_EQ(CONV_STATUS_HIDE, every.ok.last()[0].status);
  EXPECT_EQ(0u, again.conv_events->kicked.size()) << "no status change to report";
}

}  // namespace
}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel
