/*
 * Passes text, number, GUID and file calls through to the base library, adapting arguments where
 * the types differ: a std::string path becomes a FilePath and a bool becomes a CompareCase. The
 * functions share no state.
 */
#include "utility/string_helper.h"

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/guid.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/sys_string_conversions.h"
#include "base/strings/utf_string_conversions.h"

namespace utility {

std::wstring UTF8ToWide(std::string utf8) {
  // The base:: qualifier is needed: unqualified, the name would find this function itself and
  // recurse without end.
  return base::UTF8ToWide(utf8);
}

std::string WideToUTF8(std::wstring wide) {
  return base::WideToUTF8(wide);
}

std::wstring SysUTF8ToWide(std::string utf8) {
  return base::SysUTF8ToWide(utf8);
}

// There is an overload for int, long and long long, signed and unsigned, so an integer of any of
// these widths matches exactly instead of being ambiguous.
std::string NumberToString(int value) {
  return base::NumberToString(value);
}

std::string NumberToString(unsigned int value) {
  return base::NumberToString(value);
}

std::string NumberToString(long value) {
  return base::NumberToString(value);
}

std::string NumberToString(unsigned long value) {
  return base::NumberToString(value);
}

std::string NumberToString(long long value) {
  return base::NumberToString(value);
}

std::string NumberToString(unsigned long long value) {
  return base::NumberToString(value);
}

std::string NumberToString(double value) {
  return base::NumberToString(value);
}

bool StringToInt64(std::string input, int64_t* output) {
  return base::StringToInt64(input, output);
}

bool StringToUint(std::string input, unsigned int* output) {
  return base::StringToUint(input, output);
}

// Edits str in place and leaves what lies before start_offset alone: "aXaXa" with offset 2, "X"
// and "--" becomes "aXa--a".
void ReplaceSubstringsAfterOffset(std::string* str, size_t start_offset, const std::string& find_this,
                                  const std::string& replace_with) {
  base::ReplaceSubstringsAfterOffset(str, start_offset, find_this, replace_with);
}

std::string GenerateGUID() {
  return base::GenerateGUID();
}

bool ReadFileToString(const std::string& path, std::string* contents) {
  return base::ReadFileToString(base::FilePath(path), contents);
}

std::string ToLowerASCII(std::string str) {
  return base::ToLowerASCII(str);
}

bool EndsWith(const std::string& str, const std::string& search_for, bool case_sensitivity) {
  return base::EndsWith(str, search_for,
                        case_sensitivity ? base::CompareCase::SENSITIVE : base::CompareCase::INSENSITIVE_ASCII);
}

// Compares the UTF-8 forms through the overload above, so both share one rule for case: without
// case sensitivity "A" equals "a", but accented letters must still match exactly.
bool EndsWith(const std::wstring& str, const std::wstring& search_for, bool case_sensitivity) {
  return EndsWith(WideToUTF8(str), WideToUTF8(search_for), case_sensitivity);
}

}  // namespace utility
