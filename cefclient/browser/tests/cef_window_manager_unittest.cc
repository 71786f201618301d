// The widget manager's policies over a started runtime: request contexts, PDF, extensions, the navigation
// filter, focus observers, the popup helper (a real recording program started in its place) and the quit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/testing/wait.h"
#include "cef_jsapi/tests/log_capture.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "cefclient/shared/browser/main_message_loop.h"
#include "cefclient/shared/tests/shell_harness.h"
#include "include/cef_app.h"
#include "include/cef_extension_handler.h"
#include "include/cef_request.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "utility/process_seam.h"

namespace {

using client_zell::CefWidgetManager;

// The shell's loop over the runtime's UI queue, counting its quits.
class CountingLoop : public client::MainMessageLoop {
 public:
  // Returns at once: the tests turn the UI queue themselves with FlushThread.
  int Run() override { return 0; }
  // Just counts, so a test can go on using the runtime after a quit and compare the number before
  // and after.
  void Quit() override { ++quits; }
  void PostTask(CefRefPtr<CefTask> task) override { CefPostTask(TID_UI, task); }
  bool RunsTasksOnCurrentThread() const override { return CefCurrentlyOn(TID_UI); }

  int quits = 0;
};

// A page host that never gets a browser, for the registry alone.
class BareHost : public client_zell::CefWidget {
 public:
  // Zero handles and a default size are enough here, since no browser is ever created for this
  // host.
  uint64_t GetXdisplay() override { return 0; }
  CefWindowHandle GetHandle() override { return CefWindowHandle(); }
  CefSize cefSize() override { return CefSize(); }
};

// Starts and stops the runtime around a manager. Start is not part of SetUp because each test
// picks its own command line, and a test may start several times as long as it calls Stop in
// between.
class ManagerTest : public testing::Test {
 protected:
  void TearDown() override { Stop(); }

  void Stop() {
    // Makes a second Stop harmless, so a test may stop early and TearDown can still call it.
    if (started_) {
      // The order matters: queued UI tasks run while the manager they may use still exists, and
      // the manager then drops its CEF references before CefShutdown, which needs them released.
      EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
      manager_.reset();
      CefShutdown();
      started_ = false;
    }
    // Stands outside the check because Start creates the loop before CefInitialize, which may fail
    // and leave started_ false.
    loop_.reset();
  }

  void Start(const std::vector<std::string>& argv) {
    // Kept as a member because CefMainArgs holds pointers to the arguments and does not own them.
    args_.reset(new host_testing::Args(argv));
    loop_.reset(new CountingLoop());
    CefSettings settings;
    ASSERT_TRUE(CefInitialize(args_->main_args(), settings, nullptr, nullptr));
    // Set just after CefInitialize has succeeded, so Stop never shuts down a runtime that did not
    // come up.
    started_ = true;
    manager_.reset(new CefWidgetManager(true));
  }

