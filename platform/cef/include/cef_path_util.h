#ifndef CEF_INCLUDE_CEF_PATH_UTIL_H_
#define CEF_INCLUDE_CEF_PATH_UTIL_H_

#include "include/cef_base.h"

// The program's folder stands for the module and resources folders: the deliverables are installed side by
// side. False for an unknown key or when the path cannot be read.
bool CefGetPath(cef_path_key_t key, CefString& path);

#endif  // CEF_INCLUDE_CEF_PATH_UTIL_H_
