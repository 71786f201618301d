// The watermark settings that screens draw over sensitive content, as the device-management server gives
// them. The numeric codes are the server's; the screens interpret them.
#ifndef BIZ_LOGIN_WATER_MARK_CONFIG_H_
#define BIZ_LOGIN_WATER_MARK_CONFIG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "include/cef_values.h"

namespace biz {

// One page on which the watermark applies.
struct TargetPageConfig {
  std::string name;
  std::string value;
};

struct WaterMarkConfig {
  int32_t watermarkStatus = 0;
  std::vector<TargetPageConfig> targetPages;
  std::vector<int32_t> contentType;
  int32_t watermarkShowDensity = 0;
  int32_t fontSize = 0;
  int32_t fontColor = 0;
  std::string fontDiaphaneity;
  int32_t fontStyle = 0;
  std::string userName;
  std::string account;
  std::string contentCustom;

  // Back to the start values, except userName, account and contentCustom.
  void Clear();
};

// The eleven keys pages read, in the order they are set: the numbers, the texts, then "contentType" (integers)
// and "targetPages" ({"name", "value"} each).
CefRefPtr<CefDictionaryValue> WaterMarkConfigToDictionary(const WaterMarkConfig& config);

}  // namespace biz

#endif  // BIZ_LOGIN_WATER_MARK_CONFIG_H_
