// Default emoticons: the records that tie an emoticon's name, new id, old id, picture and localised names
// together, the conversions between the two id schemes, and the replacement of bracketed emoticon names in
// message texts. All tables start empty; nothing in the client fills them yet.
#ifndef BIZ_EMOTION_DEFAULT_EMOTION_CONFIG_H_
#define BIZ_EMOTION_DEFAULT_EMOTION_CONFIG_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace biz {

struct DefaultEmotionInfo {
  std::wstring name;
  std::wstring emotionId;  // new id
  std::wstring imagePath;
  std::unordered_map<std::wstring, std::wstring> locale_names;
};

struct FaceInfo {
  std::wstring src_;
  std::wstring id_;  // old id
};

struct NewFaceInfo : FaceInfo {
  std::unordered_map<std::wstring, std::wstring> locale_face_names_;
  std::wstring face_name_;  // keys the default emoticon table
};

using EmotionReplaceMap = std::map<std::wstring, std::wstring>;

// Face records by text.
extern std::unordered_map<std::wstring, NewFaceInfo> g_newFaceInfoMap;
// Localised emoticon name -> Chinese name.
extern EmotionReplaceMap g_emotion2CNMap;
// English emoticon name -> Chinese name.
extern EmotionReplaceMap g_EN2CNMap;
// Chinese emoticon name -> name in the user's language.
extern EmotionReplaceMap g_localizeMap;

// Replaces every bracketed key of `replaceMap` in `text` by its value; the brackets stay.
void ReplaceEmotion(std::wstring& text, const EmotionReplaceMap& replaceMap);
// Emoticon names into Chinese, unless the application locale is "zh_CN".
void ConvertEmotion2CN(std::wstring& text);
// Chinese emoticon names into the user's language, unless the application locale is "zh_CN".
void LocolizeEmotion(std::wstring& text);

class DefaultEmotionConfig {
 public:
  // Interval of the update check of the default emoticons, in ms.
  static const int64_t CHECK_DEFAULT_EMOTION_INTERVAL = 900000;

  // Old id of the default emoticon with this new id; empty when there is none.
  static std::wstring NewEmotionID2Old(const std::wstring& newEmotionId);
  // New id of the default emoticon with this old id; empty when there is none.
  static std::wstring OldEmotionID2New(const std::wstring& oldEmotionId);

  // Replaces the default emoticon table (by emoticon name).
  static void SetDefaultEmotions(const std::unordered_map<std::wstring, DefaultEmotionInfo>& emotions);

 private:
  static std::unordered_map<std::wstring, DefaultEmotionInfo> CopyDefaultEmotions();

  static std::mutex m_mutexDefEmotionData;
  static std::unordered_map<std::wstring, DefaultEmotionInfo> m_defaultEmotionMap;
};

}  // namespace biz

#endif  // BIZ_EMOTION_DEFAULT_EMOTION_CONFIG_H_
