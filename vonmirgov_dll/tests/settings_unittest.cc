/*
 * Checks how the client fills the web runtime's settings from the command line, general.ini and
 * the application context. The small helpers for the debugging port, the debug build, the language
 * list and the log name are tried with tables of inputs; the last test then runs InitCefSettings
 * and looks at the combined result. The application context, the log handler and the module path
 * are shared by the whole process, so each change to them is undone before the next test.
 */
#include "vonmirgov_dll/vonmirgov_dll_linux_settings.h"

#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "biz/application/app_context.h"

namespace {

// Builds a command line as the process would receive it, with a program name first so that the
// arguments are not mistaken for it. The pointers refer to the strings in args, which outlive the
// parsing call.
CefRefPtr<CefCommandLine> CommandLine(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"vonmir_launcher"};
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  return command_line;
}

int g_warnings = 0;
// Returning true marks the message as handled, so the warnings these cases provoke are counted and
// not printed.
bool CountWarnings(int severity, const char*, int, size_t, const std::string&) {
  if (severity == logging::LOG_WARNING)
    ++g_warnings;
  return true;
}

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_debug_ = biz::AppContext::Instance().build_type_debug();
    previous_handler_ = logging::GetLogMessageHandler();
    logging::SetLogMessageHandler(CountWarnings);
    g_warnings = 0;
  }
  void TearDown() override {
    logging::SetLogMessageHandler(previous_handler_);
    biz::AppContext::Instance().set_build_type_debug(saved_debug_);
  }
  bool saved_debug_ = false;
  logging::LogMessageHandlerFunction previous_handler_ = nullptr;
};

// Without the switch, a debug build gets port 2099 and any other build 0. A switch that is present
// always decides: "abc" in a debug build gives 0 and one warning, not 2099. Leading blanks and a
// plus sign are skipped and reading stops at the first other character, so " +9222x" gives 9222.
// Only 1 to 65535 is accepted; 65536 and a number too long for an integer give 0 with a warning.
TEST_F(SettingsTest, RemoteDebuggingIsOffUnlessAskedFor) {
  struct Case {
    std::vector<std::string> args;
    bool debug_build;
    int port;
    bool warned;
  } cases[] = {
      {{}, false, 0, false},
      {{}, true, 2099, false},
      {{"--remote-debugging-port=9222"}, false, 9222, false},
      {{"--remote-debugging-port=9222"}, true, 9222, false},
      {{"--remote-debugging-port= +9222x"}, false, 9222, false},
      {{"--remote-debugging-port=1"}, false, 1, false},
      {{"--remote-debugging-port=65535"}, false, 65535, false},
      {{"--remote-debugging-port=abc"}, true, 0, true},
      {{"--remote-debugging-port="}, false, 0, true},
      {{"--remote-debugging-port"}, false, 0, true},
      {{"--remote-debugging-port=0"}, false, 0, true},
      {{"--remote-debugging-port=-5"}, false, 0, true},
      {{"--remote-debugging-port=65536"}, false, 0, true},
      {{"--remote-debugging-port=99999999999999999999"}, false, 0, true},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.empty() ? std::string("(none)") : c.args[0];
    biz::AppContext::Instance().set_build_type_debug(c.debug_build);
    g_warnings = 0;
    EXPECT_EQ(c.port, GetRemoteDebugPort(CommandLine(c.args))) << name << " debug " << c.debug_build;
    EXPECT_EQ(c.warned ? 1 : 0, g_warnings) << name;
  }
}

// The runtime takes its debugging port at the process start, before the application context knows the build.
TEST_F(SettingsTest, DebugBuildIsReadFromGeneralIniBesideTheModuleBeforeTheStart) {
  char pattern[] = "/tmp/settings_module_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const base::FilePath module(pattern);
  base::FilePath saved_module;
  // The assertions that can leave the test come before the override, so an early exit cannot leave
  // the process with a changed module path.
  ASSERT_TRUE(base::PathService::Get(base::DIR_MODULE, &saved_module));
  base::PathService::Override(base::DIR_MODULE, module);
  const struct {
    const char* ini;  // nullptr: no general.ini
    bool debug;
  } kCases[] = {
      {"[com]\ndbg=1\n", true},   {"[com]\ndbg=0\n", false}, {"[com]\nenv=1\n", false},
      {"[svr0]\ndbg=1\n", false}, {nullptr, false},
  };
  const std::string resources = module.Append(biz::kResourcesDirName).value();
  for (const auto& c : kCases) {
    // Starts each case without the previous file; the last case depends on this, since it writes
    // none and expects false.
    std::filesystem::remove_all(resources);
    if (c.ini) {
      std::filesystem::create_directories(resources);
      std::ofstream(resources + "/general.ini") << c.ini;
    }
    EXPECT_EQ(c.debug, DebugBuildBeforeStart()) << (c.ini ? c.ini : "(no file)");
  }
  base::PathService::Override(base::DIR_MODULE, saved_module);
  std::filesystem::remove_all(pattern);
}

