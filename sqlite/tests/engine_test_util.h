// Helpers shared by the engine's tests: a scratch folder, raw connections, files as bytes, and outside
// programs (Debian's sqlite3 and openssl) run with an argument vector, never through a shell.
#ifndef VONMIR_SQLITE_TESTS_ENGINE_TEST_UTIL_H_
#define VONMIR_SQLITE_TESTS_ENGINE_TEST_UTIL_H_

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine_test {

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/vonmir_sqlite_XXXXXX";
    char* made = mkdtemp(tmpl);
    path_ = made ? made : "";
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

struct ProgramResult {
  int exit_code = -1;
  std::string out;
};

// Runs argv[0] from PATH with stdout (and stderr) captured.
inline ProgramResult RunProgram(const std::vector<std::string>& argv) {
  ProgramResult result;
  int fds[2];
  if (pipe(fds) != 0)
    return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0)
    result.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A raw connection on the engine (a path or a "file:" URI), optionally keyed; closed on destruction.
class RawDb {
 public:
  explicit RawDb(const std::string& path, const std::string* key = nullptr, const char* vfs = nullptr) {
    open_rc_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, vfs);
    if (open_rc_ == SQLITE_OK && key)
      key_rc_ = sqlite3_key(db_, key->data(), static_cast<int>(key->size()));
  }
  RawDb(const std::string& path, const std::string& key) : RawDb(path, &key) {}
  ~RawDb() { Close(); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void Close() {
    if (db_)
      sqlite3_close(db_);
    db_ = nullptr;
  }
  sqlite3* get() const { return db_; }
  int open_rc() const { return open_rc_; }
  int key_rc() const { return key_rc_; }

  int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

  // Rows joined by "\n", columns by "|", like the sqlite3 shell's list mode; rc_out gets the result code.
  std::string Query(const std::string& sql, int* rc_out = nullptr) {
    std::string out;
    int rc = sqlite3_exec(
        db_, sql.c_str(),
        [](void* arg, int n, char** values, char**) {
          auto* text = static_cast<std::string*>(arg);
          for (int i = 0; i < n; ++i) {
            if (i)
              *text += "|";
            *text += values[i] ? values[i] : "";
          }
          *text += "\n";
          return 0;
        },
        &out, nullptr);
    if (rc_out)
      *rc_out = rc;
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
  int open_rc_ = SQLITE_ERROR;
  int key_rc_ = SQLITE_OK;
};

}  // namespace engine_test

#endif  // VONMIR_SQLITE_TESTS_ENGINE_TEST_UTIL_H_
