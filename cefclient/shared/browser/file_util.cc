/*
 * Blocking file reads and writes plus plain string work on paths. Reading and writing first check
 * the calling thread and fail at once on the UI or IO thread, before touching the file or the
 * caller's buffer.
 */
#include "cefclient/shared/browser/file_util.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "include/cef_task.h"

namespace client {
namespace file_util {

namespace {

bool AllowFileIO() {
  // Blocking file work would stall the runtime's UI or IO thread.
  return !CefCurrentlyOn(TID_UI) && !CefCurrentlyOn(TID_IO);
}

// Closes the file on every return path.
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

}  // namespace

const char kPathSep = '/';

// A null `contents` still reads the file through, which tests its readability and size.
bool ReadFileToString(const std::string& path, std::string* contents, size_t max_size) {
  if (!AllowFileIO())
    return false;

  if (contents)
    contents->clear();
  std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rbe"));
  if (!file)
    return false;

  const size_t kBufferSize = 1 << 16;
  std::unique_ptr<char[]> buf(new char[kBufferSize]);
  size_t len;
  size_t size = 0;
  bool read_status = true;

  while ((len = fread(buf.get(), 1, kBufferSize, file.get())) > 0) {
    // Keeps only what fits. With a limit of 100000, the first block adds 65536 bytes and a full
    // second one 34464; the call then returns false, leaving those 100000 bytes in `contents`.
    if (contents)
      contents->append(buf.get(), std::min(len, max_size - size));
    if ((max_size - size) < len) {
      read_status = false;
      break;
    }
    size += len;
  }
  read_status = read_status && !ferror(file.get());
  return read_status;
}

// Replaces an existing file's contents. A result below `size` means that writing stopped early.
int WriteFile(const std::string& path, const char* data, int size) {
  if (!AllowFileIO())
    return -1;

  std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "wbe"));
  if (!file)
    return -1;

  int written = 0;
  while (written < size) {
    size_t write = fwrite(data + written, 1, size - written, file.get());
    if (write == 0)
      break;
    written += static_cast<int>(write);
  }
  return written;
}

std::string JoinPath(const std::string& path1, const std::string& path2) {
  if (path1.empty() && path2.empty())
    return std::string();
  if (path1.empty())
    return path2;
  if (path2.empty())
    return path1;

  // Leaves one separator at the seam: "a/" and "/b" give "a/b", as do "a" and "b".
  std::string result = path1;
  if (result[result.size() - 1] != kPathSep)
    result += kPathSep;
  if (path2[0] == kPathSep)
    result += path2.substr(1);
  else
    result += path2;
  return result;
}

std::string GetFileExtension(const std::string& path) {
  size_t sep = path.find_last_of(".");
  if (sep != std::string::npos)
    return path.substr(sep + 1);
  return std::string();
}

}  // namespace file_util
}  // namespace client
