#include "biz/scheme/unsafe_url.h"

#include <algorithm>
#include <cctype>

namespace biz {

size_t findCaseInsensitive(std::string text, std::string pattern, size_t pos) {
  auto lower = [](std::string& s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  };
  lower(text);
  lower(pattern);
  return text.find(pattern, pos);
}

bool isThatUnsafeUrl(const std::string& /*tag*/, const std::string& url) {
  // Browsers drop these while they parse a URL, so "java\tscript:" is still a script.
  std::string cleaned;
  cleaned.reserve(url.size());
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r')
      cleaned.push_back(c);
  }
  for (const char* unsafe : {"file:", "javascript:", "data:", "mhtml:", "view-source:"}) {
    if (findCaseInsensitive(cleaned, unsafe, 0) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace biz
