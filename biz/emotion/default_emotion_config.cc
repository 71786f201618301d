/*
 * Rewrites bracketed emoticon names in message texts and converts emoticon ids between the new and
 * the old scheme. The text conversions run ReplaceEmotion with one or two of the global maps and
 * do nothing under the Chinese locale. The id conversions join the default table and the face
 * records through the face name, working on a copy of the table taken under its mutex.
 */
#include "biz/emotion/default_emotion_config.h"

#include "biz/application/app_context.h"

namespace biz {

namespace {

const char kChineseLocale[] = "zh_CN";

bool IsChineseLocale() {
  return utility::Singleton<AppContext>::Instance().locale() == kChineseLocale;
}

}  // namespace

std::unordered_map<std::wstring, NewFaceInfo> g_newFaceInfoMap;
EmotionReplaceMap g_emotion2CNMap;
EmotionReplaceMap g_EN2CNMap;
EmotionReplaceMap g_localizeMap;

std::mutex DefaultEmotionConfig::m_mutexDefEmotionData;
std::unordered_map<std::wstring, DefaultEmotionInfo> DefaultEmotionConfig::m_defaultEmotionMap;

void ReplaceEmotion(std::wstring& text, const EmotionReplaceMap& replaceMap) {
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find(L'[', pos);
    if (open == std::wstring::npos)
      return;
    const size_t close = text.find(L']', open);
    if (close == std::wstring::npos)
      return;
    // The key runs from the first opening bracket to the next closing one, so "[[ok]" looks up
    // "[ok" and not "ok".
    const std::wstring key = text.substr(open + 1, close - open - 1);
    auto it = replaceMap.find(key);
    if (it == replaceMap.end()) {
      pos = close;
      continue;
    }
    text.replace(open + 1, key.size(), it->second);
    // Continues at the closing bracket, which has shifted by the length difference, so replaced
    // text is not scanned again. In "hi [smile]!" close is 9; a two-character value gives 9 - 5 +
    // 2 = 6, the new place of the bracket.
    pos = close - key.size() + it->second.size();
  }
}

void ConvertEmotion2CN(std::wstring& text) {
  if (IsChineseLocale())
    return;
  ReplaceEmotion(text, g_emotion2CNMap);
  // The second pass works on the result of the first, so a text may mix localised and English
  // names.
  ReplaceEmotion(text, g_EN2CNMap);
}

void LocolizeEmotion(std::wstring& text) {
  if (IsChineseLocale())
    return;
  ReplaceEmotion(text, g_localizeMap);
}

std::wstring DefaultEmotionConfig::NewEmotionID2Old(const std::wstring& newEmotionId) {
  const auto emotions = CopyDefaultEmotions();
  for (const auto& emotion : emotions) {
    if (emotion.second.emotionId != newEmotionId)
      continue;
    for (const auto& face : g_newFaceInfoMap) {
      // The join uses the table's key, not the name field of the record.
      if (face.second.face_name_ == emotion.first)
        return face.second.id_;
    }
    return std::wstring();
  }
  return std::wstring();
}

std::wstring DefaultEmotionConfig::OldEmotionID2New(const std::wstring& oldEmotionId) {
  for (const auto& face : g_newFaceInfoMap) {
    if (face.second.id_ != oldEmotionId)
      continue;
    // The table is copied only once a face with the old id has been found.
    const auto emotions = CopyDefaultEmotions();
    auto it = emotions.find(face.second.face_name_);
    return it == emotions.end() ? std::wstring() : it->second.emotionId;
  }
  return std::wstring();
}

void DefaultEmotionConfig::SetDefaultEmotions(const std::unordered_map<std::wstring, DefaultEmotionInfo>& emotions) {
  std::lock_guard<std::mutex> lock(m_mutexDefEmotionData);
  m_defaultEmotionMap = emotions;
}

// Returning a copy lets callers iterate without holding the mutex while SetDefaultEmotions swaps
// the table.
std::unordered_map<std::wstring, DefaultEmotionInfo> DefaultEmotionConfig::CopyDefaultEmotions() {
  std::lock_guard<std::mutex> lock(m_mutexDefEmotionData);
  return m_defaultEmotionMap;
}

}  // namespace biz
