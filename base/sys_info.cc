#include "base/sys_info.h"

#include <sys/utsname.h>

namespace base {

std::string SysInfo::OperatingSystemName() {
  struct utsname info;
  if (uname(&info) < 0)
    return std::string();
  return info.sysname;
}

std::string SysInfo::OperatingSystemVersion() {
  struct utsname info;
  if (uname(&info) < 0)
    return std::string();
  return info.release;
}

}  // namespace base
