#ifndef BASE_SYS_INFO_H_
#define BASE_SYS_INFO_H_

#include <string>

namespace base {

class SysInfo {
 public:
  // The kernel's name and release as uname(2) gives them ("Linux", "6.1.0-18-amd64").
  static std::string OperatingSystemName();
  static std::string OperatingSystemVersion();
};

}  // namespace base

#endif  // BASE_SYS_INFO_H_
