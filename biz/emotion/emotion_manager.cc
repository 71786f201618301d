#include "biz/emotion/emotion_manager.h"

#include <algorithm>
#include <sstream>

namespace biz {

namespace {

const char kDefaultRecentEmotions[] = "default:1,default:14,default:78,default:23,default:6";

}  // namespace

const char kRecentlyDefaultEmotionListKey[] = "recentlyDefaultEmotionList";

void EmotionManager::SetRecentlyDefaultEmotion(const std::string& emotionID, std::function<void(bool)> onResult) {
  bool result = true;
  if (listRecentDefaultEmotions_.empty()) {
    listRecentDefaultEmotions_.push_back(emotionID);
    result = SaveRecentlyDefaultEmotions();
  } else if (listRecentDefaultEmotions_.front() != emotionID) {
    auto it = std::find(listRecentDefaultEmotions_.begin(), listRecentDefaultEmotions_.end(), emotionID);
    if (it != listRecentDefaultEmotions_.end())
      listRecentDefaultEmotions_.erase(it);
    listRecentDefaultEmotions_.push_front(emotionID);
    while (listRecentDefaultEmotions_.size() > kMaxRecentDefaultEmotions)
      listRecentDefaultEmotions_.pop_back();
    result = SaveRecentlyDefaultEmotions();
  }
  if (onResult)
    onResult(result);
}

std::list<std::string> EmotionManager::GetRecentlyDefaultEmotions() const {
  return listRecentDefaultEmotions_;
}

void EmotionManager::InitRecentlyDefaultEmotions() {
  listRecentDefaultEmotions_.clear();
  std::istringstream ids(kDefaultRecentEmotions);
  std::string id;
  while (std::getline(ids, id, ','))
    listRecentDefaultEmotions_.push_back(id);
}

bool EmotionManager::SaveRecentlyDefaultEmotions() {
  // The joined list is what a store would keep under kRecentlyDefaultEmotionListKey; the list lives in memory
  // for the run of the process.
  JoinedRecentlyDefaultEmotions();
  return true;
}

std::string EmotionManager::JoinedRecentlyDefaultEmotions() const {
  std::string joined;
  for (auto it = listRecentDefaultEmotions_.begin(); it != listRecentDefaultEmotions_.end(); ++it)
    joined += (it == listRecentDefaultEmotions_.begin() ? "" : ",") + *it;
  return joined;
}

}  // namespace biz

// The manager is made while the library loads, like every singleton in use.
template class utility::Singleton<biz::EmotionManager>;
