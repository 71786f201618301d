/*
 * Wraps POSIX file calls and reports failure as false or -1. Opens, reads and writes interrupted
 * by a signal are repeated. Missing directories are found from the bottom up and made from the top
 * down, while recursive deletion empties a directory before removing it. Files and directories
 * created here are open to their owner only.
 */
#include "base/files/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace base {
namespace {

// Uses lstat, so a link to a directory is unlinked and its target stays. ENOENT counts as success
// because another process may remove an entry between the listing and the call.
bool DeleteRecursively(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return errno == ENOENT;
  if (!S_ISDIR(info.st_mode))
    return unlink(path.c_str()) == 0 || errno == ENOENT;
  DIR* dir = opendir(path.c_str());
  if (!dir)
    return false;
  bool success = true;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    // The recursive call comes before the && so that the other entries are still deleted after one
    // has failed.
    success = DeleteRecursively(path + "/" + name) && success;
  }
  closedir(dir);
  return (rmdir(path.c_str()) == 0 || errno == ENOENT) && success;
}

}  // namespace

bool PathExists(const FilePath& path) {
  return access(path.value().c_str(), F_OK) == 0;
}

bool DirectoryExists(const FilePath& path) {
  struct stat info;
  return stat(path.value().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDirectory(const FilePath& full_path) {
  return CreateDirectoryAndGetError(full_path, nullptr);
}

bool CreateDirectoryAndGetError(const FilePath& full_path, int* error) {
  std::vector<FilePath> missing;
  FilePath path = full_path.StripTrailingSeparators();
  // With only "/a" present, "/a/b/c" collects "/a/b/c" and then "/a/b"; the reverse loop below
  // creates them parent first.
  for (; !DirectoryExists(path); path = path.DirName()) {
    missing.push_back(path);
    // A root or "." is its own DirName, so without this stop the loop would never end when even
    // that is not a directory.
    if (path.DirName() == path)
      break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->value().c_str(), 0700) == 0)
      continue;
    const int mkdir_error = errno;  // the check below may overwrite it
    if (!DirectoryExists(*it)) {    // EEXIST from a racing creator is fine as long as a directory is there
      if (error)
        *error = mkdir_error;
      return false;
    }
  }
  return true;
}

bool ReadFileToString(const FilePath& path, std::string* contents) {
  // Cleared before any check, so a refused path or failed open leaves no old text behind. A read
  // error later on keeps what was read so far and returns false.
  if (contents)
    contents->clear();
  if (path.ReferencesParent())
    return false;
  int fd;
  do {
    fd = open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return false;
  char buffer[1 << 16];
  bool success = true;
  for (;;) {
    // A read may return less than the buffer holds; only 0 marks the end of the file.
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      success = false;
      break;
    }
    if (n == 0)
      break;
    if (contents)
      contents->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return success;
}

int WriteFile(const FilePath& filename, const char* data, int size) {
  if (size < 0)
    return -1;
  int fd;
  do {
    // The mode passed here applies only when open creates the file; an existing one keeps its
    // mode, hence the fchmod below.
    fd = open(filename.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return -1;
  // A file an older run left readable to others is closed to them as it is rewritten.
  fchmod(fd, 0600);
  int written = 0;
  // A write may take only part of the data, so the loop goes on from the first unwritten byte.
  // With size 0 it is skipped and the file ends up empty.
  while (written < size) {
    ssize_t n = write(fd, data + written, static_cast<size_t>(size - written));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    written += static_cast<int>(n);
  }
  // Linux closes the descriptor even when close() reports EINTR, so it is never retried.
  if (close(fd) < 0 || written != size)
    return -1;
  return written;
}

bool WriteFile(const FilePath& filename, StringPiece data) {
  if (data.size() > static_cast<size_t>(INT_MAX))
    return false;
  int size = static_cast<int>(data.size());
  // Compared with size instead of tested for non-zero, since writing empty data succeeds with 0.
  return WriteFile(filename, data.data(), size) == size;
}

bool GetFileSize(const FilePath& file_path, int64_t* file_size) {
  struct stat info;
  if (stat(file_path.value().c_str(), &info) != 0)
    return false;
  *file_size = info.st_size;
  return true;
}

bool DeleteFile(const FilePath& path, bool recursive) {
  struct stat info;
  // ENOTDIR means that a parent in the path is not a directory, so nothing can exist there and the
  // path counts as gone.
  if (lstat(path.value().c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR;
  if (!S_ISDIR(info.st_mode))
    return unlink(path.value().c_str()) == 0;
  if (!recursive)
    return rmdir(path.value().c_str()) == 0;
  return DeleteRecursively(path.value());
}

bool GetTempDir(FilePath* path) {
  const char* tmp = getenv("TMPDIR");
  *path = FilePath(tmp && *tmp ? tmp : "/tmp");
  return true;
}

bool CreateNewTempDirectory(const FilePath::StringType& prefix, FilePath* new_temp_path) {
  FilePath tmp_dir;
  if (!GetTempDir(&tmp_dir))
    return false;
  // mkdtemp needs the six X at the end and replaces them in place, so the template must be a
  // writable string; afterwards it holds the real name.
  std::string name_template = tmp_dir.Append((prefix.empty() ? std::string(".vonmir.") : prefix) + "XXXXXX").value();
  if (!mkdtemp(&name_template[0]))  // mode 0700
    return false;
  *new_temp_path = FilePath(name_template);
  return true;
}

bool GetCurrentDirectory(FilePath* path) {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof(buffer)))
    return false;
  *path = FilePath(buffer);
  return true;
}

}  // namespace base
