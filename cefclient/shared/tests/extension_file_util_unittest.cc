/*
 * Exercises the file, resource, extension and image helpers against real files and the runtime's
 * own threads. The test body runs on the UI thread, so blocking work is posted elsewhere and
 * flushed before its results are checked. The extension tests create the resource directory beside
 * the executable, write different manifests there and compare both the load callbacks and the
 * logged errors. That directory and the log hook are shared by the whole process, so the fixture
 * sets them up and takes them down around the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "cefclient/browser/image_cache.h"
#include "cefclient/shared/browser/extension_util.h"
#include "cefclient/shared/browser/file_util.h"
#include "cefclient/shared/browser/resource_util.h"
#include "include/cef_path_util.h"
#include "include/cef_request_context.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace {

namespace extension_util = client::extension_util;
namespace file_util = client::file_util;

std::string ExeDir() {
  char buffer[1024];
  ssize_t len = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  EXPECT_GT(len, 0);
  std::string exe(buffer, len);
  // Cuts at the last slash and drops it, so callers add their own separator.
  return exe.substr(0, exe.rfind('/'));
}

// Runs `work` on the runtime's file thread and waits for it.
void OnFileThread(const std::function<void()>& work) {
  bool done = false;
  CefPostTask(TID_FILE_BACKGROUND, cef_base::Closure([&] {
                work();
                done = true;
              }));
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  // Shows that the task really ran and was not merely dropped by the flush. `done` and `work` are
  // captured by reference, so the wait must come before this function returns.
  ASSERT_TRUE(done);
}

TEST(FileUtil, JoinPathAndExtensions) {
  struct Case {
    std::string a, b, joined;
  };
  // One slash ends up between two non-empty parts, however many they bring: "a/" and "/b" give
  // "a/b". An empty part adds no slash, and "/" with "/b/c" stays an absolute path.
  const Case cases[] = {
      {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
      {"", "b", "b"},      {"a", "", "a"},    {"", "", ""},       {"/", "/b/c", "/b/c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.joined, file_util::JoinPath(c.a, c.b)) << c.a << " + " << c.b;

  // The extension follows the last dot and keeps its letter case, so x.tar.GZ gives GZ. The image
  // type ignores case, but needs a real extension: the bare name png has none.
  EXPECT_EQ("GZ", file_util::GetFileExtension("x.tar.GZ"));
  EXPECT_EQ("", file_util::GetFileExtension("noext"));
  EXPECT_EQ(client::ImageCache::TYPE_JPEG, client::ImageCache::GetImageType("x.JPEG"));
  EXPECT_EQ(client::ImageCache::TYPE_JPEG, client::ImageCache::GetImageType("x.jpg"));
  EXPECT_EQ(client::ImageCache::TYPE_PNG, client::ImageCache::GetImageType("a/b.Png"));
  EXPECT_EQ(client::ImageCache::TYPE_NONE, client::ImageCache::GetImageType("x.gif"));
  EXPECT_EQ(client::ImageCache::TYPE_NONE, client::ImageCache::GetImageType("png"));
}

TEST(FileUtil, ReadAndWriteOffTheRuntimeThreads) {
  // An array rather than a pointer to a literal, because mkdtemp replaces the X characters in
  // place.
  char dir[] = "/tmp/fileutilXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/f.bin";
  const std::string twenty = "0123456789abcdefghij";

  OnFileThread([&] {
    EXPECT_EQ(20, file_util::WriteFile(path, twenty.data(), 20));
    // Starts with other text to show that a read replaces the string instead of adding to it.
    std::string contents = "old";
    EXPECT_TRUE(file_util::ReadFileToString(path, &contents));
    EXPECT_EQ(twenty, contents);
    EXPECT_FALSE(file_util::ReadFileToString(path, &contents, 10));  // longer than the limit
    // The failed read still delivers the bytes up to its limit, here the first 10 of 20.
    EXPECT_EQ("0123456789", contents);
    // A limit equal to the file's length is enough; only a longer file fails.
    EXPECT_TRUE(file_util::ReadFileToString(path, &contents, 20));
    // The output may be null when the caller only wants to know whether the read succeeds.
    EXPECT_TRUE(file_util::ReadFileToString(path, nullptr));
    EXPECT_FALSE(file_util::ReadFileToString(path + ".missing", &contents));
    EXPECT_EQ(-1, file_util::WriteFile(std::string(dir) + "/no/such/dir", "x", 1));
  });

  // A plain worker thread may read too.
  std::thread worker([&] {
    std::string contents;
    EXPECT_TRUE(file_util::ReadFileToString(path, &contents));
    EXPECT_EQ(twenty, contents);
  });
  worker.join();

  // Refused where blocking would stall the runtime: the UI thread (this one) and the IO thread.
  std::string contents = "kept";
  // A refusal comes before the output is cleared, unlike a read that fails on its limit.
  EXPECT_FALSE(file_util::ReadFileToString(path, &contents));
  EXPECT_EQ("kept", contents);
  EXPECT_EQ(-1, file_util::WriteFile(path, "x", 1));
  // Both start at values a refusal does not produce, so a task that never ran would fail the
  // checks.
  bool io_read = true;
  int io_written = 0;
  CefPostTask(TID_IO, cef_base::Closure([&] {
                io_read = file_util::ReadFileToString(path, nullptr);
                io_written = file_util::WriteFile(path, "x", 1);
              }));
  ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
  EXPECT_FALSE(io_read);
  EXPECT_EQ(-1, io_written);

  // Reads through the standard library, because file_util refuses this thread. The old contents
  // show that neither refused write truncated the file.
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(twenty, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  unlink(path.c_str());
  rmdir(dir);
}

TEST(ResourceUtil, ResourceDirIsBesideTheExecutable) {
  std::string dir = "unchanged";
  ASSERT_TRUE(client::GetResourceDir(dir));
  EXPECT_EQ(ExeDir() + "/cefclient_files", dir);

  // Loading appends, so the text already there must survive a failed load unchanged.
  std::string data = "before";
  EXPECT_FALSE(client::LoadBinaryResource("no_such_resource.bin", data));
  EXPECT_EQ("before", data);
  EXPECT_FALSE(client::GetBinaryResourceReader("no_such_resource.bin"));
}

TEST(ExtensionUtil, InternalExtensionsAndOrigins) {
  CefString resources;
  ASSERT_TRUE(CefGetPath(PK_DIR_RESOURCES, resources));
  const std::string res = resources.ToString();
  struct Case {
    std::string path;
    bool internal;
    std::string resource_path;
  };
  // A path is internal when its first component is exactly set_page_color, either relative or
  // directly under the runtime's resource directory. Longer names, other letter case and other
  // parent directories do not match. Internal paths come back under extensions/, the rest as they
  // were given.
  const Case cases[] = {
      {"set_page_color", true, "extensions/set_page_color"},
      {"set_page_color/sub", true, "extensions/set_page_color/sub"},
      {"set_page_colors", false, "set_page_colors"},
      {"Set_page_color", false, "Set_page_color"},
      {res + "/set_page_color", true, "extensions/set_page_color"},
      {res + "/other", false, res + "/other"},
      {"/elsewhere/set_page_color", false, "/elsewhere/set_page_color"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.internal, extension_util::IsInternalExtension(c.path));
    // Starts as the opposite of the expected answer, so the check also proves that the call writes
    // it.
    bool internal = !c.internal;
    EXPECT_EQ(c.resource_path, extension_util::GetExtensionResourcePath(c.path, &internal));
    EXPECT_EQ(c.internal, internal);
  }
  EXPECT_EQ("chrome-extension://abc/", extension_util::GetExtensionOrigin("abc"));
}

TEST(ImageCache, InfoFactories) {
  const client::ImageCache::ImageInfo info = client::ImageCache::ImageInfo::Create2x("logo");
  EXPECT_EQ("logo", info.id_);
  // Fatal on a wrong size, since the lines below index both entries.
  ASSERT_EQ(2u, info.reps_.size());
  EXPECT_EQ("logo.1x.png", info.reps_[0].path_);
  EXPECT_EQ(1.0f, info.reps_[0].scale_factor_);
  EXPECT_EQ("logo.2x.png", info.reps_[1].path_);
  EXPECT_EQ(2.0f, info.reps_[1].scale_factor_);
  EXPECT_TRUE(info.internal_);
  EXPECT_FALSE(info.force_reload_);

  const client::ImageCache::ImageInfo empty = client::ImageCache::ImageInfo::Empty();
  EXPECT_EQ("__empty", empty.id_);
  EXPECT_TRUE(empty.reps_.empty());

  cef_base::scoped_refptr<client::ImageCache> cache(new client::ImageCache());
  // An image that was not loaded beforehand gives a null result, not a load on demand.
  EXPECT_FALSE(cache->GetCachedImage("logo"));
}

// Internal extensions get their manifest from the resource directory.
class InternalExtensionLoad : public testing::Test {
 protected:
  // Records which of the two callbacks arrived. Load polls these fields, so they must start as
  // false and null.
  class Handler : public CefExtensionHandler {
   public:
    void OnExtensionLoadFailed(cef_errorcode_t result) override { failed = true; }
    void OnExtensionLoaded(CefRefPtr<CefExtension> extension) override { loaded = extension; }
    bool failed = false;
    CefRefPtr<CefExtension> loaded;

   private:
    IMPLEMENT_REFCOUNTING(Handler);
  };

  // Static because the log hook is a plain function pointer. `start` is where the message begins
  // after the log prefix, and returning true stops the logging code from printing the line as
  // well. The lock is there because messages can come from other threads.
  static bool RecordErrors(int severity, const char*, int, size_t start, const std::string& str) {
    std::lock_guard<std::mutex> lock(errors_mutex);
    errors.push_back(str.substr(start));
    return true;
  }

  void SetUp() override {
    client::GetResourceDir(resource_dir_);
    ASSERT_NE(0, access(resource_dir_.c_str(), F_OK)) << "left from an earlier run: " << resource_dir_;
    extension_dir_ = resource_dir_ + "/extensions/set_page_color";
    ASSERT_EQ(0, system(("mkdir -p " + extension_dir_).c_str()));
    // The list is static and outlives each fixture object, so it is emptied before the hook starts
    // filling it.
    errors.clear();
    logging::SetLogMessageHandler(RecordErrors);
  }
  void TearDown() override {
    logging::SetLogMessageHandler(nullptr);
    ASSERT_EQ(0, system(("rm -rf " + resource_dir_).c_str()));
  }

  // Starts a load and runs the UI thread until either callback has arrived. If neither does, the
  // expectation records a failure and the handler comes back with both fields unset, so callers
  // check the one they need.
  CefRefPtr<Handler> Load() {
    CefRefPtr<Handler> handler = new Handler();
    extension_util::LoadExtension(CefRequestContext::GetGlobalContext(), "set_page_color", handler);
    EXPECT_TRUE(cef_testing::RunUIUntil([&] {
      // Lets work queued on the file thread finish before each look at the result.
      cef_testing::FlushThread(TID_FILE_BACKGROUND);
      return handler->failed || handler->loaded;
    }));
    return handler;
  }

  std::vector<std::string> Errors() {
    // The copy is made under the lock, so the caller can examine it while logging goes on.
    std::lock_guard<std::mutex> lock(errors_mutex);
    return errors;
  }

  static std::mutex errors_mutex;
  static std::vector<std::string> errors;
  std::string resource_dir_;
  std::string extension_dir_;

  void ManifestComesFromTheResourceDirectory();
};

std::mutex InternalExtensionLoad::errors_mutex;
std::vector<std::string> InternalExtensionLoad::errors;

void InternalExtensionLoad::ManifestComesFromTheResourceDirectory() {
  // The temporary stream closes at the end of the statement, so the manifest is complete on disk
  // before Load asks for it.
  std::ofstream(extension_dir_ + "/manifest.json")
      << R"({"name":"colour","browser_action":{"default_popup":"popup.html","default_icon":"icon.png"}})";
  CefRefPtr<Handler> handler = Load();
  // Fatal here, because the following lines use the extension.
  ASSERT_TRUE(handler->loaded);
  EXPECT_EQ("colour", handler->loaded->GetManifest()->GetString("name").ToString());
  // The popup name in the manifest is relative and is resolved against the origin built from the
  // extension's identifier.
  EXPECT_EQ(extension_util::GetExtensionOrigin(handler->loaded->GetIdentifier()) + "popup.html",
            extension_util::GetExtensionURL(handler->loaded));
  bool internal = false;
  // The icon is given as a path among the resources, not as a file name on disk, and is marked
  // internal.
  EXPECT_EQ("extensions/set_page_color/icon.png", extension_util::GetExtensionIconPath(handler->loaded, &internal));
  EXPECT_TRUE(internal);
  EXPECT_TRUE(Errors().empty());
  // Nothing of the case stays in the global context, and the handler lets go of the extension that holds it.
  handler->loaded->Unload();
  handler->loaded = nullptr;
}

// One test over the shared resource directory, so that parallel runs do not meet there.
TEST_F(InternalExtensionLoad, ManifestFromResourcesThenMissingOrBrokenIsLogged) {
  ManifestComesFromTheResourceDirectory();
  // The directory stays and only the manifest goes, which makes the next load the missing-file
  // case.
  unlink((extension_dir_ + "/manifest.json").c_str());

  CefRefPtr<Handler> handler = Load();
  EXPECT_TRUE(handler->failed);
  ASSERT_EQ(1u, Errors().size());
  EXPECT_NE(std::string::npos,
            Errors()[0].find("Failed to load manifest from extensions/set_page_color/manifest.json"));

  // Dropped between cases so that each one can demand exactly one error.
  errors.clear();
  // Valid JSON, but an array: a manifest must be a dictionary, and this gets an error text of its
  // own.
  std::ofstream(extension_dir_ + "/manifest.json") << "[1, 2]";
  handler = Load();
  EXPECT_TRUE(handler->failed);
  ASSERT_EQ(1u, Errors().size());
  EXPECT_NE(std::string::npos, Errors()[0].find("Failed to parse manifest from extensions/set_page_color/"
                                                "manifest.json; Incorrectly formatted dictionary contents."));

  errors.clear();
  // Not JSON at all. The parser's wording after the semicolon is left open, but it must not be the
  // dictionary message from the case before.
  std::ofstream(extension_dir_ + "/manifest.json", std::ios::trunc) << "{broken";
  handler = Load();
  EXPECT_TRUE(handler->failed);
  ASSERT_EQ(1u, Errors().size());
  EXPECT_NE(std::string::npos,
            Errors()[0].find("Failed to parse manifest from extensions/set_page_color/manifest.json; "));
  EXPECT_EQ(std::string::npos, Errors()[0].find("Incorrectly formatted"));
}

}  // namespace
