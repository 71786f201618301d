/*
 * Gives the engine its small shared tools: the clock, errors by domain, number parsing, one-to-one
 * conversation ids, text search, and private files and folders on disk. Most of them keep no
 * state. The exception is the set of folders to remove at exit, which is guarded by a mutex and
 * tied to the process that registered it, so that a forked child does not delete its parent's
 * folders.
 */
#include "util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace ostrel {
namespace yorb {
namespace impl {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

OVXError ClientError(int32_t code, const std::string& reason) {
  return MakeOVXError(OVX_ERR_DOMAIN_CLIENT, code, reason);
}

OVXError ServerError(int32_t code, const std::string& reason) {
  return MakeOVXError(OVX_ERR_DOMAIN_SERVER, code, reason);
}

// Takes the whole text as one decimal number or fails: "12" gives 12, while "12x", an empty text
// and a number beyond 64 bits give false and leave `value` untouched.
bool ParseInt64(const std::string& text, int64_t* value) {
  if (text.empty())
    return false;
  // strtoll reports overflow through errno but does not clear it on success, so an old error would
  // look like a failure here.
  errno = 0;
  char* end = nullptr;
  long long parsed = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0')
    return false;
  *value = parsed;
  return true;
}

std::string SingleCid(const std::string& uid1, const std::string& uid2) {
  int64_t a = 0;
  int64_t b = 0;
  // Comparing as numbers matters when lengths differ: "9" and "10" give "9:10", where comparing as
  // text would put "10" first. If either id is not a number, both are compared as text.
  bool first_is_smaller = (ParseInt64(uid1, &a) && ParseInt64(uid2, &b)) ? a <= b : uid1 <= uid2;
  return first_is_smaller ? uid1 + ":" + uid2 : uid2 + ":" + uid1;
}

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// In UTF-8 the bytes after a character's first have the form 10xxxxxx; counting the other bytes
// counts code points.
bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// Searches by bytes and reports by characters. In "é Ab ab" the keyword "ab" is found at bytes 3
// and 6, and since "é" takes two bytes the result is (2, 2) and (5, 2).
std::vector<std::pair<int64_t, int64_t>> FindMatches(const std::string& text, const std::string& keyword) {
  std::vector<std::pair<int64_t, int64_t>> matches;
  if (keyword.empty() || keyword.size() > text.size())
    return matches;
  // Folding swaps single bytes and keeps the length, so an offset in the folded copy is also right
  // in `text`.
  std::string folded_text(text);
  std::string folded_keyword(keyword);
  for (char& c : folded_text)
    c = LowerAscii(c);
  for (char& c : folded_keyword)
    c = LowerAscii(c);
  int64_t keyword_chars = 0;
  for (char c : keyword)
    keyword_chars += IsContinuationByte(c) ? 0 : 1;
  size_t from = 0;
  while ((from = folded_text.find(folded_keyword, from)) != std::string::npos) {
    int64_t start_chars = 0;
    for (size_t i = 0; i < from; ++i)
      start_chars += IsContinuationByte(text[i]) ? 0 : 1;
    matches.emplace_back(start_chars, keyword_chars);
    // Continues after the whole match, so matches do not overlap: "aa" in "aaa" is found once.
    from += folded_keyword.size();
  }
  return matches;
}

std::vector<std::string> Uids(const std::vector<OVXUserId>& ids) {
  std::vector<std::string> uids;
  for (const OVXUserId& id : ids)
    uids.push_back(id.uid);
  return uids;
}

// Makes the path one level at a time: "a/b" tries "a", then "a/b". A folder that already exists
// keeps its mode. Any other failure ends the work without a report, so a caller notices it when
// writing into the folder fails.
void MakePrivateDirectories(const std::string& dir) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : std::filesystem::path(dir)) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return;
  }
}

namespace {

struct ExitFolders {
  std::mutex lock;
  std::set<std::string> folders;
  pid_t owner = 0;  // the process that registered the removal
};

// Never freed: it is read at the process's exit.
ExitFolders& Folders() {
  static ExitFolders* folders = new ExitFolders();
  return *folders;
}

void RemoveExitFolders() {
  ExitFolders& exiting = Folders();
  std::lock_guard<std::mutex> hold(exiting.lock);
  // A forked child inherits the exit handler together with a copy of the set; the process id tells
  // it that these folders are not its own.
  if (getpid() != exiting.owner)
    return;
  for (const std::string& dir : exiting.folders) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

}  // namespace

void RemoveAtExit(const std::string& dir) {
  ExitFolders& exiting = Folders();
  std::lock_guard<std::mutex> hold(exiting.lock);
  // The owner starts as 0, which is no caller's process id, so the first call also comes this way
  // and registers the handler.
  if (exiting.owner != getpid()) {
    // A child forked from the owner keeps its own folders only: the owner's stay the owner's.
    exiting.folders.clear();
    exiting.owner = getpid();
    std::atexit(RemoveExitFolders);
  }
  exiting.folders.insert(dir);
}

bool WritePrivateFile(const std::string& path, const char* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // The mode given to open() counts only for a file it creates, so a file that was already there
  // is narrowed here, before data goes in.
  bool ok = fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A write may take fewer bytes than asked, so the loop goes on from `done`; a result of zero
    // counts as failure rather than looping forever.
    ok = n > 0;
    if (ok)
      done += static_cast<size_t>(n);
  }
  // On the disk before it is renamed over the file it replaces, so that a crash leaves one or the other whole.
  ok = ok && fsync(fd) == 0;
  // close() comes first in the condition so that the descriptor is released even when an earlier
  // step failed.
  return close(fd) == 0 && ok;
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
