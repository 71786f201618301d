#include "biz/contact/user_profile.h"

namespace biz {

void UserProfile::set_avatar_media_id(const std::string& value) {
  avatarMediaId_ = value;
  avatarUrl_.clear();
}

}  // namespace biz
