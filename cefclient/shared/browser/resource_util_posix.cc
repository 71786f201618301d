/*
 * Turns a resource name into a path under the resource directory, then either appends the file's
 * bytes to a string or opens a stream reader on it. If the directory is not found or the file does
 * not open, both loaders give up before touching any output.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cefclient/shared/browser/resource_util.h"

namespace client {

namespace {

bool ResourcePath(const char* resource_name, std::string& path) {
  std::string dir;
  if (!GetResourceDir(dir))
    return false;
  path = dir + "/" + resource_name;
  return true;
}

}  // namespace

bool GetResourceDir(std::string& dir) {
  char buff[1024];
  // The executable is the launcher, which keeps the resource directory beside it.
  ssize_t len = readlink("/proc/self/exe", buff, sizeof(buff) - 1);
  if (len == -1)
    return false;
  // readlink writes no terminating zero, which is why one byte of the buffer was held back.
  buff[len] = 0;
  char* pos = strrchr(buff, '/');
  if (!pos)
    return false;
  // The range runs up to pos + 1 and so keeps the slash: /opt/app/launcher gives
  // /opt/app/cefclient_files.
  dir = std::string(buff, pos + 1) + "cefclient_files";
  return true;
}

bool LoadBinaryResource(const char* resource_name, std::string& resource_data) {
  std::string path;
  if (!ResourcePath(resource_name, path))
    return false;
  FILE* f = fopen(path.c_str(), "rbe");
  if (!f)
    return false;
  char buffer[65536];
  size_t bytes_read;
  while ((bytes_read = fread(buffer, 1, sizeof(buffer), f)) > 0)
    resource_data.append(buffer, bytes_read);
  fclose(f);
  return true;
}

CefRefPtr<CefStreamReader> GetBinaryResourceReader(const char* resource_name) {
  std::string path;
  if (!ResourcePath(resource_name, path))
    return nullptr;
  FILE* f = fopen(path.c_str(), "rbe");
  if (!f)
    return nullptr;
  // The open was only a test that the file can be read; the reader gets the path instead.
  fclose(f);
  return CefStreamReader::CreateForFile(path);
}

}  // namespace client
