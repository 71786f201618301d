// Recently used default emoticons of the emoticon panel: most recent first, no repeats, at most 15.
#ifndef BIZ_EMOTION_EMOTION_MANAGER_H_
#define BIZ_EMOTION_EMOTION_MANAGER_H_

#include <functional>
#include <list>
#include <string>

#include "utility/singleton.h"

namespace biz {

// Storage key of the joined recent list.
extern const char kRecentlyDefaultEmotionListKey[];  // "recentlyDefaultEmotionList"

// No lock: used on the main thread only, where the emoticon page handlers run.
class EmotionManager {
 public:
  static const size_t kMaxRecentDefaultEmotions = 15;

  // Makes `emotionID` the most recent entry; `onResult` (may be empty) hears the outcome.
  void SetRecentlyDefaultEmotion(const std::string& emotionID, std::function<void(bool)> onResult);
  std::list<std::string> GetRecentlyDefaultEmotions() const;
  // Sets the list to the five default ids.
  void InitRecentlyDefaultEmotions();
  bool SaveRecentlyDefaultEmotions();
  // The list joined with "," as it is saved under kRecentlyDefaultEmotionListKey.
  std::string JoinedRecentlyDefaultEmotions() const;

 private:
  std::list<std::string> listRecentDefaultEmotions_;
};

}  // namespace biz

#endif  // BIZ_EMOTION_EMOTION_MANAGER_H_
