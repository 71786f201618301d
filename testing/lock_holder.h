// Another process that holds a write lock on a whole file, as a running client holds its single-instance
// lock, until the test lets it go or a signal ends it.
#ifndef TESTING_LOCK_HOLDER_H_
#define TESTING_LOCK_HOLDER_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_child {

class LockHolder {
 public:
  // Returns once the lock is held (locked()) or could not be had. With `ignore_sigterm` only SIGKILL or
  // Release ends it. Its pipes are closed on exec, so programs the test starts hold no end of them.
  explicit LockHolder(const std::string& path, bool ignore_sigterm = false) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release_[1]);
      if (ignore_sigterm)
        signal(SIGTERM, SIG_IGN);
      const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
      struct flock whole = {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      const char taken = fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? '1' : '0';
      ssize_t ignored = write(ready[1], &taken, 1);
      char byte;
      ignored = read(release_[0], &byte, 1);
      (void)ignored;
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char taken = '0';
    locked_ = read(ready[0], &taken, 1) == 1 && taken == '1';
    close(ready[0]);
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Lets go of the lock and waits for the process to end; its wait status.
  int Release() {
    if (release_[1] >= 0)
      close(release_[1]);
    release_[1] = -1;
    return Wait();
  }
  // Waits for the process to end (as a signal ends it); its wait status.
  int Wait() {
    if (pid_ > 0 && waitpid(pid_, &status_, 0) == pid_)
      pid_ = -1;
    return status_;
  }

  bool locked() const { return locked_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool locked_ = false;
  int status_ = 0;
};

}  // namespace testing_child

#endif  // TESTING_LOCK_HOLDER_H_
