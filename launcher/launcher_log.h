// The launcher's start trace: one line per call appended to "cef_debug_YYYY_MM_DD.log" in the trace directory
// chosen when the launcher is built, and echoed to standard output. Without a trace directory (the default
// build) nothing is written anywhere.
#ifndef LAUNCHER_LAUNCHER_LOG_H_
#define LAUNCHER_LAUNCHER_LOG_H_

#include <ctime>
#include <ostream>
#include <string>

void log_to_file(const std::string& text);
// Logs everything the stream's buffer holds as one line.
void log_to_file(std::ostream& stream);

// The start trace of a run with these arguments, line by line, then the call of VonmirGovApp::RunMain.
void LogStartTrace(int argc, char** argv);

namespace launcher_log {
// The file of `directory` for the local day of `when`, and the line for `text` at that time.
std::string FilePath(const std::string& directory, const std::tm& when);
std::string Line(long pid, const std::tm& when, const std::string& text);
}  // namespace launcher_log

#endif  // LAUNCHER_LAUNCHER_LOG_H_
