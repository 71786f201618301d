// Reading, writing and joining file paths for the runtime host.
#ifndef CEFCLIENT_SHARED_BROWSER_FILE_UTIL_H_
#define CEFCLIENT_SHARED_BROWSER_FILE_UTIL_H_

#include <limits>
#include <string>

namespace client {
namespace file_util {

extern const char kPathSep;

// Blocking: refused on the runtime's UI and IO threads. False when the file is longer than `max_size`.
bool ReadFileToString(const std::string& path, std::string* contents,
                      size_t max_size = std::numeric_limits<size_t>::max());

// Blocking: refused on the runtime's UI and IO threads. The number of bytes written, or -1.
int WriteFile(const std::string& path, const char* data, int size);

std::string JoinPath(const std::string& path1, const std::string& path2);

// The text after the last ".", or "".
std::string GetFileExtension(const std::string& path);

}  // namespace file_util
}  // namespace client

#endif  // CEFCLIENT_SHARED_BROWSER_FILE_UTIL_H_