  std::unique_ptr<host_testing::Args> args_;
  std::unique_ptr<CountingLoop> loop_;
  std::unique_ptr<CefWidgetManager> manager_;
  bool started_ = false;
};

TEST_F(ManagerTest, OneSharedContextByDefault) {
  Start({"vonmirgov"});
  CefRefPtr<CefRequestContext> first = manager_->GetRequestContext(nullptr);
  CefRefPtr<CefRequestContext> second = manager_->GetRequestContext(nullptr);
  ASSERT_TRUE(first);
  // Both calls must give the same object, not merely two contexts that share storage.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_TRUE(first->IsSharingWith(CefRequestContext::GetGlobalContext()));
}

TEST_F(ManagerTest, ContextPerBrowserWithItsOwnOrTheSharedCache) {
  struct Case {
    std::vector<std::string> argv;
    // When true, cache_path is a prefix that is followed by the creation time in seconds; when
    // false, it is the whole expected path.
    bool epoch_suffix;
    std::string cache_path;
  };
  const Case cases[] = {
      {{"vonmirgov", "--request-context-per-browser"}, false, ""},
      {{"vonmirgov", "--request-context-per-browser", "--cache-path=/tmp/c"}, true, "/tmp/c/"},
      {{"vonmirgov", "--request-context-per-browser", "--cache-path=/tmp/c", "--request-context-shared-cache"},
       false,
       "/tmp/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    Start(c.argv);
    // The clock is read before and after both calls, so the number in the folder name must lie
    // between the two readings whatever the speed of the run.
    const long long before = static_cast<long long>(std::time(nullptr));
    CefRefPtr<CefRequestContext> first = manager_->GetRequestContext(nullptr);
    CefRefPtr<CefRequestContext> second = manager_->GetRequestContext(nullptr);
    const long long after = static_cast<long long>(std::time(nullptr));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    const std::string path = first->GetCachePath().ToString();
    if (c.epoch_suffix) {
      ASSERT_EQ(path.compare(0, c.cache_path.size(), c.cache_path), 0) << path;
      const long long seconds = std::stoll(path.substr(c.cache_path.size()));
      // std::stoll stops at the first character that is no digit, so "12ab" would pass as 12.
      // Building the path again from the number catches such a tail.
      EXPECT_EQ(path, c.cache_path + std::to_string(seconds));
      EXPECT_GE(seconds, before);
      EXPECT_LE(seconds, after);
    } else {
      EXPECT_EQ(path, c.cache_path);
    }
    // The next row brings another command line and needs a runtime started with it.
    Stop();
  }
}

// Named by the second they are made in, contexts made in one second, or after an earlier run left a folder of
// that name, still get a cache folder each.
TEST_F(ManagerTest, EveryPerBrowserContextHasACacheFolderOfItsOwn) {
  // A writable array, because mkdtemp puts the chosen name into it in place.
  char root[] = "/tmp/cache_folders_XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  // An earlier run's folders for this second and the next two.
  const long long now = static_cast<long long>(std::time(nullptr));
  std::vector<std::string> left;
  // Three seconds are taken, for example 100, 101 and 102, so the manager still meets a used name
  // if the clock moves on while the runtime starts.
  for (long long second = now; second < now + 3; ++second) {
    left.push_back(std::string(root) + "/" + std::to_string(second));
    ASSERT_EQ(mkdir(left.back().c_str(), 0700), 0);
  }
  Start({"vonmirgov", "--request-context-per-browser", std::string("--cache-path=") + root});
  std::vector<std::string> folders;
  // Four requests in quick succession will usually fall within one second, which makes the names
  // collide among themselves as well as with the earlier folders.
  for (int i = 0; i < 4; ++i) {
    CefRefPtr<CefRequestContext> context = manager_->GetRequestContext(nullptr);
    ASSERT_TRUE(context);
    folders.push_back(context->GetCachePath().ToString());
  }
  for (size_t i = 0; i < folders.size(); ++i) {
    // With position 0, rfind can match just at the start, so this tests for the prefix.
    EXPECT_EQ(folders[i].rfind(std::string(root) + "/", 0), 0u) << folders[i];
    EXPECT_EQ(std::find(left.begin(), left.end(), folders[i]), left.end()) << folders[i];
    for (size_t j = i + 1; j < folders.size(); ++j)
      EXPECT_NE(folders[i], folders[j]);
  }
  // The runtime ends before its folders are removed; the later call from TearDown then finds
  // nothing to stop.
  Stop();
  for (const std::string& folder : left)
    rmdir(folder.c_str());
  rmdir(root);
}

TEST_F(ManagerTest, OnlyPdfPluginsAreAllowed) {
  Start({"vonmirgov"});
  CefRefPtr<CefRequestContextHandler> handler = manager_->GetRequestContext(nullptr)->GetHandler();
  ASSERT_TRUE(handler);
  struct Case {
    const char* mime_type;
    cef_plugin_policy_t before;
    // The expected return value: true when the handler wrote a new policy. A PDF that is already
    // allowed gives false because nothing had to change, and "application/PDF" gives false because
    // the type is compared with its case.
    bool changed;
    cef_plugin_policy_t after;
  };
  const Case cases[] = {
      {"application/pdf", PLUGIN_POLICY_BLOCK, true, PLUGIN_POLICY_ALLOW},
      {"application/pdf", PLUGIN_POLICY_DETECT_IMPORTANT, true, PLUGIN_POLICY_ALLOW},
      {"application/pdf", PLUGIN_POLICY_ALLOW, false, PLUGIN_POLICY_ALLOW},
      {"application/PDF", PLUGIN_POLICY_BLOCK, false, PLUGIN_POLICY_BLOCK},
      {"application/x-shockwave-flash", PLUGIN_POLICY_BLOCK, false, PLUGIN_POLICY_BLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mime_type);
    // A copy for each row, since the handler reads and overwrites the policy through the pointer.
    cef_plugin_policy_t policy = c.before;
    EXPECT_EQ(c.changed, handler->OnBeforePluginLoad(c.mime_type, "", true, "", nullptr, &policy));
    EXPECT_EQ(c.after, policy);
  }
}

// Two extension folders, with a manifest each, under a fresh temporary folder.
class ExtensionFolders {
 public:
  ExtensionFolders() {
    char pattern[] = "/tmp/vonmir_ext_XXXXXX";
    // The name is copied into root_, as mkdtemp returns a pointer into the local array.
    root_ = mkdtemp(pattern);
    for (const char* name : {"one", "two"}) {
      const std::string dir = root_ + "/" + name;
      mkdir(dir.c_str(), 0700);
      // The temporary stream closes at the end of the statement, so the manifest is complete on
      // disk before a test starts the runtime.
      std::ofstream(dir + "/manifest.json") << "{\"name\": \"" << name << "\", \"version\": \"1\"}";
    }
  }
  ~ExtensionFolders() { std::system(("rm -rf " + root_).c_str()); }
  std::string path(const char* name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

// Looks up the path of each extension the context knows. The result is sorted so that a comparison
// does not depend on the order in which the ids come.
std::vector<std::string> ExtensionPaths(CefRefPtr<CefRequestContext> context) {
  std::vector<CefString> ids;
  context->GetExtensions(ids);
  std::vector<std::string> paths;
  for (const CefString& id : ids)
    paths.push_back(context->GetExtension(id)->GetPath().ToString());
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST_F(ManagerTest, ExtensionsLoadFromEachNonEmptyPartOfTheSwitch) {
  ExtensionFolders folders;
  // Captures from before the start, so that lines logged during start-up count too.
  jsapi_testing::LogCapture log;
  // The doubled semicolon makes an empty middle part. It must be passed over without a load and,
  // as the empty log shows below, without a complaint.
  Start({"vonmirgov", "--load-extension=" + folders.path("one") + ";;" + folders.path("two")});
  CefRefPtr<CefRequestContext> context = manager_->GetRequestContext(nullptr);
  // Initialisation, the load posted by it, and the runtime's answer.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(ExtensionPaths(context), (std::vector<std::string>{folders.path("one"), folders.path("two")}));
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(ManagerTest, ExtensionsRefusedWithAContextPerBrowser) {
  ExtensionFolders folders;
  jsapi_testing::LogCapture log;
  Start({"vonmirgov", "--request-context-per-browser", "--load-extension=" + folders.path("one")});
  CefRefPtr<CefRequestContext> context = manager_->GetRequestContext(nullptr);
  // Gives a load the same three turns it needs when it is permitted; checking sooner would find no
  // extension even if one were on its way.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(ExtensionPaths(context).empty());
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  // A captured line is the severity number, a space and then the message.
  EXPECT_EQ(lines[0],
            std::to_string(logging::LOG_ERROR) + " Cannot mix --load-extension and --request-context-per-browser\n");
}

TEST_F(ManagerTest, NoActivePageHostOrBrowserEver) {
  Start({"vonmirgov"});
  CefRefPtr<BareHost> host = new BareHost();
  manager_->OnCefWidgetCreated(host);
  // Activation alone is not enough: a registered host without a browser is not reported as the
  // active one.
  manager_->OnCefWidgetActivated(host.get());
  EXPECT_FALSE(manager_->GetActiveCefWidget());
  EXPECT_FALSE(manager_->GetActiveBrowser());

  // Created this late so that it holds just what the extension query logs.
  jsapi_testing::LogCapture log;
  CefRefPtr<CefRequestContextHandler> handler = manager_->GetRequestContext(nullptr)->GetHandler();
  // The context's handler answers for extensions as well, and the cast reaches that second
  // interface on the same object.
  CefExtensionHandler* extension_handler = dynamic_cast<CefExtensionHandler*>(handler.get());
  ASSERT_TRUE(extension_handler);
  EXPECT_FALSE(extension_handler->GetActiveBrowser(nullptr, nullptr, false));
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::to_string(logging::LOG_WARNING) + " No active browser available for extension \n");
}

TEST_F(ManagerTest, NavigationsToLocalFilesAndScriptsAreCancelled) {
  Start({"vonmirgov"});
  struct Case {
    const char* url;
    bool cancelled;
  };
  const Case cases[] = {
      {"file:///etc/passwd", true},
      {"FILE:///etc/passwd", true},
      {"JavaScript://%0aalert(1)", true},
      {"https://example.test/?next=file:///etc/passwd", false},
      {"javascript:alert(1)", false},  // not the "javascript://" form the filter knows
      {"app://web_content/index.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(c.url);
    bool cancel = false;
    // Browser and frame are null, so the decision has to come from the request's address.
    manager_->OnBeforeBrowse(nullptr, nullptr, nullptr, request, false, cancel);
    EXPECT_EQ(c.cancelled, cancel);
    // A cancel already set by someone else stays.
    bool already = true;
    manager_->OnBeforeBrowse(nullptr, nullptr, nullptr, request, false, already);
    EXPECT_TRUE(already);
  }
}

TEST_F(ManagerTest, FocusObserversHearInOwnerOrderOncePerOwner) {
  Start({"vonmirgov"});
  // Just the addresses matter, as keys. Elements of one array have a defined order, so &owners[0]
  // sorts before &owners[1] although the test registers it later.
  int owners[2];
  std::vector<std::string> heard;
  auto observer = [&heard](const std::string& tag) {
    // The tag is captured by copy because the parameter refers to a temporary that is gone once
    // observer returns; heard outlives the callbacks' use and is captured by reference.
    return [&heard, tag](std::string name, int browser_id) {
      heard.push_back(tag + " " + name + " " + std::to_string(browser_id));
    };
  };
  manager_->RegisterObserver(&owners[1], observer("second-owner"));
  manager_->RegisterObserver(&owners[0], observer("replaced"));
  // The same owner registers again and replaces its callback, so "replaced" is never heard.
  manager_->RegisterObserver(&owners[0], observer("first-owner"));
  // Neither a null owner with an empty callback nor the removal of an unknown key may disturb the
  // other observers.
  manager_->RegisterObserver(nullptr, client_zell::NotifyCallBack());
  manager_->UnregisterObserver(&heard);  // never registered

  manager_->NotifySetFocus(7);
  manager_->NotifyGotFocus(8);
  EXPECT_EQ(heard, (std::vector<std::string>{"first-owner set_focus 7", "second-owner set_focus 7",
                                             "first-owner got_focus 8", "second-owner got_focus 8"}));

  heard.clear();
  manager_->UnregisterObserver(&owners[0]);
  manager_->NotifyGotFocus(9);
  EXPECT_EQ(heard, std::vector<std::string>{"second-owner got_focus 9"});
}

TEST_F(ManagerTest, QuitWaitsAtMostSixtyRepostsForPageHosts) {
  Start({"vonmirgov"});
  // With no host registered the first turn already quits.
  manager_->PostQuit();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(loop_->quits, 1);

  // A host that never ends: the first cleanup and 60 re-posts, one UI task each.
  CefRefPtr<BareHost> host = new BareHost();
  manager_->OnCefWidgetCreated(host);
  manager_->PostQuit();
  int turns = 0;
  // The cap of 100 turns lets the test fail instead of running forever if the manager never gives
  // up waiting.
  while (loop_->quits == 1 && turns < 100) {
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    ++turns;
  }
  EXPECT_EQ(turns, 61);
  EXPECT_EQ(loop_->quits, 2);

  // A host that ends meanwhile: the next turn quits.
  manager_->PostQuit();
  // The wait is counted afresh for each request: were the 60 turns used up before still counted,
  // these five would already have quit.
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(loop_->quits, 2);
  manager_->OnCefWidgetDestroyed(host.get());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(loop_->quits, 3);
  // The manager has dropped its reference, so the test holds the last one.
  EXPECT_TRUE(host->HasOneRef());
}

TEST_F(ManagerTest, RegistrationMovesToTheUIThread) {
  Start({"vonmirgov"});
  CefRefPtr<BareHost> host = new BareHost();
  bool posted = false;
  // The closure holds the host by value, which keeps it alive on the other thread.
  ASSERT_TRUE(CefPostTask(TID_FILE_BACKGROUND, cef_base::Closure([this, host, &posted] {
                            manager_->OnCefWidgetCreated(host);
                            posted = true;
                          })));
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  // Read after the flush, which waits for the background thread to have run the task.
  ASSERT_TRUE(posted);
  // Not registered yet: only the test and the posted task hold the host.
  EXPECT_FALSE(host->HasOneRef());
  // This turn runs the registration. Removing the host before it would find nothing to remove, and
  // the reference would then be taken afterwards.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  manager_->OnCefWidgetDestroyed(host.get());
  EXPECT_TRUE(host->HasOneRef());
}

// A host that tells where it was deleted.
class DeletionProbe : public BareHost {
 public:
  // The flags belong to the test and have to outlive the probe, which writes them as it dies.
  DeletionProbe(bool* deleted, bool* on_ui) : deleted_(deleted), on_ui_(on_ui) {}
  ~DeletionProbe() override {
    *on_ui_ = CefCurrentlyOn(TID_UI);
    *deleted_ = true;
  }

 private:
  bool* deleted_;
  bool* on_ui_;
};

TEST_F(ManagerTest, LastReleaseOffTheUIThreadDeletesOnIt) {
  Start({"vonmirgov"});
  bool deleted = false;
  bool on_ui = false;
  // The test and the closure share one CefRefPtr through the shared_ptr. Clearing it on the
  // background thread thus drops the last reference; had the closure captured a CefRefPtr copy,
  // the test's own would have kept the host alive.
  auto holder = std::make_shared<CefRefPtr<client_zell::CefWidget>>(new DeletionProbe(&deleted, &on_ui));
  ASSERT_TRUE(CefPostTask(TID_FILE_BACKGROUND, cef_base::Closure([holder] { *holder = nullptr; })));
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  // The count has reached zero, but the deletion is merely queued for the UI thread.
  EXPECT_FALSE(deleted);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(on_ui);
}

// The helper program in place of corvel_shell: it writes its arguments, NUL-separated, then waits for the
// test's word before it ends, so that a caller waiting for it would be seen.
const char kRecordingShell[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "printf '%s\\0' \"$@\" > \"$dir/argv.tmp\" && mv \"$dir/argv.tmp\" \"$dir/argv\"\n"
    "i=0\n"
    "while [ ! -e \"$dir/release\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
    "touch \"$dir/done\"\n";

// Reports a chosen executable path and records each start, but really starts the program, so the
// arguments are checked as a process receives them.
class PopupSeam : public utility::ProcessSeam {
 public:
  explicit PopupSeam(std::string executable) : executable_(std::move(executable)) {}
  std::string ExecutablePath() override { return executable_; }
  bool StartDetached(const std::vector<std::string>& argv) override {
    // Recorded before the start, so the attempt is listed even if starting fails.
    started.push_back(argv);
    return utility::RealProcessSeam().StartDetached(argv);
  }
  // No test here expects the process to be ended, so a call is a failure.
  void KillSelf() override { ADD_FAILURE() << "KillSelf"; }
  void Sleep(std::chrono::milliseconds duration) override {}

  std::vector<std::vector<std::string>> started;

 private:
  std::string executable_;
};

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// Binary mode and iterators keep NULs, which the recorded arguments contain as separators.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ManagerTest, PopupUrlReachesTheHelperAsOneUntouchedArgument) {
  Start({"vonmirgov"});
  char pattern[] = "/tmp/vonmir_popup_XXXXXX";
  std::string dir = mkdtemp(pattern);
  const std::string root = dir;
  // An executable path well past 255 bytes.
  for (int i = 0; i < 6; ++i) {
    // A single name may not exceed 255 bytes, so the length comes from nesting: six parts of 51
    // characters give 306, and with the 24 of the root and 10 for the program name the path has
    // 340.
    dir += "/" + std::string(50, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  }
  const std::string executable = dir + "/vonmirgov";
  ASSERT_GT(executable.size(), 300u);
  std::ofstream(dir + "/corvel_shell") << kRecordingShell;
  ASSERT_EQ(chmod((dir + "/corvel_shell").c_str(), 0700), 0);

  PopupSeam seam(executable);
  utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
  // A marker that would appear if a shell interpreted one of the addresses below and ran its touch
  // command.
  const std::string pwned = root + "/pwned";
  const std::vector<std::string> urls = {
      "https://example.test/a?b=1&c=2",
      "https://example.test/\"; touch " + pwned + "; echo \"",
      "https://example.test/$(touch " + pwned + ")",
      "https://example.test/`touch " + pwned + "`",
      "https://example.test/back\\slash 'single' $HOME\nsecond line",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    // Files left by the previous address would satisfy the waits at once.
    for (const char* name : {"argv", "release", "done"})
      unlink((dir + "/" + name).c_str());
    manager_->OnBeforePopup(nullptr, nullptr, nullptr, url);
    // Returned while the helper still waits for its word.
    EXPECT_FALSE(Exists(dir + "/done"));
    // The script writes to argv.tmp and renames it, so once argv exists it is complete.
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return Exists(dir + "/argv"); }));
    // The script ends each argument with a NUL. One NUL, at the very end, proves that spaces,
    // quotes and the newline did not split the address.
    EXPECT_EQ(ReadFile(dir + "/argv"), url + std::string(1, '\0'));
    // Creating the file is the signal; its content does not matter.
    std::ofstream(dir + "/release").flush();
    // Waits for the script's last step, so it does not write into the next round or into the
    // folder being removed.
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return Exists(dir + "/done"); }));
  }
  utility::SetProcessSeamForTesting(previous);
  EXPECT_FALSE(Exists(pwned));
  ASSERT_EQ(seam.started.size(), urls.size());
  // The helper is taken from the folder of the reported executable and comes first in the argument
  // list.
  EXPECT_EQ(seam.started[0], (std::vector<std::string>{dir + "/corvel_shell", urls[0]}));
  std::system(("rm -rf " + root).c_str());
}

TEST_F(ManagerTest, PopupDroppedWithoutTheExecutablePath) {
  Start({"vonmirgov"});
  // Without a path there is no folder in which to look for the helper, so the popup is dropped
  // before a start is tried.
  PopupSeam seam("");
  utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
  manager_->OnBeforePopup(nullptr, nullptr, nullptr, "https://example.test/");
  utility::SetProcessSeamForTesting(previous);
  EXPECT_TRUE(seam.started.empty());
}

}  // namespace
