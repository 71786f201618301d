// The runtime's logging level. The client logs through its own base layer (base/logging.h) and hands that
// layer's minimum level to the runtime as CefSettings::log_severity at CefInitialize.
#ifndef CEF_INCLUDE_BASE_CEF_LOGGING_H_
#define CEF_INCLUDE_BASE_CEF_LOGGING_H_

// Levels as the base layer numbers them: 0 information, 1 warning, 2 error, 3 fatal.
int cef_get_min_log_level();

namespace cef_logging_internal {

// For a host that changes its level after start-up.
void SetMinLogLevelFromHost(int level);

}  // namespace cef_logging_internal

#endif  // CEF_INCLUDE_BASE_CEF_LOGGING_H_
