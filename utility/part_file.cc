/*
 * Creates uniquely named temporary files in a destination's own folder and clears out old ones.
 * CreatePartPathBeside wraps CreatePartBeside, which takes its permissions from CurrentUmask.
 * SweepStaleParts finds leftovers through IsPartName, then checks type and age, so the name
 * template, kPartPrefix and the suffix length have to change together.
 */
#include "utility/part_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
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
  // "a/b.txt" gives "a/.part-XXXXXX"; without a slash the name is relative to the current
  // directory.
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

namespace {

constexpr char kPartPrefix[] = ".part-";

// ".part-" and the six letters or digits mkostemp puts in place of its X's.
bool IsPartName(const char* name) {
  const size_t prefix = sizeof(kPartPrefix) - 1;
  if (std::strncmp(name, kPartPrefix, prefix) != 0 || std::strlen(name) != prefix + 6)
    return false;
  for (const char* c = name + prefix; *c; ++c) {
    if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
      return false;
  }
  return true;
}

}  // namespace

int SweepStaleParts(const std::string& dir, std::chrono::seconds older_than) {
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dir_fd < 0)
    return 0;
  // On success the listing owns dir_fd and closedir closes it; only the failure path closes it
  // directly.
  DIR* listing = fdopendir(dir_fd);
  if (!listing) {
    close(dir_fd);
    return 0;
  }
  // A file written exactly `older_than` ago still stays, as the comparison below is >=.
  const time_t before = time(nullptr) - static_cast<time_t>(older_than.count());
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    if (!IsPartName(entry->d_name))
      continue;
    struct stat info;
    if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_mtime >= before)
      continue;
    if (unlinkat(dir_fd, entry->d_name, 0) == 0)
      ++removed;
  }
  closedir(listing);
  return removed;
}

// The file keeps its name on disk after the descriptor closes, until the caller renames or removes
// it.
std::string CreatePartPathBeside(const std::string& dest_path) {
  std::string part;
  const int fd = CreatePartBeside(dest_path, &part);
  if (fd < 0)
    return std::string();
  close(fd);
  return part;
}

}  // namespace utility
