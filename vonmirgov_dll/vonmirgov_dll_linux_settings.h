// The web runtime's settings that the client decides itself, filled before the runtime's host adds its own.
// Browser process, main thread.
#ifndef VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_SETTINGS_H_
#define VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_SETTINGS_H_

#include <string>

#include "include/cef_app.h"
#include "include/cef_command_line.h"

// The switch that asks for the runtime's remote debugging.
extern const char kRemoteDebuggingPort[];  // "remote-debugging-port"
// The port a debug build opens when no switch names one.
extern const int kDebugBuildRemoteDebugPort;  // 2099

// Remote debugging stays off (0) unless asked for: the switch with a port from 1 to 65535, or, without the
// switch, the debug-build flag of general.ini (then 2099). A switch value that is no such port gives 0 and a
// WARNING line.
int GetRemoteDebugPort(CefRefPtr<CefCommandLine> command_line);

// The debug-build flag of general.ini beside the module, read before the application context has it.
bool DebugBuildBeforeStart();

// Fills the client's fields of `settings`; leaves every other field as it was.
void InitCefSettings(CefSettings& settings, CefRefPtr<CefCommandLine> command_line);

// "zh_CN" gives "zh-CN,zh", "en" gives "en,en", "" gives "".
std::string AcceptLanguageList(const std::string& locale);

// The runtime's log file name for a local date: "cef_debug_2026_03_05.log".
std::string CefDebugLogFileName(int year, int month, int day_of_month);

#endif  // VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_SETTINGS_H_
