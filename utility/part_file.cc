#include "utility/part_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace utility {

mode_t CurrentUmask() {
  // umask() would set it for every thread while it is read.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  }
  return 022;
}

int CreatePartBeside(const std::string& dest_path, std::string* part_path) {
  const size_t slash = dest_path.rfind('/');
  std::string part = (slash == std::string::npos ? std::string() : dest_path.substr(0, slash + 1)) + ".part-XXXXXX";
  const int fd = mkostemp(&part[0], O_CLOEXEC);
  if (fd < 0)
    return -1;
  // mkostemp makes it 0600; the file it becomes gets what any new file of the user gets.
  if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
    close(fd);
    unlink(part.c_str());
    return -1;
  }
  *part_path = part;
  return fd;
}

std::string CreatePartPathBeside(const std::string& dest_path) {
  std::string part;
  const int fd = CreatePartBeside(dest_path, &part);
  if (fd < 0)
    return std::string();
  close(fd);
  return part;
}

}  // namespace utility
