/*
 * Resets the watermark settings and copies them into a CEF dictionary under the keys that pages
 * read.
 */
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

// Each key is set even when its field is at the start value, so a cleared config yields zeros,
// empty texts and empty lists rather than missing keys.
CefRefPtr<CefDictionaryValue> WaterMarkConfigToDictionary(const WaterMarkConfig& config) {
  CefRefPtr<CefDictionaryValue> watermark = CefDictionaryValue::Create();
  watermark->SetInt("watermarkStatus", config.watermarkStatus);
  watermark->SetInt("watermarkShowDensity", config.watermarkShowDensity);
  watermark->SetInt("fontSize", config.fontSize);
  watermark->SetInt("fontStyle", config.fontStyle);
  watermark->SetInt("fontColor", config.fontColor);
  watermark->SetString("fontDiaphaneity", config.fontDiaphaneity);
  watermark->SetString("userName", config.userName);
  watermark->SetString("account", config.account);
  watermark->SetString("contentCustom", config.contentCustom);
  CefRefPtr<CefListValue> content_type = CefListValue::Create();
  // List order follows vector order: {3, 1} becomes [3, 1].
  for (size_t i = 0; i < config.contentType.size(); ++i)
    content_type->SetInt(i, config.contentType[i]);
  // The list is filled before this call because SetList hands its data to the dictionary and
  // invalidates the reference; the same holds for each page below.
  watermark->SetList("contentType", content_type);
  CefRefPtr<CefListValue> target_pages = CefListValue::Create();
  for (size_t i = 0; i < config.targetPages.size(); ++i) {
    CefRefPtr<CefDictionaryValue> page = CefDictionaryValue::Create();
    page->SetString("name", config.targetPages[i].name);
    page->SetString("value", config.targetPages[i].value);
    target_pages->SetDictionary(i, page);
  }
  watermark->SetList("targetPages", target_pages);
  return watermark;
}

}  // namespace biz
