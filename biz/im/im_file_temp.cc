#include "biz/im/im_file_temp.h"

#include <stdlib.h>

#include <vector>

namespace biz {

std::string UniqueTransferPath(const std::string& dir, const std::string& prefix, const std::string& name) {
  if (dir.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::string();
  }
  std::string pattern = dir + "/" + prefix + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    return std::string();
  return std::string(buffer.data()) + "/" + name;
}

}  // namespace biz
