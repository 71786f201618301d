#ifndef BASE_GUID_H_
#define BASE_GUID_H_

#include <string>

namespace base {

// A random (version 4) GUID: 36 lower-case characters, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string GenerateGUID();

}  // namespace base

#endif  // BASE_GUID_H_
