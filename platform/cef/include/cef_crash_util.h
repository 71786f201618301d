#ifndef CEF_INCLUDE_CEF_CRASH_UTIL_H_
#define CEF_INCLUDE_CEF_CRASH_UTIL_H_

#include "include/cef_base.h"

// False unless a test turns crash reporting on (cef_testing::SetCrashReportingEnabled).
bool CefCrashReportingEnabled();
// Recorded only; tests read the keys back. An empty value clears the key.
void CefSetCrashKeyValue(const CefString& key, const CefString& value);

#endif  // CEF_INCLUDE_CEF_CRASH_UTIL_H_
