/*
 * Makes and clears the private directory that holds one transfer's file, and moves finished files
 * over their destination. A path from UniqueTransferPath goes back to RemoveTransferPath, which
 * cuts off the name to find the directory; one from PartPathBeside is used up by PlaceFile,
 * whether the rename works or not.
 */
#include "biz/im/im_file_temp.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "utility/part_file.h"

namespace biz {

std::string UniqueTransferPath(const std::string& dir, const std::string& prefix, const std::string& name) {
  if (dir.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::string();
  }
  std::string pattern = dir + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the six X in place, so it needs a writable, null-terminated buffer: /d,
  // upload and a.txt may give /d/upload-k3Rz9Q/a.txt.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    return std::string();
  return std::string(buffer.data()) + "/" + name;
}

void RemoveTransferPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos)
    return;
  // The file goes first because rmdir refuses a directory that still has an entry.
  unlink(path.c_str());
  // Only an empty directory goes: anything else in it is not this transfer's.
  rmdir(path.substr(0, slash).c_str());
}

std::string PartPathBeside(const std::string& dest_path) {
  return utility::CreatePartPathBeside(dest_path);
}

bool PlaceFile(const std::string& part, const std::string& dest_path) {
  if (rename(part.c_str(), dest_path.c_str()) == 0)
    return true;
  unlink(part.c_str());
  return false;
}

}  // namespace biz
