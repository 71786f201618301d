#ifndef BASE_STRINGS_STRING_VIEW_ALIAS_H_
#define BASE_STRINGS_STRING_VIEW_ALIAS_H_

#include <string_view>

namespace base {
using StringPiece = std::string_view;
}  // namespace base

#endif  // BASE_STRINGS_STRING_VIEW_ALIAS_H_
