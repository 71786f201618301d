/*
 * Checks how MainContextImpl turns command-line switches into runtime, browser and off-screen
 * settings, page addresses and paths. Nearly everything is settled from the command line, so the
 * tests build a context with Line, query it and drop it without starting the runtime; the last
 * test does a real start. A living context is also the process-wide instance, so the tests keep
 * only one alive at a time. Some tests change the log hook, HOME or the working directory, and put
 * them back before they end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/logging.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "cefclient/shared/tests/shell_harness.h"
#include "platform/cef/testing/cef_browser_testing.h"

namespace {

using client_zell::MainContext;
using client_zell::MainContextImpl;
using host_testing::Args;

// Colours are 32-bit ARGB with alpha in the top byte, so this is opaque white.
const cef_color_t kWhite = 0xFFFFFFFF;

std::vector<std::string> g_errors;

// Keeps errors only, without the log prefix before `message_start`. It returns true for every
// severity, so nothing is printed while the hook is in place.
bool RecordErrors(int severity, const char*, int, size_t message_start, const std::string& str) {
  if (severity == logging::LOG_ERROR)
    g_errors.push_back(str.substr(message_start));
  return true;
}

CefRefPtr<CefCommandLine> Line(std::vector<std::string> switches) {
  // The first argument of a command line is the program's name, so one goes in front or the first
  // switch would be taken for it.
  switches.insert(switches.begin(), "launcher");
  return Args(switches).command_line();
}

TEST(MainContext, SettingsFromSwitches) {
  struct Case {
    std::vector<std::string> switches;
    cef_color_t window_color;
    cef_color_t browser_color;  // 0: PopulateBrowserSettings leaves the field alone
    int frame_rate;
    bool windowless;
    bool views;
  };
  // Colour names ignore case; an unknown one means white, or 0 with views. The frame rate counts
  // only with off-screen rendering: " +45fps" is read as 45, since leading space and trailing text
  // are skipped, while fast, 0 and -5 give 30. Transparent painting also needs off-screen
  // rendering, and then clears the browser colour but not the window colour.
  const Case cases[] = {
      {{}, kWhite, kWhite, 30, false, false},
      {{"--background-color=Blue"}, 0xFF0000FF, 0xFF0000FF, 30, false, false},
      {{"--background-color=BLACK"}, 0xFF000000, 0xFF000000, 30, false, false},
      {{"--background-color=green"}, 0xFF00FF00, 0xFF00FF00, 30, false, false},
      {{"--background-color=rEd"}, 0xFFFF0000, 0xFFFF0000, 30, false, false},
      {{"--background-color=WHITE"}, kWhite, kWhite, 30, false, false},
      {{"--background-color=purple"}, kWhite, kWhite, 30, false, false},
      {{"--background-color=purple", "--use-views"}, 0, 0, 30, false, true},
      {{"--off-screen-rendering-enabled", "--off-screen-frame-rate=60"}, kWhite, kWhite, 60, true, false},
      {{"--off-screen-rendering-enabled", "--off-screen-frame-rate= +45fps"}, kWhite, kWhite, 45, true, false},
      {{"--off-screen-rendering-enabled", "--off-screen-frame-rate=fast"}, kWhite, kWhite, 30, true, false},
      {{"--off-screen-rendering-enabled", "--off-screen-frame-rate=0"}, kWhite, kWhite, 30, true, false},
      {{"--off-screen-rendering-enabled", "--off-screen-frame-rate=-5"}, kWhite, kWhite, 30, true, false},
      {{"--off-screen-frame-rate=60"}, kWhite, kWhite, 30, false, false},
      {{"--off-screen-rendering-enabled", "--transparent-painting-enabled"}, kWhite, 0, 30, true, false},
      {{"--transparent-painting-enabled"}, kWhite, kWhite, 30, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.switches));
    MainContextImpl context(Line(c.switches), true);
    EXPECT_EQ(c.window_color, context.GetBackgroundColor());
    EXPECT_EQ(c.windowless, context.UseWindowlessRendering());
    EXPECT_EQ(c.views, context.UseViews());

    CefBrowserSettings browser;
    // A marker that no row expects, so an untouched field can be told from a written one.
    browser.background_color = 0x12345678;
    context.PopulateBrowserSettings(&browser);
    EXPECT_EQ(c.frame_rate, browser.windowless_frame_rate);
    EXPECT_EQ(c.browser_color ? c.browser_color : 0x12345678, browser.background_color);

    client::OsrRendererSettings osr;
    context.PopulateOsrSettings(&osr);
    EXPECT_EQ(c.frame_rate, osr.begin_frame_rate);
    // Here a colour of 0 is written out, whereas the browser settings above keep their old value
    // in that case.
    EXPECT_EQ(c.browser_color, osr.background_color);
  }
}

TEST(MainContext, PopulateSettingsWritesOnlyItsFields) {
  struct Case {
    std::vector<std::string> switches;
    int multi_threaded;
    int external_pump;
    std::string cache_path;
    int windowless;
    cef_color_t color;
  };
  // The multi-threaded loop wins over the pump, whose field then stays 7. The windowless field is
  // written only to switch it on, but the cache path is written even when empty. The colour keeps
  // its old value where the browser colour would be 0: transparent painting or views.
  const Case cases[] = {
      // Fields start as 7 (flags) and "old" / 0x11111111 to show what is left alone.
      {{}, 0, 0, "", 7, kWhite},
      {{"--multi-threaded-message-loop", "--external-message-pump"}, 1, 7, "", 7, kWhite},
      {{"--external-message-pump", "--cache-path=/tmp/cache"}, 0, 1, "/tmp/cache", 7, kWhite},
      {{"--off-screen-rendering-enabled", "--transparent-painting-enabled"}, 0, 0, "", 1, 0x11111111},
      {{"--use-views"}, 0, 0, "", 7, 0x11111111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.switches));
    MainContextImpl context(Line(c.switches), true);
    CefSettings settings;
    settings.multi_threaded_message_loop = 7;
    settings.external_message_pump = 7;
    settings.windowless_rendering_enabled = 7;
    settings.cache_path = "old";
    settings.background_color = 0x11111111;
    // Stands for the fields that no switch governs; it must come through unchanged.
    settings.log_severity = LOGSEVERITY_ERROR;
    context.PopulateSettings(&settings);
    EXPECT_EQ(c.multi_threaded, settings.multi_threaded_message_loop);
    EXPECT_EQ(c.external_pump, settings.external_message_pump);
    EXPECT_EQ(c.cache_path, settings.cache_path.ToString());
    EXPECT_EQ(c.windowless, settings.windowless_rendering_enabled);
    EXPECT_EQ(c.color, settings.background_color);
    EXPECT_EQ(LOGSEVERITY_ERROR, settings.log_severity);
  }
}

TEST(MainContext, MainUrlViewsAndTouchEvents) {
  const std::string default_url = MainContextImpl(Line({}), true).GetMainURL();
  EXPECT_FALSE(default_url.empty());
  // A switch without a value does not blank the address; the default page is used.
  EXPECT_EQ(default_url, MainContextImpl(Line({"--url="}), true).GetMainURL());
  EXPECT_EQ("https://a.test/", MainContextImpl(Line({"--url=https://a.test/"}), true).GetMainURL());

  // Without a frame the default page is a different one, but only under views: the next check
  // shows that hide-frame alone changes nothing.
  const std::string frameless = MainContextImpl(Line({"--use-views", "--hide-frame"}), true).GetMainURL();
  EXPECT_NE(default_url, frameless);
  EXPECT_EQ(default_url, MainContextImpl(Line({"--hide-frame"}), true).GetMainURL());
  EXPECT_EQ("https://a.test/",
            MainContextImpl(Line({"--use-views", "--hide-frame", "--url=https://a.test/"}), true).GetMainURL());

  EXPECT_TRUE(MainContextImpl(Line({"--touch-events=enabled"}), true).TouchEventsEnabled());
  // The value is compared exactly, letter case included, and the bare switch is not enough.
  EXPECT_FALSE(MainContextImpl(Line({"--touch-events=Enabled"}), true).TouchEventsEnabled());
  EXPECT_FALSE(MainContextImpl(Line({"--touch-events"}), true).TouchEventsEnabled());

  EXPECT_EQ("", MainContextImpl(Line({}), true).GetDownloadPath("a.txt"));
}

TEST(MainContext, WindowlessRenderingTurnsViewsOffWithOneError) {
  g_errors.clear();
  logging::SetLogMessageHandler(RecordErrors);
  MainContextImpl context(Line({"--off-screen-rendering-enabled", "--use-views"}), true);
  // The hook covers only the constructor, so the error has to be logged there and not on the later
  // UseViews call.
  logging::SetLogMessageHandler(nullptr);
  EXPECT_FALSE(context.UseViews());
  ASSERT_EQ(1u, g_errors.size());
  EXPECT_NE(std::string::npos, g_errors[0].find("Windowless rendering is not supported by the Views framework."));
}

TEST(MainContext, ProcessWideInstanceAndWidevinePath) {
  // Also shows that no earlier test left a context behind.
  EXPECT_EQ(nullptr, MainContext::Get());
  {
    // The constructor alone registers the instance and the CDM path; the widget manager stays null
    // because it needs a successful Initialize. The block ends the context's life, which must
    // clear the instance again.
    MainContextImpl context(Line({"--widevine-cdm-path=/opt/cdm"}), true);
    EXPECT_EQ(&context, MainContext::Get());
    EXPECT_EQ(std::vector<std::string>{"/opt/cdm"}, cef_testing::GetWidevineCdmPaths());
    EXPECT_EQ(nullptr, context.GetCefWidgetManager());
  }
  EXPECT_EQ(nullptr, MainContext::Get());
  // No runtime was started, so no shutdown forgets the path for the next test.
  cef_testing::ClearRecords();
}

TEST(MainContext, ConsoleLogPathUnderHome) {
  const char* old_home = getenv("HOME");
  // Copied now, because the pointer from getenv may no longer be valid once HOME is changed.
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ("/home/someone/VonmirGovQT/log/console.log", MainContextImpl(Line({}), true).GetConsoleLogPath());
  unsetenv("HOME");
  // Then the password database's entry.
  const std::string from_passwd = MainContextImpl(Line({}), true).GetConsoleLogPath();
  EXPECT_NE("/home/someone/VonmirGovQT/log/console.log", from_passwd);
  EXPECT_NE(std::string::npos, from_passwd.find("/VonmirGovQT/log/console.log"));
  // If HOME was not set at the start, the unsetenv above has already restored that state.
  if (old_home)
    setenv("HOME", saved.c_str(), 1);
}

TEST(MainContext, WorkingDirectoryUpTo254Characters) {
  char old_dir[4096];
  ASSERT_TRUE(getcwd(old_dir, sizeof(old_dir)));
  char base[] = "/tmp/wdXXXXXX";
  ASSERT_TRUE(mkdtemp(base));
  ASSERT_EQ(0, chdir(base));
  EXPECT_EQ(std::string(base) + "/", MainContextImpl(Line({}), true).GetAppWorkingDirectory());

  // Build directories until the path is 254, then 255 characters long.
  std::string path = base;
  std::vector<std::string> made;
  // Each round adds 9 characters, so the path ends between 244 and 252 long and leaves room for a
  // slash and a last name. From the 13 characters of the base, 26 rounds give 247.
  while (path.size() < 254 - 10) {
    path += "/dddddddd";
    ASSERT_EQ(0, mkdir(path.c_str(), 0700));
    made.push_back(path);
  }
  // From 247, a slash and six letters make exactly 254, the longest path still accepted.
  std::string last = path + "/" + std::string(253 - path.size(), 'e');
  ASSERT_EQ(254u, last.size());
  ASSERT_EQ(0, mkdir(last.c_str(), 0700));
  ASSERT_EQ(0, chdir(last.c_str()));
  EXPECT_EQ(last + "/", MainContextImpl(Line({}), true).GetAppWorkingDirectory());
  std::string longer = path + "/" + std::string(254 - path.size(), 'f');
  ASSERT_EQ(255u, longer.size());
  ASSERT_EQ(0, mkdir(longer.c_str(), 0700));
  ASSERT_EQ(0, chdir(longer.c_str()));
  // One character more gives an empty string, not a shortened path that would name some other
  // directory.
  EXPECT_EQ("", MainContextImpl(Line({}), true).GetAppWorkingDirectory());

  ASSERT_EQ(0, chdir(old_dir));
  rmdir(longer.c_str());
  rmdir(last.c_str());
  // Deepest first, since rmdir removes only empty directories.
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    rmdir(it->c_str());
  rmdir(base);
}

TEST(MainContext, InitializeMakesTheManagerOnlyOnSuccess) {
  host_testing::BrowserProcess process({"launcher", "--request-context-per-browser"});
  ASSERT_TRUE(process.Initialize());
  client_zell::CefWidgetManager* manager = process.context->GetCefWidgetManager();
  ASSERT_TRUE(manager);
  // The manager takes its request context choices from the switches: the one given is true, the
  // other stays false.
  EXPECT_TRUE(manager->request_context_per_browser());
  EXPECT_FALSE(manager->request_context_shared_cache());

  // A second start of the runtime fails: no manager for that context.
  process.context.reset();
  MainContextImpl second(Line({}), true);
  EXPECT_FALSE(second.Initialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  EXPECT_EQ(nullptr, second.GetCefWidgetManager());
  CefShutdown();
  // Records that the runtime is already down after the explicit shutdown above.
  process.initialized = false;
}

}  // namespace
