#ifndef DAVIDI_SRC_LOG_H_
#define DAVIDI_SRC_LOG_H_

#include <string>

#include "davidi/ovx_engine.h"

namespace ostrel {
namespace yorb {
namespace impl {

// Hands one line to the application's log sink. Lines name operations and ids, never tokens or texts.
void Log(OVXLogLevel level, const std::string& line);

void SetLogSink(int level, OVXLogHandler handler);

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_LOG_H_
