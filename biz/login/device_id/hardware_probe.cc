/*
 * Collects short texts that describe the machine, such as processor signature, memory size and
 * network address, for use in the device identifier. A collector asks a HardwareProbe for a fact
 * or for the output of a command, and ValuesAfter reduces that output to what follows a pattern on
 * matching lines. Query joins the two steps for collectors that need a single value. The texts
 * feed a hash, so a changed pattern or dropped character changes the identifier wherever none is
 * cached yet.
 */
#include "biz/login/device_id/hardware_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "utility/child_environment.h"

namespace uosksid {

namespace {

const size_t kLineLimit = 4096;
const char kSpaces[] = " ";
const char kSpacesAndColons[] = " :";

// Each line of `output` that passes the filter, reduced to what follows the pattern.
std::vector<std::string> ValuesAfter(const std::string& output, const std::string& filter, size_t max_lines,
                                     const std::string& pattern, const std::string& dropped) {
  std::vector<std::string> values;
  std::istringstream lines(output);
  std::string line;
  size_t matched = 0;
  while (std::getline(lines, line)) {
    // Lines longer than the reader's buffer end the reading, as a too-long line did for the old readers.
    if (line.size() + 1 >= kLineLimit)
      break;
    if (line.find(filter) == std::string::npos)
      continue;
    // The count covers lines that contain the filter, even those without the pattern or with an
    // empty value. With a limit of 1 the second matching line ends the reading, whatever the first
    // one gave.
    if (max_lines != 0 && matched++ >= max_lines)
      break;
    const size_t at = line.find(pattern);
    if (at == std::string::npos)
      continue;
    std::string value;
    // With " :" dropped, the line "serial: 00:1a:2b:3c:4d:5e" gives "001a2b3c4d5e". Characters not
    // listed, such as tabs, stay in the value.
    for (char c : line.substr(at + pattern.size()))
      if (dropped.find(c) == std::string::npos)
        value += c;
    values.push_back(value);
  }
  return values;
}

// A tool that fails leaves `out` as it was; a tool that runs but yields no value empties it. Both
// return false.
bool Query(HardwareProbe& probe, const std::vector<std::string>& argv, const std::string& filter, size_t max_lines,
           const std::string& pattern, const std::string& dropped, std::string& out) {
  std::string output;
  if (!probe.RunTool(argv, &output))
    return false;
  out = ParseToolOutput(output, filter, max_lines, pattern, dropped);
  return !out.empty();
}

std::string TempTemplate() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  if (error)
    dir = "/tmp";
  return (dir / ".ksid_query_XXXXXX").string();
}

bool ReadAll(int fd, std::string* out) {
  // The child wrote through a copy of this descriptor that shares its file offset, so the offset
  // stands at the end of the output.
  if (lseek(fd, 0, SEEK_SET) != 0)
    return false;
  char buffer[4096];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof(buffer))) > 0)
    out->append(buffer, static_cast<size_t>(count));
  return count == 0;
}

}  // namespace

HardwareProbe::~HardwareProbe() = default;

bool HardwareProbe::CpuSignature(uint32_t* eax, uint32_t* edx) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 1)
    return false;
  __cpuid_count(1, 0, a, b, c, d);
  *eax = a;
  *edx = d;
  return true;
#else
  return false;
#endif
}

bool HardwareProbe::RunTool(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty())
    return false;
  std::string path = TempTemplate();
  int fd = mkostemp(&path[0], O_CLOEXEC);
  if (fd < 0)
    return false;
  // The name goes at once while the open descriptor keeps the file alive, so no later path has to
  // remove it, not even one where the process dies.
  unlink(path.c_str());

  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  // The actions run in the child in the order they are added. The output file must become
  // descriptor 1 before the last action closes everything above 2.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  utility::ChildEnvironment environment;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.envp());
  posix_spawn_file_actions_destroy(&actions);
  bool ok = false;
  if (spawned == 0) {
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child has ended. The output
    // goes to a file and not a pipe, so a long one cannot block the child while nobody reads.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ReadAll(fd, output);
  }
  close(fd);
  return ok;
}

bool HardwareProbe::ReadTextFile(const std::string& path, std::string* content) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  std::ostringstream text;
  text << file.rdbuf();
  *content = text.str();
  return true;
}

