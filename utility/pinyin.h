#ifndef UTILITY_PINYIN_H_
#define UTILITY_PINYIN_H_

#include <stddef.h>

#include <map>
#include <string>

namespace utility {
namespace pinyin {

// One entry per code point from U+4E00 to U+9FA5: toneless lower-case readings ("v" for u-umlaut),
// several joined by "#", most common first.
const int kPinyinTableFirst = 0x4E00;
const int kPinyinTableLast = 0x9FA5;
const size_t kPinyinTableSize = kPinyinTableLast - kPinyinTableFirst + 1;
extern const char* const g_pinyin_table[kPinyinTableSize];

// The entry of the first character of a UTF-8 text, or null when it has none.
const char* chineseToPinyinMulti(const char* utf);
// The first reading of the first character, or "".
std::string chineseToPinyin(const std::string& name);
// Family-name character (UTF-8) to its reading as a family name.
std::map<std::string, std::string> g_family_pinyin();
// The family reading when name is exactly one family-name character, else chineseToPinyin(name).
std::string familyNameToPinyin(const std::string& name);

}  // namespace pinyin
}  // namespace utility

#endif  // UTILITY_PINYIN_H_
