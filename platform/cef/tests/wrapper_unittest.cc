/*
 * Checks three helpers: the per-browser info map, the resource manager and the request contexts
 * with their extensions. The map test needs no browser and counts deletions to show who owns an
 * entry. The resource tests load pages whose requests pass through the client's two hooks into one
 * manager, which asks its providers in order. The context test compares the logged callbacks, with
 * their threads, against an exact list.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_extension_handler.h"
#include "include/cef_request_context.h"
#include "include/wrapper/cef_browser_info_map.h"
#include "include/wrapper/cef_resource_manager.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/tests/browser_test_support.h"

namespace {

using cef_test_support::RuntimeTest;
using cef_test_support::TextHandler;

// Adds one to the shared counter when destroyed, so the counter must outlive each object.
struct Tracked {
  explicit Tracked(int* deleted) : deleted(deleted) {}
  ~Tracked() { ++*deleted; }
  int* deleted;
};

// Notes each entry as "browser/id", takes out those with the given id and ends the walk after a
// set number of entries.
class Remover : public CefBrowserInfoMap<int, Tracked*>::Visitor {
 public:
  Remover(int remove_id, int stop_after) : remove_id_(remove_id), stop_after_(stop_after) {}
  bool OnNextInfo(int browser_id, int id, Tracked* info, bool* remove) override {
    seen.push_back(std::to_string(browser_id) + "/" + std::to_string(id));
    // Asking for removal hands the pointer over, so it is kept for the test to delete.
    if (id == remove_id_) {
      *remove = true;
      taken.push_back(info);
    }
    // The current entry is already counted, so a limit of 3 lets the third be seen and then stops.
    // A removal asked for in that last call still takes effect.
    return static_cast<int>(seen.size()) < stop_after_;
  }
  std::vector<std::string> seen;
  std::vector<Tracked*> taken;

 private:
  const int remove_id_;
  const int stop_after_;
};

TEST(CefBrowserInfoMapTest, VisitorsRemoveAndEmptiedBrowsersGo) {
  int deleted = 0;
  CefBrowserInfoMap<int, Tracked*> map;
  map.Add(1, 10, new Tracked(&deleted));
  map.Add(1, 11, new Tracked(&deleted));
  map.Add(2, 10, new Tracked(&deleted));
  map.Add(3, 12, new Tracked(&deleted));
  EXPECT_EQ(4u, map.size());
  EXPECT_EQ(2u, map.size(1));

  // Removing browser 2's only entry drops browser 2; the walk stops after three entries.
  Remover walk(10, 3);
  // The walk takes 1/10, leaves 1/11, takes 2/10 and stops before 3/12, so two of the four entries
  // remain.
  map.FindAll(&walk);
  EXPECT_EQ((std::vector<std::string>{"1/10", "1/11", "2/10"}), walk.seen);
  EXPECT_EQ(2u, walk.taken.size());
  EXPECT_EQ(0u, map.size(2));
  EXPECT_EQ(2u, map.size());
  for (Tracked* taken : walk.taken)
    delete taken;  // removed entries are the visitor's
  EXPECT_EQ(2, deleted);

  Remover find(12, 100);
  // Find returns the info even though the visitor removes it in the same call; the pointer then
  // belongs to the visitor, and a second Find gives null.
  EXPECT_TRUE(map.Find(3, 12, &find) != nullptr);
  EXPECT_EQ(1u, find.taken.size());
  delete find.taken[0];
  EXPECT_EQ(nullptr, map.Find(3, 12));
  EXPECT_EQ(nullptr, map.Find(9, 1));
  // Only 1/11 is still in the map, which brings the count from 3 to 4.
  map.clear();  // destructs what is left
  EXPECT_EQ(4, deleted);
  EXPECT_TRUE(map.empty());
}

// Gives each test a temporary folder served under a URL, and a manager wired to the client's
// hooks.
class ResourceManagerTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/cef_rm_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    // The served folder, with a file beside it outside it.
    root_ = pattern;
    dir_ = root_ + "/files";
    ASSERT_EQ(0, mkdir(dir_.c_str(), 0700));
    std::ofstream(dir_ + "/page.html") << "<p>from disk</p>";
    std::ofstream(root_ + "/cef_rm_outside.txt") << "outside";
    manager_ = new CefResourceManager();
    // The lower order number is asked first: the content at 10 hides the file of the same URL at
    // 50. Its identifier "c" lets a test remove it later.
    manager_->AddDirectoryProvider("http://ext.local/files", dir_, 50, "");
    manager_->AddContentProvider("http://ext.local/files/page.html", "<p>content first</p>", "text/html", 10, "c");
    // The hooks capture this copy by value, so each holds its own reference to the manager.
    cef_base::scoped_refptr<CefResourceManager> manager = manager_;
    client_->before_resource_load = [manager](CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) {
      return manager->OnBeforeResourceLoad(browser, frame, request, callback);
    };
    client_->resource_handler = [manager](CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request) {
      return manager->GetResourceHandler(browser, frame, request);
    };
  }
  // The hooks go first, as they hold references to the manager; the manager is then let go while
  // the base fixture is still up. The folder is deleted last.
  void TearDown() override {
    client_->before_resource_load = nullptr;
    client_->resource_handler = nullptr;
    manager_ = nullptr;
    RuntimeTest::TearDown();
    system(("rm -rf '" + root_ + "'").c_str());
  }

  // Loads the URL in the main frame and returns its document, or "failed" for a load that did not
  // end with status 200.
  std::string Load(CefRefPtr<CefBrowser> browser, const std::string& url) {
    // Takes out the events of earlier loads, which could otherwise satisfy the wait or the status
    // check.
    log_.Take();
    browser->GetMainFrame()->LoadURL(url);
    EXPECT_TRUE(WaitFor("OnLoadingStateChange done@UI"));
    return log_.Has("OnLoadEnd 200@UI") ? cef_testing::GetDocument(browser->GetMainFrame()) : "failed";
  }

  std::string root_;
  std::string dir_;
  cef_base::scoped_refptr<CefResourceManager> manager_;
};

TEST_F(ResourceManagerTest, ProvidersInOrderAndNoWayOutOfTheFolder) {
  CefRefPtr<CefBrowser> browser = CreateAndLoad("about:blank");
  // The query does not keep the URL from matching the provider's.
  EXPECT_EQ("<p>content first</p>", Load(browser, "http://ext.local/files/page.html?x=1"));
  // With the content gone, the same URL falls through to the folder.
  manager_->RemoveProviders("c");
  EXPECT_EQ("<p>from disk</p>", Load(browser, "http://ext.local/files/page.html"));
  EXPECT_EQ("text/html", cef_testing::GetDocumentMimeType(browser->GetMainFrame()));
  // The middle part is the folder's own name, giving /files/../files/../cef_rm_outside.txt. Joined
  // plainly to dir_, that would reach the file SetUp wrote beside the folder, so a failure is not
  // due to a missing file.
  std::string outside = "http://ext.local/files/../" + dir_.substr(dir_.rfind('/') + 1) + "/../cef_rm_outside.txt";
  EXPECT_EQ("failed", Load(browser, outside));
  EXPECT_EQ("failed", Load(browser, "http://ext.local/files/missing.html"));

  // A provider of our own that answers later, from another thread.
  class Later : public CefResourceManager::Provider {
   public:
    // False passes the request on to the next provider. True claims it, and the load then waits
    // until Continue is called.
    bool OnRequest(cef_base::scoped_refptr<CefResourceManager::Request> request) override {
      if (request->url().find("/later") == std::string::npos)
        return false;
      // The thread is detached, so it captures the request by value to keep it alive until the
      // answer is given.
      std::thread([request] { request->Continue(TextHandler("later")); }).detach();
      return true;
    }
  };
  // Order 0 puts it ahead of the folder, and the manager takes ownership of the provider.
  manager_->AddProvider(new Later, 0, "later");
  EXPECT_EQ("later", Load(browser, "http://ext.local/later"));
}

TEST_F(ResourceManagerTest, LastReleaseElsewhereDeletesOnTheIoThread) {
  struct Probe : public CefResourceManager::Provider {
    explicit Probe(std::atomic<int>* where) : where(where) {}
    // 1 means destroyed on the IO thread, 2 on another; 0 is left if the destructor has not run.
    ~Probe() override { *where = CefCurrentlyOn(TID_IO) ? 1 : 2; }
    bool OnRequest(cef_base::scoped_refptr<CefResourceManager::Request>) override { return false; }
    std::atomic<int>* where;
  };
  std::atomic<int> where{0};
  // A separate manager, because the fixture's is also held by the client's hooks and would outlive
  // the release below.
  cef_base::scoped_refptr<CefResourceManager> manager = new CefResourceManager();
  manager->AddProvider(new Probe(&where), 0, "");
  manager = nullptr;  // on the UI thread
  // The deletion is queued on the IO thread; the flush lets it run before the result is read and
  // before the variable it writes to goes away.
  ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
  EXPECT_EQ(1, where.load());
}

class ContextTest : public RuntimeTest {};

TEST_F(ContextTest, ContextsAndExtensions) {
  // Serves as handler for both the context and its extensions, so that their callbacks land in one
  // log in order.
  class Handler : public CefRequestContextHandler, public CefExtensionHandler {
   public:
    explicit Handler(cef_test_support::EventLog* log) : log_(log) {}
    void OnRequestContextInitialized(CefRefPtr<CefRequestContext>) override {
      log_->Add("OnRequestContextInitialized");
    }
    void OnExtensionLoaded(CefRefPtr<CefExtension> extension) override {
      log_->Add("OnExtensionLoaded " + extension->GetManifest()->GetString("name").ToString());
      // Keeps the extension for the checks after the wait.
      loaded = extension;
    }
    void OnExtensionLoadFailed(cef_errorcode_t result) override { log_->Add("OnExtensionLoadFailed"); }
    CefRefPtr<CefExtension> loaded;

   private:
    cef_test_support::EventLog* log_;
    IMPLEMENT_REFCOUNTING(Handler);
  };
  CefRefPtr<Handler> handler = new Handler(&log_);
  CefRequestContextSettings settings;
  settings.cache_path = "/tmp/ctx";
  CefRefPtr<CefRequestContext> own = CefRequestContext::CreateContext(settings, handler.get());
  // Made from the first context, it shares that one's storage and reports the same cache path. It
  // has no handler, so the log holds a single initialization.
  CefRefPtr<CefRequestContext> sharing = CefRequestContext::CreateContext(own, nullptr);
  CefRefPtr<CefRequestContext> global = CefRequestContext::GetGlobalContext();
  EXPECT_TRUE(global->IsGlobal());
  EXPECT_TRUE(global->IsSame(CefRequestContext::GetGlobalContext()));
  EXPECT_TRUE(sharing->IsSharingWith(own));
  EXPECT_FALSE(own->IsSharingWith(global));
  EXPECT_EQ("/tmp/ctx", sharing->GetCachePath().ToString());

  char pattern[] = "/tmp/cef_ext_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  std::string dir = pattern;
  // The name written here is the one expected back in the log.
  std::ofstream(dir + "/manifest.json") << "{\"name\":\"set_page_color\",\"version\":\"1.0\"}";
  own->LoadExtension(dir, nullptr, handler.get());
  own->LoadExtension(dir + "/missing", nullptr, handler.get());
  // The failing load is asked for last, so once its event arrives the others are expected to be in
  // the log already.
  ASSERT_TRUE(WaitFor("OnExtensionLoadFailed@UI"));
  EXPECT_EQ((std::vector<std::string>{"OnRequestContextInitialized@UI", "OnExtensionLoaded set_page_color@UI",
                                      "OnExtensionLoadFailed@UI"}),
            log_.Take());
  ASSERT_TRUE(handler->loaded);
  EXPECT_EQ(dir, handler->loaded->GetPath().ToString());
  EXPECT_TRUE(own->HasExtension(handler->loaded->GetIdentifier()));
  EXPECT_EQ(32u, handler->loaded->GetIdentifier().length());
  // Unloading takes the extension out of the context, but the handler's reference keeps the object
  // alive, so its identifier can still be read.
  handler->loaded->Unload();
  EXPECT_FALSE(own->HasExtension(handler->loaded->GetIdentifier()));
  handler->loaded = nullptr;
  system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