// The list is the locale with each underscore turned into a hyphen, a comma, and the part before
// the first underscore. "a_b_c" gives "a-b-c" and "a"; "en" has no underscore and appears twice.
// Blanks are kept, and an empty locale gives an empty list, without the comma.
TEST_F(SettingsTest, AcceptLanguageListFollowsTheLocale) {
  struct Case {
    const char* locale;
    const char* list;
  } cases[] = {
      {"zh_CN", "zh-CN,zh"},     {"en", "en,en"},      {"_CN", "-CN,"}, {"", ""},
      {" zh _CN", " zh -CN,zh"}, {"a_b_c", "a-b-c,a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.list, AcceptLanguageList(c.locale)) << c.locale;
}

// Months count from 1 here, unlike tm_mon, and month and day are padded to two digits: 3 and 5
// become "03" and "05".
TEST_F(SettingsTest, LogFileIsNamedAfterTheLocalDate) {
  EXPECT_EQ("cef_debug_2026_03_05.log", CefDebugLogFileName(2026, 3, 5));
  EXPECT_EQ("cef_debug_2026_12_31.log", CefDebugLogFileName(2026, 12, 31));
}

TEST_F(SettingsTest, ClientFieldsAreFilledAndTheRestLeftAlone) {
  biz::AppContext& context = biz::AppContext::Instance();
  const std::string saved_agent = context.cef_user_agent();
  const std::string saved_locale = context.locale();
  const base::FilePath saved_log = context.log_app_path();
  context.set_cef_user_agent("Mozilla/5.0 test");
  context.set_locale("zh_CN");
  context.set_app_log_path(base::FilePath("/home/u/com.p/log"));
  context.set_build_type_debug(false);

  CefSettings settings;
  // These two are set beforehand to values the function must leave as they are; both are checked
  // again below.
  settings.multi_threaded_message_loop = 1;
  settings.cache_path = "/kept";
  InitCefSettings(settings, CommandLine({}));

  // The date as the C library gives it, apart from the code under test.
  const time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  char name[64];
  strftime(name, sizeof(name), "cef_debug_%Y_%m_%d.log", &local);

  EXPECT_EQ(0, settings.remote_debugging_port);
  EXPECT_EQ("Mozilla/5.0 test", settings.user_agent.ToString());
  EXPECT_EQ("zh_CN", settings.locale.ToString());
  EXPECT_EQ("zh-CN,zh", settings.accept_language_list.ToString());
  EXPECT_EQ(1, settings.command_line_args_disabled);
  EXPECT_EQ(1, settings.persist_session_cookies);
  EXPECT_EQ(1, settings.persist_user_preferences);
  EXPECT_EQ(0xFFFFFFFFu, settings.background_color);
  EXPECT_EQ(LOGSEVERITY_INFO, settings.log_severity);
  EXPECT_EQ(1, settings.no_sandbox);
  EXPECT_EQ(std::string("/home/u/com.p/log/") + name, settings.log_file.ToString());
  EXPECT_EQ("9A8DE24D-B822-4C6C-8259-5A848FEA1E68", settings.application_client_id_for_file_scanning.ToString());
  EXPECT_EQ(1, settings.multi_threaded_message_loop);
  EXPECT_EQ("/kept", settings.cache_path.ToString());
  EXPECT_EQ(0, settings.external_message_pump);

  // The fixture puts back only the build type, so the other context fields are restored here.
  context.set_cef_user_agent(saved_agent);
  context.set_locale(saved_locale);
  context.set_app_log_path(saved_log);
}

}  // namespace
