// The runtime's own access to the global command line.
#ifndef CEF_SRC_CEF_COMMAND_LINE_ACCESS_H_
#define CEF_SRC_CEF_COMMAND_LINE_ACCESS_H_

#include "include/cef_command_line.h"

class CefCommandLineAccess {
 public:
  // Keeps a read-only copy of `command_line` (null forgets it).
  static void SetGlobal(CefRefPtr<CefCommandLine> command_line);
};

#endif  // CEF_SRC_CEF_COMMAND_LINE_ACCESS_H_
