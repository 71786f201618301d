// Files of the resource directory "cefclient_files" beside the running executable.
#ifndef CEFCLIENT_SHARED_BROWSER_RESOURCE_UTIL_H_
#define CEFCLIENT_SHARED_BROWSER_RESOURCE_UTIL_H_

#include <string>

#include "include/cef_stream.h"

namespace client {

bool GetResourceDir(std::string& dir);

// Appends the file's bytes to `resource_data`.
bool LoadBinaryResource(const char* resource_name, std::string& resource_data);

CefRefPtr<CefStreamReader> GetBinaryResourceReader(const char* resource_name);

}  // namespace client

#endif  // CEFCLIENT_SHARED_BROWSER_RESOURCE_UTIL_H_
