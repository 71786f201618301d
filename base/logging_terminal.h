// Which lines the terminal (standard error) shows beside the log file. A program that writes a log file can keep
// its terminal to warnings and errors; the file still takes every line.
#ifndef BASE_LOGGING_TERMINAL_H_
#define BASE_LOGGING_TERMINAL_H_

namespace logging {

// Lines below `level` reach standard error only while no log file is open; LOG_INFO (every line) by default.
void SetTerminalMinLogLevel(int level);
int GetTerminalMinLogLevel();

}  // namespace logging

#endif  // BASE_LOGGING_TERMINAL_H_
