// The picture decoder on a system where no system-call filter can be loaded (as in a container that forbids them):
// runs the decoder beside this program with its arguments, after a filter of its own that refuses every later one.
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int, char** argv) {
  sock_filter refuse_filters[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_seccomp, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prctl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof(refuse_filters) / sizeof(refuse_filters[0])), refuse_filters};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("boxless_picture_decoder");
    return 1;
  }
  char self[4096];
  const ssize_t got = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (got <= 0)
    return 1;
  const std::string path(self, static_cast<size_t>(got));
  const std::string decoder = path.substr(0, path.rfind('/') + 1) + "vonmir_picture_decoder";
  execv(decoder.c_str(), argv);
  std::perror("boxless_picture_decoder");
  return 1;
}
