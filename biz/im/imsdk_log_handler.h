// The IM engine's own log: its lines go to "imsdk.log" in the log directory, apart from the client's log.
#ifndef BIZ_IM_IMSDK_LOG_HANDLER_H_
#define BIZ_IM_IMSDK_LOG_HANDLER_H_

namespace biz {

// The engine's log sink, called on the engine's threads. The first call of the process opens the file
// emptied; each line is written as the engine gave it and flushed. Lines are dropped when the file cannot
// be opened. `level` is not looked at.
void ImsdkLogHandler(int level, const char* line);

}  // namespace biz

#endif  // BIZ_IM_IMSDK_LOG_HANDLER_H_
