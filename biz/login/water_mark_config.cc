#include "biz/login/water_mark_config.h"

namespace biz {

void WaterMarkConfig::Clear() {
  watermarkStatus = 0;
  watermarkShowDensity = 0;
  fontSize = 0;
  fontColor = 0;
  fontStyle = 0;
  fontDiaphaneity.clear();
  targetPages.clear();
  contentType.clear();
}

}  // namespace biz
