#ifndef UTILITY_STRING_HELPER_H_
#define UTILITY_STRING_HELPER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace utility {

// Thin forwards to the base library, kept so that callers need only the foundation headers.

std::wstring UTF8ToWide(std::string utf8);
std::string WideToUTF8(std::wstring wide);
std::wstring SysUTF8ToWide(std::string utf8);

std::string NumberToString(int value);
std::string NumberToString(unsigned int value);
std::string NumberToString(long value);
std::string NumberToString(unsigned long value);
std::string NumberToString(long long value);
std::string NumberToString(unsigned long long value);
std::string NumberToString(double value);

// True only for a whole, clean number; the best-effort value is written either way.
bool StringToInt64(std::string input, int64_t* output);
bool StringToUint(std::string input, unsigned int* output);

void ReplaceSubstringsAfterOffset(std::string* str, size_t start_offset, const std::string& find_this,
                                  const std::string& replace_with);

std::string GenerateGUID();

bool ReadFileToString(const std::string& path, std::string* contents);

std::string ToLowerASCII(std::string str);

// case_sensitivity false compares ASCII letters without regard to case.
bool EndsWith(const std::string& str, const std::string& search_for, bool case_sensitivity);
bool EndsWith(const std::wstring& str, const std::wstring& search_for, bool case_sensitivity);

}  // namespace utility

#endif  // UTILITY_STRING_HELPER_H_
