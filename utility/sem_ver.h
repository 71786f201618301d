#ifndef UTILITY_SEM_VER_H_
#define UTILITY_SEM_VER_H_

#include <string>
#include <vector>

// Splits, checks and compares version texts in the manner of semantic versioning, adapted to the
// client's four-part versions (1.0.0.1): parts after the third are pre-release identifiers.
class CSemVer {
 public:
  static std::string TrimLeftAndRight(const std::string& sText, char c);
  static std::string RemoveLeft(const std::string& sText, char c);
  // Empty or ASCII digits only.
  static bool IsNumber(const std::string& sText);

  // Parts split at ".", "-" and "+"; "+" and all after it are dropped; numeric parts lose their
  // leading zeros ("" and "00" become "0").
  static std::vector<std::string> ToVersionExplict(const std::string& sVersion);
  // As ToVersionExplict, padded with "0" to at least major, minor and patch.
  static std::vector<std::string> ToVersion(const std::string& sVersion);

  static bool IsValidVersion(const std::string& strVersion);
  // Negative, zero or positive as sVersion1 is lower than, equal to or higher than sVersion2.
  static int CompareVersion(const std::string& sVersion1, const std::string& sVersion2);
  static bool IsSameMajorMinorPatchVersion(const std::string& sVersion1, const std::string& sVersion2);
  // sCondition is one of "<=", ">=", "<", ">" followed by a version; anything else never hits.
  static bool IsHitVersionCondition(const std::string& sClientVer, const std::wstring& sCondition);
};

#endif  // UTILITY_SEM_VER_H_
