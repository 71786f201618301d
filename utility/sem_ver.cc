/*
 * Turns version texts into lists of parts and orders them part by part. Both comparisons trim
 * spaces, split through ToVersion and read the first three parts as numbers; CompareVersion then
 * goes on to the pre-release parts, where numbers and words follow different rules.
 * IsHitVersionCondition strips an operator off its condition and applies it to the sign of
 * CompareVersion. No state is kept, so calls may come in any order.
 */
#include "utility/sem_ver.h"

#include <cstdlib>

#include "base/strings/utf_string_conversions.h"
#include "utility/os_shell.h"

namespace {

const size_t kMajorMinorPatch = 3;

// Parts compare through strtol narrowed to int: "12abc" counts as 12, "abc" as 0, and a part of
// more than ten digits wraps the way the installed clients have always compared it.
int CompareNumberString(const std::string& a, const std::string& b) {
  int na = static_cast<int>(strtol(a.c_str(), nullptr, 10));
  int nb = static_cast<int>(strtol(b.c_str(), nullptr, 10));
  if (na < nb)
    return -1;
  return na > nb ? 1 : 0;
}

// Orders two parts after the third: numbers by value, a number below a word, and two words by
// their bytes, so "Beta" comes before "RC" and "RC" before "Release". The result of compare may be
// any negative or positive number, so callers should test only its sign.
int ComparePreReleaseVersion(const std::string& a, const std::string& b) {
  bool a_num = CSemVer::IsNumber(a);
  bool b_num = CSemVer::IsNumber(b);
  if (a_num && b_num)
    return CompareNumberString(a, b);
  if (a_num)
    return -1;
  if (b_num)
    return 1;
  return a.compare(b);
}

// Only parts made of digits lose their zeros: "007" becomes "7", "000" becomes "0", and "0a" stays
// as it is.
std::string NormalizePart(const std::string& part) {
  if (!CSemVer::IsNumber(part))
    return part;
  std::string digits = CSemVer::RemoveLeft(part, '0');
  return digits.empty() ? "0" : digits;
}

}  // namespace

std::string CSemVer::TrimLeftAndRight(const std::string& sText, char c) {
  return utility::TrimLeftAndRight(sText, c);
}

std::string CSemVer::RemoveLeft(const std::string& sText, char c) {
  size_t begin = sText.find_first_not_of(c);
  return begin == std::string::npos ? std::string() : sText.substr(begin);
}

bool CSemVer::IsNumber(const std::string& sText) {
  for (char ch : sText) {
    if (ch < '0' || ch > '9')
      return false;
  }
  return true;
}

std::vector<std::string> CSemVer::ToVersionExplict(const std::string& sVersion) {
  std::vector<std::string> parts;
  std::string current;
  for (char ch : sVersion) {
    // A separator closes the current part even when nothing precedes it, so "1..2" gives "1", "0",
    // "2".
    if (ch == '.' || ch == '-' || ch == '+') {
      parts.push_back(NormalizePart(current));
      current.clear();
      if (ch == '+')
        return parts;  // build information is not part of the version
      continue;
    }
    current.push_back(ch);
  }
  // Text that ends in a separator adds no empty part: "1.0." gives two parts, and an empty text
  // gives none.
  if (!current.empty())
    parts.push_back(NormalizePart(current));
  return parts;
}

std::vector<std::string> CSemVer::ToVersion(const std::string& sVersion) {
  std::vector<std::string> parts = ToVersionExplict(sVersion);
  // "1.2" becomes "1", "2", "0". The comparisons index the first three parts without checking the
  // size and rely on this padding.
  while (parts.size() < kMajorMinorPatch)
    parts.push_back("0");
  return parts;
}

bool CSemVer::IsValidVersion(const std::string& strVersion) {
  // The unpadded split is used here, so that a text with fewer than three parts is refused instead
  // of being filled up with zeros.
  std::vector<std::string> parts = ToVersionExplict(TrimLeftAndRight(strVersion, ' '));
  if (parts.size() < kMajorMinorPatch)
    return false;
  for (size_t i = 0; i < kMajorMinorPatch; ++i) {
    if (!IsNumber(parts[i]))
      return false;
  }
  if (parts.size() == kMajorMinorPatch)
    return true;
  // Only the fourth part is checked, with case: "1.0.0-Beta.2" passes whatever follows "Beta",
  // while "1.0.0-beta" does not.
  const std::string& stage = parts[kMajorMinorPatch];
  return stage == "Beta" || stage == "RC" || stage == "Release";
}

int CSemVer::CompareVersion(const std::string& sVersion1, const std::string& sVersion2) {
  std::vector<std::string> v1 = ToVersion(TrimLeftAndRight(sVersion1, ' '));
  std::vector<std::string> v2 = ToVersion(TrimLeftAndRight(sVersion2, ' '));
  // The parts are compared as numbers, so 1.10.0 is higher than 1.9.0; the first difference
  // decides.
  for (size_t i = 0; i < kMajorMinorPatch; ++i) {
    int result = CompareNumberString(v1[i], v2[i]);
    if (result != 0)
      return result;
  }
  bool pre1 = v1.size() > kMajorMinorPatch;
  bool pre2 = v2.size() > kMajorMinorPatch;
  if (!pre1 && !pre2)
    return 0;
  // A pre-release is lower than the release it leads to.
  if (!pre2)
    return -1;
  if (!pre1)
    return 1;
  for (size_t i = kMajorMinorPatch; i < v1.size() && i < v2.size(); ++i) {
    int result = ComparePreReleaseVersion(v1[i], v2[i]);
    if (result != 0)
      return result;
  }
  // All shared parts are equal here, so the longer list is the higher one: 1.0.0-RC.1 is above
  // 1.0.0-RC.
  if (v1.size() == v2.size())
    return 0;
  return v1.size() > v2.size() ? 1 : -1;
}

// Parts after the third are ignored, so "1.2" and "1.2.0-Beta" count as the same.
bool CSemVer::IsSameMajorMinorPatchVersion(const std::string& sVersion1, const std::string& sVersion2) {
  std::vector<std::string> v1 = ToVersion(TrimLeftAndRight(sVersion1, ' '));
  std::vector<std::string> v2 = ToVersion(TrimLeftAndRight(sVersion2, ' '));
  for (size_t i = 0; i < kMajorMinorPatch; ++i) {
    if (CompareNumberString(v1[i], v2[i]) != 0)
      return false;
  }
  return true;
}

bool CSemVer::IsHitVersionCondition(const std::string& sClientVer, const std::wstring& sCondition) {
  struct Operator {
    const wchar_t* text;
    bool (*hit)(int);
  };
  // Two-character operators first, so "<=" is not taken for "<".
  static const Operator kOperators[] = {
      {L"<=", [](int r) { return r <= 0; }},
      {L">=", [](int r) { return r >= 0; }},
      {L"<", [](int r) { return r < 0; }},
      {L">", [](int r) { return r > 0; }},
  };
  for (const Operator& op : kOperators) {
    std::wstring text(op.text);
    // The operator must be the very first text of the condition; an empty condition matches none
    // and ends in false. With "<=1.2.0" and client 1.1.9 the bound is "1.2.0", the comparison
    // gives -1, and the condition hits.
    if (sCondition.compare(0, text.size(), text) == 0) {
      std::string bound = base::WideToUTF8(sCondition.substr(text.size()));
      return op.hit(CompareVersion(sClientVer, bound));
    }
  }
  return false;
}
