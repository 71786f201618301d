/*
 * Checks how a command line decides what a process becomes and which switches it starts with. The
 * first tests work without starting the runtime's browser side: Args turns strings into argv, a
 * CefCommandLine is parsed from it, and the application object for that line is asked for its
 * handlers or told to process the line. The ContextInitialized tests go through a real start of
 * host_testing::BrowserProcess and then read what cef_testing recorded. The crash reporting flag
 * is shared by the whole process, so it has to be set before the start that should see it and is
 * cleared in TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cefclient/shared/tests/shell_harness.h"
#include "include/cef_crash_util.h"
#include "platform/cef/testing/cef_browser_testing.h"

namespace {

using host_testing::Args;

// Returns the whole line, program name included, so that a comparison covers order and repeated
// switches as well as presence.
std::vector<std::string> ArgvOf(CefRefPtr<CefCommandLine> line) {
  std::vector<CefString> argv;
  line->GetArgv(argv);
  std::vector<std::string> out;
  for (const CefString& a : argv)
    out.push_back(a.ToString());
  return out;
}

// The --type value is matched with its case: "Renderer" ends up as OtherProcess. So does an empty
// value, which means the presence of the switch is enough to leave the browser role. The zygote
// shows a render handler because CreateApp gives it the renderer's application object.
TEST(ProcessRoles, TypeSwitchPicksRoleAndApplicationObject) {
  struct Case {
    std::vector<std::string> argv;
    client::ClientApp::ProcessType type;
    bool browser_handler;
    bool render_handler;
    bool execute_returns_at_once;  // CefExecuteProcess below 0: the process goes on as the browser
  };
  const Case cases[] = {
      {{"launcher"}, client::ClientApp::BrowserProcess, true, false, true},
      {{"launcher", "--type=renderer"}, client::ClientApp::RendererProcess, false, true, false},
      {{"launcher", "--type=zygote"}, client::ClientApp::ZygoteProcess, false, true, false},
      {{"launcher", "--type=gpu-process"}, client::ClientApp::OtherProcess, false, false, false},
      {{"launcher", "--type=Renderer"}, client::ClientApp::OtherProcess, false, false, false},
      {{"launcher", "--type="}, client::ClientApp::OtherProcess, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    Args args(c.argv);
    CefRefPtr<CefCommandLine> line = args.command_line();
    EXPECT_EQ(c.type, client::ClientApp::GetProcessType(line));
    CefRefPtr<CefApp> app = host_testing::CreateApp(line);
    EXPECT_EQ(c.browser_handler, app->GetBrowserProcessHandler() != nullptr);
    EXPECT_EQ(c.render_handler, app->GetRenderProcessHandler() != nullptr);
    const int code = CefExecuteProcess(args.main_args(), app, nullptr);
    EXPECT_EQ(c.execute_returns_at_once, code < 0);
  }
}

// The call edits the line in place, so the full argv is compared afterwards. Off-screen rendering
// adds the two GPU-disabling switches unless --enable-gpu or --shared-texture-enabled is there. A
// --cache-path, or the switch itself, holds back --disable-gpu-shader-disk-cache.
TEST(ProcessRoles, BrowserSwitchesAreAppendedInOrder) {
  const std::vector<std::string> media = {"--enable-media-stream=1", "--enable-system-flash=1",
                                          "--enable-speech-input=1"};
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> added;
    bool touch = false;  // the delegate appends "touch-events"="enabled" last
  };
  std::vector<Case> cases = {
      {{}, {"--disable-gpu-shader-disk-cache"}},
      {{"--off-screen-rendering-enabled"},
       {"--disable-gpu", "--disable-gpu-compositing", "--disable-gpu-shader-disk-cache"}},
      {{"--off-screen-rendering-enabled", "--enable-gpu"}, {"--disable-gpu-shader-disk-cache"}},
      {{"--off-screen-rendering-enabled", "--shared-texture-enabled"}, {"--disable-gpu-shader-disk-cache"}},
      {{"--use-views"}, {"--top-chrome-md=non-material", "--disable-gpu-shader-disk-cache"}},
      {{"--use-views", "--top-chrome-md=material"}, {"--disable-gpu-shader-disk-cache"}},
      {{"--cache-path=/tmp/c"}, {}},
      {{"--disable-gpu-shader-disk-cache"}, {}},
      // Present already: appended again all the same.
      {{"--cache-path=/tmp/c", "--enable-media-stream=0"}, {}},
      {{"--cache-path=/tmp/c", "--touch-events=enabled"}, {}, true},
      {{"--cache-path=/tmp/c", "--touch-events=Enabled"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"launcher"};
    argv.insert(argv.end(), c.in.begin(), c.in.end());
    SCOPED_TRACE(testing::PrintToString(argv));
    Args args(argv);
    CefRefPtr<CefCommandLine> line = args.command_line();
    // The browser delegate asks the main context about touch events.
    client_zell::MainContextImpl context(line, true);
    CefRefPtr<CefApp> app = new client_zell::ClientAppBrowser();
    app->OnBeforeCommandLineProcessing(CefString(), line);

    // Order matters: input, the case's own additions, the media switches, then touch. For
    // --off-screen-rendering-enabled that is launcher, the input switch, three --disable switches
    // and three media switches, eight entries in all.
    std::vector<std::string> expected = argv;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    expected.insert(expected.end(), media.begin(), media.end());
    if (c.touch)
      expected.push_back("--touch-events=enabled");
    EXPECT_EQ(expected, ArgvOf(line));
    for (const std::string& s : ArgvOf(line))
      EXPECT_NE("--use-fake-ui-for-media-stream=1", s);
  }
}

// Uses two switches that cause additions in a browser process, so an unchanged line shows that the
// process type alone stops them. No main context is built here.
TEST(ProcessRoles, SubProcessCommandLineIsLeftAlone) {
  for (const char* type : {"renderer", "gpu-process", "zygote"}) {
    Args args({"launcher", std::string("--type=") + type, "--off-screen-rendering-enabled", "--use-views"});
    CefRefPtr<CefCommandLine> line = args.command_line();
    const std::vector<std::string> before = ArgvOf(line);
    CefRefPtr<CefApp> app = new client_zell::ClientAppBrowser();
    app->OnBeforeCommandLineProcessing(type, line);
    EXPECT_EQ(before, ArgvOf(line));
  }
}

// Both references are held at once; if the first handler were released early, the second could
// reuse its address and the comparison would mean nothing.
TEST(ProcessRoles, EveryImeHandlerRequestGetsANewHandler) {
  CefRefPtr<CefApp> app = new client_zell::ClientAppBrowser();
  CefRefPtr<CefBrowserProcessHandler> handler = app->GetBrowserProcessHandler();
  CefRefPtr<CefImeHandler> first = handler->GetImeHandler();
  CefRefPtr<CefImeHandler> second = handler->GetImeHandler();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_FALSE(handler->GetPrintHandler());
}

// The context set-up through a real runtime start, pumped by the Qt loop as the shell does.
class ContextInitialized : public testing::Test {
 protected:
  // Also runs after a failed assertion, so the flag cannot leak into a later test. The process_
  // member is still alive here and goes with the fixture afterwards.
  void TearDown() override { cef_testing::SetCrashReportingEnabled(false); }

  // Returns once the context set-up has run. A failed ASSERT leaves only this function, not the
  // test that called it.
  void Start(const std::vector<std::string>& argv) {
    host_testing::App();
    // reset() builds the new object before it destroys the old one. A test that starts twice must
    // therefore empty process_ first, or two contexts and two loops would exist together.
    process_.reset(new host_testing::BrowserProcess(argv));
    ASSERT_TRUE(process_->Initialize());
    ASSERT_TRUE(process_->context->GetCefWidgetManager());
    // OnContextInitialized comes in a UI task; one more empty task behind it tells it has run.
    bool ran = false;
    client::MainMessageLoop::Get()->PostClosure(cef_base::Closure([&ran] { ran = true; }));
    host_testing::App()->RunUntil([&ran] { return ran; });
  }

  std::unique_ptr<host_testing::BrowserProcess> process_;
};

TEST_F(ContextInitialized, CrashKeysOnlyWithCrashReporting) {
  Start({"launcher"});
  EXPECT_TRUE(cef_testing::GetCrashKeys().empty());
  process_.reset();

  // Must come before Start, because the keys are set while the context is being initialised.
  cef_testing::SetCrashReportingEnabled(true);
  Start({"launcher"});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"testkey_small1", "value1_small_browser"},   {"testkey_small2", "value2_small_browser"},
      {"testkey_medium1", "value1_medium_browser"}, {"testkey_medium2", "value2_medium_browser"},
      {"testkey_large1", "value1_large_browser"},   {"testkey_large2", "value2_large_browser"},
  };
  EXPECT_EQ(expected, cef_testing::GetCrashKeys());
}

// An empty value counts as no path: the switch is present in the first start, yet no file is
// recorded.
TEST_F(ContextInitialized, CrlSetsLoadedOnlyFromANonEmptyPath) {
  Start({"launcher", "--crl-sets-path="});
  EXPECT_TRUE(cef_testing::GetCRLSetsFiles().empty());
  process_.reset();

  Start({"launcher", "--crl-sets-path=/tmp/crls"});
  EXPECT_EQ(std::vector<std::string>{"/tmp/crls"}, cef_testing::GetCRLSetsFiles());
}

}  // namespace