bool HardwareProbe::InterfaceAddress(const std::string& interface_name, std::string* hex) {
  // The socket sends nothing; it is only a handle through which the kernel answers the interface
  // request.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  struct ifreq request;
  memset(&request, 0, sizeof(request));
  // Copying one byte less than the field, which was zeroed before, keeps a long name terminated.
  strncpy(request.ifr_name, interface_name.c_str(), IFNAMSIZ - 1);
  const bool ok = ioctl(fd, SIOCGIFHWADDR, &request) == 0;
  close(fd);
  if (!ok)
    return false;
  char text[13];
  const unsigned char* mac = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
  snprintf(text, sizeof(text), "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  *hex = text;
  return true;
}

HardwareProbe& SystemHardwareProbe() {
  static HardwareProbe probe;
  return probe;
}

std::string ParseToolOutput(const std::string& output, const std::string& filter, size_t max_lines,
                            const std::string& pattern, const std::string& dropped) {
  for (const std::string& value : ValuesAfter(output, filter, max_lines, pattern, dropped))
    if (!value.empty())
      return value;
  return std::string();
}

bool get_cpu_id_by_asm(HardwareProbe& probe, std::string& out) {
  uint32_t eax = 0, edx = 0;
  if (!probe.CpuSignature(&eax, &edx) || (eax == 0 && edx == 0))
    return false;
  char text[17];
  // On a little-endian processor htonl turns the bytes round, so they print in memory order: EAX
  // 0x000906EA and EDX 0xBFEBFBFF give "EA060900FFFBEBBF".
  snprintf(text, sizeof(text), "%08X%08X", htonl(eax), htonl(edx));
  out = text;
  printf("cpu_id: %s\n", out.c_str());
  return true;
}

bool get_cpu_model_by_cat(HardwareProbe& probe, std::string& out) {
  return Query(probe, {"cat", "/proc/cpuinfo"}, "model name", 0, "model name\t:", kSpaces, out);
}

bool get_cpu_model_by_system_1(HardwareProbe& probe, std::string& out) {
  return Query(probe, {"lscpu"}, "Model name:", 0, "Model name:", kSpaces, out);
}

bool get_cpu_model_by_system_2(HardwareProbe& probe, std::string& out) {
  return Query(probe, {"hwinfo", "--cpu"}, "Model:", 0, "Model:", kSpaces, out);
}

// The first source that answers wins, so the order of the queries decides the text and with it the
// identifier.
bool get_cpu_str(HardwareProbe& probe, std::string& out) {
  if (get_cpu_id_by_asm(probe, out))
    return true;
  if (get_cpu_model_by_cat(probe, out) || get_cpu_model_by_system_1(probe, out) ||
      get_cpu_model_by_system_2(probe, out)) {
    printf("cpu_model: %s\n", out.c_str());
    return true;
  }
  return false;
}

bool get_mem_total_by_system(HardwareProbe& probe, std::string& out) {
  return Query(probe, {"cat", "/proc/meminfo"}, "MemTotal:", 0, "MemTotal:", kSpaces, out);
}

bool get_mac_address_by_system(HardwareProbe& probe, std::string& out) {
  return Query(probe, {"lshw", "-c", "network"}, "serial", 1, "serial:", kSpacesAndColons, out);
}

bool get_cpu_id_by_system(HardwareProbe& probe, std::string& out) {
  return Query(probe, {"dmidecode", "-t", "4"}, "ID", 0, "ID:", kSpaces, out);
}

bool get_mac_address_by_ioctl(HardwareProbe& probe, std::string& out) {
  return probe.InterfaceAddress("eth0", &out);
}

bool get_disk_name(HardwareProbe& probe, std::string& out) {
  std::string mtab;
  if (!probe.ReadTextFile("/etc/mtab", &mtab))
    return false;
  std::istringstream lines(mtab);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mount_point;
    if (!(fields >> device >> mount_point) || mount_point != "/")
      continue;
    // "/dev/sda2" becomes "/dev/sda". The cast is needed because isdigit is undefined for negative
    // char values.
    while (!device.empty() && isdigit(static_cast<unsigned char>(device.back())))
      device.pop_back();
    out = device;
    return !out.empty();
  }
  return false;
}

bool get_board_serial_number(HardwareProbe& probe, std::string& out) {
  std::string output;
  if (!probe.RunTool({"dmidecode", "-t", "2"}, &output))
    return false;
  // ParseToolOutput would stop at the first non-empty value, but "None" has to be passed over too,
  // so the loop walks the values itself.
  for (const std::string& value : ValuesAfter(output, "Serial", 0, "Serial Number:", kSpaces)) {
    if (value.empty() || value == "None")
      continue;
    out = value;
    printf("%s\n", out.c_str());
    return true;
  }
  return false;
}

}  // namespace uosksid
