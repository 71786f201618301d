/*
 * Fills the part of the runtime's settings that the client decides, from the application context,
 * the command line and fixed constants. InitCefSettings draws on the port, language and log-name
 * helpers, and the context must already hold the user agent, locale and log directory by then.
 * DebugBuildBeforeStart stands apart: it goes to the ini file directly, so it needs no context.
 */
#include "vonmirgov_dll/vonmirgov_dll_linux_settings.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "base/base_paths.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_split.h"
#include "base/strings/stringprintf.h"
#include "base/time/time.h"
#include "biz/application/app_context.h"
#include "biz/application/general_config.h"

const char kRemoteDebuggingPort[] = "remote-debugging-port";
const int kDebugBuildRemoteDebugPort = 2099;

namespace {

const char kGeneralIniFileName[] = "general.ini";
// Zero-padding month and day, so that March 5 gives 03_05, makes the names sort by date.
const char kCefLogFileNameFormat[] = "cef_debug_%4d_%02d_%02d.log";
const char kFileScanningClientId[] = "9A8DE24D-B822-4C6C-8259-5A848FEA1E68";
const cef_color_t kOpaqueWhite = 0xFFFFFFFF;
const int kMaxPort = 65535;

// Leading blanks and a sign are allowed and characters after the digits are ignored; false when no digits
// come first or the number is too large.
bool ReadLeadingNumber(const std::string& text, long* value) {
  const char* start = text.c_str();
  char* end = nullptr;
  // strtol sets errno only on failure, so a value left by an earlier call would make a good number
  // look out of range.
  errno = 0;
  *value = strtol(start, &end, 10);
  // With no digits strtol leaves end at start: "abc" fails, while "9222abc" gives 9222.
  return end != start && errno == 0;
}

}  // namespace

int GetRemoteDebugPort(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line || !command_line->HasSwitch(kRemoteDebuggingPort))
    return biz::AppContext::Instance().build_type_debug() ? kDebugBuildRemoteDebugPort : 0;
  long port = 0;
  // The range is checked while the value is still a long, so narrowing to int below cannot change
  // it; "65536" and "-1" both parse but are refused here.
  if (!ReadLeadingNumber(command_line->GetSwitchValue(kRemoteDebuggingPort).ToString(), &port) || port < 1 ||
      port > kMaxPort) {
    LOG(WARNING) << "GetRemoteDebugPort: the switch holds no port, remote debugging stays off";
    return 0;
  }
  return static_cast<int>(port);
}

bool DebugBuildBeforeStart() {
  base::FilePath module;
  if (!base::PathService::Get(base::DIR_MODULE, &module))
    return false;
  const std::string ini = module.Append(biz::kResourcesDirName).Append(kGeneralIniFileName).value();
  // A missing file is the start-up's to report, later.
  return access(ini.c_str(), R_OK) == 0 && biz::GeneralConfig::Instance().GetConfigBuildType(ini);
}

std::string AcceptLanguageList(const std::string& locale) {
  if (locale.empty())
    return std::string();
  const std::vector<std::string> parts = base::SplitString(locale, "_", base::TRIM_WHITESPACE, base::SPLIT_WANT_ALL);
  std::string list = locale;
  // Only the first part is repeated after the comma: "zh_Hans_CN" becomes "zh-Hans-CN,zh".
  for (char& c : list) {
    if (c == '_')
      c = '-';
  }
  if (!parts.empty())
    list += "," + parts[0];
  return list;
}

std::string CefDebugLogFileName(int year, int month, int day_of_month) {
  return base::StringPrintf(kCefLogFileNameFormat, year, month, day_of_month);
}

void InitCefSettings(CefSettings& settings, CefRefPtr<CefCommandLine> command_line) {
  const biz::AppContext& context = biz::AppContext::Instance();
  settings.remote_debugging_port = GetRemoteDebugPort(command_line);
  settings.user_agent = context.cef_user_agent();
  settings.locale = context.locale();
  settings.accept_language_list = AcceptLanguageList(context.locale());
  // CEF then ignores command-line switches for the browser process, so the debugging port takes
  // effect only through the field set above.
  settings.command_line_args_disabled = 1;
  settings.persist_session_cookies = 1;
  settings.persist_user_preferences = 1;
  settings.background_color = kOpaqueWhite;
  settings.log_severity = LOGSEVERITY_INFO;
  settings.no_sandbox = 1;
  // The local date is taken once, so a run that passes midnight keeps the file named for its first
  // day.
  base::Time::Exploded now;
  base::Time::Now().LocalExplode(&now);
  settings.log_file = context.log_app_path().Append(CefDebugLogFileName(now.year, now.month, now.day_of_month)).value();
  settings.application_client_id_for_file_scanning = kFileScanningClientId;
}
