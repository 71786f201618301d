// Test controls of the usage-tracking SDK stand-in, which writes every call it takes to its event file
// ("yqpc_events.log", one JSON object a line) instead of uploading it. Only tests include this header.
#ifndef YQFORPCTESTING_H_
#define YQFORPCTESTING_H_

#include <string>
#include <vector>

#include "YQForPC.h"

namespace yqpc_testing {

struct Record {
  std::string function;           // "crossinitYQPC", "customEvent", ...
  std::vector<std::string> args;  // as given; a null text is recorded as empty
};

// Where the event file goes from now on. Without it: $YQPC_LOG_DIR, else $HOME/.yqpc/log.
YQPC_EXPORT void SetRecordDirectory(const std::string& dir);
YQPC_EXPORT std::string RecordPath();
// Every call taken, read back from the event file, oldest first.
YQPC_EXPORT std::vector<Record> ReadRecords();
// Stops the SDK and empties the event file.
YQPC_EXPORT void Reset();

}  // namespace yqpc_testing

#endif  // YQFORPCTESTING_H_
