// What an update package may be fetched from and checked with: one rule for the client that offers the
// package and for the updater that downloads it.
#ifndef UTILITY_PACKAGE_URL_H_
#define UTILITY_PACKAGE_URL_H_

#include <string>

namespace utility {

// An https URL with a host, no blank or control character, and a plain file name at its end (letters,
// digits, ".", "_" and "-", not starting with "."): the package is written under that name.
bool IsPackageUrl(const std::string& url);

// 32 hexadecimal digits.
bool IsPackageMd5(const std::string& md5);

}  // namespace utility

#endif  // UTILITY_PACKAGE_URL_H_
